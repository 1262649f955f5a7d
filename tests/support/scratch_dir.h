// A folder of a test's own under the test home, removed with everything in
// it at the end.
#pragma once

#include <string>

#include <wx/string.h>

namespace vrxtest
{

class ScratchDir
{
public:
    // area names the folder of the test home that holds such folders.
    explicit ScratchDir(const wxString& area);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    wxString operator/(const wxString& name) const { return m_path + "/" + name; }
    const wxString& Path() const { return m_path; }

    // Writes the bytes to a new file of that name here; returns its path.
    wxString Write(const wxString& name, const std::string& bytes) const;

private:
    wxString m_path;
};

} // namespace vrxtest
