// Command list files: the script text loaded from and saved to plain text
// files through the "Script file" box, its "..." and the "Save" button.
#include "gui/VrxTermDlg.h"

#include <wx/convauto.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/textfile.h>

namespace
{

const wxString kCommandListWildcard = "Command list files (*.txt)|*.txt|All files (*.*)|*.*";

// What a file dialog proposes for the box's text: its directory, with the
// volume, and its file name.
struct ProposedFile
{
    wxString directory;
    wxString name;
};

ProposedFile ProposeFrom(const wxString& boxText)
{
    const wxFileName file(boxText);
    return {file.GetPath(wxPATH_GET_VOLUME), file.GetFullName()};
}

// The remembered file list gets a path that no item equals exactly.
void AppendIfNew(wxComboBox* list, const wxString& path)
{
    if (list->FindString(path, true) == wxNOT_FOUND)
    {
        list->Append(path);
    }
}

// Selects the first item equal to the path, letter case aside; without one
// the selection stays as it is.
void SelectIgnoringCase(wxComboBox* list, const wxString& path)
{
    const int item = list->FindString(path, false);
    if (item != wxNOT_FOUND)
    {
        list->SetSelection(item);
    }
}

// Changes the working directory for as long as it lives. A failed change is
// logged by the toolkit and changes nothing; the old directory comes back in
// any case. A box without a folder part asks for no change: trying "" would
// only put an error in front of the user at every save of a new script.
class WorkingDirectoryChange
{
public:
    explicit WorkingDirectoryChange(const wxString& directory) : m_previous(wxGetCwd())
    {
        if (!directory.empty())
        {
            wxSetWorkingDirectory(directory);
        }
    }
    ~WorkingDirectoryChange() { wxSetWorkingDirectory(m_previous); }
    WorkingDirectoryChange(const WorkingDirectoryChange&) = delete;
    WorkingDirectoryChange& operator=(const WorkingDirectoryChange&) = delete;

private:
    const wxString m_previous;
};

} // namespace

void VrxTermDlg::LoadScript(const wxString& path)
{
    if (!wxFileName::FileExists(path))
    {
        m_scriptFile.clear();
        m_textCtrlScript->Clear();
        return;
    }

    // wxConvAuto: a byte order mark decides, else UTF-8, else Latin-1. A file
    // that cannot be read changes nothing; the toolkit logs why.
    wxTextFile file;
    if (!file.Open(path, wxConvAuto()))
    {
        return;
    }
    m_scriptFile = path;

    wxString text;
    for (size_t line = 0; line < file.GetLineCount(); ++line)
    {
        text += file.GetLine(line);
        text += "\n";
    }
    m_textCtrlScript->Clear();
    m_textCtrlScript->AppendText(text);
}

wxString VrxTermDlg::SaveScript(const wxString& boxText)
{
    // The toolkit counts one line in an empty text, so the count alone never
    // tells that there is nothing to save.
    const int lines =
        m_textCtrlScript->GetValue().empty() ? 0 : m_textCtrlScript->GetNumberOfLines();
    if (lines < 1)
    {
        wxMessageBox("Nothing to save", "Info", wxOK | wxCENTRE, nullptr);
        m_scriptFile.clear();
        return wxEmptyString;
    }

    const ProposedFile proposed = ProposeFrom(boxText);
    wxString path;
    {
        // A relative directory in the box is taken from where the program
        // runs, and the dialog opens in it.
        const WorkingDirectoryChange inProposedDirectory(proposed.directory);
        wxFileDialog dialog(this, "Save Command List", proposed.directory, proposed.name,
                            kCommandListWildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dialog.ShowModal() == wxID_OK)
        {
            path = dialog.GetPath();
        }
    }
    if (path.empty())
    {
        m_scriptFile.clear();
        return wxEmptyString;
    }

    // The file is written anew as a whole: wxTextFile writes a temporary file
    // beside it and puts it in its place. A failure is logged by the toolkit
    // and the save goes on as if it had worked.
    wxTextFile file(path);
    for (int line = 0; line < lines; ++line)
    {
        file.AddLine(m_textCtrlScript->GetLineText(line), wxTextFileType_Unix);
    }
    file.Write(wxTextFileType_Unix, wxConvAuto());

    m_scriptFile = path;
    return path;
}

void VrxTermDlg::OnComboScriptFile(wxCommandEvent& event)
{
    LoadScript(event.GetString());
}

void VrxTermDlg::OnTextEnterScriptFile(wxCommandEvent&)
{
    const wxString name = m_comboBoxScriptFile->GetValue();
    if (!wxFileName::FileExists(name))
    {
        const int answer =
            wxMessageBox(name + "\n\nFile does not exist.\n\n" +
                             "Do you want to continue and clear the list\n" + "of commands?\n",
                         "Non existing file", wxYES_NO | wxNO_DEFAULT, nullptr);
        if (answer != wxYES)
        {
            // The current file comes back, and its path into the box.
            if (!m_scriptFile.empty())
            {
                LoadScript(m_scriptFile);
                SelectIgnoringCase(m_comboBoxScriptFile, m_scriptFile);
            }
            return;
        }
    }

    if (m_comboBoxScriptFile->FindString(name, true) != wxNOT_FOUND)
    {
        LoadScript(name);
        SelectIgnoringCase(m_comboBoxScriptFile, m_scriptFile);
        return;
    }

    // A new name: remembered, and the script text starts empty. m_scriptFile
    // keeps the previous file until a load or save replaces it.
    m_comboBoxScriptFile->Append(name);
    m_textCtrlScript->Clear();
    if (wxFileName::FileExists(name))
    {
        LoadScript(name);
        SelectIgnoringCase(m_comboBoxScriptFile, m_scriptFile);
    }
}

void VrxTermDlg::OnButtonBrowseScript(wxCommandEvent&)
{
    const ProposedFile proposed = ProposeFrom(m_comboBoxScriptFile->GetValue());
    wxFileDialog dialog(this, "Open Command List", proposed.directory, proposed.name,
                        kCommandListWildcard, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
    {
        return;
    }
    const wxString path = dialog.GetPath();
    AppendIfNew(m_comboBoxScriptFile, path);
    LoadScript(path);
    SelectIgnoringCase(m_comboBoxScriptFile, path);
}

void VrxTermDlg::OnButtonSaveScript(wxCommandEvent&)
{
    const wxString path = SaveScript(m_comboBoxScriptFile->GetValue());
    if (path.empty())
    {
        return;
    }
    AppendIfNew(m_comboBoxScriptFile, path);
    SelectIgnoringCase(m_comboBoxScriptFile, path);
}
