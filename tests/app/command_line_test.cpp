// The command line: what each argument list asks for, and the real program
// answering --help, --version and a bad option without any display.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/CommandLine.h"
#include "script/script_fixture.h"
#include "support/scratch_dir.h"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace
{

// Compared as the beginning of the output and closed by a line break, so an option added to or
// taken from this line fails the cases that use it.
const char kUsageStart[] =
    "Usage: vrxterm [-h] [--version] [--script <str>] [--run] [--sensor <str>] [--record "
    "<str>]\n";

std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

// One argument list and all that ParseCommandLine must make of it. The description also serves as
// the test's name.
struct ParseCase
{
    std::string what;
    std::vector<wxString> arguments;
    // No value means the program goes on to start; 0 follows help or version, 2 a bad argument
    // list.
    std::optional<int> exitStatus;
    // What stdout and stderr get start with these; empty: nothing at all.
    std::string outStart;
    std::string errorsStart;
    // No value means the option was not given, which differs from an empty text.
    std::optional<wxString> scriptFile;
    std::optional<wxString> sensor;
    bool runScript;
};

// Googletest finds this by the argument's type, so it must stay in the type's namespace. Failures
// then show the description instead of raw bytes.
void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.what;
}

// A std::string, so that + can join it with literals. It must stay above the tables, which use it
// while they are initialized in order.
const std::string kBad = "VrxTerm: ";

// Where help or version stands among other options, the expected options stay unset: "--run --help
// --sensor x" yields neither a sensor nor a run. For "--run=yes" the prefix alone is compared, so
// the rest of that message is left open.
const ParseCase kParseCases[] = {
    {"nothing", {}, std::nullopt, "", "", std::nullopt, std::nullopt, false},
    {"help", {"--help"}, 0, kUsageStart, "", std::nullopt, std::nullopt, false},
    {"short help", {"-h"}, 0, kUsageStart, "", std::nullopt, std::nullopt, false},
    {"help among options",
     {"--run", "--help", "--sensor", "x"},
     0,
     kUsageStart,
     "",
     std::nullopt,
     std::nullopt,
     false},
    {"version", {"--version"}, 0, "VrxTerm 2.23.3.0\n", "", std::nullopt, std::nullopt, false},
    {"version among options",
     {"--script", "a.txt", "--version"},
     0,
     "VrxTerm 2.23.3.0\n",
     "",
     std::nullopt,
     std::nullopt,
     false},
    {"script",
     {"--script", "lists/a b.txt"},
     std::nullopt,
     "",
     "",
     wxString("lists/a b.txt"),
     std::nullopt,
     false},
    {"script with equals",
     {"--script=a.txt"},
     std::nullopt,
     "",
     "",
     wxString("a.txt"),
     std::nullopt,
     false},
    {"run", {"--run"}, std::nullopt, "", "", std::nullopt, std::nullopt, true},
    {"sensor",
     {"--sensor", "USB0::0x5652::0x0143::200118::INSTR"},
     std::nullopt,
     "",
     "",
     std::nullopt,
     wxString("USB0::0x5652::0x0143::200118::INSTR"),
     false},
    {"all three",
     {"--sensor=s1", "--run", "--script", "b.txt"},
     std::nullopt,
     "",
     "",
     wxString("b.txt"),
     wxString("s1"),
     true},
    {"non-ASCII file name",
     {"--script", wxString::FromUTF8("m\xc3\xa9sure.txt")},
     std::nullopt,
     "",
     "",
     wxString::FromUTF8("m\xc3\xa9sure.txt"),
     std::nullopt,
     false},
    {"unknown long option",
     {"--bogus"},
     2,
     "",
     kBad + "Unknown long option 'bogus'\n" + kUsageStart,
     std::nullopt,
     std::nullopt,
     false},
    {"unknown short option",
     {"-x"},
     2,
     "",
     kBad + "Unknown option 'x'\n" + kUsageStart,
     std::nullopt,
     std::nullopt,
     false},
    {"script without its value",
     {"--script"},
     2,
     "",
     kBad + "Option 'script' requires a value.\n" + kUsageStart,
     std::nullopt,
     std::nullopt,
     false},
    {"sensor without its value",
     {"--run", "--sensor"},
     2,
     "",
     kBad + "Option 'sensor' requires a value.\n" + kUsageStart,
     std::nullopt,
     std::nullopt,
     false},
    {"a value to a switch", {"--run=yes"}, 2, "", kBad, std::nullopt, std::nullopt, false},
    {"stray parameter",
     {"--run", "list.txt"},
     2,
     "",
     kBad + "Unexpected parameter 'list.txt'\n" + kUsageStart,
     std::nullopt,
     std::nullopt,
     false},
};

class ParseCommandLineTest : public testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseCommandLineTest, TellsWhatTheArgumentsAskFor)
{
    const ParseCase& c = GetParam();
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.exitStatus, c.exitStatus);
    // An output shorter than the expected start is compared whole and fails; substr does not throw
    // here.
    EXPECT_EQ(Utf8(line.out).substr(0, c.outStart.size()), c.outStart);
    // An empty start would match any output, so emptiness is compared separately: a case that
    // expects nothing fails on a single character.
    EXPECT_EQ(line.out.empty(), c.outStart.empty());
    EXPECT_EQ(Utf8(line.errors).substr(0, c.errorsStart.size()), c.errorsStart);
    EXPECT_EQ(line.errors.empty(), c.errorsStart.empty());
    EXPECT_EQ(line.options.scriptFile, c.scriptFile);
    EXPECT_EQ(line.options.sensor, c.sensor);
    EXPECT_EQ(line.options.runScript, c.runScript);
}

// Googletest wants unique names of letters, digits and underscores, while descriptions such as
// "help among options" hold blanks; hence the conversion.
INSTANTIATE_TEST_SUITE_P(Arguments, ParseCommandLineTest, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase>& info)
                         { return vrxtest::CaseName(info.param.what); });

// The usage names every option.
TEST(CommandLineUsageTest, DescribesEachOption)
{
    // "--script=<str>" with its equals sign does not occur in the first usage line, which writes
    // "--script <str>", so finding it proves that the option has a description of its own.
    const std::string usage = Utf8(ParseCommandLine({"--help"}).out);
    for (const char* option :
         {"-h, --help", "--version", "--script=<str>", "--run", "--sensor=<str>", "--record=<str>"})
    {
        EXPECT_NE(usage.find(option), std::string::npos) << option << "\n" << usage;
    }
}

TEST(CommandLineRecordTest, NamesTheFileToRecordTo)
{
    EXPECT_FALSE(ParseCommandLine({"--run"}).options.recordFile);
    const CommandLine line = ParseCommandLine({"--record", "night run.csv", "--run"});
    // Tests that there is no exit status at all; an optional holding 0 would be true here and
    // fail.
    EXPECT_FALSE(line.exitStatus);
    // Ends the test when there is no value, as the next line dereferences it.
    ASSERT_TRUE(line.options.recordFile);
    EXPECT_EQ(*line.options.recordFile, "night run.csv");
}

// An argument list and what WithoutToolkitOptions must leave of it, in the same order.
struct ToolkitCase
{
    std::string what;
    std::vector<wxString> arguments;
    std::vector<wxString> kept;
};

void PrintTo(const ToolkitCase& c, std::ostream* out)
{
    *out << c.what;
}

// An option with a separate value must lose both: "--display :3 --run" leaves "--run", not ":3
// --run". Everything from "--" on stays, and so does a name that merely begins like a toolkit
// option, such as "--displays".
const ToolkitCase kToolkitCases[] = {
    {"none", {"--run", "--script", "a.txt"}, {"--run", "--script", "a.txt"}},
    {"display with its value after it", {"--display", ":3", "--run"}, {"--run"}},
    {"display with equals", {"--run", "--display=:3"}, {"--run"}},
    {"a switch of the toolkit", {"--g-fatal-warnings", "--version"}, {"--version"}},
    {"several",
     {"--class", "C", "--name=N", "--gtk-module", "m", "--sensor", "s"},
     {"--sensor", "s"}},
    {"the program's own after --",
     {"--run", "--", "--display", ":3"},
     {"--run", "--", "--display", ":3"}},
    {"a name only like one", {"--displays", "--display-x=1"}, {"--displays", "--display-x=1"}},
};

class ToolkitOptionsTest : public testing::TestWithParam<ToolkitCase>
{
};

TEST_P(ToolkitOptionsTest, AreLeftToTheToolkit)
{
    EXPECT_EQ(WithoutToolkitOptions(GetParam().arguments), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Arguments, ToolkitOptionsTest, testing::ValuesIn(kToolkitCases),
                         [](const testing::TestParamInfo<ToolkitCase>& info)
                         { return vrxtest::CaseName(info.param.what); });

// The real program, run without a display.
struct ProgramCase
{
    std::string what;
    std::vector<std::string> arguments;
    int status;
    std::string outStart;
    std::string errorsStart;
};

void PrintTo(const ProgramCase& c, std::ostream* out)
{
    *out << c.what;
}

// The display case names a display and still expects the version, so the answer must come without
// connecting to it.
const ProgramCase kProgramCases[] = {
    {"help", {"--help"}, 0, kUsageStart, ""},
    {"version", {"--version"}, 0, "VrxTerm 2.23.3.0\n", ""},
    {"version after a display option",
     {"--display", ":99", "--version"},
     0,
     "VrxTerm 2.23.3.0\n",
     ""},
    {"unknown option", {"--bogus"}, 2, "", kBad + "Unknown long option 'bogus'\n" + kUsageStart},
};

// A file that cannot be opened reads as empty text, so the comparisons fail rather than the
// reading.
std::string ReadText(const wxString& path)
{
    std::ifstream in(path.fn_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class HeadlessProgramTest : public testing::TestWithParam<ProgramCase>
{
};

// Starts the program with a changed environment and its output sent to two files, polls until it
// ends, then compares status and texts as for ParseCase.
TEST_P(HeadlessProgramTest, AnswersWithoutADisplay)
{
    const ProgramCase& c = GetParam();
    const vrxtest::ScratchDir folder("headless");
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        // The equals sign is part of the 8 and 16 characters compared, so "DISPLAY=:0" is left out
        // while a variable whose name merely begins with DISPLAY is kept.
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0 &&
            std::strncmp(*entry, "WAYLAND_DISPLAY=", 16) != 0)
        {
            variables.emplace_back(*entry);
        }
    }
    // Holds pointers into the strings of variables, so it is filled after that vector is complete:
    // growing it could move the strings.
    std::vector<char*> envp;
    for (std::string& variable : variables)
    {
        envp.push_back(variable.data());
    }
    // posix_spawn finds the end of both lists by a null pointer, here and in argv.
    envp.push_back(nullptr);
    // A copy, because the case is const and argv needs pointers to writable characters. It must
    // outlive the spawn call.
    std::vector<std::string> arguments = c.arguments;
    // By custom the first entry is the program itself; the case's arguments follow it.
    std::vector<char*> argv{const_cast<char*>(VRX_TERM_EXECUTABLE)};
    for (std::string& argument : arguments)
    {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    const std::string out(folder / "out.txt");
    const std::string errors(folder / "errors.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 are opened in the child alone, so the test's own output is not
    // redirected.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, VRX_TERM_EXECUTABLE, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so strerror gets that value and not errno.
    ASSERT_EQ(spawned, 0) << std::strerror(spawned);

    // Generous: a sanitizer build starts slowly. Only a failure waits this long.
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // With WNOHANG the call returns 0 while the child still runs, and its pid once it has ended
    // and status is filled in.
    while (waitpid(pid, &status, WNOHANG) != pid)
    {
        if (std::chrono::steady_clock::now() > end)
        {
            // After the kill a blocking wait collects the child, so that no zombie process is left
            // behind.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "the program did not end\n" << ReadText(errors);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A program ended by a signal has no exit status, and WEXITSTATUS means something only after a
    // normal exit.
    ASSERT_TRUE(WIFEXITED(status)) << ReadText(errors);
    EXPECT_EQ(WEXITSTATUS(status), c.status) << ReadText(errors);
    const std::string printed = ReadText(out);
    const std::string complained = ReadText(errors);
    EXPECT_EQ(printed.substr(0, c.outStart.size()), c.outStart);
    EXPECT_EQ(printed.empty(), c.outStart.empty()) << printed;
    EXPECT_EQ(complained.substr(0, c.errorsStart.size()), c.errorsStart);
    // Also catches stray messages: a toolkit warning on stderr fails the help and version cases,
    // which expect nothing there.
    EXPECT_EQ(complained.empty(), c.errorsStart.empty()) << complained;
}

INSTANTIATE_TEST_SUITE_P(Arguments, HeadlessProgramTest, testing::ValuesIn(kProgramCases),
                         [](const testing::TestParamInfo<ProgramCase>& info)
                         { return vrxtest::CaseName(info.param.what); });

} // namespace
