// Any dialog that no test expects is a failure, and is cancelled so that the
// test does not hang on it. Hooks registered later (wxTEST_DIALOG's) come
// first, so register this one before the expected dialogs.
#pragma once

#include <wx/modalhook.h>

namespace vrxtest
{

class FailOnUnexpectedDialog : public wxModalDialogHook
{
protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}
};

} // namespace vrxtest
