// The "Instruments" dialog: the instruments added to the sensor list by
// resource name, a checked field to add one, and a Test that asks the typed
// or selected resource for its identity without touching the window's own
// session. The list's logic is CInstrumentList's, the check's
// CheckResourceName's; this is their controls.
#pragma once

#include <cstdint>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "sensor/InstrumentList.h"

class CChannelAssign;
class CSensor;
class CSensorEvent;
class wxButton;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

class CInstrumentsDialog : public wxDialog
{
public:
    CInstrumentsDialog(wxWindow* parent, CChannelAssign* registry,
                       const CInstrumentList& instruments);
    // Closes a test still waiting.
    ~CInstrumentsDialog() override;

    const CInstrumentList& GetInstruments() const { return m_instruments; }

    wxListBox* EntryList() const { return m_list; }
    wxTextCtrl* ResourceField() const { return m_resource; }
    wxStaticText* ResourceCheckText() const { return m_resourceCheck; }
    wxTextCtrl* OptionsField() const { return m_options; }
    wxStaticText* OptionsCheckText() const { return m_optionsCheck; }
    wxTextCtrl* AnswerField() const { return m_answer; }
    wxButton* AddButton() const { return m_add; }
    wxButton* RemoveButton() const { return m_remove; }
    wxButton* TestButton() const { return m_test; }
    wxButton* CloseButton() const { return m_close; }
    // Whether a Test waits for its answer.
    bool IsTesting() const { return m_testSensor != nullptr; }

    // How long a Test waits for the answer to *IDN?; 5 s unless set.
    void SetAnswerWait(int ms) { m_answerWaitMs = ms; }

private:
    void BuildControls();
    void FillList(const wxString& select);
    void UpdateChecks();
    // The entry selected in the list; false when none is.
    bool SelectedEntry(InstrumentEntry& entry) const;

    void OnText(wxCommandEvent& event);
    void OnSelect(wxCommandEvent& event);
    void OnAdd(wxCommandEvent& event);
    void OnRemove(wxCommandEvent& event);
    void OnTest(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void OnSensorEvent(wxCommandEvent& event);
    void OnTestTimer(wxTimerEvent& event);

    void ShowAnswer(const wxString& text);
    void EndTest();

    CChannelAssign* m_registry;
    CInstrumentList m_instruments;
    CSensor* m_testSensor = nullptr;
    wxTimer m_testTimer;
    int m_answerWaitMs = 5000;

    wxListBox* m_list = nullptr;
    wxTextCtrl* m_resource = nullptr;
    wxStaticText* m_resourceCheck = nullptr;
    wxTextCtrl* m_options = nullptr;
    wxStaticText* m_optionsCheck = nullptr;
    wxTextCtrl* m_answer = nullptr;
    wxButton* m_add = nullptr;
    wxButton* m_remove = nullptr;
    wxButton* m_test = nullptr;
    wxButton* m_close = nullptr;
};
