// The window as laid out: controls, labels, sizes, states and bindings.
#include <algorithm>
#include <functional>
#include <string>

#include <wx/stattext.h>
#include <wx/tooltip.h>

#include "gui/TextFit.h"
#include "support/main_window.h"

namespace
{

// Checks the main window as it stands after construction and through its first idle time. One
// table lists the expected label, width and state of the plain controls, and a single test walks
// it; the other tests cover what does not fit a table row: the status field, tooltips, Enter
// handling, the splitter and event propagation. The fixture tests work on the frame in m_frame,
// while the test of resizing before the first idle builds and deletes its own. Whatever the window
// does at idle time is polled for with WaitFor instead of being read once.
struct ControlCase
{
    const char* name;
    // The table is built before any window exists, so a row cannot hold a pointer to its control;
    // it holds a function that fetches the control from the frame of the running test.
    std::function<wxWindow*(TestableVrxTermDlg&)> control;
    const char* label; // nullptr: not checked (text fields)
    int width;         // -1: default width; a text grows the control beyond it
    bool enabled;      // in the disconnected state after construction
    bool shown;
};

// Fills two fields at once, name and control, so a row writes five entries for six fields. The
// stringized member name is what a failing check prints.
#define CONTROL(member)                                                                            \
#member, [](TestableVrxTermDlg & f) -> wxWindow* { return f.member; }

const ControlCase kControls[] = {
    {CONTROL(m_staticTextSensor), "Sensor", 45, true, true},
    {CONTROL(m_choiceSensor), nullptr, 220, true, true},
    {CONTROL(m_buttonConnect), "Connect", 100, true, true},
    {CONTROL(m_buttonAddInstrument), "Add\u2026", -1, true, true},
    {CONTROL(m_staticTextTimeout), "Timeout", 45, true, true},
    {CONTROL(m_textCtrlTimeout), nullptr, 100, true, true},
    {CONTROL(m_staticTextMs), "ms", -1, true, true},
    {CONTROL(m_staticTextStatus), "Status", -1, true, true},
    // Its width: StatusFieldShowsItsTextsWhole.
    {CONTROL(m_textCtrlStatus), nullptr, -1, true, true},
    {CONTROL(m_buttonBrowseScript), "...", 40, true, true},
    {CONTROL(m_buttonSaveScript), "Save", 70, true, true},
    {CONTROL(m_buttonCancelScript), "Cancel", -1, true, false},
    {CONTROL(m_buttonSendScript), "Send", 70, false, true},
    {CONTROL(m_buttonSendCommand), "Send", 70, false, true},
    {CONTROL(m_buttonClearCommand), "Clear", 70, true, true},
    {CONTROL(m_buttonIdn), "*IDN?", 70, false, true},
    {CONTROL(m_buttonRst), "*RST", 70, false, true},
    {CONTROL(m_buttonAbort), "ABORT", 106, false, true},
    {CONTROL(m_buttonInitImm), "INIT:IMM", 106, false, true},
    {CONTROL(m_buttonInitContOn), "INIT:CONT ON", 106, false, true},
    {CONTROL(m_buttonInitContOff), "INIT:CONT OFF", 106, false, true},
    {CONTROL(m_staticTextBinCommand), "Command", -1, true, true},
    {CONTROL(m_staticTextBinFile), "File", -1, true, true},
    {CONTROL(m_textCtrlSendHdr), nullptr, 80, true, true},
    {CONTROL(m_textCtrlSendFile), nullptr, 230, true, true},
    {CONTROL(m_buttonBrowseSendFile), "...", 30, true, true},
    {CONTROL(m_buttonSendBinary), "Send", 65, false, true},
    {CONTROL(m_textCtrlReadHdr), nullptr, 80, true, true},
    {CONTROL(m_textCtrlReadFile), nullptr, 230, true, true},
    {CONTROL(m_buttonBrowseReadFile), "...", 30, true, true},
    {CONTROL(m_buttonReceiveBinary), "Receive", 65, false, true},
    {CONTROL(m_buttonBrowseFirmware), "...", 40, true, true},
    {CONTROL(m_buttonStartUpdate), "Start", -1, true, true},
    {CONTROL(m_buttonClearResults), "Clear", 70, true, true},
    {CONTROL(m_buttonCopy), "Copy", 70, true, true},
    {CONTROL(m_buttonPlotArray), "Plot Array", 70, false, false},
    {CONTROL(m_buttonCopyCompact), "Copy compact", 120, true, true},
    {CONTROL(m_staticTextCompact), "(without array contents)", -1, true, true},
    {CONTROL(m_buttonSnapToBottom), "Snap to Bottom", -1, false, true},
};

#undef CONTROL

using LayoutTest = MainWindowTest;

TEST_F(LayoutTest, EveryControlHasItsLabelSizeAndState)
{
    for (const ControlCase& c : kControls)
    {
        SCOPED_TRACE(c.name);
        wxWindow* control = c.control(*m_frame);
        // The lines below dereference the pointer, so a missing control ends the whole test here
        // instead of only its own row.
        ASSERT_NE(control, nullptr);
        if (c.label != nullptr)
        {
            // The text shown: a mnemonic's mark is no part of it.
            EXPECT_EQ(wxControl::RemoveMnemonics(control->GetLabel()), wxString::FromUTF8(c.label));
        }
        // Controls with a checked label may grow with the theme's font, so Connect with 100 passes
        // at 100 or wider; those without must match exactly, as m_choiceSensor with 220. A width
        // of -1 skips both branches.
        if (c.width > 0 && c.label != nullptr)
        {
            // A given width is a minimum that the text may widen.
            EXPECT_GE(control->GetMinSize().GetWidth(), c.width);
            // The cast is unchecked: a row that has both a label and a width must name a
            // wxControl.
            EXPECT_GE(control->GetMinSize().GetWidth(),
                      NaturalTextWidth(static_cast<wxControl*>(control)));
        }
        else if (c.width > 0)
        {
            EXPECT_EQ(control->GetMinSize().GetWidth(), c.width);
        }
        EXPECT_EQ(control->IsEnabled(), c.enabled);
        // IsShown() reports the control's own flag, not its parents', so a control on a page that
        // is not in front still counts as shown.
        EXPECT_EQ(control->IsShown(), c.shown);
    }
}

TEST_F(LayoutTest, StatusFieldShowsItsTextsWhole)
{
    wxTextCtrl* status = m_frame->m_textCtrlStatus;
    EXPECT_GE(status->GetMinSize().GetWidth(), 100);
    for (const char* text : {"connected", "disconnected"})
    {
        SCOPED_TRACE(text);
        // GetSizeFromTextSize adds the field's borders and inner margins to the bare text width;
        // comparing with the text extent alone would accept a field that clips its last letters.
        const int needed =
            status->GetSizeFromTextSize(status->GetTextExtent(text).GetWidth()).GetWidth();
        EXPECT_GE(status->GetSize().GetWidth(), needed);
    }
}

TEST_F(LayoutTest, TextFieldsStartEmptyAndStatusIsReadOnly)
{
    for (wxTextCtrl* field :
         {m_frame->m_textCtrlStatus, m_frame->m_textCtrlScript, m_frame->m_textCtrlSendHdr,
          m_frame->m_textCtrlSendFile, m_frame->m_textCtrlReadHdr, m_frame->m_textCtrlReadFile,
          m_frame->m_textCtrlFirmwareInfo})
    {
        EXPECT_TRUE(field->IsEmpty());
    }
    EXPECT_FALSE(m_frame->m_textCtrlStatus->IsEditable());
    EXPECT_TRUE(m_frame->m_textCtrlScript->IsMultiLine());
    EXPECT_TRUE(m_frame->m_textCtrlFirmwareInfo->IsMultiLine());
    EXPECT_EQ(m_frame->m_choiceSensor->GetCount(), 0u);
    EXPECT_EQ(m_frame->m_gaugeFirmware->GetRange(), 100);
}

TEST_F(LayoutTest, ResultButtonsCarryTheirTooltips)
{
    const std::pair<wxWindow*, const char*> tips[] = {
        {m_frame->m_buttonClearResults, "Clear result display"},
        {m_frame->m_buttonCopy, "Copy data to clipboard"},
        {m_frame->m_buttonCopyCompact, "Copy data to clipboard (omitting content of arrays)"},
    };
    for (const auto& [button, tip] : tips)
    {
        // Stops before the next line would call GetTip() on a null tooltip.
        ASSERT_NE(button->GetToolTip(), nullptr);
        EXPECT_EQ(button->GetToolTip()->GetTip(), tip);
    }
}

TEST_F(LayoutTest, ComboBoxesProcessEnterIntoTheirEnterHandlers)
{
    for (wxComboBox* box : {m_frame->m_comboBoxScriptFile, m_frame->m_comboBoxCommand,
                            m_frame->m_comboBoxFirmwareFile})
    {
        // Without this style wxWidgets sends no wxEVT_TEXT_ENTER for the box, and a handler bound
        // to it would not run.
        EXPECT_TRUE(box->HasFlag(wxTE_PROCESS_ENTER));
    }
}

// The sash stands at 458, or further right where the pages' texts need it.
int DesignedSash(TestableVrxTermDlg& frame)
{
    // With pages that need 430 the result is 458, with pages that need 500 it is 500.
    return std::max(458, frame.m_panelPages->GetBestSize().GetWidth());
}

TEST_F(LayoutTest, SplitterHoldsBothPanesAndSetsTheSashAtFirstIdle)
{
    EXPECT_TRUE(m_frame->m_splitter2->IsSplit());
    EXPECT_EQ(m_frame->m_splitter2->GetSplitMode(), wxSPLIT_VERTICAL);
    EXPECT_EQ(m_frame->m_splitter2->GetWindow1(), m_frame->m_panelPages);
    EXPECT_EQ(m_frame->m_splitter2->GetWindow2(), m_frame->m_panelResults);
    EXPECT_EQ(m_frame->m_splitter2->GetMinimumPaneSize(), 50);
    // The sash moves only once events have been processed, so the position is polled, and the
    // expected place is worked out anew on each try.
    EXPECT_TRUE(vrxtest::WaitFor(
        [&] { return m_frame->m_splitter2->GetSashPosition() == DesignedSash(*m_frame); }));

    // Runs once only: a later move of the sash stays.
    m_frame->m_splitter2->SetSashPosition(300);
    // Gives the idle-time placement another chance to run. If it did, the sash would jump from 300
    // back to 458 or more and the check below would fail.
    vrxtest::ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    EXPECT_EQ(m_frame->m_splitter2->GetSashPosition(), 300);
}

TEST(LayoutSash, StandsAtItsPlaceAfterFirstIdleEvenWhenResizedBefore)
{
    auto* frame = new TestableVrxTermDlg(nullptr);
    // Resizing before the window is shown puts a size change ahead of the first idle, the order
    // this test is about.
    frame->SetSize(1400, 900);
    frame->Show(true);
    // A non-fatal check, so that the frame is deleted even when the sash does not arrive.
    EXPECT_TRUE(vrxtest::WaitFor(
        [&] { return frame->m_splitter2->GetSashPosition() == DesignedSash(*frame); }));
    delete frame;
}

// A handler that does nothing at all does not pass the event on.
TEST_F(LayoutTest, SensorChoiceHandlerStopsItsEvent)
{
    int reachedFrame = 0;
    auto count = [&](wxCommandEvent&) { ++reachedFrame; };
    // A command event climbs from the control through its parents until a handler takes it without
    // Skip(). The frame's count therefore stays 0 only if the control's handler ends the event.
    m_frame->Bind(wxEVT_CHOICE, count);
    vrxtest::SendCommand(m_frame->m_choiceSensor->GetEventHandler(), wxEVT_CHOICE,
                         m_frame->m_choiceSensor->GetId(), m_frame->m_choiceSensor);
    EXPECT_EQ(reachedFrame, 0);
    // The lambda refers to a local of this test while the frame lives on until the fixture closes
    // it, so it must be unbound here. Unbind needs the same functor object as Bind, hence the
    // named variable.
    m_frame->Unbind(wxEVT_CHOICE, count);
}

} // namespace
