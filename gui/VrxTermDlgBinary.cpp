// Binary data transfer: the "Binary Data" box of the scripting page sends a
// file to the sensor as one block, or routes a command's binary answer into a
// file.
#include "gui/VrxTermDlg.h"

#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <unistd.h>

#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "gui/BoundedFileRead.h"
#include "gui/FileDescriptor.h"
#include "script/ScriptEngine.h"

namespace
{

// Handed through to the library's block send, in the library's unit.
constexpr int64_t BINARY_SEND_TIMEOUT = 2000000;

// The longest block the driver library sends (docs/simulated-sensor.md,
// "Binary blocks": longer ones it refuses as an invalid argument). A longer
// file is refused here, before it is read into memory; what a sensor takes
// is the sensor's to say (the simulated one keeps at most 1 MiB and answers
// a longer block with "Too much data").
constexpr int64_t MAX_BINARY_BLOCK_BYTES = int64_t(16) << 20;

const char BINARY_FILE_FILTER[] = "Binary Sensor Data (*.bin)|*.bin|Binary Calibration Data "
                                  "(*.cal)|*.cal|All files (*.*)|*.*";

void ShowError(const wxString& message)
{
    wxMessageBox(message, "Error", wxOK | wxCENTRE | wxICON_ERROR, nullptr);
}

// The row's command without blanks at either end; empty once the user was
// told that it is missing.
wxString CommandOf(const wxTextCtrl* field)
{
    wxString command = field->GetValue();
    command.Trim(true).Trim(false);
    if (command.empty())
    {
        ShowError("Command missing");
    }
    return command;
}

// Why the send file cannot be sent: the name quoted, so that blanks at its
// ends show, and the reason; a name of nothing keeps its plain message.
wxString WhyNotSent(const wxString& fileName, int error)
{
    if (error == ENOENT)
    {
        return "File '" + fileName + "' does not exist";
    }
    return "Cannot read file '" + fileName + "': " + ReasonText(error);
}

// Creates the file when it is missing, and tells whether it can be written:
// 0, or the errno of the open. What it holds stays: it is emptied only when
// the transfer goes out, which a running script may hold back until it is
// cancelled.
int CreateDestinationFile(const wxString& fileName)
{
    // Without blocking: a FIFO with no reader is refused rather than waited on.
    const CFileDescriptor file(
        open(fileName.fn_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    return file.Get() >= 0 ? 0 : errno;
}

// The name as open(2) resolves it at this moment: the working directory put
// in front of a relative name, nothing else touched ("~" is no home folder to
// open(2), and wxFileName takes it for an absolute path).
wxString AbsoluteNow(const wxString& fileName)
{
    wxString cwd = wxGetCwd();
    if (fileName.StartsWith("/") || cwd.empty())
    {
        return fileName;
    }
    if (!cwd.EndsWith("/"))
    {
        cwd += "/";
    }
    return cwd + fileName;
}

void BrowseBinaryFile(wxWindow* parent, wxTextCtrl* field, const wxString& title, long style)
{
    const wxFileName current(field->GetValue());
    wxFileDialog dialog(parent, title, current.GetPath(wxPATH_GET_VOLUME), current.GetFullName(),
                        BINARY_FILE_FILTER, style);
    if (dialog.ShowModal() != wxID_OK)
    {
        return;
    }
    // The whole path: the dialog's folder is not the chosen file's when the
    // choice comes from the chooser's Recent or Search view.
    field->SetValue(dialog.GetPath());
}

} // namespace

void VrxTermDlg::OnButtonBrowseSendFile(wxCommandEvent&)
{
    BrowseBinaryFile(this, m_textCtrlSendFile, "Open Binary File",
                     wxFD_OPEN | wxFD_FILE_MUST_EXIST);
}

void VrxTermDlg::OnButtonBrowseReadFile(wxCommandEvent&)
{
    BrowseBinaryFile(this, m_textCtrlReadFile, "Save Binary File To...",
                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
}

void VrxTermDlg::OnButtonSendBinary(wxCommandEvent&)
{
    const wxString command = CommandOf(m_textCtrlSendHdr);
    if (command.empty())
    {
        return;
    }
    // Untrimmed: blanks after the name belong to it.
    const wxString fileName = m_textCtrlSendFile->GetValue();
    const int notRegular = WhyNoRegularFile(fileName.fn_str());
    if (notRegular != 0)
    {
        ShowError(WhyNotSent(fileName, notRegular));
        return;
    }
    const BoundedFile file = ReadBoundedFile(fileName.fn_str(), MAX_BINARY_BLOCK_BYTES);
    switch (file.read)
    {
    case FileRead::OK:
        if (!file.lengthChanged)
        {
            break;
        }
        // Grown or shrunk while read: not the bytes of the file that was checked.
        [[fallthrough]];
    case FileRead::NOT_TEXT: // never said by the reader
        ShowError("Cannot read file '" + fileName + "': it changed while it was read");
        return;
    case FileRead::UNREADABLE:
    case FileRead::MISSING:
        ShowError(WhyNotSent(fileName, file.error));
        return;
    case FileRead::TOO_LARGE:
        ShowError(wxString::Format("File '%s' is too large to send (at most %d MiB)", fileName,
                                   static_cast<int>(MAX_BINARY_BLOCK_BYTES >> 20)));
        return;
    }
    // May wait for a script's acknowledgement with events handled; nothing of
    // the window is touched after it. The bytes' data is never null, not even
    // for an empty file: an empty block is still sent.
    m_scriptEngine->SendBinaryBlock(command, file.bytes.data(),
                                    static_cast<int64_t>(file.bytes.size()), BINARY_SEND_TIMEOUT);
}

void VrxTermDlg::OnButtonReceiveBinary(wxCommandEvent&)
{
    const wxString command = CommandOf(m_textCtrlReadHdr);
    if (command.empty())
    {
        return;
    }
    wxString fileName = m_textCtrlReadFile->GetValue();
    fileName.Trim(true).Trim(false);
    if (fileName.empty())
    {
        ShowError("No destination filename specified");
        return;
    }
    // The answer is written later, on a library thread, and a file dialog may
    // move the working directory meanwhile: the session gets the file created
    // here.
    const wxString path = AbsoluteNow(fileName);
    const int error = CreateDestinationFile(path);
    if (error != 0)
    {
        ShowError("Cannot create destination file '" + path + "': " + ReasonText(error));
        return;
    }
    m_scriptEngine->ReadBinaryToFile(command, path);
}
