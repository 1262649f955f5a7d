/*
 * Turns the arguments after the program name into either start options or a text to print with an
 * exit status. WithoutToolkitOptions runs first and drops the GTK and GDK options, which the
 * parser's table does not know and would reject. ParseCommandLine then hands the rest to
 * wxCmdLineParser and catches its messages as text. Nothing is printed here: the caller does that
 * when exitStatus is set, and otherwise goes on with the options.
 */
#include "app/CommandLine.h"

#include <wx/arrstr.h>
#include <wx/cmdline.h>
#include <wx/msgout.h>

namespace
{

const char kHelp[] = "help";
const char kVersion[] = "version";
const char kScript[] = "script";
const char kRun[] = "run";
const char kSensor[] = "sensor";
const char kRecord[] = "record";

// The usage names the program as it is installed, whatever path started it.
const char kProgramName[] = "vrxterm";

// The parser prints its complaints through the toolkit's message output,
// which has no application yet to send them anywhere: they are kept here.
class KeptMessages : public wxMessageOutput
{
public:
    // Set returns the output it replaces, which the destructor puts back, so messages are caught
    // exactly as long as the object lives.
    KeptMessages() : m_previous(wxMessageOutput::Set(this)) {}
    ~KeptMessages() override { wxMessageOutput::Set(m_previous); }
    KeptMessages(const KeptMessages&) = delete;
    KeptMessages& operator=(const KeptMessages&) = delete;

    void Output(const wxString& text) override { m_text += text; }
    const wxString& Text() const { return m_text; }

private:
    wxMessageOutput* m_previous;
    wxString m_text;
};

// The parser reads entries until the wxCMD_LINE_NONE one, which must stay last. The long names are
// the same constants that the lookups after parsing use.
const wxCmdLineEntryDesc kEntries[] = {
    {wxCMD_LINE_SWITCH, "h", kHelp, "show this help and exit", wxCMD_LINE_VAL_NONE,
     wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_SWITCH, nullptr, kVersion, "show the version and exit", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, nullptr, kScript, "load this command list file into the script at start",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, nullptr, kRun, "send the script once the sensor is connected at start",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, nullptr, kSensor, "connect to this sensor at start (letter case aside)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, kRecord,
     "record every row to this file from the start (CSV for a name ending in .csv, else text)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0}};

// The toolkit's own options (GTK and GDK) and whether each takes a value.
struct ToolkitOption
{
    const char* name;
    bool takesValue;
};
const ToolkitOption kToolkitOptions[] = {
    {"--display", true},   {"--class", true},        {"--name", true},
    {"--gdk-debug", true}, {"--gdk-no-debug", true}, {"--gtk-module", true},
    {"--gtk-debug", true}, {"--gtk-no-debug", true}, {"--g-fatal-warnings", false}};

// An option that was not given yields nullopt, which keeps it apart from one given with an empty
// value.
std::optional<wxString> ValueOf(const wxCmdLineParser& parser, const char* name)
{
    wxString value;
    if (parser.Found(name, &value))
    {
        return value;
    }
    return std::nullopt;
}

} // namespace

CommandLine ParseCommandLine(const std::vector<wxString>& arguments)
{
    // The parser takes a C-style argument vector, program name first.
    std::vector<wxWCharBuffer> texts;
    texts.reserve(arguments.size() + 1);
    texts.push_back(wxString(kProgramName).wc_str());
    for (const wxString& argument : arguments)
    {
        texts.push_back(argument.wc_str());
    }
    // These pointers lead into the buffers of texts, so they are taken only once texts is
    // complete, and texts must outlive their use.
    std::vector<wxChar*> argv;
    for (wxWCharBuffer& text : texts)
    {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);

    wxCmdLineParser parser(kEntries);
    parser.SetCmdLine(static_cast<int>(texts.size()), argv.data());

    CommandLine result;
    int parsed = 0;
    wxString complaints;
    {
        const KeptMessages messages;
        // False keeps the parser from showing the usage itself. The result is -1 when help was
        // asked for, 0 on success and positive for a syntax error.
        parsed = parser.Parse(false);
        complaints = messages.Text();
    }
    if (parsed == -1)
    {
        result.exitStatus = COMMAND_LINE_DONE;
        result.out = parser.GetUsageString();
        return result;
    }
    if (parsed != 0)
    {
        result.exitStatus = COMMAND_LINE_BAD;
        // The '\0' turns off wxSplit's escape character, so a backslash in a quoted argument stays
        // as typed. Stripping the end first avoids a prefixed line with no text after the last
        // newline.
        for (const wxString& line : wxSplit(complaints.Strip(wxString::trailing), '\n', '\0'))
        {
            result.errors += "VrxTerm: " + line + "\n";
        }
        result.errors += parser.GetUsageString();
        return result;
    }
    if (parser.Found(kVersion))
    {
        result.exitStatus = COMMAND_LINE_DONE;
        result.out = "VrxTerm " VRX_TERM_VERSION "\n";
        return result;
    }
    // From here exitStatus stays unset, which tells the caller to start the program.
    result.options.scriptFile = ValueOf(parser, kScript);
    result.options.sensor = ValueOf(parser, kSensor);
    result.options.runScript = parser.Found(kRun);
    result.options.recordFile = ValueOf(parser, kRecord);
    return result;
}

std::vector<wxString> WithoutToolkitOptions(const std::vector<wxString>& arguments)
{
    std::vector<wxString> kept;
    for (size_t index = 0; index < arguments.size(); ++index)
    {
        const wxString& argument = arguments[index];
        if (argument == "--")
        {
            // Everything after it is the program's.
            kept.insert(kept.end(), arguments.begin() + static_cast<std::ptrdiff_t>(index),
                        arguments.end());
            break;
        }
        bool toolkit = false;
        for (const ToolkitOption& option : kToolkitOptions)
        {
            if (argument == option.name)
            {
                toolkit = true;
                // "--display NAME": the value is the next argument.
                if (option.takesValue && index + 1 < arguments.size())
                {
                    // Skips the value too: of "--display", ":1", "--run" only "--run" is kept. As
                    // the last argument, the option is dropped alone.
                    ++index;
                }
                break;
            }
            // The "=" makes the whole name match: "--name=x" is dropped, while "--names=x" is kept
            // for the parser.
            if (option.takesValue && argument.StartsWith(wxString(option.name) + "="))
            {
                toolkit = true;
                break;
            }
        }
        if (!toolkit)
        {
            kept.push_back(argument);
        }
    }
    return kept;
}
