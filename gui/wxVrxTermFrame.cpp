/*
 * Builds the main window's controls in code, sizes them to their texts and connects their events
 * to the handlers. The constructor puts the channel panel on top and a splitter below it, with the
 * notebook pages on the left and the results on the right. Each panel is created before the method
 * that fills it, since its controls need a parent. Sizes are worked out from the inside outwards:
 * the pages are finished before the notebook, sash and frame take their minimum from them. Events
 * are connected last, when the controls exist, and the destructor disconnects the same list.
 */
#include "gui/wxVrxTermFrame.h"

#include <algorithm>

#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/checkbox.h>
#include <wx/spinctrl.h>
#include <wx/tglbtn.h>

#include "gui/AccessibleName.h"
#include "gui/PlotPanel.h"
#include "gui/TextFit.h"
#include "gui/TranscriptSettings.h"

namespace
{

// In pixels. Sizers apply it just to the sides named in the flags, so an item added with wxEXPAND
// alone gets no margin although this value is passed.
constexpr int kBorder = 5;

// A width with the default height.
wxSize Width(int width)
{
    return wxSize(width, -1);
}

// The "Script file" box of a page: a path box with its remembered paths and "...".
wxSizer* FileBox(wxPanel* page, wxComboBox*& pathBox, wxButton*& browse)
{
    // The controls are children of the static box, not of the page, as wxWidgets advises for a
    // static box sizer. The two references are the caller's members, set here so that
    // ConnectControls can reach them later.
    auto* box = new wxStaticBoxSizer(new wxStaticBox(page, wxID_ANY, "Script file"), wxHORIZONTAL);
    // Without wxTE_PROCESS_ENTER the box sends no wxEVT_TEXT_ENTER, and the Enter handlers
    // connected for both path boxes would not run.
    pathBox = new wxComboBox(box->GetStaticBox(), wxID_ANY, wxEmptyString, wxDefaultPosition,
                             wxDefaultSize, 0, nullptr, wxTE_PROCESS_ENTER);
    box->Add(pathBox, 1, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    auto* browseSizer = new wxBoxSizer(wxHORIZONTAL);
    browse = new wxButton(box->GetStaticBox(), wxID_ANY, "...", wxDefaultPosition, Width(40), 0);
    browseSizer->Add(browse, 0, wxALL, kBorder);
    box->Add(browseSizer, 0, 0, 0);
    return box;
}

// Call this when the panel's controls have been made and added. They are grown first, because the
// sizer takes its minimum from them; the panel then owns the sizer, and Fit gives it the resulting
// size, which the enclosing panel or the sash position is computed from.
void FinishPanel(wxPanel* panel, wxSizer* sizer)
{
    GrowAllToFitText(panel);
    panel->SetSizer(sizer);
    panel->Layout();
    sizer->Fit(panel);
}

} // namespace

wxVrxTermFrame::wxVrxTermFrame(wxWindow* parent, wxWindowID id, const wxString& title,
                               const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style)
{
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* frameSizer = new wxBoxSizer(wxVERTICAL);

    // Proportion 0 below keeps this panel at its own height; the splitter's sizer has proportion 1
    // and takes the rest of the window.
    m_panelChannel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    BuildChannelPanel();
    frameSizer->Add(m_panelChannel, 0, wxEXPAND, kBorder);

    auto* paneSizer = new wxBoxSizer(wxVERTICAL);
    m_splitter2 = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_3D);
    m_splitter2->SetMinimumPaneSize(50);
    // The sash is set once more at the first idle event, when the splitter has its real size.
    // While the frame is being built it has not been laid out yet, and a position given then may
    // not hold.
    m_splitter2->Connect(wxEVT_IDLE, wxIdleEventHandler(wxVrxTermFrame::m_splitter2OnIdle), nullptr,
                         this);

    m_panelPages =
        new wxPanel(m_splitter2, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    BuildPagesPanel();
    m_panelResults =
        new wxPanel(m_splitter2, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    BuildResultsPanel();
    // Both sides must be built by now: PagesSashPosition asks the pages panel for its best size,
    // which depends on the grown buttons inside it.
    m_splitter2->SplitVertically(m_panelPages, m_panelResults, PagesSashPosition());
    paneSizer->Add(m_splitter2, 1, wxEXPAND, kBorder);
    frameSizer->Add(paneSizer, 1, wxEXPAND, kBorder);

    SetSizer(frameSizer);
    // No size, given or remembered, may squeeze a control below what it needs.
    const wxSize needed = NeededClientSize();
    // Keeps the user from dragging the window below this size later; the check that follows deals
    // with the size it has now.
    SetMinClientSize(needed);
    wxSize client = GetClientSize();
    if (client.GetWidth() < needed.GetWidth() || client.GetHeight() < needed.GetHeight())
    {
        // IncTo raises just the dimension that is too small: a client area of 700 by 900 with 800
        // by 600 needed becomes 800 by 900.
        client.IncTo(needed);
        SetClientSize(client);
    }
    Layout();

    // Last, so that the pointers used are set and the size and text events raised while building
    // reach no handler.
    ConnectControls(true);
}

// The child windows are destroyed later, by the base class, when this part of the object is
// already gone. Disconnecting first keeps their last events away from its handlers.
wxVrxTermFrame::~wxVrxTermFrame()
{
    ConnectControls(false);
}

void wxVrxTermFrame::m_splitter2OnIdle(wxIdleEvent&)
{
    // The handler removes itself after one run. If it stayed connected, every idle event would
    // pull the sash back to this position and the user could not move it.
    m_splitter2->SetSashPosition(PagesSashPosition());
    m_splitter2->Disconnect(wxEVT_IDLE, wxIdleEventHandler(wxVrxTermFrame::m_splitter2OnIdle),
                            nullptr, this);
}

// Gives the client size at which the script box has room for the given number of lines. For 10
// lines of 16 pixels it asks for a script height of (10 + 1) * 16 = 176.
wxSize wxVrxTermFrame::ClientSizeForScriptLines(int lines) const
{
    // A line more for the box's frame and the text's margins.
    return NeededClientSize((lines + 1) * m_textCtrlScript->GetCharHeight());
}

// Adds up the heights of the scripting page's items and corrects the frame's minimum by the
// difference. Say the fixed items need 150, the script text 60 and the lower part 400: the sizer
// asks for 150 + 2 * 400 = 950, the sum is 610, so 340 pixels come off. Both the page and the
// frame must have their sizers set before this is called.
wxSize wxVrxTermFrame::NeededClientSize(int scriptHeight) const
{
    // A sizer's minimum keeps its stretching items in proportion: the script
    // text and the lower part of the page would each be given the larger
    // one's height. Every control already shows when each gets its own.
    wxSizer* page = m_panelScripting->GetSizer();
    int stacked = 0;
    for (const wxSizerItem* item : page->GetChildren())
    {
        // A sizer gives hidden items no room, so they must not count here either.
        if (!item->IsShown())
        {
            continue;
        }
        stacked += item->GetMinSizeWithBorder().GetHeight();
        if (item->GetWindow() == m_textCtrlScript)
        {
            // Adds just what the wanted height exceeds the text's own minimum by: 176 wanted over
            // 60 adds 116. A smaller wish adds nothing, so the script box does not fall below its
            // minimum.
            stacked += std::max(0, scriptHeight - item->GetMinSize().GetHeight());
        }
    }
    const wxSize minimum = GetSizer()->GetMinSize();
    // The width needs no correction, as the stretching items share height alone. When a tall
    // script makes the sum larger than the page's minimum, the bracket turns negative and the
    // frame's height grows instead.
    return wxSize(minimum.GetWidth(),
                  minimum.GetHeight() - (page->GetMinSize().GetHeight() - stacked));
}

// A best width of 440 gives 458, one of 510 gives 510. The constructor and the first idle event
// both use this, so the sash does not jump between two values.
int wxVrxTermFrame::PagesSashPosition() const
{
    // The pages keep 458 pixels unless their grown buttons need more.
    return std::max(458, m_panelPages->GetBestSize().GetWidth());
}

void wxVrxTermFrame::BuildChannelPanel()
{
    auto* boxSizer = new wxStaticBoxSizer(
        new wxStaticBox(m_panelChannel, wxID_ANY, "Channel Assignment"), wxVERTICAL);
    // The controls below take this box as their parent, not the panel, so that they belong to the
    // frame drawn around them.
    wxWindow* box = boxSizer->GetStaticBox();
    auto* rows = new wxBoxSizer(wxVERTICAL);

    auto* sensorRow = new wxBoxSizer(wxHORIZONTAL);
    m_staticTextSensor = new wxStaticText(box, wxID_ANY, "Sensor", wxDefaultPosition, Width(45), 0);
    // A width of -1 means no wrapping: the label stays on one line and breaks only where its text
    // does.
    m_staticTextSensor->Wrap(-1);
    sensorRow->Add(m_staticTextSensor, 0, wxLEFT | wxRIGHT | wxTOP | wxALIGN_CENTER_VERTICAL,
                   kBorder);
    m_choiceSensor = new wxChoice(box, wxID_ANY, wxDefaultPosition, Width(220));
    // Resource names are long: the list takes the width the window gives.
    sensorRow->Add(m_choiceSensor, 1, wxLEFT | wxRIGHT | wxTOP, kBorder);
    m_buttonConnect = new wxButton(box, wxID_ANY, "Connect", wxDefaultPosition, Width(100), 0);
    sensorRow->Add(m_buttonConnect, 0, wxLEFT | wxRIGHT | wxTOP, kBorder);
    // LAN and serial instruments, which no search lists, are added by name.
    m_buttonAddInstrument = new wxButton(box, wxID_ANY, wxString::FromUTF8("Add\u2026"));
    m_buttonAddInstrument->SetToolTip("Add a LAN, serial or USB instrument by its resource name");
    // The visible label is short and ends in an ellipsis; a screen reader gets this plain name
    // instead.
    SetAccessibleName(m_buttonAddInstrument, "Add instrument");
    sensorRow->Add(m_buttonAddInstrument, 0, wxLEFT | wxRIGHT | wxTOP, kBorder);
    rows->Add(sensorRow, 1, wxEXPAND, kBorder);

    auto* timeoutRow = new wxBoxSizer(wxHORIZONTAL);
    // The same 45 pixels and side margins as the "Sensor" label, so the fields of both rows start
    // at the same place, unless a longer text makes one label grow.
    m_staticTextTimeout =
        new wxStaticText(box, wxID_ANY, "Timeout", wxDefaultPosition, Width(45), 0);
    m_staticTextTimeout->Wrap(-1);
    timeoutRow->Add(m_staticTextTimeout, 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    m_textCtrlTimeout =
        new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, Width(100), 0);
    timeoutRow->Add(m_textCtrlTimeout, 0, wxALL | wxEXPAND, kBorder);
    m_staticTextMs = new wxStaticText(box, wxID_ANY, "ms", wxDefaultPosition, wxDefaultSize, 0);
    m_staticTextMs->Wrap(-1);
    timeoutRow->Add(m_staticTextMs, 0, wxRIGHT | wxTOP | wxBOTTOM | wxALIGN_CENTER_VERTICAL,
                    kBorder);
    // An empty gap of 60 pixels that sets the status apart from the timeout.
    timeoutRow->Add(60, 0, 0, 0, kBorder);
    m_staticTextStatus =
        new wxStaticText(box, wxID_ANY, "Status", wxDefaultPosition, wxDefaultSize, 0);
    m_staticTextStatus->Wrap(-1);
    timeoutRow->Add(m_staticTextStatus, 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    m_textCtrlStatus =
        new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, Width(100), wxTE_READONLY);
    // A read-only field takes the system's inactive colour, so that it does not look like one to
    // type in.
    m_textCtrlStatus->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVEBORDER));
    timeoutRow->Add(m_textCtrlStatus, 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    rows->Add(timeoutRow, 1, wxEXPAND, kBorder);

    boxSizer->Add(rows, 1, wxEXPAND, kBorder);
    FinishPanel(m_panelChannel, boxSizer);
}

// The order counts: a page is created, filled and fitted before it is added, and the notebook's
// final minimum is computed when both pages can tell their best width.
void wxVrxTermFrame::BuildPagesPanel()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->SetMinSize(wxSize(300, -1));
    m_notebook = new wxNotebook(m_panelPages, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
    m_notebook->SetMinSize(wxSize(450, -1));

    m_panelScripting =
        new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    BuildScriptingPage();
    m_notebook->AddPage(m_panelScripting, "Scripting", false);

    m_panelFirmware =
        new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    BuildFirmwarePage();
    // The last argument selects this page, so the notebook starts on it although the scripting
    // page was added first.
    m_notebook->AddPage(m_panelFirmware, "Firmware Update", true);
    // 450 is a minimum: the pages' grown buttons may need more.
    const int pageWidth = std::max(m_panelScripting->GetBestSize().GetWidth(),
                                   m_panelFirmware->GetBestSize().GetWidth());
    // CalcSizeFromPage adds what the notebook itself needs around a page. If that is 8 pixels,
    // pages of 430 and 480 give 488, while pages of up to 442 leave the minimum at 450. The height
    // of -1 leaves that to the notebook's best size.
    m_notebook->SetMinSize(
        wxSize(std::max(450, m_notebook->CalcSizeFromPage(wxSize(pageWidth, 0)).GetWidth()), -1));

    sizer->Add(m_notebook, 1, wxALL | wxEXPAND, kBorder);
    FinishPanel(m_panelPages, sizer);
}

// Stacks the file box, the script text, its buttons and a lower part with three boxes. The text
// and the lower part both have proportion 1 and share the spare height equally, which is the case
// NeededClientSize corrects for.
void wxVrxTermFrame::BuildScriptingPage()
{
    auto* page = new wxBoxSizer(wxVERTICAL);

    page->Add(FileBox(m_panelScripting, m_comboBoxScriptFile, m_buttonBrowseScript), 0, wxEXPAND,
              0);

    m_textCtrlScript = new wxTextCtrl(m_panelScripting, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                      wxDefaultSize, wxTE_MULTILINE);
    // The text must stay a direct item of the page's sizer: NeededClientSize looks for it among
    // those items and would not find it inside a nested sizer.
    page->Add(m_textCtrlScript, 1, wxALL | wxEXPAND, kBorder);

    auto* scriptButtons = new wxBoxSizer(wxHORIZONTAL);
    m_buttonSaveScript =
        new wxButton(m_panelScripting, wxID_ANY, "Save", wxDefaultPosition, Width(70), 0);
    scriptButtons->Add(m_buttonSaveScript, 0, wxALL, kBorder);
    // Takes the room the buttons leave; a long text ends in "…".
    m_staticTextScriptProgress =
        new wxStaticText(m_panelScripting, wxID_ANY, wxEmptyString, wxDefaultPosition, Width(40),
                         wxST_ELLIPSIZE_END | wxST_NO_AUTORESIZE);
    // The label starts empty and changes while a script runs, so it cannot serve as the control's
    // name.
    SetAccessibleName(m_staticTextScriptProgress, "Script progress");
    scriptButtons->Add(m_staticTextScriptProgress, 1, wxLEFT | wxRIGHT | wxALIGN_CENTER_VERTICAL,
                       kBorder);
    m_buttonCancelScript =
        new wxButton(m_panelScripting, wxID_ANY, "Cancel", wxDefaultPosition, wxDefaultSize, 0);
    scriptButtons->Add(m_buttonCancelScript, 0, wxALL, kBorder);
    m_buttonSendScript =
        new wxButton(m_panelScripting, wxID_ANY, "Send", wxDefaultPosition, Width(70), 0);
    scriptButtons->Add(m_buttonSendScript, 0, wxALL, kBorder);
    page->Add(scriptButtons, 0, wxEXPAND, kBorder);

    // Within this part the first two boxes keep their height and the binary data box, with
    // proportion 1, takes what is left over.
    auto* lower = new wxBoxSizer(wxVERTICAL);

    auto* directBox = new wxStaticBoxSizer(
        new wxStaticBox(m_panelScripting, wxID_ANY, "Direct Command"), wxVERTICAL);
    wxWindow* direct = directBox->GetStaticBox();
    auto* commandRow = new wxBoxSizer(wxHORIZONTAL);
    // Enter has to reach the program here too, as OnTextEnterCommand is connected to this box.
    m_comboBoxCommand = new wxComboBox(direct, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                       wxDefaultSize, 0, nullptr, wxTE_PROCESS_ENTER);
    commandRow->Add(m_comboBoxCommand, 1, wxALL, kBorder);
    m_buttonSendCommand = new wxButton(direct, wxID_ANY, "Send", wxDefaultPosition, Width(70), 0);
    commandRow->Add(m_buttonSendCommand, 0, wxALL, kBorder);
    directBox->Add(commandRow, 1, wxEXPAND, kBorder);
    auto* clearRow = new wxBoxSizer(wxHORIZONTAL);
    m_buttonClearCommand = new wxButton(direct, wxID_ANY, "Clear", wxDefaultPosition, Width(70), 0);
    clearRow->Add(m_buttonClearCommand, 0, wxALL, kBorder);
    m_buttonHistoryToScript = new wxButton(direct, wxID_ANY, "Copy history to script");
    m_buttonHistoryToScript->SetToolTip("Append the command history to the script, oldest first");
    SetAccessibleName(m_buttonHistoryToScript, "Copy history to script");
    clearRow->Add(m_buttonHistoryToScript, 0, wxALL, kBorder);
    directBox->Add(clearRow, 1, wxEXPAND, kBorder);
    lower->Add(directBox, 0, wxEXPAND, kBorder);

    auto* commonBox = new wxStaticBoxSizer(
        new wxStaticBox(m_panelScripting, wxID_ANY, "Common Commands"), wxHORIZONTAL);
    wxWindow* common = commonBox->GetStaticBox();
    // Five columns and as many rows as it takes, filled from left to right, so the order of the
    // Add calls alone decides where a button stands.
    auto* commonGrid = new wxFlexGridSizer(0, 5, 0, 0);
    commonGrid->SetFlexibleDirection(wxBOTH);
    commonGrid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    const int centred =
        wxLEFT | wxRIGHT | wxTOP | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;
    const int topSides = wxLEFT | wxRIGHT | wxTOP;
    m_buttonIdn = new wxButton(common, wxID_ANY, "*IDN?", wxDefaultPosition, Width(70), 0);
    commonGrid->Add(m_buttonIdn, 0, centred, kBorder);
    m_buttonRst = new wxButton(common, wxID_ANY, "*RST", wxDefaultPosition, Width(70), 0);
    commonGrid->Add(m_buttonRst, 0, centred, kBorder);
    // The third column is a gap between the two common commands on the left and the measuring
    // commands on the right.
    commonGrid->Add(30, 5, 0, wxEXPAND, kBorder);
    m_buttonAbort = new wxButton(common, wxID_ANY, "ABORT", wxDefaultPosition, Width(106), 0);
    commonGrid->Add(m_buttonAbort, 0, topSides, kBorder);
    m_buttonInitImm = new wxButton(common, wxID_ANY, "INIT:IMM", wxDefaultPosition, Width(106), 0);
    commonGrid->Add(m_buttonInitImm, 0, topSides, kBorder);
    // Three spacers fill the first three cells of the second row. Without them INIT:CONT ON would
    // land under *IDN? rather than under ABORT.
    commonGrid->Add(5, 5, 0, wxEXPAND, kBorder);
    commonGrid->Add(5, 5, 0, wxEXPAND, kBorder);
    commonGrid->Add(20, 5, 0, wxEXPAND, kBorder);
    m_buttonInitContOn =
        new wxButton(common, wxID_ANY, "INIT:CONT ON", wxDefaultPosition, Width(106), 0);
    commonGrid->Add(m_buttonInitContOn, 0, topSides, kBorder);
    m_buttonInitContOff =
        new wxButton(common, wxID_ANY, "INIT:CONT OFF", wxDefaultPosition, Width(106), 0);
    commonGrid->Add(m_buttonInitContOff, 0, topSides, kBorder);
    commonBox->Add(commonGrid, 1, wxEXPAND, kBorder);
    lower->Add(commonBox, 0, wxEXPAND, kBorder);

    auto* binaryBox = new wxStaticBoxSizer(
        new wxStaticBox(m_panelScripting, wxID_ANY, "Binary Data"), wxVERTICAL);
    wxWindow* binary = binaryBox->GetStaticBox();
    // Four columns give a row of headings, a row for sending and a row for receiving; a control
    // added or left out shifts those after it by a cell.
    auto* binaryGrid = new wxFlexGridSizer(0, 4, 0, 0);
    binaryGrid->SetFlexibleDirection(wxBOTH);
    binaryGrid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    m_staticTextBinCommand =
        new wxStaticText(binary, wxID_ANY, "Command", wxDefaultPosition, wxDefaultSize, 0);
    m_staticTextBinCommand->Wrap(-1);
    binaryGrid->Add(m_staticTextBinCommand, 0, topSides, kBorder);
    m_staticTextBinFile =
        new wxStaticText(binary, wxID_ANY, "File", wxDefaultPosition, wxDefaultSize, 0);
    m_staticTextBinFile->Wrap(-1);
    binaryGrid->Add(m_staticTextBinFile, 0, topSides, kBorder);
    // Two empty cells end the heading row, as the browse and action buttons have no heading.
    // Without them the command box for sending would end up beside "File".
    binaryGrid->Add(0, 0, 1, wxEXPAND, kBorder);
    binaryGrid->Add(0, 0, 1, wxEXPAND, kBorder);
    m_textCtrlSendHdr =
        new wxTextCtrl(binary, wxID_ANY, wxEmptyString, wxDefaultPosition, Width(80), 0);
    binaryGrid->Add(m_textCtrlSendHdr, 0, topSides, kBorder);
    m_textCtrlSendFile =
        new wxTextCtrl(binary, wxID_ANY, wxEmptyString, wxDefaultPosition, Width(230), 0);
    binaryGrid->Add(m_textCtrlSendFile, 0, topSides, kBorder);
    // Without the theme's padding "..." fits the narrow button.
    m_buttonBrowseSendFile =
        new wxButton(binary, wxID_ANY, "...", wxDefaultPosition, Width(30), wxBU_EXACTFIT);
    binaryGrid->Add(m_buttonBrowseSendFile, 0, topSides, kBorder);
    m_buttonSendBinary = new wxButton(binary, wxID_ANY, "Send", wxDefaultPosition, Width(65), 0);
    binaryGrid->Add(m_buttonSendBinary, 0, topSides, kBorder);
    m_textCtrlReadHdr =
        new wxTextCtrl(binary, wxID_ANY, wxEmptyString, wxDefaultPosition, Width(80), 0);
    binaryGrid->Add(m_textCtrlReadHdr, 0, topSides, kBorder);
    m_textCtrlReadFile =
        new wxTextCtrl(binary, wxID_ANY, wxEmptyString, wxDefaultPosition, Width(230), 0);
    binaryGrid->Add(m_textCtrlReadFile, 0, topSides, kBorder);
    // Exact fit for the same reason as the browse button above it; the columns line up because
    // both rows use the same widths.
    m_buttonBrowseReadFile =
        new wxButton(binary, wxID_ANY, "...", wxDefaultPosition, Width(30), wxBU_EXACTFIT);
    binaryGrid->Add(m_buttonBrowseReadFile, 0, topSides, kBorder);
    m_buttonReceiveBinary =
        new wxButton(binary, wxID_ANY, "Receive", wxDefaultPosition, Width(65), 0);
    binaryGrid->Add(m_buttonReceiveBinary, 0, topSides, kBorder);
    binaryBox->Add(binaryGrid, 1, wxEXPAND, kBorder);
    lower->Add(binaryBox, 1, wxEXPAND, kBorder);

    page->Add(lower, 1, wxEXPAND, kBorder);
    // Has to come before BuildPagesPanel asks this page for its best width, which is right once
    // the buttons have grown.
    FinishPanel(m_panelScripting, page);
}

// The info box and the progress part share the spare height equally, both having proportion 1.
void wxVrxTermFrame::BuildFirmwarePage()
{
    auto* page = new wxBoxSizer(wxVERTICAL);

    page->Add(FileBox(m_panelFirmware, m_comboBoxFirmwareFile, m_buttonBrowseFirmware), 0, wxEXPAND,
              kBorder);

    auto* infoBox =
        new wxStaticBoxSizer(new wxStaticBox(m_panelFirmware, wxID_ANY, "Info"), wxVERTICAL);
    m_textCtrlFirmwareInfo = new wxTextCtrl(infoBox->GetStaticBox(), wxID_ANY, wxEmptyString,
                                            wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
    infoBox->Add(m_textCtrlFirmwareInfo, 1, wxALL | wxEXPAND, kBorder);
    page->Add(infoBox, 1, wxEXPAND, kBorder);

    auto* progress = new wxBoxSizer(wxVERTICAL);
    // The range is 100, so positions run from 0 to 100 and progress has to be scaled to that
    // before it is set.
    m_gaugeFirmware = new wxGauge(m_panelFirmware, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize,
                                  wxGA_HORIZONTAL);
    progress->Add(m_gaugeFirmware, 0, wxALL | wxEXPAND, kBorder);
    m_buttonStartUpdate =
        new wxButton(m_panelFirmware, wxID_ANY, "Start", wxDefaultPosition, wxDefaultSize, 0);
    progress->Add(m_buttonStartUpdate, 0, wxALL, kBorder);
    // Takes the spare height of this part, so the gauge and the Start button stay at its top.
    progress->Add(0, 0, 1, wxEXPAND, kBorder);
    page->Add(progress, 1, wxEXPAND, kBorder);

    FinishPanel(m_panelFirmware, page);
}

// From top to bottom: the list in its splitter, the find bar and the button rows. The splitter
// alone has proportion 1, so a taller window gives its height to the list.
void wxVrxTermFrame::BuildResultsPanel()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The list alone until the plot opens beside or below it.
    m_splitterResults = new wxSplitterWindow(m_panelResults, wxID_ANY, wxDefaultPosition,
                                             wxDefaultSize, wxSP_LIVE_UPDATE | wxSP_NOBORDER);
    // With a minimum above 0 the user cannot close a pane by dragging the sash to the edge; both
    // keep at least 80 pixels.
    m_splitterResults->SetMinimumPaneSize(80);
    m_treeListResults = new wxDataViewCtrl(m_splitterResults, wxID_ANY, wxDefaultPosition,
                                           wxDefaultSize, wxDV_SINGLE);
    // Made as a child of the splitter, which a window must be before the splitter can show it as a
    // pane. Initialize then sets the list up as the single pane, and the plot stays hidden.
    m_plotPanel = new CPlotPanel(m_splitterResults);
    m_plotPanel->Hide();
    m_splitterResults->Initialize(m_treeListResults);
    sizer->Add(m_splitterResults, 1, wxALL | wxEXPAND, kBorder);
    // This creates m_panelFind, so it must run before the panel is added to the sizer in the next
    // step.
    BuildFindBar();
    sizer->Add(m_panelFind, 0, wxEXPAND, 0);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_buttonClearResults =
        new wxButton(m_panelResults, wxID_ANY, "Clear", wxDefaultPosition, Width(70), 0);
    m_buttonClearResults->SetToolTip("Clear result display");
    row->Add(m_buttonClearResults, 0, wxLEFT | wxRIGHT | wxTOP, kBorder);
    m_buttonCopy = new wxButton(m_panelResults, wxID_ANY, "Copy", wxDefaultPosition, Width(70), 0);
    m_buttonCopy->SetToolTip("Copy data to clipboard");
    row->Add(m_buttonCopy, 0, wxLEFT | wxRIGHT | wxTOP, kBorder);
    m_buttonPlotArray =
        new wxButton(m_panelResults, wxID_ANY, "Plot Array", wxDefaultPosition, Width(70), 0);
    m_buttonPlotArray->Enable(false);
    m_buttonPlotArray->Hide();
    row->Add(m_buttonPlotArray, 0, wxALL, kBorder);

    // A column of its own keeps the explaining text directly under the button it belongs to.
    auto* compact = new wxBoxSizer(wxVERTICAL);
    m_buttonCopyCompact =
        new wxButton(m_panelResults, wxID_ANY, "Copy compact", wxDefaultPosition, Width(120), 0);
    m_buttonCopyCompact->SetToolTip("Copy data to clipboard (omitting content of arrays)");
    compact->Add(m_buttonCopyCompact, 0, wxLEFT | wxRIGHT | wxTOP, kBorder);
    m_staticTextCompact = new wxStaticText(m_panelResults, wxID_ANY, "(without array contents)",
                                           wxDefaultPosition, wxDefaultSize, 0);
    m_staticTextCompact->Wrap(-1);
    compact->Add(m_staticTextCompact, 0, wxALL, kBorder);
    row->Add(compact, 1, wxEXPAND, kBorder);

    auto* snap = new wxBoxSizer(wxVERTICAL);
    m_buttonSnapToBottom = new wxButton(m_panelResults, wxID_ANY, "Snap to Bottom",
                                        wxDefaultPosition, wxDefaultSize, 0);
    // Starts disabled.
    m_buttonSnapToBottom->Enable(false);
    snap->Add(m_buttonSnapToBottom, 0, wxLEFT | wxRIGHT | wxTOP | wxALIGN_RIGHT, kBorder);
    // This column takes a share of the spare width, and the right alignment inside it moves the
    // button to the edge.
    row->Add(snap, 1, wxEXPAND, kBorder);

    buttons->Add(row, 1, wxEXPAND, kBorder);
    // Must come before FinishPanel, so that these rows are measured with the rest of the panel.
    BuildTranscriptRows(buttons);
    sizer->Add(buttons, 0, wxEXPAND, kBorder);
    FinishPanel(m_panelResults, sizer);
}

// Adds two rows to the sizer it is given: saving, recording and plotting with a status text, then
// the row limit and the filter. The caller keeps the sizer and fits the panel afterwards.
void wxVrxTermFrame::BuildTranscriptRows(wxSizer* buttons)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // FromUTF8 decodes the literal's bytes whatever the user's locale is; a plain conversion from
    // char could garble the ellipsis.
    m_buttonSaveResults = new wxButton(m_panelResults, wxID_ANY, wxString::FromUTF8("Save\u2026"),
                                       wxDefaultPosition, Width(70), 0);
    m_buttonSaveResults->SetToolTip("Save the result list to a file, as text or CSV");
    SetAccessibleName(m_buttonSaveResults, "Save results");
    row->Add(m_buttonSaveResults, 0, wxLEFT | wxRIGHT | wxTOP, kBorder);
    // The pressed state stands for a running recording. The code that starts or stops one sets it
    // too, for instance when the file cannot be opened or the disk fails.
    m_toggleRecord = new wxToggleButton(m_panelResults, wxID_ANY,
                                        wxString::FromUTF8("Record to file\u2026"));
    m_toggleRecord->SetToolTip("Append every new row to a file as it comes");
    SetAccessibleName(m_toggleRecord, "Record to file");
    row->Add(m_toggleRecord, 0, wxLEFT | wxRIGHT | wxTOP, kBorder);
    m_togglePlot = new wxToggleButton(m_panelResults, wxID_ANY, "Plot");
    m_togglePlot->SetToolTip("Plot the results as they come, or the selected array");
    SetAccessibleName(m_togglePlot, "Show plot");
    row->Add(m_togglePlot, 0, wxLEFT | wxRIGHT | wxTOP, kBorder);
    // What the recording or the last save did; the whole text in its tooltip.
    m_staticTextRecording = new wxStaticText(m_panelResults, wxID_ANY, wxEmptyString,
                                             wxDefaultPosition, Width(40),
                                             wxST_ELLIPSIZE_MIDDLE | wxST_NO_AUTORESIZE);
    // The label holds the status and changes with it, so the control gets a fixed name. Its
    // ellipsis is in the middle, so the start of the text and the byte count at its end stay
    // readable.
    SetAccessibleName(m_staticTextRecording, "Recording status");
    row->Add(m_staticTextRecording, 1, wxLEFT | wxRIGHT | wxTOP | wxALIGN_CENTER_VERTICAL,
             kBorder);
    buttons->Add(row, 0, wxEXPAND, kBorder);

    auto* limit = new wxBoxSizer(wxHORIZONTAL);
    // When this is off, the model is given a limit of 0 whatever number stands beside it, and the
    // number is kept for the next time.
    m_checkBoxKeepRows = new wxCheckBox(m_panelResults, wxID_ANY, "Keep at most");
    m_checkBoxKeepRows->SetToolTip("Let the oldest rows leave the list over this many");
    limit->Add(m_checkBoxKeepRows, 0, wxLEFT | wxTOP | wxBOTTOM | wxALIGN_CENTER_VERTICAL,
               kBorder);
    // The range keeps the number the user enters within bounds. The starting value of 1000000
    // stands until LoadTranscriptSettings puts the remembered one in.
    m_spinCtrlKeepRows = new wxSpinCtrl(m_panelResults, wxID_ANY, wxEmptyString,
                                        wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                                        kLeastKeptRows, kMostKeptRows, 1000000);
    FitSpinToDigits(m_spinCtrlKeepRows, 9);
    SetAccessibleName(m_spinCtrlKeepRows, "Rows to keep in the list");
    limit->Add(m_spinCtrlKeepRows, 0, wxLEFT | wxTOP | wxBOTTOM | wxALIGN_CENTER_VERTICAL, kBorder);
    m_staticTextKeepRows = new wxStaticText(m_panelResults, wxID_ANY, "rows");
    limit->Add(m_staticTextKeepRows, 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    // Which kinds of rows are hidden, the whole list in its tooltip.
    m_staticTextFilter = new wxStaticText(m_panelResults, wxID_ANY, wxEmptyString,
                                          wxDefaultPosition, Width(40),
                                          wxST_ELLIPSIZE_END | wxST_NO_AUTORESIZE | wxALIGN_RIGHT);
    // A fixed name again, since the text changes with the filter and starts empty.
    SetAccessibleName(m_staticTextFilter, "Filter status");
    limit->Add(m_staticTextFilter, 1, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    m_buttonFilter = new wxButton(m_panelResults, wxID_ANY, wxString::FromUTF8("&Filter\u2026"));
    m_buttonFilter->SetToolTip("Hide kinds of rows from the list; they stay kept");
    SetAccessibleName(m_buttonFilter, "Filter rows");
    limit->Add(m_buttonFilter, 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    buttons->Add(limit, 0, wxEXPAND, kBorder);
}

// The bar is a panel of its own, so showing or hiding that one window brings or removes its two
// rows together.
void wxVrxTermFrame::BuildFindBar()
{
    m_panelFind = new wxPanel(m_panelResults, wxID_ANY);
    auto* bar = new wxBoxSizer(wxVERTICAL);
    auto* textRow = new wxBoxSizer(wxHORIZONTAL);
    auto* label = new wxStaticText(m_panelFind, wxID_ANY, "Find");
    textRow->Add(label, 0, wxLEFT | wxRIGHT | wxTOP | wxALIGN_CENTER_VERTICAL, kBorder);
    m_textCtrlFind = new wxTextCtrl(m_panelFind, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                    Width(120), wxTE_PROCESS_ENTER);
    SetAccessibleName(m_textCtrlFind, "Find in the list");
    textRow->Add(m_textCtrlFind, 1, wxLEFT | wxRIGHT | wxTOP | wxALIGN_CENTER_VERTICAL, kBorder);
    // The fixed width and wxST_NO_AUTORESIZE keep the find field from changing size as the status
    // text changes.
    m_staticTextFindStatus = new wxStaticText(m_panelFind, wxID_ANY, wxEmptyString,
                                              wxDefaultPosition, Width(110),
                                              wxST_ELLIPSIZE_END | wxST_NO_AUTORESIZE);
    SetAccessibleName(m_staticTextFindStatus, "Find status");
    textRow->Add(m_staticTextFindStatus, 0, wxLEFT | wxRIGHT | wxTOP | wxALIGN_CENTER_VERTICAL,
                 kBorder);
    m_buttonCloseFind = new wxButton(m_panelFind, wxID_ANY, "Close");
    m_buttonCloseFind->SetToolTip("Close the find bar (Escape)");
    SetAccessibleName(m_buttonCloseFind, "Close find bar");
    textRow->Add(m_buttonCloseFind, 0, wxLEFT | wxRIGHT | wxTOP, kBorder);
    bar->Add(textRow, 0, wxEXPAND, 0);

    auto* optionRow = new wxBoxSizer(wxHORIZONTAL);
    // Created without entries; they have to be filled in before the user can choose a type.
    m_choiceFindType = new wxChoice(m_panelFind, wxID_ANY);
    SetAccessibleName(m_choiceFindType, "Find in rows of type");
    optionRow->Add(m_choiceFindType, 0, wxLEFT | wxRIGHT | wxTOP | wxALIGN_CENTER_VERTICAL, kBorder);
    // The "&" marks the key that works with Alt. The bar uses h, u and x, and the filter button F;
    // a new label here needs a letter that is still free.
    m_checkBoxFindCase = new wxCheckBox(m_panelFind, wxID_ANY, "Matc&h case");
    optionRow->Add(m_checkBoxFindCase, 0, wxLEFT | wxRIGHT | wxTOP | wxALIGN_CENTER_VERTICAL,
                   kBorder);
    // Pushes the two search buttons to the right edge, away from the options.
    optionRow->AddStretchSpacer();
    m_buttonFindPrevious = new wxButton(m_panelFind, wxID_ANY, "Previo&us");
    m_buttonFindPrevious->SetToolTip("The previous match (Shift+F3)");
    optionRow->Add(m_buttonFindPrevious, 0, wxLEFT | wxRIGHT | wxTOP, kBorder);
    m_buttonFindNext = new wxButton(m_panelFind, wxID_ANY, "Ne&xt");
    m_buttonFindNext->SetToolTip("The next match (F3)");
    optionRow->Add(m_buttonFindNext, 0, wxLEFT | wxRIGHT | wxTOP, kBorder);
    bar->Add(optionRow, 0, wxEXPAND, 0);
    m_panelFind->SetSizer(bar);
    // While it is hidden the sizer of the results panel gives it no room. After showing or hiding
    // it, that panel has to be laid out again.
    m_panelFind->Hide();
}

// One list serves both directions. Disconnect removes an entry just when control, event type,
// handler and receiver are the same as at Connect, so a new control needs a single line here and
// cannot be left connected by mistake.
void wxVrxTermFrame::ConnectControls(bool connect)
{
    auto bind = [this, connect](wxWindow* control, wxEventType type, wxObjectEventFunction handler)
    {
        if (connect)
        {
            // The last argument makes the frame the receiver: the handler runs with the frame as
            // its object, although the event is raised by the control.
            control->Connect(type, handler, nullptr, this);
        }
        else
        {
            control->Disconnect(type, handler, nullptr, this);
        }
    };
    using Self = wxVrxTermFrame;
    bind(m_choiceSensor, wxEVT_CHOICE, wxCommandEventHandler(Self::OnChoiceSensor));
    bind(m_buttonConnect, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonConnect));
    bind(m_buttonAddInstrument, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonAddInstrument));
    // Three events for one box: a path picked from the list, a text edited, and Enter pressed. The
    // command and firmware boxes follow the same pattern.
    bind(m_comboBoxScriptFile, wxEVT_COMBOBOX, wxCommandEventHandler(Self::OnComboScriptFile));
    bind(m_comboBoxScriptFile, wxEVT_TEXT, wxCommandEventHandler(Self::OnTextScriptFile));
    bind(m_comboBoxScriptFile, wxEVT_TEXT_ENTER,
         wxCommandEventHandler(Self::OnTextEnterScriptFile));
    bind(m_buttonBrowseScript, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonBrowseScript));
    bind(m_buttonSaveScript, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonSaveScript));
    bind(m_buttonCancelScript, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonCancelScript));
    bind(m_buttonSendScript, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonSendScript));
    bind(m_comboBoxCommand, wxEVT_COMBOBOX, wxCommandEventHandler(Self::OnComboCommand));
    bind(m_comboBoxCommand, wxEVT_TEXT, wxCommandEventHandler(Self::OnTextCommand));
    bind(m_comboBoxCommand, wxEVT_TEXT_ENTER, wxCommandEventHandler(Self::OnTextEnterCommand));
    bind(m_buttonSendCommand, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonSendCommand));
    bind(m_buttonClearCommand, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonClearCommand));
    bind(m_buttonHistoryToScript, wxEVT_BUTTON,
         wxCommandEventHandler(Self::OnButtonHistoryToScript));
    bind(m_buttonIdn, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonIdn));
    bind(m_buttonRst, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonRst));
    bind(m_buttonAbort, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonAbort));
    bind(m_buttonInitImm, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonInitImm));
    bind(m_buttonInitContOn, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonInitContOn));
    bind(m_buttonInitContOff, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonInitContOff));
    bind(m_buttonBrowseSendFile, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonBrowseSendFile));
    bind(m_buttonSendBinary, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonSendBinary));
    bind(m_buttonBrowseReadFile, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonBrowseReadFile));
    bind(m_buttonReceiveBinary, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonReceiveBinary));
    bind(m_comboBoxFirmwareFile, wxEVT_COMBOBOX, wxCommandEventHandler(Self::OnComboFirmwareFile));
    bind(m_comboBoxFirmwareFile, wxEVT_TEXT, wxCommandEventHandler(Self::OnTextFirmwareFile));
    bind(m_comboBoxFirmwareFile, wxEVT_TEXT_ENTER,
         wxCommandEventHandler(Self::OnTextEnterFirmwareFile));
    bind(m_buttonBrowseFirmware, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonBrowseFirmware));
    bind(m_buttonStartUpdate, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonStartUpdate));
    // The one size event in the list; it needs the matching macro, as its handler takes a
    // wxSizeEvent and not a command event.
    bind(m_treeListResults, wxEVT_SIZE, wxSizeEventHandler(Self::OnSizeResultList));
    bind(m_buttonClearResults, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonClearResults));
    bind(m_buttonCopy, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonCopy));
    // Shares its handler with "Copy", so the two can be told apart there just by the event's
    // source.
    bind(m_buttonCopyCompact, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonCopy));
    bind(m_buttonSnapToBottom, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonSnapToBottom));
    bind(m_buttonSaveResults, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonSaveResults));
    // A toggle button sends wxEVT_TOGGLEBUTTON, not wxEVT_BUTTON, and does so for pressing and
    // releasing alike.
    bind(m_toggleRecord, wxEVT_TOGGLEBUTTON, wxCommandEventHandler(Self::OnToggleRecord));
    bind(m_checkBoxKeepRows, wxEVT_CHECKBOX, wxCommandEventHandler(Self::OnKeepRowsChanged));
    // A spin event is a kind of command event, so it fits the check box's handler, which reads
    // both controls anyway.
    bind(m_spinCtrlKeepRows, wxEVT_SPINCTRL, wxCommandEventHandler(Self::OnKeepRowsChanged));
    bind(m_togglePlot, wxEVT_TOGGLEBUTTON, wxCommandEventHandler(Self::OnTogglePlot));
    bind(m_textCtrlFind, wxEVT_TEXT, wxCommandEventHandler(Self::OnTextFind));
    // The row type and the case option share a handler, as either one changes what counts as a
    // match.
    bind(m_choiceFindType, wxEVT_CHOICE, wxCommandEventHandler(Self::OnFindOptions));
    bind(m_checkBoxFindCase, wxEVT_CHECKBOX, wxCommandEventHandler(Self::OnFindOptions));
    bind(m_buttonFindPrevious, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonFindPrevious));
    bind(m_buttonFindNext, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonFindNext));
    bind(m_buttonCloseFind, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonCloseFind));
    bind(m_buttonFilter, wxEVT_BUTTON, wxCommandEventHandler(Self::OnButtonFilter));
}
