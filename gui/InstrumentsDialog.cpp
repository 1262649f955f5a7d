/*
 * Edits a list of instruments and tries out a resource by opening a session and asking it *IDN?.
 * The edits go to the dialog's own copy of the list, which the caller reads back through
 * GetInstruments; after each one FillList builds the list box anew. A test runs from OnTest until
 * an answer, a failed send, the timer, a new test or closing ends it, and a non-null m_testSensor
 * means that one is waiting. These ends go through EndTest, which gives the session back to the
 * registry. Answers arrive as events in OnSensorEvent, so the dialog stays usable while it waits.
 */
#include "gui/InstrumentsDialog.h"

#include <vector>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "data/SensorData.h"
#include "data/SensorEvent.h"
#include "gui/AccessibleName.h"
#include "sensor/ChannelAssign.h"
#include "sensor/ResourceCheck.h"
#include "sensor/ResourceOptions.h"
#include "sensor/Sensor.h"

namespace
{

constexpr int kBorder = 5;

const char* const kExamples = "Examples:\n"
                              "TCPIP::192.168.1.20::5025::SOCKET\n"
                              "TCPIP::192.168.1.20::INSTR\n"
                              "ASRL/dev/ttyUSB0::INSTR\n"
                              "USB0::0x0957::0x1796::MY12345678::INSTR";

wxString EntryLine(const InstrumentEntry& entry)
{
    wxString line = entry.resource;
    if (!entry.options.empty())
    {
        line += "   " + entry.options;
    }
    if (entry.fromEnvironment)
    {
        line += "   (VRXTERM_INSTRUMENTS)";
    }
    return line;
}

wxTextCtrl* AddField(wxWindow* parent, wxFlexGridSizer* grid, const wxString& label,
                     const wxString& name, long style = 0)
{
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* field = new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                 wxSize(380, -1), style);
    SetAccessibleName(field, name);
    grid->Add(field, 1, wxEXPAND);
    return field;
}

wxStaticText* AddCheckText(wxWindow* parent, wxFlexGridSizer* grid, const wxString& name)
{
    // The empty spacer takes the label column's cell, so that the text lands under the field it
    // checks.
    grid->AddSpacer(0);
    auto* text = new wxStaticText(parent, wxID_ANY, wxEmptyString);
    text->SetName(name);
    grid->Add(text, 1, wxEXPAND);
    return text;
}

} // namespace

CInstrumentsDialog::CInstrumentsDialog(wxWindow* parent, CChannelAssign* registry,
                                       const CInstrumentList& instruments)
    : wxDialog(parent, wxID_ANY, "Instruments", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_registry(registry), m_instruments(instruments), m_testTimer(this)
{
    BuildControls();
    FillList(wxEmptyString);
    // Nothing is bound yet, so the first state of the checks and buttons is set by calls rather
    // than by events.
    UpdateChecks();

    m_resource->Bind(wxEVT_TEXT, &CInstrumentsDialog::OnText, this);
    m_options->Bind(wxEVT_TEXT, &CInstrumentsDialog::OnText, this);
    m_list->Bind(wxEVT_LISTBOX, &CInstrumentsDialog::OnSelect, this);
    m_add->Bind(wxEVT_BUTTON, &CInstrumentsDialog::OnAdd, this);
    m_remove->Bind(wxEVT_BUTTON, &CInstrumentsDialog::OnRemove, this);
    m_test->Bind(wxEVT_BUTTON, &CInstrumentsDialog::OnTest, this);
    m_close->Bind(wxEVT_BUTTON, &CInstrumentsDialog::OnClose, this);
    Bind(wxEVT_CLOSE_WINDOW, &CInstrumentsDialog::OnCloseWindow, this);
    // Sensor data comes as a button event with an id of its own; the handler still checks the
    // event's type.
    Bind(wxEVT_BUTTON, &CInstrumentsDialog::OnSensorEvent, this, ID_SENSOR_DATA);
    Bind(wxEVT_TIMER, &CInstrumentsDialog::OnTestTimer, this);
}

CInstrumentsDialog::~CInstrumentsDialog()
{
    // The session is closed before the queue is searched: the other way round, a record posted in
    // between would be left undeleted.
    EndTest();
    // Records the closed session posted before it closed are the handler's
    // to delete; the toolkit drops the events with the dialog.
    wxCriticalSectionLocker locker(m_pendingEventsLock);
    FreePostedRecords(m_pendingEvents);
}

void CInstrumentsDialog::BuildControls()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, "Added instruments"), 0, wxLEFT | wxRIGHT | wxTOP,
               kBorder);
    m_list = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 110));
    SetAccessibleName(m_list, "Added instruments");
    sizer->Add(m_list, 1, wxEXPAND | wxALL, kBorder);

    auto* grid = new wxFlexGridSizer(2, kBorder, kBorder);
    grid->AddGrowableCol(1);
    m_resource = AddField(this, grid, "Resource", "Resource name");
    m_resourceCheck = AddCheckText(this, grid, "Resource check");
    m_options = AddField(this, grid, "Options", "Options");
    m_optionsCheck = AddCheckText(this, grid, "Options check");
    m_answer = AddField(this, grid, "Answer", "Test answer", wxTE_READONLY);
    sizer->Add(grid, 0, wxEXPAND | wxALL, kBorder);
    sizer->Add(new wxStaticText(this, wxID_ANY, kExamples), 0, wxALL, kBorder);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_add = new wxButton(this, wxID_ADD, "Add");
    m_remove = new wxButton(this, wxID_REMOVE, "Remove");
    m_test = new wxButton(this, wxID_ANY, "&Test");
    m_test->SetToolTip("Open the resource and ask it *IDN?");
    m_close = new wxButton(this, wxID_CLOSE, "Close");
    for (wxButton* button : {m_add, m_remove, m_test, m_close})
    {
        buttons->Add(button, 0, wxALL, kBorder);
    }
    sizer->Add(buttons, 0, wxALIGN_RIGHT);
    // Escape acts as a click on Close, so it ends a test as well.
    SetEscapeId(wxID_CLOSE);
    SetSizerAndFit(sizer);
}

void CInstrumentsDialog::FillList(const wxString& select)
{
    m_list->Clear();
    for (const InstrumentEntry& entry : m_instruments.Entries())
    {
        const int index = m_list->Append(EntryLine(entry));
        // Case is ignored, so the entry is found again even when it is listed in another case than
        // the one typed.
        if (entry.resource.IsSameAs(select, false))
        {
            m_list->SetSelection(index);
        }
    }
    m_remove->Enable(m_list->GetSelection() != wxNOT_FOUND);
}

void CInstrumentsDialog::UpdateChecks()
{
    const ResourceCheck name = CheckResourceName(m_resource->GetValue());
    const ResourceCheck options = CheckResourceOptions(m_options->GetValue());
    m_resourceCheck->SetLabelText(name.text);
    m_optionsCheck->SetLabelText(options.text);
    m_add->Enable(name.valid && options.valid);
    Layout();
}

void CInstrumentsDialog::OnText(wxCommandEvent&)
{
    UpdateChecks();
}

bool CInstrumentsDialog::SelectedEntry(InstrumentEntry& entry) const
{
    // FillList appends one line per entry in order, so a line's index is its entry's index; the
    // range check covers a list box that does not match.
    const int selection = m_list->GetSelection();
    const std::vector<InstrumentEntry> entries = m_instruments.Entries();
    if (selection == wxNOT_FOUND || static_cast<size_t>(selection) >= entries.size())
    {
        return false;
    }
    entry = entries[static_cast<size_t>(selection)];
    return true;
}

void CInstrumentsDialog::OnSelect(wxCommandEvent&)
{
    InstrumentEntry entry;
    if (!SelectedEntry(entry))
    {
        m_remove->Disable();
        return;
    }
    // Shown for editing: Add with other options replaces them.
    m_resource->ChangeValue(entry.resource);
    m_options->ChangeValue(entry.options);
    // ChangeValue sends no text event, so the checks are run by hand, once both fields are set.
    UpdateChecks();
    m_remove->Enable(!entry.fromEnvironment);
}

void CInstrumentsDialog::OnAdd(wxCommandEvent&)
{
    const wxString resource = m_resource->GetValue();
    if (!CheckResourceName(resource).valid || !CheckResourceOptions(m_options->GetValue()).valid)
    {
        return;
    }
    m_instruments.Add(resource, m_options->GetValue());
    FillList(resource);
}

void CInstrumentsDialog::OnRemove(wxCommandEvent&)
{
    InstrumentEntry entry;
    if (SelectedEntry(entry))
    {
        m_instruments.Remove(entry.resource);
    }
    FillList(wxEmptyString);
}

void CInstrumentsDialog::OnTest(wxCommandEvent&)
{
    // One test at a time: the earlier session is closed before m_testSensor is overwritten, or it
    // would never be given back.
    EndTest();
    wxString resource = m_resource->GetValue();
    InstrumentEntry selected;
    // The typed resource wins; the selected entry stands in only for an empty field.
    if (resource.empty() && SelectedEntry(selected))
    {
        resource = selected.resource;
    }
    if (resource.empty())
    {
        ShowAnswer(CheckResourceName(resource).text);
        return;
    }
    // The options typed are those the test opens with, as an added entry's.
    if (CheckResourceOptions(m_options->GetValue()).valid)
    {
        SetResourceOptions(resource, m_options->GetValue());
    }
    int64_t status = 0;
    m_testSensor = m_registry->OpenTestSensor(resource, &status);
    if (m_testSensor == nullptr)
    {
        ShowAnswer(status != 0 ? CSensorError::LibraryText(status) : "no answer");
        return;
    }
    ShowAnswer(wxString::FromUTF8("waiting for the answer to *IDN?\u2026"));
    // The target is set before the command goes out, so that the answer has somewhere to go
    // however fast it comes.
    m_testSensor->SetTarget(this);
    const int64_t sent = m_testSensor->SendCommand("*IDN?");
    if (sent != 0)
    {
        ShowAnswer(CSensorError::LibraryText(sent));
        EndTest();
        return;
    }
    // The wait starts only after a successful send. Its length is read here, so SetAnswerWait
    // takes effect from the next test.
    m_testTimer.StartOnce(m_answerWaitMs);
}

void CInstrumentsDialog::OnSensorEvent(wxCommandEvent& event)
{
    const auto* sensorEvent = dynamic_cast<const CSensorEvent*>(&event);
    if (sensorEvent == nullptr)
    {
        return;
    }
    // The records are the handler's: each is deleted here. Those of a test
    // ended meanwhile only go.
    wxString answer;
    bool answered = false;
    for (CSensorData* record : sensorEvent->GetSensorDataList())
    {
        // Only the first string of the running test counts. The null check matters once a test has
        // ended: an event without an object would otherwise equal the null m_testSensor.
        if (!answered && record->GetType() == SDT_STRING && event.GetEventObject() == m_testSensor &&
            m_testSensor != nullptr)
        {
            answer = record->GetDataString();
            answered = true;
        }
        delete record;
    }
    // Done after the loop, so that the records behind the answer are deleted too.
    if (answered)
    {
        ShowAnswer(answer);
        EndTest();
    }
}

void CInstrumentsDialog::OnTestTimer(wxTimerEvent&)
{
    if (m_testSensor != nullptr)
    {
        ShowAnswer("no answer");
        EndTest();
    }
}

void CInstrumentsDialog::ShowAnswer(const wxString& text)
{
    m_answer->ChangeValue(text);
}

// Can be called with no test running: it then only stops the timer. Clearing the pointer keeps a
// second call from closing the same session twice.
void CInstrumentsDialog::EndTest()
{
    m_testTimer.Stop();
    if (m_testSensor != nullptr)
    {
        m_registry->CloseTestSensor(m_testSensor);
        m_testSensor = nullptr;
    }
}

void CInstrumentsDialog::OnClose(wxCommandEvent&)
{
    EndTest();
    // EndModal is valid only in a dialog shown with ShowModal; one shown modeless is hidden and
    // keeps its list.
    if (IsModal())
    {
        EndModal(wxID_CLOSE);
    }
    else
    {
        Hide();
    }
}

void CInstrumentsDialog::OnCloseWindow(wxCloseEvent&)
{
    // The window's close box takes the Close button's path. The close event is not skipped, so the
    // default handling does not run; OnClose reads nothing from the event it is given.
    wxCommandEvent click;
    OnClose(click);
}
