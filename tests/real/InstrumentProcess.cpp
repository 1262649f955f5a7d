/*
 * Runs the instrument server as a child process and learns from its standard output where it can
 * be reached. The constructor forks, collects the output from a pipe until "ready" and cuts the
 * resource names and ports out of that text; if the server does not get that far, it is killed and
 * the constructor throws. The destructor asks the server to end, while kill() ends it at once.
 * Both wait for the child, and kill() resets the process id so that the destructor then has
 * nothing to do.
 */
#include "InstrumentProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace realtest
{

namespace
{
// Bounds the whole start, not each wait for output.
constexpr auto kStartLimit = std::chrono::seconds(60);

const char* serverPath()
{
    const char* path = std::getenv("VRX_INSTRUMENT");
    if (path == nullptr || access(path, X_OK) != 0)
    {
        throw std::runtime_error("VRX_INSTRUMENT must name the built orvvrx-instrument");
    }
    return path;
}
} // namespace

InstrumentProcess::InstrumentProcess(std::vector<std::string> arguments)
{
    if (arguments.empty())
    {
        arguments = {"--socket=127.0.0.1:0", "--vxi11=127.0.0.1:0", "--no-portmap", "--serial"};
    }
    const std::string path = serverPath();
    int out[2];
    // Both ends close by themselves at execv. The copy that dup2 puts on standard output does not
    // inherit the flag and stays open for the server.
    if (pipe2(out, O_CLOEXEC) != 0)
    {
        throw std::runtime_error("pipe");
    }
    pid_ = fork();
    if (pid_ == 0)
    {
        dup2(out[1], STDOUT_FILENO);
        // The tests wait for answers, not for the simulated latencies.
        setenv("ORVVRX_SIM_ACK_LATENCY", "0..1", 1);
        setenv("ORVVRX_SIM_OPEN_DELAY", "0", 1);
        setenv("ORVVRX_SIM_TRANSFER_RATE", "1073741824", 1);
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (auto& argument : arguments)
        {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // Reached only when execv fails. Unlike exit(), this runs none of the exit handlers and
        // flushes none of the buffers copied from the test process.
        _exit(127);
    }
    // With the parent's write end closed, a server that dies ends the pipe, and read returns 0 at
    // once instead of poll waiting out the limit.
    close(out[1]);
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (banner_.find("ready\n") == std::string::npos)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd waiting{out[0], POLLIN, 0};
        char buffer[512];
        ssize_t got = 0;
        if (left.count() <= 0 || poll(&waiting, 1, static_cast<int>(left.count())) <= 0 ||
            (got = read(out[0], buffer, sizeof buffer)) <= 0)
        {
            close(out[0]);
            kill();
            throw std::runtime_error("the instrument server did not start: " + banner_);
        }
        banner_.append(buffer, static_cast<std::size_t>(got));
    }
    close(out[0]);

    // "socket TCPIP::127.0.0.1::5025::SOCKET", "vxi11 TCPIP::...::INSTR port N ...",
    // "serial ASRL/dev/pts/N::INSTR ...": the word after the transport's name.
    const auto wordAfter = [this](const std::string& prefix) {
        const std::size_t at = banner_.find(prefix);
        if (at == std::string::npos)
        {
            return std::string();
        }
        const std::size_t start = at + prefix.size();
        return banner_.substr(start, banner_.find_first_of(" \n", start) - start);
    };
    socketResource_ = wordAfter("socket ");
    if (!socketResource_.empty())
    {
        const std::size_t end = socketResource_.rfind("::SOCKET");
        const std::size_t start = socketResource_.rfind("::", end - 1) + 2;
        socketPort_ = static_cast<uint16_t>(std::stoi(socketResource_.substr(start, end - start)));
    }
    vxi11Resource_ = wordAfter("vxi11 ");
    if (!vxi11Resource_.empty())
    {
        vxi11Port_ = static_cast<uint16_t>(std::stoi(wordAfter(vxi11Resource_ + " port ")));
    }
    serialResource_ = wordAfter("serial ");
    if (serialResource_.size() > 4)
    {
        // Drops "ASRL" and the suffix: "ASRL/dev/pts/3::INSTR" leaves "/dev/pts/3".
        serialPath_ = serialResource_.substr(4, serialResource_.rfind("::INSTR") - 4);
    }
}

InstrumentProcess::~InstrumentProcess()
{
    if (pid_ > 0)
    {
        ::kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

void InstrumentProcess::kill()
{
    if (pid_ > 0)
    {
        ::kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        // A process id may be reused once waited for, so the destructor must not signal it again.
        pid_ = -1;
    }
}

} // namespace realtest
