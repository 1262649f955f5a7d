// Command list files: the script text loaded from and saved to plain text
// files through the "Script file" box, its "..." and the "Save" button.
#include "gui/VrxTermDlg.h"

#include <cerrno>
#include <string>

#include <wx/convauto.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/textfile.h>

#include "gui/BoundedFileRead.h"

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

void ShowScriptFileError(const wxString& message)
{
    wxMessageBox(message, "Error", wxOK | wxCENTRE | wxICON_ERROR, nullptr);
}

// The file's text, one "\n" after each of its lines: lines end at LF, CR LF
// or CR, and a last line without a line end counts, as the toolkit's text
// file reads them. A file that grows or shrinks while it is read gives what
// was there up to its end.
FileRead ReadCommandList(const wxString& path, wxString* text)
{
    const BoundedFile file = ReadBoundedFile(path.fn_str(), MAX_SCRIPT_FILE_BYTES);
    if (file.read == FileRead::UNREADABLE)
    {
        // The toolkit's own texts for a file it cannot open or read.
        wxLogSysError(file.error,
                      file.openFailed ? _("can't open file '%s'") : _("can't read from file '%s'"),
                      path);
    }
    if (file.read != FileRead::OK)
    {
        return file.read;
    }
    const std::string& bytes = file.bytes;

    // wxConvAuto: a byte order mark decides, else UTF-8, else Latin-1.
    const wxString decoded(bytes.data(), wxConvAuto(), bytes.size());
    if ((decoded.empty() && !bytes.empty()) || decoded.find(wxUniChar(0)) != wxString::npos)
    {
        return FileRead::NOT_TEXT;
    }
    text->clear();
    text->reserve(decoded.length() + 1);
    for (wxString::const_iterator c = decoded.begin(); c != decoded.end(); ++c)
    {
        if (*c == '\r')
        {
            // CR LF and a lone CR both end a line.
            const wxString::const_iterator next = c + 1;
            if (next != decoded.end() && *next == '\n')
            {
                c = next;
            }
            *text += '\n';
        }
        else
        {
            *text += *c;
        }
    }
    if (!text->empty() && !text->EndsWith("\n"))
    {
        *text += '\n';
    }
    return FileRead::OK;
}
// The script text emptied: it belongs to no file any more, and holds nothing
// to ask about.
void ClearScriptText(wxTextCtrl* script, wxString& textFile)
{
    script->Clear();
    script->DiscardEdits();
    textFile.clear();
}
} // namespace

FileRead VrxTermDlg::LoadScript(const wxString& path)
{
    if (!wxFileName::FileExists(path))
    {
        m_scriptFile.clear();
        ClearScriptText(m_textCtrlScript, m_scriptTextFile);
        return FileRead::MISSING;
    }

    wxString text;
    const FileRead read = ReadCommandList(path, &text);
    switch (read)
    {
    case FileRead::MISSING:
        // Gone, or no longer a regular file, since the check above.
        m_scriptFile.clear();
        ClearScriptText(m_textCtrlScript, m_scriptTextFile);
        return read;
    case FileRead::UNREADABLE:
        // The toolkit's log has told why; nothing changes.
        return read;
    case FileRead::TOO_LARGE:
        ShowScriptFileError(wxString::Format("File '%s' is too large for a command list "
                                             "(at most %d MiB)",
                                             path, static_cast<int>(MAX_SCRIPT_FILE_BYTES >> 20)));
        return read;
    case FileRead::NOT_TEXT:
        ShowScriptFileError("File '" + path + "' is not a text file");
        return read;
    case FileRead::OK:
        break;
    }
    m_scriptFile = path;
    m_textCtrlScript->Clear();
    m_textCtrlScript->AppendText(text);
    m_textCtrlScript->DiscardEdits();
    m_scriptTextFile = path;
    return read;
}

wxString VrxTermDlg::ChooseScriptSavePath(const wxString& boxText)
{
    const ProposedFile proposed = ProposeFrom(boxText);
    // A relative directory in the box is taken from where the program
    // runs, and the dialog opens in it.
    const WorkingDirectoryChange inProposedDirectory(proposed.directory);
    wxFileDialog dialog(this, "Save Command List", proposed.directory, proposed.name,
                        kCommandListWildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

bool VrxTermDlg::WriteScript(const wxString& path)
{
    // The file is written anew as a whole: wxTextFile writes a temporary file
    // beside it and puts it in its place.
    wxTextFile file(path);
    // A final line end ends the last line: the empty line the toolkit counts
    // after it is none of the file's, and written it would add an empty line
    // at every load and save.
    int lines = m_textCtrlScript->GetNumberOfLines();
    if (m_textCtrlScript->GetValue().EndsWith("\n"))
    {
        --lines;
    }
    for (int line = 0; line < lines; ++line)
    {
        file.AddLine(m_textCtrlScript->GetLineText(line), wxTextFileType_Unix);
    }
    if (!file.Write(wxTextFileType_Unix, wxConvAuto()))
    {
        return false;
    }
    m_textCtrlScript->DiscardEdits();
    m_scriptTextFile = path;
    return true;
}

wxString VrxTermDlg::SaveScript(const wxString& boxText)
{
    // The toolkit counts one line in an empty text, so the count alone never
    // tells that there is nothing to save.
    if (m_textCtrlScript->IsEmpty())
    {
        wxMessageBox("Nothing to save", "Info", wxOK | wxCENTRE, nullptr);
        m_scriptFile.clear();
        return wxEmptyString;
    }

    const wxString path = ChooseScriptSavePath(boxText);
    if (path.empty())
    {
        m_scriptFile.clear();
        return wxEmptyString;
    }
    // A failure is logged by the toolkit and the save goes on as if it had
    // worked.
    WriteScript(path);
    m_scriptFile = path;
    return path;
}

bool VrxTermDlg::SaveEditedScript()
{
    const wxString path =
        !m_scriptTextFile.empty() ? m_scriptTextFile : ChooseScriptSavePath(m_scriptBoxText);
    if (path.empty() || !WriteScript(path))
    {
        return false;
    }
    m_scriptFile = path;
    AppendIfNew(m_comboBoxScriptFile, path);
    return true;
}

bool VrxTermDlg::MayReplaceScript(const wxString& next)
{
    // An emptied text loses nothing that a file does not hold.
    if (!m_textCtrlScript->IsModified() || m_textCtrlScript->IsEmpty())
    {
        return true;
    }
    wxMessageDialog question(
        this, "The script has unsaved changes. Save them before opening '" + next + "'?",
        "Unsaved script", wxYES_NO | wxCANCEL | wxICON_QUESTION);
    question.SetYesNoCancelLabels("Save", "Discard", "Cancel");
    switch (question.ShowModal())
    {
    case wxID_YES:
        return SaveEditedScript();
    case wxID_NO:
        return true;
    default:
        return false;
    }
}

void VrxTermDlg::NoteScriptBox()
{
    m_scriptBoxSelection = m_comboBoxScriptFile->GetSelection();
    m_scriptBoxText = m_comboBoxScriptFile->GetValue();
}

void VrxTermDlg::RestoreScriptBox()
{
    if (m_scriptBoxSelection != wxNOT_FOUND &&
        static_cast<unsigned>(m_scriptBoxSelection) < m_comboBoxScriptFile->GetCount())
    {
        m_comboBoxScriptFile->SetSelection(m_scriptBoxSelection);
        return;
    }
    m_comboBoxScriptFile->SetSelection(wxNOT_FOUND);
    m_comboBoxScriptFile->ChangeValue(m_scriptBoxText);
}

void VrxTermDlg::OnComboScriptFile(wxCommandEvent& event)
{
    // The list shows the chosen item already: a cancel puts the box back.
    if (!MayReplaceScript(event.GetString()))
    {
        RestoreScriptBox();
        return;
    }
    LoadScript(event.GetString());
    NoteScriptBox();
}

void VrxTermDlg::OnTextEnterScriptFile(wxCommandEvent&)
{
    const wxString name = m_comboBoxScriptFile->GetValue();
    const int notRegular = WhyNoRegularFile(name.fn_str());
    if (notRegular != 0)
    {
        // Quoted, so that blanks at the name's ends show.
        const wxString why =
            notRegular == ENOENT ? wxString("File does not exist.") : ReasonText(notRegular) + ".";
        const int answer =
            wxMessageBox("'" + name + "'\n\n" + why + "\n\n" +
                             "Do you want to continue and clear the list\n" + "of commands?\n",
                         "Non existing file", wxYES_NO | wxNO_DEFAULT, nullptr);
        if (answer != wxYES)
        {
            // The current file comes back, and its path into the box; edits
            // made since it was loaded stay.
            if (!m_scriptFile.empty())
            {
                if (!m_textCtrlScript->IsModified())
                {
                    LoadScript(m_scriptFile);
                }
                SelectIgnoringCase(m_comboBoxScriptFile, m_scriptFile);
            }
            NoteScriptBox();
            return;
        }
    }
    if (!MayReplaceScript(name))
    {
        return;
    }

    if (m_comboBoxScriptFile->FindString(name, true) != wxNOT_FOUND)
    {
        LoadScript(name);
        SelectIgnoringCase(m_comboBoxScriptFile, m_scriptFile);
    }
    else if (notRegular != 0)
    {
        // A new name: remembered, and the script text starts empty.
        // m_scriptFile keeps the previous file until a load or save replaces
        // it.
        m_comboBoxScriptFile->Append(name);
        ClearScriptText(m_textCtrlScript, m_scriptTextFile);
    }
    else if (LoadScript(name) == FileRead::OK)
    {
        // A file that could not be loaded is not remembered.
        m_comboBoxScriptFile->Append(name);
        SelectIgnoringCase(m_comboBoxScriptFile, m_scriptFile);
    }
    NoteScriptBox();
}

void VrxTermDlg::OnButtonBrowseScript(wxCommandEvent&)
{
    const ProposedFile proposed = ProposeFrom(m_comboBoxScriptFile->GetValue());
    wxFileDialog dialog(this, "Open Command List", proposed.directory, proposed.name,
                        kCommandListWildcard, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK || !MayReplaceScript(dialog.GetPath()))
    {
        return;
    }
    OpenScriptFile(dialog.GetPath());
}

FileRead VrxTermDlg::OpenScriptFile(const wxString& path)
{
    const FileRead read = LoadScript(path);
    // A file that could not be loaded is not remembered.
    if (read == FileRead::OK)
    {
        AppendIfNew(m_comboBoxScriptFile, path);
        SelectIgnoringCase(m_comboBoxScriptFile, path);
    }
    NoteScriptBox();
    return read;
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
    NoteScriptBox();
}
