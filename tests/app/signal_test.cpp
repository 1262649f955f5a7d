// SIGTERM and SIGINT end the real program as closing its window does: the
// built executable runs as a child process on the test's display, with a
// home of its own, and must exit with status 0 having written its settings.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/filename.h>

#include "support/gui_test.h"

extern char** environ;

namespace
{

using Clock = std::chrono::steady_clock;

// Generous: a sanitizer build starts slowly. Only a failure waits this long.
constexpr auto kStartBound = std::chrono::seconds(90);
constexpr auto kExitBound = std::chrono::seconds(60);

const char kKeptHeader[] = "kept across the signal";

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The program in a home of its own: its settings file, what it printed.
class ProgramRun
{
public:
    ProgramRun()
    {
        const std::string parent = std::string(vrxtest::TestHomeDir().utf8_str()) + "/signals";
        mkdir(parent.c_str(), 0700);
        std::string pattern = parent + "/home-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
        {
            m_home = pattern;
        }
    }
    ~ProgramRun()
    {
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
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    std::string SettingsFile() const { return m_home + "/.VrxTerm"; }
    std::string Output() const { return ReadText(m_home + "/output.txt"); }

    // Starts the program with settings that it reads and writes back.
    void Start()
    {
        ASSERT_FALSE(m_home.empty());
        {
            std::ofstream settings(SettingsFile());
            settings << "[MainFrame]\nw=979\nh=784\n[BinData]\nBinDataSendHdr=" << kKeptHeader
                     << "\n";
        }
        std::vector<std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            if (std::strncmp(*entry, "HOME=", 5) != 0 &&
                std::strncmp(*entry, "XDG_CONFIG_HOME=", 16) != 0)
            {
                variables.emplace_back(*entry);
            }
        }
        variables.push_back("HOME=" + m_home);
        variables.push_back("XDG_CONFIG_HOME=" + m_home + "/.config");
        variables.push_back("ORVVRX_SIM_KEEPALIVE_PERIOD=0");
        std::vector<char*> envp;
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
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        char* argv[] = {const_cast<char*>(VRX_TERM_EXECUTABLE), nullptr};
        const int spawned =
            posix_spawn(&m_pid, VRX_TERM_EXECUTABLE, &actions, &attributes, argv, envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0) << std::strerror(spawned);
    }

    // Waits until the program has its window and catches both signals. It
    // installs the handlers in its start-up right after showing the window,
    // and the kernel tells which signals a process catches in the "SigCgt"
    // line of its status; the window list of the display tells the window.
    bool WaitUntilReady()
    {
        const auto end = Clock::now() + kStartBound;
        while (Clock::now() < end)
        {
            if (HasExited())
            {
                return false;
            }
            if (CatchesTerminationSignals() && WindowListed())
            {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void Signal(int signal) { ASSERT_EQ(kill(m_pid, signal), 0); }

    // Waits for the exit; keeps sending the signal meanwhile when asked to.
    bool WaitForExit(int repeatSignal = 0)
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
                kill(m_pid, repeatSignal);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(repeatSignal != 0 ? 2 : 20));
        }
        return false;
    }

    int Status() const { return m_status; }

private:
    bool HasExited()
    {
        if (!m_exited && waitpid(m_pid, &m_status, WNOHANG) == m_pid)
        {
            m_exited = true;
        }
        return m_exited;
    }

    bool CatchesTerminationSignals() const
    {
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        std::string line;
        while (std::getline(status, line))
        {
            if (line.rfind("SigCgt:", 0) == 0)
            {
                const unsigned long long caught = std::strtoull(line.c_str() + 7, nullptr, 16);
                const unsigned long long wanted = (1ull << (SIGTERM - 1)) | (1ull << (SIGINT - 1));
                return (caught & wanted) == wanted;
            }
        }
        return false;
    }

    static bool WindowListed()
    {
        // Without the tool the handlers alone tell: they come after the window.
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
        return text.find("\"VrxTerm V2.23.3.0\"") != std::string::npos;
    }

    std::string m_home;
    pid_t m_pid = -1;
    bool m_exited = false;
    int m_status = 0;
};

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

// The settings file holds what the program read and wrote back, and what it
// writes only at its close.
void ExpectSettingsWritten(const ProgramRun& run)
{
    const std::string settings = ReadText(run.SettingsFile());
    EXPECT_NE(settings.find(std::string("BinDataSendHdr=") + kKeptHeader), std::string::npos)
        << settings;
    for (const char* written : {"[Notebook]", "[Script]", "\nx="})
    {
        EXPECT_NE(settings.find(written), std::string::npos) << written << "\n" << settings;
    }
}

struct SignalCase
{
    const char* what;
    std::vector<int> signals; // sent at once, one after the other
    int repeat;               // then sent again and again until the exit
};

void PrintTo(const SignalCase& c, std::ostream* out)
{
    *out << c.what;
}

class SignalTest : public testing::TestWithParam<SignalCase>
{
};

TEST_P(SignalTest, EndsTheProgramAsClosingTheWindowDoes)
{
    const SignalCase& c = GetParam();
    ProgramRun run;
    run.Start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(run.WaitUntilReady()) << "the window did not come\n" << run.Output();

    for (int signal : c.signals)
    {
        run.Signal(signal);
    }
    ASSERT_TRUE(run.WaitForExit(c.repeat)) << "the program did not end\n" << run.Output();

    EXPECT_TRUE(WIFEXITED(run.Status()) && WEXITSTATUS(run.Status()) == 0)
        << Describe(run.Status()) << "\n"
        << run.Output();
    ExpectSettingsWritten(run);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalTest,
    testing::Values(SignalCase{"SIGTERM", {SIGTERM}, 0}, SignalCase{"SIGINT", {SIGINT}, 0},
                    SignalCase{"SIGTERM then SIGINT at once", {SIGTERM, SIGINT}, 0},
                    SignalCase{"SIGTERM again and again while it ends", {SIGTERM}, SIGTERM},
                    SignalCase{"SIGINT again and again while it ends", {SIGINT}, SIGINT}),
    [](const testing::TestParamInfo<SignalCase>& info)
    {
        std::string name;
        for (const char* p = info.param.what; *p != '\0'; ++p)
        {
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

} // namespace
