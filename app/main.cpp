// The program's entry: the command line is read before the toolkit starts,
// since starting it needs a display and the usage text or the version must
// not.
#include <clocale>
#include <cstdio>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>

#include "app/CommandLine.h"
#include "app/wxWidgetsApp.h"

namespace
{

void Print(const wxString& text, FILE* stream)
{
    std::fputs(text.utf8_str(), stream);
}

} // namespace

int main(int argc, char** argv)
{
    // Arguments in the user's encoding; the toolkit sets the same locale as
    // it starts.
    std::setlocale(LC_ALL, "");
    std::vector<wxString> arguments;
    for (int index = 1; index < argc; ++index)
    {
        arguments.emplace_back(argv[index], wxConvLibc);
    }
    const CommandLine commandLine = ParseCommandLine(WithoutToolkitOptions(arguments));
    if (commandLine.exitStatus)
    {
        Print(commandLine.out, stdout);
        Print(commandLine.errors, stderr);
        return *commandLine.exitStatus;
    }
    // The toolkit takes the application object made here rather than one of
    // its own making, so that it starts with the options.
    wxApp::SetInstance(new wxWidgetsApp(commandLine.options));
    return wxEntry(argc, argv);
}
