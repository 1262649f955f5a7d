// Every control of the window reaches the hook it is bound to, and only that
// one: a binding that is missing or swapped with another fails here.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/main_window.h"

namespace
{

// Records each hook that runs instead of doing its work.
class HookRecordingDlg : public TestableVrxTermDlg
{
public:
    using TestableVrxTermDlg::TestableVrxTermDlg;

    // Names in the order the hooks ran, one entry per call. A vector and not a set, so that a hook
    // run twice by one event shows as two entries.
    std::vector<std::string> m_ran;

// The recorded text is the method's own name, made by the # operator, so the two can't drift
// apart. The override keyword makes a hook that the base class lacks, or that takes another event
// class there, a compile error. The base version is not called, so no click starts real work.
#define RECORD_HOOK(hook, Event)                                                                   \
    void hook(Event&) override                                                                     \
    {                                                                                              \
        m_ran.push_back(#hook);                                                                    \
    }

    // A hook left out of this list would do its real work and record nothing, so its row in
    // kBindings would fail with an empty m_ran. A hook added here needs its name in kAllHooks and
    // a row in kBindings as well.
    RECORD_HOOK(OnChoiceSensor, wxCommandEvent)
    RECORD_HOOK(OnButtonConnect, wxCommandEvent)
    RECORD_HOOK(OnComboScriptFile, wxCommandEvent)
    RECORD_HOOK(OnTextScriptFile, wxCommandEvent)
    RECORD_HOOK(OnTextEnterScriptFile, wxCommandEvent)
    RECORD_HOOK(OnButtonBrowseScript, wxCommandEvent)
    RECORD_HOOK(OnButtonSaveScript, wxCommandEvent)
    RECORD_HOOK(OnButtonCancelScript, wxCommandEvent)
    RECORD_HOOK(OnButtonSendScript, wxCommandEvent)
    RECORD_HOOK(OnComboCommand, wxCommandEvent)
    RECORD_HOOK(OnTextCommand, wxCommandEvent)
    RECORD_HOOK(OnTextEnterCommand, wxCommandEvent)
    RECORD_HOOK(OnButtonSendCommand, wxCommandEvent)
    RECORD_HOOK(OnButtonClearCommand, wxCommandEvent)
    RECORD_HOOK(OnButtonIdn, wxCommandEvent)
    RECORD_HOOK(OnButtonRst, wxCommandEvent)
    RECORD_HOOK(OnButtonAbort, wxCommandEvent)
    RECORD_HOOK(OnButtonInitImm, wxCommandEvent)
    RECORD_HOOK(OnButtonInitContOn, wxCommandEvent)
    RECORD_HOOK(OnButtonInitContOff, wxCommandEvent)
    RECORD_HOOK(OnButtonBrowseSendFile, wxCommandEvent)
    RECORD_HOOK(OnButtonSendBinary, wxCommandEvent)
    RECORD_HOOK(OnButtonBrowseReadFile, wxCommandEvent)
    RECORD_HOOK(OnButtonReceiveBinary, wxCommandEvent)
    RECORD_HOOK(OnComboFirmwareFile, wxCommandEvent)
    RECORD_HOOK(OnTextFirmwareFile, wxCommandEvent)
    RECORD_HOOK(OnTextEnterFirmwareFile, wxCommandEvent)
    RECORD_HOOK(OnButtonBrowseFirmware, wxCommandEvent)
    RECORD_HOOK(OnButtonStartUpdate, wxCommandEvent)
    RECORD_HOOK(OnSizeResultList, wxSizeEvent)
    RECORD_HOOK(OnButtonClearResults, wxCommandEvent)
    RECORD_HOOK(OnButtonCopy, wxCommandEvent)
    RECORD_HOOK(OnButtonSnapToBottom, wxCommandEvent)

#undef RECORD_HOOK
};

// Every hook the layout class offers, as recorded above.
const std::set<std::string> kAllHooks = {
    "OnChoiceSensor",
    "OnButtonConnect",
    "OnComboScriptFile",
    "OnTextScriptFile",
    "OnTextEnterScriptFile",
    "OnButtonBrowseScript",
    "OnButtonSaveScript",
    "OnButtonCancelScript",
    "OnButtonSendScript",
    "OnComboCommand",
    "OnTextCommand",
    "OnTextEnterCommand",
    "OnButtonSendCommand",
    "OnButtonClearCommand",
    "OnButtonIdn",
    "OnButtonRst",
    "OnButtonAbort",
    "OnButtonInitImm",
    "OnButtonInitContOn",
    "OnButtonInitContOff",
    "OnButtonBrowseSendFile",
    "OnButtonSendBinary",
    "OnButtonBrowseReadFile",
    "OnButtonReceiveBinary",
    "OnComboFirmwareFile",
    "OnTextFirmwareFile",
    "OnTextEnterFirmwareFile",
    "OnButtonBrowseFirmware",
    "OnButtonStartUpdate",
    "OnSizeResultList",
    "OnButtonClearResults",
    "OnButtonCopy",
    "OnButtonSnapToBottom",
};

// One event of one control and the hook it must run. A control with several events has a row for
// each: the combo boxes have three.
struct BindingCase
{
    // Used only in the trace text of a failure.
    const char* control;
    // A function and not a pointer, because the table is built before any window exists; the test
    // passes its frame in.
    std::function<wxWindow*(HookRecordingDlg&)> window;
    wxEventType type;
    // Compared as text with m_ran, so it must be spelled exactly as in RECORD_HOOK.
    const char* hook;
};

// Fills the first two fields of a BindingCase: CONTROL(m_buttonIdn) gives the string "m_buttonIdn"
// and a lambda returning f.m_buttonIdn. The stated return type turns each control's own pointer
// type into wxWindow*.
#define CONTROL(member)                                                                            \
#member, [](HookRecordingDlg & f) -> wxWindow* { return f.member; }

// The 34 rows reach 33 hooks, since m_buttonCopy and m_buttonCopyCompact share OnButtonCopy.
const BindingCase kBindings[] = {
    {CONTROL(m_choiceSensor), wxEVT_CHOICE, "OnChoiceSensor"},
    {CONTROL(m_buttonConnect), wxEVT_BUTTON, "OnButtonConnect"},
    {CONTROL(m_comboBoxScriptFile), wxEVT_COMBOBOX, "OnComboScriptFile"},
    {CONTROL(m_comboBoxScriptFile), wxEVT_TEXT, "OnTextScriptFile"},
    {CONTROL(m_comboBoxScriptFile), wxEVT_TEXT_ENTER, "OnTextEnterScriptFile"},
    {CONTROL(m_buttonBrowseScript), wxEVT_BUTTON, "OnButtonBrowseScript"},
    {CONTROL(m_buttonSaveScript), wxEVT_BUTTON, "OnButtonSaveScript"},
    {CONTROL(m_buttonCancelScript), wxEVT_BUTTON, "OnButtonCancelScript"},
    {CONTROL(m_buttonSendScript), wxEVT_BUTTON, "OnButtonSendScript"},
    {CONTROL(m_comboBoxCommand), wxEVT_COMBOBOX, "OnComboCommand"},
    {CONTROL(m_comboBoxCommand), wxEVT_TEXT, "OnTextCommand"},
    {CONTROL(m_comboBoxCommand), wxEVT_TEXT_ENTER, "OnTextEnterCommand"},
    {CONTROL(m_buttonSendCommand), wxEVT_BUTTON, "OnButtonSendCommand"},
    {CONTROL(m_buttonClearCommand), wxEVT_BUTTON, "OnButtonClearCommand"},
    {CONTROL(m_buttonIdn), wxEVT_BUTTON, "OnButtonIdn"},
    {CONTROL(m_buttonRst), wxEVT_BUTTON, "OnButtonRst"},
    {CONTROL(m_buttonAbort), wxEVT_BUTTON, "OnButtonAbort"},
    {CONTROL(m_buttonInitImm), wxEVT_BUTTON, "OnButtonInitImm"},
    {CONTROL(m_buttonInitContOn), wxEVT_BUTTON, "OnButtonInitContOn"},
    {CONTROL(m_buttonInitContOff), wxEVT_BUTTON, "OnButtonInitContOff"},
    {CONTROL(m_buttonBrowseSendFile), wxEVT_BUTTON, "OnButtonBrowseSendFile"},
    {CONTROL(m_buttonSendBinary), wxEVT_BUTTON, "OnButtonSendBinary"},
    {CONTROL(m_buttonBrowseReadFile), wxEVT_BUTTON, "OnButtonBrowseReadFile"},
    {CONTROL(m_buttonReceiveBinary), wxEVT_BUTTON, "OnButtonReceiveBinary"},
    {CONTROL(m_comboBoxFirmwareFile), wxEVT_COMBOBOX, "OnComboFirmwareFile"},
    {CONTROL(m_comboBoxFirmwareFile), wxEVT_TEXT, "OnTextFirmwareFile"},
    {CONTROL(m_comboBoxFirmwareFile), wxEVT_TEXT_ENTER, "OnTextEnterFirmwareFile"},
    {CONTROL(m_buttonBrowseFirmware), wxEVT_BUTTON, "OnButtonBrowseFirmware"},
    {CONTROL(m_buttonStartUpdate), wxEVT_BUTTON, "OnButtonStartUpdate"},
    {CONTROL(m_treeListResults), wxEVT_SIZE, "OnSizeResultList"},
    {CONTROL(m_buttonClearResults), wxEVT_BUTTON, "OnButtonClearResults"},
    {CONTROL(m_buttonCopy), wxEVT_BUTTON, "OnButtonCopy"},
    {CONTROL(m_buttonCopyCompact), wxEVT_BUTTON, "OnButtonCopy"},
    {CONTROL(m_buttonSnapToBottom), wxEVT_BUTTON, "OnButtonSnapToBottom"},
};

#undef CONTROL

// Sends the event the toolkit sends when the user acts on the control.
void SendAsToolkit(wxWindow* control, wxEventType type)
{
    // The size hook takes a wxSizeEvent, so it can't be sent as a command event like the other
    // types.
    if (type == wxEVT_SIZE)
    {
        // The control's present size is reported, so nothing in the layout changes.
        wxSizeEvent event(control->GetSize(), control->GetId());
        // The constructor sets only the size and the id; the sender has to be added.
        event.SetEventObject(control);
        // ProcessEvent runs the handlers before it returns, so the caller can look at m_ran right
        // away.
        control->GetEventHandler()->ProcessEvent(event);
        return;
    }
    vrxtest::SendCommand(control->GetEventHandler(), type, control->GetId(), control);
}

TEST(WindowBindings, EachControlEventReachesExactlyItsHook)
{
    auto* frame = new HookRecordingDlg(nullptr);
    frame->Show(true);
    vrxtest::SetAppMainFrame(frame);
    // Events queued by creating and showing the frame are handled before the first case.
    vrxtest::ProcessPendingEvents();

    // Gathers the hooks that really ran, not those the table names, for the comparison with
    // kAllHooks at the end.
    std::set<std::string> reached;
    for (const BindingCase& c : kBindings)
    {
        SCOPED_TRACE(std::string(c.control) + " -> " + c.hook);
        wxWindow* control = c.window(*frame);
        // Ends the test here, as the next steps use the pointer.
        ASSERT_NE(control, nullptr);
        // Queued events first, then the clear: the other way round, a late size event could leave
        // OnSizeResultList in m_ran and fail a button's case.
        vrxtest::ProcessPendingEvents();
        frame->m_ran.clear();
        SendAsToolkit(control, c.type);
        // The whole list must match: a missing binding gives an empty list, a swapped one another
        // name, a double one two entries.
        EXPECT_EQ(frame->m_ran, std::vector<std::string>{c.hook});
        reached.insert(frame->m_ran.begin(), frame->m_ran.end());
    }
    // No hook is left without a control that reaches it.
    EXPECT_EQ(reached, kAllHooks);

    // Deleted directly, since Destroy() on a top-level window would put the deletion off until
    // idle time.
    delete frame;
    vrxtest::ProcessPendingEvents();
}

} // namespace
