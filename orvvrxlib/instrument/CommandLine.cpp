/*
 * Turns the argument list into a ServerOptions. The arguments are taken from left to right and
 * written straight into the caller's struct, so defaults stay where nothing was given, a repeated
 * option overwrites the earlier one, and a failure leaves what was parsed before it in place. The
 * transports can be combined; the raw socket is the fallback when none was asked for.
 */
#include "CommandLine.h"

#include "TcpListen.h"

namespace orvvrx::instrument
{

const char* const kUsage =
    "Usage: orvvrx-instrument [--resource NAME] [--socket[=[HOST:]PORT]]\n"
    "                         [--vxi11[=[HOST:]PORT]] [--no-portmap] [--serial[=LINK]]\n"
    "Serves one simulated sensor as an SCPI instrument: a raw socket (the default,\n"
    "127.0.0.1:5025), VXI-11 (any free port, registered with the portmapper) and a\n"
    "serial line (a pseudo-terminal, linked at LINK when given). Port 0: any free port.\n";

namespace
{

// "--name" or "--name=value".
bool optionValue(const std::string& argument, const std::string& name, bool& hasValue,
                 std::string& value)
{
    if (argument == name)
    {
        // value is left alone here; the caller passes in an empty string for each argument.
        hasValue = false;
        return true;
    }
    // The "=" belongs to the prefix, so "--sockets" is no match for "--socket". For
    // "--socket=5025" the value starts at 8 + 1 = 9 and is "5025".
    if (argument.rfind(name + "=", 0) == 0)
    {
        hasValue = true;
        value = argument.substr(name.size() + 1);
        return true;
    }
    return false;
}

} // namespace

bool parseCommandLine(const std::vector<std::string>& arguments, ServerOptions& options,
                      std::string& why)
{
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];
        bool hasValue = false;
        std::string value;
        if (argument == "--help" || argument == "-h")
        {
            options.help = true;
        }
        else if (optionValue(argument, "--resource", hasValue, value))
        {
            // This option alone also takes its value from the next argument, which ++i then keeps
            // from being parsed as an option. As the last argument it finds nothing and ends in
            // the error below, as "--resource=" does.
            if (!hasValue && i + 1 < arguments.size())
            {
                value = arguments[++i];
            }
            if (value.empty())
            {
                why = "--resource needs a resource name";
                return false;
            }
            options.resource = value;
        }
        else if (optionValue(argument, "--socket", hasValue, value))
        {
            options.socket = true;
            if (hasValue && !parseHostPort(value, options.socketHost, options.socketPort))
            {
                why = "--socket: not [HOST:]PORT: " + value;
                return false;
            }
        }
        else if (optionValue(argument, "--vxi11", hasValue, value))
        {
            options.vxi11 = true;
            if (hasValue && !parseHostPort(value, options.vxi11Host, options.vxi11Port))
            {
                why = "--vxi11: not [HOST:]PORT: " + value;
                return false;
            }
        }
        else if (argument == "--no-portmap")
        {
            options.portmap = false;
        }
        else if (optionValue(argument, "--serial", hasValue, value))
        {
            options.serial = true;
            options.serialLink = value;
            if (hasValue && value.empty())
            {
                why = "--serial=: the link path is empty";
                return false;
            }
        }
        else
        {
            why = "unknown argument: " + argument;
            return false;
        }
    }
    // Must follow the loop: a --serial at the very end still has to keep the socket off.
    if (!options.socket && !options.vxi11 && !options.serial)
    {
        options.socket = true;
    }
    return true;
}

} // namespace orvvrx::instrument
