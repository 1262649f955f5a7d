// Answers one error box of the program's: caption "Error", OK only, centred,
// with the message given.
#pragma once

#include <gtest/gtest.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

namespace vrxtest
{

class ExpectError : public wxExpectModal<wxMessageDialog>
{
public:
    explicit ExpectError(const wxString& message)
        : wxExpectModal<wxMessageDialog>(wxID_OK), m_message(message)
    {
        Describe("error box \"" + message + "\"");
    }

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetMessage(), m_message);
        EXPECT_EQ(dialog->GetTitle(), "Error");
        const long style = dialog->GetMessageDialogStyle();
        EXPECT_TRUE(style & wxOK);
        EXPECT_FALSE(style & (wxCANCEL | wxYES_NO | wxHELP));
        EXPECT_TRUE(style & wxCENTRE);
        return wxID_OK;
    }

private:
    wxString m_message;
};

} // namespace vrxtest
