// The real program, built as the vrxterm executable, run as a child process
// on the test's display with a home of its own: its settings file, what it
// printed, how it ended.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vrxtest
{

// The main window's title, as the display lists it.
extern const char kMainTitle[];
// Settings that the program reads and writes back.
extern const char kKeptHeader[];
extern const char kKeptScript[];

std::string ReadText(const std::string& path);

// An exit status as the shell would tell it.
std::string Describe(int status);

class ProgramRun
{
public:
    ProgramRun();
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    std::string Home() const { return m_home; }
    std::string SettingsFile() const { return m_home + "/.VrxTerm"; }
    std::string Output() const { return ReadText(m_home + "/output.txt"); }

    // Starts the program with settings that it reads and writes back, with
    // these arguments. A home that does not exist takes no settings file.
    void Start(const std::vector<std::string>& arguments = {}, bool homeExists = true);

    // Waits until the program shows a window of this title and catches both
    // signals. It installs the handlers in its start-up before it builds its
    // window, and the kernel tells which signals a process catches in the
    // "SigCgt" line of its status; the window list of the display tells the
    // window.
    bool WaitUntilReady(const std::string& title = kMainTitle);

    void Signal(int signal);

    // Waits for the exit; keeps sending the signal meanwhile when asked to.
    bool WaitForExit(int repeatSignal = 0);

    int Status() const { return m_status; }

private:
    bool HasExited();
    bool CatchesTerminationSignals() const;

    std::string m_home;
    pid_t m_pid = -1;
    bool m_exited = false;
    int m_status = 0;
};

} // namespace vrxtest
