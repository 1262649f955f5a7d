/*
 * Creates a uniquely named folder under the test home, writes files into it byte for byte and
 * deletes the whole tree when the object goes.
 */
#include "support/scratch_dir.h"

#include <gtest/gtest.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "support/gui_test.h"

namespace vrxtest
{

ScratchDir::ScratchDir(const wxString& area)
{
    const wxString parent = TestHomeDir() + "/" + area;
    wxFileName::Mkdir(parent, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    m_path = wxFileName::CreateTempFileName(parent + "/dir");
    // CreateTempFileName claims the name by creating an empty file, which must go before a folder
    // can take that name.
    wxRemoveFile(m_path);
    wxFileName::Mkdir(m_path);
}

ScratchDir::~ScratchDir()
{
    wxFileName::Rmdir(m_path, wxPATH_RMDIR_RECURSIVE);
}

wxString ScratchDir::Write(const wxString& name, const std::string& bytes) const
{
    const wxString path = *this / name;
    wxFFile file(path, "wb");
    EXPECT_TRUE(file.IsOpened()) << path.utf8_str().data();
    if (file.IsOpened() && !bytes.empty())
    {
        EXPECT_TRUE(file.Write(bytes.data(), bytes.size()));
    }
    return path;
}

} // namespace vrxtest
