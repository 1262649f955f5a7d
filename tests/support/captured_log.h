// Takes what the toolkit logs while it lives.
#pragma once

#include <string>

#include <wx/log.h>

namespace vrxtest
{

// Becomes the active log target on construction and puts the former one back at its end, so nested
// captures must end in reverse order.
class CapturedLog : public wxLog
{
public:
    CapturedLog() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~CapturedLog() override { wxLog::SetActiveTarget(m_previous); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::string Text() const { return std::string(m_text.utf8_str()); }

protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& message) override
    {
        // The level is ignored; the newline keeps messages apart.
        m_text += message + "\n";
    }

private:
    wxLog* m_previous;
    wxString m_text;
};

} // namespace vrxtest
