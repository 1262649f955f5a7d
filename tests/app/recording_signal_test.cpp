// SIGTERM and SIGINT while the real program records a stream to a file: the
// program ends as closing its window does, and the file ends complete, every
// record whole, readable by Python's csv module.
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/gui_test.h"
#include "support/program_run.h"
#include "support/sim_sensors.h"

namespace
{

using vrxtest::Describe;
using vrxtest::ProgramRun;
using vrxtest::ReadText;

// Records Python's csv module reads from the file, or -1 when it fails.
long CsvRecords(const std::string& path, std::string& complaint)
{
    const std::string command =
        "/usr/bin/python3 -c 'import csv,sys; "
        "print(sum(1 for _ in csv.reader(open(sys.argv[1], newline=\"\", encoding=\"utf-8\"), "
        "strict=True)))' '" +
        path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096] = {};
    const size_t read = pipe != nullptr ? fread(buffer, 1, sizeof(buffer) - 1, pipe) : 0;
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    complaint.assign(buffer, read);
    return status == 0 ? std::stol(complaint) : -1;
}

class RecordingSignalTest : public testing::TestWithParam<int>
{
};

TEST_P(RecordingSignalTest, TheRecordingEndsComplete)
{
    ProgramRun run;
    const std::string script = run.Home() + "/stream.txt";
    std::ofstream(script) << ".loop 100000\n*idn?\ntrig:lev?\n.endloop\n";
    const std::string csv = run.Home() + "/night.csv";
    run.Start({"--record", csv, "--sensor", vrxtest::kDefaultSensor, "--script", script, "--run"});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(run.WaitUntilReady()) << "the window did not come\n" << run.Output();
    // Rows reach the file while the script runs.
    ASSERT_TRUE(vrxtest::WaitFor(
        [&] { return ReadText(csv).find("Orvelan") != std::string::npos; }, 20000))
        << run.Output();

    run.Signal(GetParam());
    ASSERT_TRUE(run.WaitForExit()) << "the program did not end\n" << run.Output();
    EXPECT_TRUE(WIFEXITED(run.Status()) && WEXITSTATUS(run.Status()) == 0)
        << Describe(run.Status()) << "\n"
        << run.Output();

    const std::string bytes = ReadText(csv);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "the last record is cut";
    std::string complaint;
    EXPECT_GT(CsvRecords(csv, complaint), 3) << complaint;
    EXPECT_NE(ReadText(run.SettingsFile()).find("Recording=1"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, RecordingSignalTest, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& info)
                         { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

} // namespace
