#include "gui/VrxTermDlg.h"

#include "transcript/TranscriptRecorder.h"
#include "transcript/TranscriptSave.h"

#include <wx/config.h>
#include <wx/dataview.h>
#include <wx/icon.h>

#include "data/Result.h"
#include "gui/PlotPanel.h"
#include "gui/ResultFinder.h"
#include "gui/TextFit.h"
#include "gui/VrxTermIcon.h"
#include "script/ScriptEngine.h"
#include "sensor/ChannelAssign.h"

namespace
{

const wxString kFirmwarePageTitle = "Firmware Update";

} // namespace

VrxTermDlg::VrxTermDlg(wxWindow* parent) : VrxTermDlg(parent, StartOptions()) {}

VrxTermDlg::VrxTermDlg(wxWindow* parent, const StartOptions& options)
    : wxVrxTermFrame(parent, wxID_ANY, "VrxTerm", wxDefaultPosition, wxSize(950, 784),
                     wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL)
{
    // The firmware page stays built but out of reach: detached, not destroyed.
    for (size_t page = 0; page < m_notebook->GetPageCount(); ++page)
    {
        if (m_notebook->GetPageText(page) == kFirmwarePageTitle)
        {
            m_notebook->RemovePage(page);
            break;
        }
    }

    // Room for the longer of the Connect button's two labels, so that it
    // neither clips nor moves its neighbours when it changes.
    ShowConnectLabel(true);
    GrowToFitText(m_buttonConnect);
    ApplyMnemonics();
    // The status field's text is measured once the field is realized: before,
    // the toolkit measures it without the theme's font and padding.
    CallAfter([this] { GrowStatusToFitTexts(); });
    m_panelChannel->Layout();

    m_resultTimer.SetOwner(this, wxID_ANY);
    SetIcon(wxIcon(vrxterm_xpm));
    SetTitle(wxString::Format("VrxTerm V%d.%d.%d.%d", 2, 23, 3, 0));

    m_channelAssign = CChannelAssign::GetInstance(m_choiceSensor, m_buttonConnect);
    m_scriptEngine = new CScriptEngine(nullptr);
    m_resultQueue = new CResult(this);
    // Handed over from the event loop rather than from inside the queue's
    // own handler, since the engine may yield and the window go meanwhile.
    m_resultQueue->SetAcknowledgementListener(
        [this] { CallAfter(&VrxTermDlg::HandAckToScriptEngine); });

    m_columnWeights.Clear();
    for (int weight : {100, 40, 200, 40, 100})
    {
        m_columnWeights.Add(weight);
    }
    m_resultModel = wxObjectDataPtr<CResultListModel>(new CResultListModel());
    m_treeListResults->AssociateModel(m_resultModel.get());
    const wxString titles[] = {"Time", "Type", "Data", "Grp/Par", "Command"};
    for (unsigned column = 0; column < m_columnWeights.size(); ++column)
    {
        // The Time cell also carries the marker of a row with children.
        wxDataViewRenderer* renderer =
            column == COLUMN_TIME ? new wxDataViewIconTextRenderer() : new wxDataViewTextRenderer();
        m_treeListResults->AppendColumn(new wxDataViewColumn(titles[column], renderer, column,
                                                             m_columnWeights[column], wxALIGN_LEFT,
                                                             wxDATAVIEW_COL_RESIZABLE));
    }

    LoadConfig();
    LoadTranscriptSettings();
    LoadPlotSettings();
    m_rowFilter = ReadRowFilterSettings(wxConfigBase::Get());
    ApplyRowFilter(m_rowFilter.hidden);
    if (options.recordFile)
    {
        RecordFromStart(*options.recordFile);
    }
    if (options.sensor)
    {
        SelectStartSensor(*options.sensor);
    }

    m_textCtrlTimeout->SetMaxLength(5);
    m_textCtrlTimeout->SetValue("1000");

    SetConnectedState(false);
    // A single listed sensor is connected at once. The registry's first
    // refresh has also posted a click, which connects the selected one of
    // several; once this connection stands, that click asks for nothing.
    if (m_choiceSensor->GetCount() == 1)
    {
        wxCommandEvent connect;
        OnButtonConnect(connect);
    }

    // Thumb dragging is not among these: the application's event filter sees it.
    wxWindow* dataView = GetResultDataView();
    dataView->Bind(wxEVT_SCROLLWIN_BOTTOM, &VrxTermDlg::OnResultListScrolled, this);
    dataView->Bind(wxEVT_SCROLLWIN_TOP, &VrxTermDlg::OnResultListScrolled, this);
    dataView->Bind(wxEVT_SCROLLWIN_LINEDOWN, &VrxTermDlg::OnResultListScrolled, this);
    dataView->Bind(wxEVT_SCROLLWIN_LINEUP, &VrxTermDlg::OnResultListScrolled, this);
    dataView->Bind(wxEVT_SCROLLWIN_PAGEDOWN, &VrxTermDlg::OnResultListScrolled, this);
    dataView->Bind(wxEVT_SCROLLWIN_PAGEUP, &VrxTermDlg::OnResultListScrolled, this);
    m_scrollWatch =
        std::make_unique<CResultScrollWatch>(m_treeListResults, [this] { return m_snapToBottom; });
    m_marker = std::make_unique<CResultMarker>(m_treeListResults, m_resultModel->GetMarkerWidth(),
                                               [this](unsigned line) { ToggleResultLine(line); });
    // A command is named by its start: a field left after typing or a
    // select-all on entry would show its end.
    for (wxTextCtrl* field : {m_textCtrlSendHdr, m_textCtrlReadHdr})
    {
        field->Bind(wxEVT_KILL_FOCUS,
                    [field](wxFocusEvent& event)
                    {
                        event.Skip();
                        field->SetInsertionPoint(0);
                    });
    }
    m_treeListResults->Bind(wxEVT_CHAR, &VrxTermDlg::OnResultListKey, this);
    // Before any control sees the key: the shortcuts of the window.
    Bind(wxEVT_CHAR_HOOK, &VrxTermDlg::OnShortcutKey, this);
    m_comboBoxCommand->Bind(wxEVT_CONTEXT_MENU, &VrxTermDlg::OnCommandContextMenu, this);
    m_treeListResults->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, &VrxTermDlg::OnResultContextMenu,
                            this);
    InitFindBar();
    m_treeListResults->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &VrxTermDlg::OnResultRowActivated, this);
    Bind(wxEVT_TIMER, &VrxTermDlg::OnResultTimer, this);
    m_resultTimer.Start(100, wxTIMER_CONTINUOUS);
    Bind(wxEVT_BUTTON, &VrxTermDlg::OnScriptDone, this, ID_SCRIPT_DONE);

    // Last, when the window is complete: a file the load refuses shows a
    // modal box, whose event loop may carry out the start-up connect.
    const bool scriptLoaded = !options.scriptFile || LoadStartScript(*options.scriptFile);
    if (options.runScript)
    {
        if (scriptLoaded)
        {
            QueueStartScriptRun();
        }
        else
        {
            RefuseStartScriptRun();
        }
    }
}

void VrxTermDlg::GrowStatusToFitTexts()
{
    const wxSize minSize = m_textCtrlStatus->GetMinSize();
    const int needed =
        m_textCtrlStatus
            ->GetSizeFromTextSize(m_textCtrlStatus->GetTextExtent("disconnected").GetWidth())
            .GetWidth();
    if (needed > minSize.GetWidth())
    {
        // Only wider: the realized field would also measure itself taller
        // than the row it was laid out in, and the window's minimum, taken
        // as it was built, would then squeeze the pages below.
        m_textCtrlStatus->SetMinSize(wxSize(needed, m_textCtrlStatus->GetSize().GetHeight()));
        m_panelChannel->Layout();
    }
}

VrxTermDlg::~VrxTermDlg()
{
    // Its thread posts to this window: it is joined before the window goes.
    m_finder.reset();
    // The recording's file ends with the rows the list has now.
    EndTranscript();
    m_scrollWatch.reset();
    m_marker.reset();
    SaveConfig();
    // The pane outlives the rows it reads: it goes with the window's children.
    m_plotPanel->SetRows(nullptr);
    // An update still running is stopped while the library is still open.
    DiscardFirmwareUpdate();
    // Sessions go before the queue their records are posted to: closing a
    // session waits for its running callbacks, so nothing is posted after.
    m_currentSensor = nullptr;
    if (m_channelAssign != nullptr)
    {
        m_channelAssign->CloseAllSensors();
        CChannelAssign::DestroyInstance();
        m_channelAssign = nullptr;
    }
    delete m_scriptEngine;
    m_scriptEngine = nullptr;
    m_resultTimer.Stop();
    delete m_resultQueue;
    m_resultQueue = nullptr;
}

void VrxTermDlg::SetConnectedState(bool connected)
{
    if (!connected)
    {
        m_buttonCancelScript->Hide();
    }
    m_choiceSensor->Enable(!connected);
    for (wxWindow* control :
         {static_cast<wxWindow*>(m_buttonSendScript), static_cast<wxWindow*>(m_buttonSendCommand),
          static_cast<wxWindow*>(m_buttonSendBinary), static_cast<wxWindow*>(m_buttonReceiveBinary),
          static_cast<wxWindow*>(m_buttonIdn), static_cast<wxWindow*>(m_buttonRst),
          static_cast<wxWindow*>(m_buttonAbort), static_cast<wxWindow*>(m_buttonInitImm),
          static_cast<wxWindow*>(m_buttonInitContOn), static_cast<wxWindow*>(m_buttonInitContOff)})
    {
        control->Enable(connected);
    }
}

wxWindow* VrxTermDlg::GetResultDataView() const
{
    return m_treeListResults;
}

void VrxTermDlg::OnChoiceSensor(wxCommandEvent&)
{
    // A new choice takes effect only when "Connect" is pressed. The field
    // cuts a long resource name; its tip shows it whole.
    m_choiceSensor->SetToolTip(m_choiceSensor->GetStringSelection());
}

void VrxTermDlg::OnComboCommand(wxCommandEvent&)
{
    // The toolkit has copied the chosen history item into the edit field, a
    // long one shortened; nothing is sent.
    m_commandHistory.ShowChosenWhole();
}

void VrxTermDlg::OnTextScriptFile(wxCommandEvent& event)
{
    event.Skip();
}
void VrxTermDlg::OnTextCommand(wxCommandEvent& event)
{
    event.Skip();
}
void VrxTermDlg::OnComboFirmwareFile(wxCommandEvent& event)
{
    event.Skip();
}
void VrxTermDlg::OnTextFirmwareFile(wxCommandEvent& event)
{
    event.Skip();
}
void VrxTermDlg::OnTextEnterFirmwareFile(wxCommandEvent& event)
{
    event.Skip();
}

void VrxTermDlg::OnScriptDone(wxCommandEvent& event)
{
    // A finished script is wound up exactly like a cancelled one.
    OnButtonCancelScript(event);
}
