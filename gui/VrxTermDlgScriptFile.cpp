// Command list files: the script text loaded from and saved to plain text
// files through the "Script file" box, its "..." and the "Save" button.
#include "gui/VrxTermDlg.h"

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
} // namespace

FileRead VrxTermDlg::LoadScript(const wxString& path)
{
    if (!wxFileName::FileExists(path))
    {
        m_scriptFile.clear();
        m_textCtrlScript->Clear();
        return FileRead::MISSING;
    }

    wxString text;
    const FileRead read = ReadCommandList(path, &text);
    switch (read)
    {
    case FileRead::MISSING:
        // Gone, or no longer a regular file, since the check above.
        m_scriptFile.clear();
        m_textCtrlScript->Clear();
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
    return read;
}

wxString VrxTermDlg::SaveScript(const wxString& boxText)
{
    // The toolkit counts one line in an empty text, so the count alone never
    // tells that there is nothing to save.
    const wxString text = m_textCtrlScript->GetValue();
    int lines = text.empty() ? 0 : m_textCtrlScript->GetNumberOfLines();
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
    // A final line end ends the last line: the empty line the toolkit counts
    // after it is none of the file's, and written it would add an empty line
    // at every load and save.
    if (text.EndsWith("\n"))
    {
        --lines;
    }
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
    OpenScriptFile(dialog.GetPath());
}

FileRead VrxTermDlg::OpenScriptFile(const wxString& path)
{
    AppendIfNew(m_comboBoxScriptFile, path);
    const FileRead read = LoadScript(path);
    SelectIgnoringCase(m_comboBoxScriptFile, path);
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
}
