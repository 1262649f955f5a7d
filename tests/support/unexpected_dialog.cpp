/*
 * Turns a modal dialog into a test failure that names it by its title or message.
 */
#include "support/unexpected_dialog.h"

#include <string>

#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

namespace vrxtest
{

int FailOnUnexpectedDialog::Enter(wxDialog* dialog)
{
    wxString what = dialog->GetTitle();
    if (auto* message = dynamic_cast<wxMessageDialog*>(dialog))
    {
        what = message->GetTitle() + ": " + message->GetMessage();
    }
    else if (auto* file = dynamic_cast<wxFileDialog*>(dialog))
    {
        // The toolkit's file dialog carries its title as its message.
        what = file->GetMessage();
    }
    ADD_FAILURE() << "unexpected dialog " << std::string(what.utf8_str());
    // Any value but wxID_NONE makes wx skip showing the dialog and hand this value back from
    // ShowModal.
    return wxID_CANCEL;
}

} // namespace vrxtest
