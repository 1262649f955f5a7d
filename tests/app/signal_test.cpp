// SIGTERM and SIGINT end the real program as closing its window does: the
// built executable runs as a child process on the test's display, with a
// home of its own, and must exit with status 0 having written its settings,
// whatever dialog it shows at the time.
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/script_fixture.h"
#include "support/program_run.h"

namespace
{

using vrxtest::Describe;
using vrxtest::kKeptHeader;
using vrxtest::ProgramRun;
using vrxtest::ReadText;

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
    { return vrxtest::CaseName(info.param.what); });

struct DialogCase
{
    const char* what;
    int signal;
    // A command list that is no text: its error box shows as the window is
    // built, before it is shown.
    bool startBox;
    // Without it the settings cannot be written, which the toolkit logs as
    // the program ends.
    bool homeExists;
};

void PrintTo(const DialogCase& c, std::ostream* out)
{
    *out << c.what;
}

class DialogSignalTest : public testing::TestWithParam<DialogCase>
{
};

TEST_P(DialogSignalTest, EndsTheProgramWhateverDialogShows)
{
    const DialogCase& c = GetParam();
    ProgramRun run;
    std::vector<std::string> arguments;
    std::string title = vrxtest::kMainTitle;
    if (c.startBox)
    {
        const std::string list = run.Home() + "/binary.txt";
        std::ofstream(list, std::ios::binary).write("*cls\0\1\2", 7);
        arguments = {"--script", list};
        title = "Error";
    }
    run.Start(arguments, c.homeExists);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(run.WaitUntilReady(title)) << "no window \"" << title << "\"\n" << run.Output();

    run.Signal(c.signal);
    ASSERT_TRUE(run.WaitForExit()) << "the program did not end\n" << run.Output();

    EXPECT_TRUE(WIFEXITED(run.Status()) && WEXITSTATUS(run.Status()) == 0)
        << Describe(run.Status()) << "\n"
        << run.Output();
    if (c.homeExists)
    {
        ExpectSettingsWritten(run);
    }
    else
    {
        // Told on stderr, where the one who sent the signal looks.
        EXPECT_NE(run.Output().find("Error: Failed to create a temporary file name"),
                  std::string::npos)
            << run.Output();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogSignalTest,
    testing::Values(DialogCase{"SIGTERM, the error box of the start", SIGTERM, true, true},
                    DialogCase{"SIGINT, the error box of the start", SIGINT, true, true},
                    DialogCase{"SIGTERM, settings that cannot be written", SIGTERM, false, false},
                    DialogCase{"SIGINT, settings that cannot be written", SIGINT, false, false}),
    [](const testing::TestParamInfo<DialogCase>& info)
    { return vrxtest::CaseName(info.param.what); });

} // namespace
