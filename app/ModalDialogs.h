// The modal dialogs on screen. Each runs an event loop nested in the code
// that opened it, which goes on, with the window it belongs to, once the
// dialog returns; and a dialog nobody answers holds the program open. Ending
// the program on a signal ends them first.
#pragma once

#include <functional>
#include <vector>

#include <wx/modalhook.h>

class wxDialog;

// Ends a shown modal dialog as its Cancel would: ShowModal returns wxID_CANCEL.
void CancelModalDialog(wxDialog* dialog);

class ModalDialogs : public wxModalDialogHook
{
public:
    // Registered first, so called after every hook registered later: it sees
    // only the dialogs that are really shown.
    ModalDialogs() { Register(); }

    // Ends every open dialog, innermost first, as its Cancel would, and from
    // now on cancels every new one before it shows. Calls whenNoneOpen once
    // the last open one has returned, or at once when none is open.
    void EndAll(std::function<void()> whenNoneOpen);

    // Shows dialogs again, for the next window of a test run.
    void Forget();

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    // Innermost last. A dialog may be entered twice: a file dialog's own
    // ShowModal calls the dialog's.
    std::vector<wxDialog*> m_open;
    bool m_ending = false;
    std::function<void()> m_whenNoneOpen;
};
