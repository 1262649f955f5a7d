// The main window as laid out: every control, its sizers and its event hooks.
// Behaviour lives in VrxTermDlg, which derives from this class.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/dataview.h>

class CPlotPanel;

class wxVrxTermFrame : public wxFrame
{
protected:
    wxPanel* m_panelChannel;
    wxStaticText* m_staticTextSensor;
    wxChoice* m_choiceSensor;
    wxButton* m_buttonConnect;
    wxButton* m_buttonAddInstrument;
    wxStaticText* m_staticTextTimeout;
    wxTextCtrl* m_textCtrlTimeout;
    wxStaticText* m_staticTextMs;
    wxStaticText* m_staticTextStatus;
    wxTextCtrl* m_textCtrlStatus;
    wxSplitterWindow* m_splitter2;
    wxPanel* m_panelPages;
    wxNotebook* m_notebook;
    wxPanel* m_panelScripting;
    wxComboBox* m_comboBoxScriptFile;
    wxButton* m_buttonBrowseScript;
    wxTextCtrl* m_textCtrlScript;
    wxButton* m_buttonSaveScript;
    // The line a running script is on; empty while none runs.
    wxStaticText* m_staticTextScriptProgress;
    wxButton* m_buttonCancelScript;
    wxButton* m_buttonSendScript;
    wxComboBox* m_comboBoxCommand;
    wxButton* m_buttonSendCommand;
    wxButton* m_buttonClearCommand;
    wxButton* m_buttonHistoryToScript;
    wxButton* m_buttonIdn;
    wxButton* m_buttonRst;
    wxButton* m_buttonAbort;
    wxButton* m_buttonInitImm;
    wxButton* m_buttonInitContOn;
    wxButton* m_buttonInitContOff;
    wxStaticText* m_staticTextBinCommand;
    wxStaticText* m_staticTextBinFile;
    wxTextCtrl* m_textCtrlSendHdr;
    wxTextCtrl* m_textCtrlSendFile;
    wxButton* m_buttonBrowseSendFile;
    wxButton* m_buttonSendBinary;
    wxTextCtrl* m_textCtrlReadHdr;
    wxTextCtrl* m_textCtrlReadFile;
    wxButton* m_buttonBrowseReadFile;
    wxButton* m_buttonReceiveBinary;
    wxPanel* m_panelFirmware;
    wxComboBox* m_comboBoxFirmwareFile;
    wxButton* m_buttonBrowseFirmware;
    wxTextCtrl* m_textCtrlFirmwareInfo;
    wxGauge* m_gaugeFirmware;
    wxButton* m_buttonStartUpdate;
    wxPanel* m_panelResults;
    wxDataViewCtrl* m_treeListResults;
    wxButton* m_buttonClearResults;
    wxButton* m_buttonCopy;
    wxButton* m_buttonPlotArray;
    wxButton* m_buttonCopyCompact;
    wxStaticText* m_staticTextCompact;
    wxButton* m_buttonSnapToBottom;
    // The transcript: saving the list, recording it as it grows, and how many
    // rows the list keeps.
    wxButton* m_buttonSaveResults;
    wxToggleButton* m_toggleRecord;
    wxCheckBox* m_checkBoxKeepRows;
    wxSpinCtrl* m_spinCtrlKeepRows;
    wxStaticText* m_staticTextKeepRows;
    wxStaticText* m_staticTextRecording;
    // The plot: a pane that splits the list's room with it while open.
    wxSplitterWindow* m_splitterResults;
    CPlotPanel* m_plotPanel;
    wxToggleButton* m_togglePlot;
    // The find bar above the list's buttons, shown by Ctrl+F, and the
    // filter that hides kinds of rows from the list.
    wxPanel* m_panelFind;
    wxTextCtrl* m_textCtrlFind;
    wxStaticText* m_staticTextFindStatus;
    wxButton* m_buttonCloseFind;
    wxChoice* m_choiceFindType;
    wxCheckBox* m_checkBoxFindCase;
    wxButton* m_buttonFindPrevious;
    wxButton* m_buttonFindNext;
    wxButton* m_buttonFilter;
    wxStaticText* m_staticTextFilter;

    // Event hooks; each base version passes the event on.
    virtual void OnChoiceSensor(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonConnect(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonAddInstrument(wxCommandEvent& event) { event.Skip(); }
    virtual void OnComboScriptFile(wxCommandEvent& event) { event.Skip(); }
    virtual void OnTextScriptFile(wxCommandEvent& event) { event.Skip(); }
    virtual void OnTextEnterScriptFile(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonBrowseScript(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonSaveScript(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonCancelScript(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonSendScript(wxCommandEvent& event) { event.Skip(); }
    virtual void OnComboCommand(wxCommandEvent& event) { event.Skip(); }
    virtual void OnTextCommand(wxCommandEvent& event) { event.Skip(); }
    virtual void OnTextEnterCommand(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonSendCommand(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonClearCommand(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonHistoryToScript(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonIdn(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonRst(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonAbort(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonInitImm(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonInitContOn(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonInitContOff(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonBrowseSendFile(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonSendBinary(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonBrowseReadFile(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonReceiveBinary(wxCommandEvent& event) { event.Skip(); }
    virtual void OnComboFirmwareFile(wxCommandEvent& event) { event.Skip(); }
    virtual void OnTextFirmwareFile(wxCommandEvent& event) { event.Skip(); }
    virtual void OnTextEnterFirmwareFile(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonBrowseFirmware(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonStartUpdate(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSizeResultList(wxSizeEvent& event) { event.Skip(); }
    virtual void OnButtonClearResults(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonCopy(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonSnapToBottom(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonSaveResults(wxCommandEvent& event) { event.Skip(); }
    virtual void OnToggleRecord(wxCommandEvent& event) { event.Skip(); }
    virtual void OnKeepRowsChanged(wxCommandEvent& event) { event.Skip(); }
    virtual void OnTogglePlot(wxCommandEvent& event) { event.Skip(); }
    virtual void OnTextFind(wxCommandEvent& event) { event.Skip(); }
    virtual void OnFindOptions(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonFindPrevious(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonFindNext(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonCloseFind(wxCommandEvent& event) { event.Skip(); }
    virtual void OnButtonFilter(wxCommandEvent& event) { event.Skip(); }

public:
    wxVrxTermFrame(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "VrxTerm",
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(950, 784),
                   long style = wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL);
    ~wxVrxTermFrame() override;

    void m_splitter2OnIdle(wxIdleEvent& event);

protected:
    // The smallest client area in which the script box shows this many lines
    // and every other control gets its minimum size.
    wxSize ClientSizeForScriptLines(int lines) const;

private:
    int PagesSashPosition() const;
    // The smallest client area in which every control gets its minimum size,
    // the script box at least scriptHeight.
    wxSize NeededClientSize(int scriptHeight = 0) const;
    void BuildChannelPanel();
    void BuildPagesPanel();
    void BuildScriptingPage();
    void BuildFirmwarePage();
    void BuildResultsPanel();
    void BuildTranscriptRows(wxSizer* buttons);
    void BuildFindBar();
    // Makes or undoes the control bindings, in the same order both ways.
    void ConnectControls(bool connect);
};
