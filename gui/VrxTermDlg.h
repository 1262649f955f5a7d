// The main window's controller: finishes the laid-out window, owns the objects
// that do the work and tears them down in order.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/dataview.h>
#include <wx/dynarray.h>
#include <wx/timer.h>

#include "gui/BoundedFileRead.h"
#include "gui/CommandHistory.h"
#include "gui/HistoryWalk.h"
#include "gui/ResultSearch.h"
#include "gui/RowFilterSettings.h"
#include "gui/Shortcuts.h"
#include "gui/PlotSettings.h"
#include "gui/ResultListModel.h"
#include "gui/ResultPlotRows.h"
#include "gui/ResultMarker.h"
#include "gui/ResultScrollWatch.h"
#include "gui/StartOptions.h"
#include "gui/TranscriptSettings.h"
#include "gui/wxVrxTermFrame.h"

class CChannelAssign;
class CResult;
class CResultFinder;
class wxMenu;
class CScriptEngine;
class CSensor;
class CSensorData;
class VrxFwUpdate;
class CSaveProgressDialog;
class CTranscriptRecorder;
class CTranscriptSave;

// Window id of the button event that ends a script.
constexpr int ID_SCRIPT_DONE = 59876;

// The largest command list file that the script text takes. A script is typed
// by hand; a larger file is most likely a wrong choice, and loading it would
// hold the window for long (the text control lays out every line).
constexpr int64_t MAX_SCRIPT_FILE_BYTES = int64_t(4) << 20;

// The note below the first "Send" row of a run whose command held
// characters the library cannot take.
constexpr char CHARACTERS_REPLACED_NOTE[] = "Characters outside ASCII were sent as \"_\"";

class VrxTermDlg : public wxVrxTermFrame
{
public:
    explicit VrxTermDlg(wxWindow* parent);
    // Starts as the command line asks: its problems go to stderr, and the
    // window starts all the same, but for a refused run (StartRunRefused).
    VrxTermDlg(wxWindow* parent, const StartOptions& options);
    ~VrxTermDlg() override;

    // The command line asked to send a command list that could not be
    // loaded: nothing is sent, and the program is not to go on.
    bool StartRunRefused() const { return m_startRunRefused; }

    void SetConnectedState(bool connected);

    // The result list's inner data view, whose scroll events end snap-to-bottom.
    wxWindow* GetResultDataView() const;
    void OnResultListScrolled(wxScrollWinEvent& event);

    // The queue that sessions post their records to.
    CResult* GetResultQueue() const { return m_resultQueue; }

    // Reached by the script engine, which knows the window only as the
    // application's top window.
    wxButton* GetCancelScriptButton() const { return m_buttonCancelScript; }
    wxButton* GetClearResultsButton() const { return m_buttonClearResults; }
    // A row of the engine's own in the result list: what it did not send, and why.
    void ShowScriptNote(const wxString& text);

protected:
    // Handlers that only pass the event on or do nothing at all.
    void OnChoiceSensor(wxCommandEvent& event) override;
    void OnComboCommand(wxCommandEvent& event) override;
    void OnTextScriptFile(wxCommandEvent& event) override;
    void OnTextCommand(wxCommandEvent& event) override;
    void OnComboFirmwareFile(wxCommandEvent& event) override;
    void OnTextFirmwareFile(wxCommandEvent& event) override;
    void OnTextEnterFirmwareFile(wxCommandEvent& event) override;

    // Channel assignment (VrxTermDlgConnect.cpp).
    void OnButtonConnect(wxCommandEvent& event) override;
    // The Instruments dialog (VrxTermDlgInstruments.cpp).
    void OnButtonAddInstrument(wxCommandEvent& event) override;

    // Result list (VrxTermDlgResults.cpp).
    void OnSizeResultList(wxSizeEvent& event) override;
    void OnButtonClearResults(wxCommandEvent& event) override;
    void OnButtonSnapToBottom(wxCommandEvent& event) override;
    void OnResultTimer(wxTimerEvent& event);
    // Shows the records posted to the result queue, oldest first, until the
    // queue is empty or the time is past (at least one record).
    void ShowQueuedRecords(std::chrono::steady_clock::time_point until);
    void AddResultRow(CSensorData* record);
    static wxString GetCommandName(int group, int param);

    // Expanding and collapsing rows with children (VrxTermDlgResultRows.cpp).
    void OnResultListKey(wxKeyEvent& event);
    void OnResultRowActivated(wxDataViewEvent& event);
    // Opens or closes the row on this line; a child's line changes nothing.
    void ToggleResultLine(unsigned line);
    // What the selected line shows, or nothing when none is selected.
    std::optional<CResultListModel::Line> GetSelectedResultLine() const;
    void SelectResultLine(unsigned line);

    // Command entry (VrxTermDlgCommand.cpp).
    void OnTextEnterCommand(wxCommandEvent& event) override;
    void OnButtonSendCommand(wxCommandEvent& event) override;
    void OnButtonClearCommand(wxCommandEvent& event) override;
    void OnButtonIdn(wxCommandEvent& event) override;
    void OnButtonRst(wxCommandEvent& event) override;
    void OnButtonAbort(wxCommandEvent& event) override;
    void OnButtonInitImm(wxCommandEvent& event) override;
    void OnButtonInitContOn(wxCommandEvent& event) override;
    void OnButtonInitContOff(wxCommandEvent& event) override;
    // The "Timeout" field as milliseconds, read at every send and acknowledgement.
    int64_t ReadCommandTimeout() const;

    // The transcript (VrxTermDlgTranscript.cpp): "Save…", "Record to file…"
    // and the row limit.
    void OnButtonSaveResults(wxCommandEvent& event) override;
    void OnToggleRecord(wxCommandEvent& event) override;
    void OnKeepRowsChanged(wxCommandEvent& event) override;
    void OnSaveFinished(wxThreadEvent& event);
    void OnSaveTimer(wxTimerEvent& event);
    // At each tick of the result timer: the new rows to the recording, then
    // the rows over the limit out of the list.
    void TickTranscript();
    // Starts recording to the file; the failure's text, or empty.
    wxString StartRecording(const wxString& path, const wxString& format);
    // As the command line asks; a failure goes to stderr.
    void RecordFromStart(const wxString& path);
    // The rows added since the last call go to the recording, if one runs.
    void RecordNewRows();
    // Ends the recording, the file complete; why, if it failed.
    void StopRecording(const wxString& failure);
    void ApplyRowLimit();
    // The text beside "Record to file…"; its tooltip names the file whole.
    void ShowTranscriptStatus(const wxString& text, const wxString& file = wxString());
    void ShowRecordingStatus();
    void LoadTranscriptSettings();
    void SaveTranscriptSettings();
    // Before the window goes: the recording closed complete, a save cancelled.
    void EndTranscript();

    // The plot (VrxTermDlgPlot.cpp): its pane beside or below the list, the
    // array row its trace view shows, and its settings.
    void OnTogglePlot(wxCommandEvent& event) override;
    void OnResultSelectionChanged(wxDataViewEvent& event);
    void ShowPlot(bool show);
    // The plot's share of the pane's room as the sash has it now.
    double ReadPlotShare() const;
    void LoadPlotSettings();
    void SavePlotSettings();

    // Clipboard export (VrxTermDlgClipboard.cpp).
    void OnButtonCopy(wxCommandEvent& event) override;
    // The list as "Copy" or "Copy compact" writes it.
    void CopyResultRows(bool compact);
    // The selected line: a row with its children, or one child.
    void CopySelectedResultRow();
    // False when the clipboard could not be opened (a box says so).
    bool PutOnClipboard(std::string text);

    // Keyboard shortcuts and mnemonics (VrxTermDlgKeys.cpp).
    void OnShortcutKey(wxKeyEvent& event);
    // False when the shortcut has nothing to do where it is: the key goes on.
    bool RunShortcut(ShortcutAction action);
    std::vector<ShortcutPlace> FocusPlaces() const;
    void ApplyMnemonics();
    void ShowConnectLabel(bool connected);
    bool WalkHistory(ShortcutAction step);

    // Context menus of the command field and the result rows
    // (VrxTermDlgMenus.cpp).
    void OnCommandContextMenu(wxContextMenuEvent& event);
    void OnResultContextMenu(wxDataViewEvent& event);
    // The command of a selected "Send" row; empty for any other line.
    wxString SelectedSentCommand() const;
    // Shows the menu and returns the chosen item's id, wxID_NONE for none.
    virtual int ChooseFromMenu(wxMenu& menu, wxWindow* over);

    // Find in the list (VrxTermDlgFind.cpp).
    void OnTextFind(wxCommandEvent& event) override;
    void OnFindOptions(wxCommandEvent& event) override;
    void OnButtonFindPrevious(wxCommandEvent& event) override;
    void OnButtonFindNext(wxCommandEvent& event) override;
    void OnButtonCloseFind(wxCommandEvent& event) override;
    void OnFindScanned(wxThreadEvent& event);
    void InitFindBar();
    void ShowFindBar();
    void CloseFindBar();
    // The search as the bar asks for it, over the rows the filter shows.
    SearchQuery ReadFindQuery() const;
    void RestartFind();
    // Selects the next or previous match; once the search is complete
    // when it is still under way.
    void FindInResults(bool forward);
    void GoToMatch(bool forward);
    // At each tick of the list: the search goes on over the new rows.
    void TickFind();
    void ShowFindStatus();
    // The place of the match last gone to among the matches, while it is one.
    std::optional<size_t> FindMatchIndex() const;

    // The list's filter (VrxTermDlgFilter.cpp).
    void OnButtonFilter(wxCommandEvent& event) override;
    // Hides these kinds, the selection and the place in the list kept.
    void ApplyRowFilter(const RowKindSet& hidden);
    void ShowFilterStatus();
    // What copies and saves take: every row, or the rows shown.
    const RowKindSet& HiddenFromCopies() const;

    // Scripting page (VrxTermDlgScript.cpp).
    void OnButtonCancelScript(wxCommandEvent& event) override;
    void OnButtonSendScript(wxCommandEvent& event) override;
    void OnButtonHistoryToScript(wxCommandEvent& event) override;
    // Appends the command history, oldest first, one command a line, to the
    // script text, which then counts as edited.
    void CopyHistoryToScript();
    // The engine's progress into the label beside "Cancel"; cheap when it
    // has not changed.
    void ShowScriptProgress();

    void OnScriptDone(wxCommandEvent& event);

    // Binary data transfer (VrxTermDlgBinary.cpp).
    void OnButtonBrowseSendFile(wxCommandEvent& event) override;
    void OnButtonBrowseReadFile(wxCommandEvent& event) override;
    void OnButtonSendBinary(wxCommandEvent& event) override;
    void OnButtonReceiveBinary(wxCommandEvent& event) override;

    // Command list files (VrxTermDlgScriptFile.cpp).
    void OnComboScriptFile(wxCommandEvent& event) override;
    void OnTextEnterScriptFile(wxCommandEvent& event) override;
    void OnButtonBrowseScript(wxCommandEvent& event) override;
    void OnButtonSaveScript(wxCommandEvent& event) override;
    // The file's lines into the script text; a missing file (or no regular
    // file: a folder, a FIFO) empties both the text and m_scriptFile. One that
    // cannot be read (the toolkit's log says why), is over
    // MAX_SCRIPT_FILE_BYTES or is no text (NUL characters) changes nothing;
    // the last two with an "Error" box. Returns how the read ended.
    FileRead LoadScript(const wxString& path);
    // A chosen file: listed in the "Script file" box, selected there and
    // loaded.
    FileRead OpenScriptFile(const wxString& path);
    // Asks where, with the box's text proposed, and writes the script text
    // there; returns the path written, or an empty text when nothing was.
    wxString SaveScript(const wxString& boxText);
    // Before the script text gives way to the file named: edits made since
    // it was loaded or saved are saved or discarded as the user answers.
    // False when the user cancels: then nothing may change.
    bool MayReplaceScript(const wxString& next);

    // The rows the connect button leaves: no time, type or numbers, and a
    // Data text set once the connection is made or ended.
    size_t AppendResultNote();
    void SetResultNote(size_t row, const wxString& text);
    void ClearResultRows();

    // Firmware update (VrxTermDlgFirmware.cpp).
    void OnButtonBrowseFirmware(wxCommandEvent& event) override;
    void OnButtonStartUpdate(wxCommandEvent& event) override;
    void OnFirmwareUpdateEvent(wxCommandEvent& event);
    void EnableFirmwareControls(bool enable);

    // Settings (VrxTermDlgSettings.cpp): read once while the window is built,
    // written once as it goes.
    void LoadConfig();
    void SaveConfig();

    CSensor* m_currentSensor = nullptr;
    CScriptEngine* m_scriptEngine = nullptr;
    CResult* m_resultQueue = nullptr;
    VrxFwUpdate* m_fwUpdate = nullptr;
    CChannelAssign* m_channelAssign = nullptr;
    bool m_snapToBottom = true;
    wxString m_scriptFile;
    // The file the script text was last loaded from or saved to; empty when
    // it belongs to none (typed, restored, or cleared for a new name).
    wxString m_scriptTextFile;
    // The "Script file" box as the file handlers last left it: a choice from
    // its list that the user cancels puts it back.
    int m_scriptBoxSelection = wxNOT_FOUND;
    wxString m_scriptBoxText;
    bool m_toldCharactersReplaced = false;
    // Behind the "Direct Command" box.
    CCommandHistory m_commandHistory{m_comboBoxCommand};
    wxTimer m_resultTimer;
    wxArrayInt m_columnWeights;
    // The result list's rows, behind m_treeListResults.
    wxObjectDataPtr<CResultListModel> m_resultModel;
    // The longest a tick of the result timer adds rows; what is left waits
    // in the queue for the next tick. A tick adds at least one record.
    std::chrono::steady_clock::duration m_drainSlice = std::chrono::milliseconds(50);
    // The transcript's state (VrxTermDlgTranscript.cpp).
    std::unique_ptr<CTranscriptSave> m_save;
    CSaveProgressDialog* m_saveProgress = nullptr;
    wxTimer m_saveTimer;
    std::chrono::steady_clock::time_point m_saveStarted;
    wxString m_savePath;
    std::unique_ptr<CTranscriptRecorder> m_recorder;
    wxString m_recordPath;
    // Rows of the list up to here are in the recording (or were there before
    // it began).
    size_t m_recordedRows = 0;
    uint64_t m_recordLostNoted = 0;
    TranscriptSettings m_transcriptSettings;
    // The plot's view of the rows, and what it remembers.
    std::unique_ptr<CResultPlotRows> m_plotRows;
    PlotSettings m_plotSettings;
    // Up and Down in the command field.
    CHistoryWalk m_historyWalk;
    // The find bar's search, and the match it last went to.
    std::unique_ptr<CResultFinder> m_finder;
    struct FoundPlace
    {
        // Counted as the store's GetRowsGone() does, so rows may leave.
        uint64_t number;
        int64_t child;
        uint64_t clears;
    };
    std::optional<FoundPlace> m_findCurrent;
    // Every row there was since the search began was searched once.
    bool m_findSearchedAll = false;
    // A step asked for while the search was still under way: forward or back.
    std::optional<bool> m_findPending;
    RowFilterSettings m_rowFilter;


private:
    // What a click on Connect asks for. A user's click asks for the other
    // state than the one it found; a click posted by a device change asks for
    // a connection, or, when a session was open at posting, for a toggle.
    enum class ConnectRequest
    {
        CONNECT,
        DISCONNECT,
        TOGGLE
    };
    ConnectRequest ReadConnectRequest(const wxCommandEvent& event) const;
    // Room for "disconnected", the longer of the status field's texts.
    void GrowStatusToFitTexts();
    // False once the window was destroyed inside the busy notice's yields.
    bool CarryOutConnectRequest(ConnectRequest request);
    bool ConnectSelectedSensor(size_t row);
    // Its row comes after every record the sessions posted before.
    void DisconnectSensor();

    // A connect shows the busy notice with yields, in which further clicks
    // arrive: they wait here until it ends, so connects never nest.
    bool m_connectRunning = false;
    std::deque<ConnectRequest> m_waitingConnectRequests;

    // The command line's start options (VrxTermDlgStart.cpp).
    void SelectStartSensor(const wxString& name);
    // False when the file was not loaded.
    bool LoadStartScript(const wxString& path);
    // Sends the script text once the start-up connect has settled.
    void QueueStartScriptRun();
    void RunStartScript();
    // In place of the run when the file named to run was not loaded: the
    // restored text is not the one the user asked for.
    void RefuseStartScriptRun();
    bool m_startRunRefused = false;
    // Set while a start-up run waits for a connect that is under way.
    bool m_runScriptAfterConnect = false;

    // Command list files (VrxTermDlgScriptFile.cpp).
    // The save dialog, proposing the box's text; empty when cancelled.
    wxString ChooseScriptSavePath(const wxString& boxText);
    // False when the write failed; the toolkit's log tells why.
    bool WriteScript(const wxString& path);
    // The answer "Save": to the file the text came from, else where the save
    // dialog says. False when nothing was written.
    bool SaveEditedScript();
    void NoteScriptBox();
    void RestoreScriptBox();

    void HandAckToScriptEngine();
    // Back from an update: the callbacks, and the sensors that came or went
    // while they were off.
    void ReinstallCallbacks();
    // Forgets the update object; the window stays as it is.
    void DeleteFirmwareUpdate();
    // Ends a running update for good; the window stays as it is.
    void DiscardFirmwareUpdate();
    // A typed or common command to the engine.
    void SendToEngine(const wxString& text);
    void FollowNewestRow();
    // As a scroll of the user's does: "Snap to Bottom" is offered again.
    void StopFollowingNewestRow();

    std::unique_ptr<CResultScrollWatch> m_scrollWatch;
    std::unique_ptr<CResultMarker> m_marker;
};
