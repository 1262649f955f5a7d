/*
 * Runs the program as a child process in a temporary home and watches it from outside. The
 * constructor makes the home, Start writes the settings and spawns the child, WaitUntilReady polls
 * until it can be signalled, and WaitForExit polls until it has ended. Both waits go through
 * HasExited, which reaps the child and keeps its status for Status and Describe. The destructor
 * kills a child that still runs and removes the home.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>
#include <wx/filename.h>

#include "support/gui_test.h"

extern char** environ;

namespace vrxtest
{

namespace
{

using Clock = std::chrono::steady_clock;

// Generous: a sanitizer build starts slowly. Only a failure waits this long.
constexpr auto kStartBound = std::chrono::seconds(90);
constexpr auto kExitBound = std::chrono::seconds(60);

// xwininfo prints window names in quotes, so the search includes them: a longer title that merely
// contains this one does not match.
bool WindowListed(const std::string& title)
{
    // Without the tool the handlers alone tell, which come before the window:
    // a signal then comes during the start, which must end it all the same.
    if (access("/usr/bin/xwininfo", X_OK) != 0)
    {
        return true;
    }
    FILE* list = popen("xwininfo -root -tree 2>/dev/null", "r");
    if (list == nullptr)
    {
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, list)) > 0)
    {
        text.append(buffer, got);
    }
    pclose(list);
    return text.find("\"" + title + "\"") != std::string::npos;
}

} // namespace

const char kMainTitle[] = "VrxTerm V2.23.3.0";
const char kKeptHeader[] = "kept across the signal";
const char kKeptScript[] = "*cls";

// A file that cannot be opened reads as an empty string.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Takes the raw status from waitpid, not an exit code: the macros first tell a normal exit from
// death by a signal.
std::string Describe(int status)
{
    if (WIFEXITED(status))
    {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status))
    {
        return std::string("killed by signal ") + strsignal(WTERMSIG(status));
    }
    return "status " + std::to_string(status);
}

ProgramRun::ProgramRun()
{
    const std::string parent = std::string(TestHomeDir().utf8_str()) + "/signals";
    // The result is ignored because the folder may be there already. If it is really missing,
    // mkdtemp fails, m_home stays empty and Start reports it.
    mkdir(parent.c_str(), 0700);
    std::string pattern = parent + "/home-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer.
    if (mkdtemp(pattern.data()) != nullptr)
    {
        m_home = pattern;
    }
}

ProgramRun::~ProgramRun()
{
    // A reaped child must not be signalled, since its process id may belong to another process by
    // then. A running one is reaped here before its home is removed.
    if (m_pid > 0 && !m_exited)
    {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (!m_home.empty())
    {
        wxFileName::Rmdir(wxString::FromUTF8(m_home), wxPATH_RMDIR_RECURSIVE);
    }
}

void ProgramRun::Start(const std::vector<std::string>& arguments, bool homeExists)
{
    ASSERT_FALSE(m_home.empty());
    const std::string home = homeExists ? m_home : m_home + "/none";
    {
        // The block closes the stream, which flushes the settings to disk before the child starts.
        // They go to m_home in either case; with homeExists false the child's HOME is the absent
        // "none" folder below it.
        std::ofstream settings(SettingsFile());
        settings << "[MainFrame]\nw=979\nh=784\n[BinData]\nBinDataSendHdr=" << kKeptHeader
                 << "\n[Script]\nCmdList=" << kKeptScript << "\n";
    }
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        // The lengths 5 and 16 include the equals sign, so a variable such as HOMEPAGE is kept.
        // The inherited entries are dropped because duplicates would leave unclear which value the
        // child sees.
        if (std::strncmp(*entry, "HOME=", 5) != 0 &&
            std::strncmp(*entry, "XDG_CONFIG_HOME=", 16) != 0)
        {
            variables.emplace_back(*entry);
        }
    }
    variables.push_back("HOME=" + home);
    variables.push_back("XDG_CONFIG_HOME=" + home + "/.config");
    variables.push_back("ORVVRX_SIM_KEEPALIVE_PERIOD=0");
    std::vector<char*> envp;
    // The pointers refer into the strings, so this runs only once the vector is complete; growing
    // it later could move them.
    for (std::string& variable : variables)
    {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = m_home + "/output.txt";
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // Comes after the open, so both streams share one file offset and neither overwrites the
    // other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The child starts with the default dispositions and no blocked signals.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without these flags posix_spawn ignores the two signal sets. A blocked or ignored signal
    // would otherwise stay so in the child.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> words = arguments;
    std::vector<char*> argv = {const_cast<char*>(VRX_TERM_EXECUTABLE)};
    for (std::string& word : words)
    {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const int spawned =
        posix_spawn(&m_pid, VRX_TERM_EXECUTABLE, &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself.
    ASSERT_EQ(spawned, 0) << std::strerror(spawned);
}

bool ProgramRun::WaitUntilReady(const std::string& title)
{
    const auto end = Clock::now() + kStartBound;
    while (Clock::now() < end)
    {
        // Checked first, so a program that dies while starting ends the wait early.
        if (HasExited())
        {
            return false;
        }
        if (CatchesTerminationSignals() && WindowListed(title))
        {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void ProgramRun::Signal(int signal)
{
    ASSERT_EQ(kill(m_pid, signal), 0);
}

bool ProgramRun::WaitForExit(int repeatSignal)
{
    const auto end = Clock::now() + kExitBound;
    while (Clock::now() < end)
    {
        if (HasExited())
        {
            return true;
        }
        if (repeatSignal != 0)
        {
            // HasExited has just found the child not yet reaped, so the process id is still its
            // own.
            kill(m_pid, repeatSignal);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(repeatSignal != 0 ? 2 : 20));
    }
    return false;
}

bool ProgramRun::HasExited()
{
    // waitpid hands out the status only once, so m_exited remembers that it came and prevents
    // another call. With WNOHANG it returns 0 while the child runs.
    if (!m_exited && waitpid(m_pid, &m_status, WNOHANG) == m_pid)
    {
        m_exited = true;
    }
    return m_exited;
}

bool ProgramRun::CatchesTerminationSignals() const
{
    std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind("SigCgt:", 0) == 0)
        {
            const unsigned long long caught = std::strtoull(line.c_str() + 7, nullptr, 16);
            // Signal n is bit n - 1 of the hexadecimal mask. On Linux SIGTERM is 15 and SIGINT is
            // 2, so wanted is 0x4002; a mask of 0x4000 has only the first and gives false.
            const unsigned long long wanted = (1ull << (SIGTERM - 1)) | (1ull << (SIGINT - 1));
            return (caught & wanted) == wanted;
        }
    }
    return false;
}

} // namespace vrxtest
