#include "InstrumentProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <stdexcept>

namespace realtest
{

namespace
{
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
        _exit(127);
    }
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

    std::smatch match;
    if (std::regex_search(banner_, match, std::regex(R"(socket (TCPIP::[^:]+::(\d+)::SOCKET))")))
    {
        socketResource_ = match[1];
        socketPort_ = static_cast<uint16_t>(std::stoi(match[2]));
    }
    if (std::regex_search(banner_, match,
                          std::regex(R"(vxi11 (TCPIP::[^:]+::inst0::INSTR) port (\d+))")))
    {
        vxi11Resource_ = match[1];
        vxi11Port_ = static_cast<uint16_t>(std::stoi(match[2]));
    }
    if (std::regex_search(banner_, match, std::regex(R"(serial (ASRL(/[^:]+)::INSTR))")))
    {
        serialResource_ = match[1];
        serialPath_ = match[2];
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
        pid_ = -1;
    }
}

} // namespace realtest
