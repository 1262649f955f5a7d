// A main window for tests: the real controller with its members reachable.
#pragma once

#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/menu.h>

#include "gui/VrxTermDlg.h"
#include "support/gui_test.h"

// The real window class with members of its two bases made public under their own names, so tests
// can read widgets and state and call handlers directly, as DrainResults does with OnResultTimer.
// The using-declarations add no data and change no behaviour, but each must name a member that
// exists and is not private in the base, so renaming one there means renaming it here. The
// inherited constructors let OpenWindow build it with the arguments of the real window. The one
// change in behaviour is the ChooseFromMenu override.
class TestableVrxTermDlg : public VrxTermDlg
{
public:
    using VrxTermDlg::VrxTermDlg;

    using wxVrxTermFrame::m_panelChannel;
    using wxVrxTermFrame::m_staticTextSensor;
    using wxVrxTermFrame::m_choiceSensor;
    using wxVrxTermFrame::m_buttonConnect;
    using wxVrxTermFrame::m_buttonAddInstrument;
    using wxVrxTermFrame::m_staticTextTimeout;
    using wxVrxTermFrame::m_textCtrlTimeout;
    using wxVrxTermFrame::m_staticTextMs;
    using wxVrxTermFrame::m_staticTextStatus;
    using wxVrxTermFrame::m_textCtrlStatus;
    using wxVrxTermFrame::m_splitter2;
    using wxVrxTermFrame::m_panelPages;
    using wxVrxTermFrame::m_notebook;
    using wxVrxTermFrame::m_panelScripting;
    using wxVrxTermFrame::m_comboBoxScriptFile;
    using wxVrxTermFrame::m_buttonBrowseScript;
    using wxVrxTermFrame::m_textCtrlScript;
    using wxVrxTermFrame::m_buttonSaveScript;
    using wxVrxTermFrame::m_staticTextScriptProgress;
    using wxVrxTermFrame::m_buttonCancelScript;
    using wxVrxTermFrame::m_buttonSendScript;
    using wxVrxTermFrame::m_comboBoxCommand;
    using wxVrxTermFrame::m_buttonSendCommand;
    using wxVrxTermFrame::m_buttonClearCommand;
    using wxVrxTermFrame::m_buttonHistoryToScript;
    using wxVrxTermFrame::m_buttonIdn;
    using wxVrxTermFrame::m_buttonRst;
    using wxVrxTermFrame::m_buttonAbort;
    using wxVrxTermFrame::m_buttonInitImm;
    using wxVrxTermFrame::m_buttonInitContOn;
    using wxVrxTermFrame::m_buttonInitContOff;
    using wxVrxTermFrame::m_staticTextBinCommand;
    using wxVrxTermFrame::m_staticTextBinFile;
    using wxVrxTermFrame::m_textCtrlSendHdr;
    using wxVrxTermFrame::m_textCtrlSendFile;
    using wxVrxTermFrame::m_buttonBrowseSendFile;
    using wxVrxTermFrame::m_buttonSendBinary;
    using wxVrxTermFrame::m_textCtrlReadHdr;
    using wxVrxTermFrame::m_textCtrlReadFile;
    using wxVrxTermFrame::m_buttonBrowseReadFile;
    using wxVrxTermFrame::m_buttonReceiveBinary;
    using wxVrxTermFrame::m_panelFirmware;
    using wxVrxTermFrame::m_comboBoxFirmwareFile;
    using wxVrxTermFrame::m_buttonBrowseFirmware;
    using wxVrxTermFrame::m_textCtrlFirmwareInfo;
    using wxVrxTermFrame::m_gaugeFirmware;
    using wxVrxTermFrame::m_buttonStartUpdate;
    using wxVrxTermFrame::m_panelResults;
    using wxVrxTermFrame::m_treeListResults;
    using wxVrxTermFrame::m_buttonClearResults;
    using wxVrxTermFrame::m_buttonCopy;
    using wxVrxTermFrame::m_buttonPlotArray;
    using wxVrxTermFrame::m_buttonCopyCompact;
    using wxVrxTermFrame::m_staticTextCompact;
    using wxVrxTermFrame::m_buttonSnapToBottom;
    using wxVrxTermFrame::m_buttonSaveResults;
    using wxVrxTermFrame::m_toggleRecord;
    using wxVrxTermFrame::m_checkBoxKeepRows;
    using wxVrxTermFrame::m_spinCtrlKeepRows;
    using wxVrxTermFrame::m_staticTextKeepRows;
    using wxVrxTermFrame::m_staticTextRecording;
    using wxVrxTermFrame::m_splitterResults;
    using wxVrxTermFrame::m_plotPanel;
    using wxVrxTermFrame::m_togglePlot;
    using wxVrxTermFrame::m_panelFind;
    using wxVrxTermFrame::m_textCtrlFind;
    using wxVrxTermFrame::m_staticTextFindStatus;
    using wxVrxTermFrame::m_buttonCloseFind;
    using wxVrxTermFrame::m_choiceFindType;
    using wxVrxTermFrame::m_checkBoxFindCase;
    using wxVrxTermFrame::m_buttonFindPrevious;
    using wxVrxTermFrame::m_buttonFindNext;
    using wxVrxTermFrame::m_buttonFilter;
    using wxVrxTermFrame::m_staticTextFilter;
    using VrxTermDlg::m_finder;
    using VrxTermDlg::m_rowFilter;
    using VrxTermDlg::m_commandHistory;

    // Context menus are answered here rather than by a person at a popped
    // up menu: given the menu the window built, the id of the item to choose.
    std::function<int(wxMenu&)> answerMenu;
    // Replaces the popup with a direct call, since nobody is there to pick an item and an open
    // menu would hold up the test. The callback gets the very menu the window built, so it can
    // check labels and enabled states before it returns an id. The window argument is ignored.
    int ChooseFromMenu(wxMenu& menu, wxWindow*) override
    {
        // Calling an empty std::function would throw, so a test that set no answer gets a recorded
        // failure instead.
        if (!answerMenu)
        {
            ADD_FAILURE() << "a context menu popped up that no test expected";
            // wxID_NONE stands for no choice; the test goes on, as ADD_FAILURE does not end it.
            return wxID_NONE;
        }
        return answerMenu(menu);
    }

    using VrxTermDlg::m_save;
    using VrxTermDlg::m_saveProgress;
    using VrxTermDlg::m_recorder;
    using VrxTermDlg::m_plotRows;

    using VrxTermDlg::m_currentSensor;
    using VrxTermDlg::m_scriptEngine;
    using VrxTermDlg::m_channelAssign;
    using VrxTermDlg::m_resultQueue;
    using VrxTermDlg::m_snapToBottom;
    using VrxTermDlg::m_resultTimer;
    using VrxTermDlg::m_columnWeights;
    using VrxTermDlg::m_scriptFile;
    using VrxTermDlg::m_fwUpdate;
    using VrxTermDlg::OnButtonStartUpdate;
    using VrxTermDlg::LoadScript;
    using VrxTermDlg::SaveScript;
    using VrxTermDlg::OnResultTimer;
    using VrxTermDlg::OnButtonCancelScript;
    using VrxTermDlg::OnButtonConnect;
    using VrxTermDlg::AppendResultNote;
    using VrxTermDlg::SetResultNote;
    using VrxTermDlg::m_resultModel;
    using VrxTermDlg::m_drainSlice;
    using VrxTermDlg::GetCommandName;
};

// Gives each test a fresh, shown main window that the application's event
// filter knows as its main window.
class MainWindowTest : public testing::Test
{
protected:
    // Sets up the simulated sensors the window finds at start: none here.
    virtual void PrepareSensors();
    // Calls PrepareSensors through the virtual, then OpenWindow. A derived fixture can therefore
    // change the sensors by overriding PrepareSensors alone, and has to call this SetUp before it
    // touches m_frame, as ConnectedWindowTest does.
    void SetUp() override;
    // GoogleTest calls this even when SetUp failed, so it has to cope with a window that was never
    // built; CloseWindow does, because m_frame is then null.
    void TearDown() override;

    // Builds and shows the window as the application does, and lets it start.
    void OpenWindow(const StartOptions& options = StartOptions());
    // Destroys the window at once and sets m_frame to null. A test that wants a second window
    // calls this before OpenWindow, which overwrites the pointer without deleting what it held.
    void CloseWindow();

    // Clicks a button the way the toolkit does: a button event from it.
    void Click(wxWindow* button);

    // Owned by the fixture: set by OpenWindow, deleted by CloseWindow, null before and after.
    TestableVrxTermDlg* m_frame = nullptr;
};
