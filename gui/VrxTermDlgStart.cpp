// The command line's start options: the sensor to connect, the command list
// to load and whether to send it once connected. What goes wrong is told on
// stderr, where the user who typed the command looks; the window starts all
// the same.
#include <cerrno>
#include <cstdio>

#include <wx/filename.h>

#include "gui/VrxTermDlg.h"
#include "sensor/ChannelAssign.h"

namespace
{

void TellOnStderr(const wxString& message)
{
    std::fputs(wxString("VrxTerm: " + message + "\n").utf8_str(), stderr);
}

wxString WhyNotLoaded(FileRead read)
{
    switch (read)
    {
    case FileRead::MISSING:
        return "no such file";
    case FileRead::UNREADABLE:
        return "the file cannot be read";
    case FileRead::TOO_LARGE:
        return "the file is too large";
    case FileRead::NOT_TEXT:
        return "the file is not a text file";
    case FileRead::OK:
        break;
    }
    return wxString();
}

} // namespace

void VrxTermDlg::SelectStartSensor(const wxString& name)
{
    if (!m_channelAssign->SelectSensor(name))
    {
        TellOnStderr("sensor '" + name +
                     "' is not listed; starting with the saved or first "
                     "listed sensor");
    }
}

bool VrxTermDlg::LoadStartScript(const wxString& path)
{
    // A load of a missing file empties the script text; here the restored
    // text stays instead.
    const int notRegular = WhyNoRegularFile(path.fn_str());
    wxString why;
    if (notRegular == ENOENT)
    {
        why = WhyNotLoaded(FileRead::MISSING);
    }
    else if (notRegular != 0)
    {
        // A folder, say: "no such file" would send the user looking for a typo.
        why = ReasonText(notRegular);
    }
    else
    {
        // Listed with its full path, which still names it in a later run
        // from another folder.
        wxFileName file(path);
        file.MakeAbsolute();
        why = WhyNotLoaded(OpenScriptFile(file.GetFullPath()));
    }
    if (!why.empty())
    {
        TellOnStderr("cannot load command list '" + path + "': " + why);
    }
    return why.empty();
}

void VrxTermDlg::RefuseStartScriptRun()
{
    TellOnStderr("--run: the command list was not loaded, nothing was sent");
    m_startRunRefused = true;
}

void VrxTermDlg::QueueStartScriptRun()
{
    // The registry's first refresh has posted a click to the Connect button
    // that connects the selected one of several sensors: queued to the same
    // button, the run comes after it. Its pending events go with the button.
    m_buttonConnect->GetEventHandler()->CallAfter([this] { RunStartScript(); });
}

void VrxTermDlg::RunStartScript()
{
    // A connect showing its busy notice lets queued events run in its
    // yields: the run waits for its end.
    if (m_connectRunning)
    {
        m_runScriptAfterConnect = true;
        return;
    }
    if (m_currentSensor == nullptr)
    {
        TellOnStderr("--run: no sensor connected, the script was not sent");
        return;
    }
    wxCommandEvent send;
    OnButtonSendScript(send);
}
