// orvvrx-simctl: steers the simulated sensors of a running program through
// the control socket that ORVVRX_SIM_CONTROL names.
//
//   orvvrx-simctl [--socket PATH] COMMAND [ARGUMENTS...]   one request
//   orvvrx-simctl [--socket PATH] -                        one per input line
//
// Prints each answer's lines but the last; exits 0 when every request was
// answered "ok", 1 when one was refused (its reason on stderr), 2 on a usage
// or connection failure.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "control/SocketSend.h"

namespace
{

int usage()
{
    std::fputs("usage: orvvrx-simctl [--socket PATH] COMMAND [ARGUMENTS...]\n"
               "       orvvrx-simctl [--socket PATH] -     (requests from standard input)\n"
               "PATH defaults to $ORVVRX_SIM_CONTROL; 'orvvrx-simctl help' lists the commands.\n",
               stderr);
    return 2;
}

int connectTo(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
    {
        std::fprintf(stderr, "orvvrx-simctl: bad socket path '%s'\n", path.c_str());
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    {
        std::fprintf(stderr, "orvvrx-simctl: cannot connect to %s: %s\n", path.c_str(),
                     std::strerror(errno));
        if (fd >= 0)
        {
            close(fd);
        }
        return -1;
    }
    return fd;
}

// Reads one answer: data lines to stdout, the last line decides. 0 ok,
// 1 refused, 2 the connection ended.
int readAnswer(int fd, std::string& buffered)
{
    for (;;)
    {
        const size_t end = buffered.find('\n');
        if (end != std::string::npos)
        {
            const std::string line = buffered.substr(0, end);
            buffered.erase(0, end + 1);
            if (line == "ok")
            {
                return 0;
            }
            if (line.rfind("error: ", 0) == 0)
            {
                std::fprintf(stderr, "orvvrx-simctl: %s\n", line.c_str() + 7);
                return 1;
            }
            std::puts(line.c_str());
            continue;
        }
        char data[4096];
        const ssize_t n = recv(fd, data, sizeof data, 0);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            std::fputs("orvvrx-simctl: the connection ended before the answer\n", stderr);
            return 2;
        }
        buffered.append(data, static_cast<size_t>(n));
    }
}

} // namespace

int main(int argc, char** argv)
{
    const char* variable = std::getenv("ORVVRX_SIM_CONTROL");
    std::string path = variable != nullptr ? variable : "";
    int first = 1;
    if (first + 1 < argc && std::strcmp(argv[first], "--socket") == 0)
    {
        path = argv[first + 1];
        first += 2;
    }
    if (first >= argc || std::strcmp(argv[first], "--help") == 0)
    {
        return usage();
    }
    const int fd = connectTo(path);
    if (fd < 0)
    {
        return 2;
    }
    int status = 0;
    std::string buffered;
    auto request = [&](const std::string& line)
    {
        const int answer = orvvrx::sendAll(fd, line + "\n", 0) ? readAnswer(fd, buffered) : 2;
        status = std::max(status, answer);
        return answer != 2;
    };
    if (std::strcmp(argv[first], "-") == 0 && first + 1 == argc)
    {
        std::string line;
        while (std::getline(std::cin, line) && request(line))
        {
        }
    }
    else
    {
        std::string line;
        for (int i = first; i < argc; ++i)
        {
            line += (i > first ? " " : "") + std::string(argv[i]);
        }
        request(line);
    }
    close(fd);
    return status;
}
