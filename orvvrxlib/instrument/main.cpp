// orvvrx-instrument: one simulated sensor served as an SCPI instrument.
#include <signal.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "EventLoop.h"
#include "Instrument.h"
#include "RawSocketServer.h"
#include "SerialLine.h"
#include "Vxi11Server.h"

using namespace orvvrx::instrument;

namespace
{

// A signal handler receives only the signal number, so it reaches the loop through this pointer.
// main sets it before installing the handlers and clears it only after the servers are gone.
EventLoop* g_loop = nullptr;

void onSignal(int)
{
    if (g_loop != nullptr)
    {
        g_loop->stop();
    }
}

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    // When stdout is a pipe it is block-buffered, and without the flush a parent process waiting
    // for "ready" would not see it while the loop runs.
    std::fflush(stdout);
}

// Returns the exit status, so main can report and leave in one statement. Failures to start give
// 1, a bad command line gives 2.
int fail(const std::string& why)
{
    std::fprintf(stderr, "orvvrx-instrument: %s\n", why.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    ServerOptions options;
    std::string why;
    if (!parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), options, why))
    {
        std::fprintf(stderr, "orvvrx-instrument: %s\n%s", why.c_str(), kUsage);
        return 2;
    }
    if (options.help)
    {
        std::printf("%s", kUsage);
        return 0;
    }
    // Writes to a vanished client fail with EPIPE instead.
    signal(SIGPIPE, SIG_IGN);

    EventLoop loop;
    g_loop = &loop;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    Instrument instrument(loop);
    if (!instrument.open(options.resource, why))
    {
        return fail(why);
    }
    say("sensor " + instrument.resource());

    // Declared after the loop and the instrument they refer to, so an early return destroys the
    // servers first.
    std::unique_ptr<RawSocketServer> socket;
    std::unique_ptr<SerialLine> serial;
    std::unique_ptr<Vxi11Server> vxi11;
    if (options.socket)
    {
        socket = std::make_unique<RawSocketServer>(loop, instrument);
        if (!socket->listen(options.socketHost, options.socketPort, why))
        {
            return fail("raw socket: " + why);
        }
        say("socket TCPIP::" + options.socketHost + "::" + std::to_string(socket->port()) +
            "::SOCKET");
    }
    if (options.vxi11)
    {
        vxi11 = std::make_unique<Vxi11Server>(loop, instrument);
        if (!vxi11->listen(options.vxi11Host, options.vxi11Port, why))
        {
            return fail("VXI-11: " + why);
        }
        std::string portmap = "portmapper off";
        if (options.portmap)
        {
            // No outcome here ends the program; it only changes the text of the status line
            // printed below.
            switch (vxi11->registerWithPortmapper())
            {
            case Vxi11Server::Portmap::Registered:
                portmap = "portmapper registered";
                break;
            case Vxi11Server::Portmap::NotRunning:
                portmap = "portmapper not running";
                break;
            case Vxi11Server::Portmap::Failed:
                portmap = "portmapper refused the registration";
                break;
            }
        }
        // The port is asked from the server, since with a requested port of 0 the option does not
        // tell which one was taken.
        say("vxi11 TCPIP::" + options.vxi11Host + "::inst0::INSTR port " +
            std::to_string(vxi11->port()) + " " + portmap);
    }
    if (options.serial)
    {
        serial = std::make_unique<SerialLine>(loop, instrument);
        if (!serial->open(options.serialLink, why))
        {
            return fail("serial line: " + why);
        }
        say("serial ASRL" + serial->path() + "::INSTR" +
            (options.serialLink.empty() ? "" : " link " + options.serialLink));
    }
    // The lambda holds the three pointers by reference and tests each one, as a server that was
    // not asked for stays null.
    instrument.setOnChange([&] {
        if (socket)
        {
            socket->instrumentChanged();
        }
        if (serial)
        {
            serial->instrumentChanged();
        }
        if (vxi11)
        {
            vxi11->instrumentChanged();
        }
    });
    say("ready");
    loop.run();

    // The callback goes first, so that no change reported during shutdown reaches a server being
    // destroyed. The servers go next, while the instrument they use is still open.
    instrument.setOnChange(nullptr);
    socket.reset();
    serial.reset();
    vxi11.reset();
    instrument.close();
    g_loop = nullptr;
    return 0;
}
