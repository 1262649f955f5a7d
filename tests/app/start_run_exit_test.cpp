// "--script FILE --run" with a file that cannot be loaded: the real program
// sends nothing, says so and ends with a failure status, keeping the script
// text of the previous session in its settings.
#include <sys/wait.h>

#include <string>

#include <gtest/gtest.h>

#include "support/program_run.h"

namespace
{

TEST(StartRunRefused, EndsWithStatusOneAndKeepsTheSavedScript)
{
    vrxtest::ProgramRun run;
    run.Start({"--script", run.Home() + "/no-such-list.txt", "--run"});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(run.WaitForExit()) << "the program did not end\n" << run.Output();

    EXPECT_TRUE(WIFEXITED(run.Status()) && WEXITSTATUS(run.Status()) == 1)
        << vrxtest::Describe(run.Status()) << "\n"
        << run.Output();
    EXPECT_NE(
        run.Output().find("VrxTerm: --run: the command list was not loaded, nothing was sent\n"),
        std::string::npos)
        << run.Output();
    const std::string settings = vrxtest::ReadText(run.SettingsFile());
    EXPECT_NE(settings.find(std::string("CmdList=") + vrxtest::kKeptScript + "\n"),
              std::string::npos)
        << settings;
}

} // namespace
