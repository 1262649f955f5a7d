/*
 * Makes sure something listens on the portmapper's loopback port for as long as the object lives.
 * The constructor probes the port, and if nobody answers it forks rpcbind and polls until it does;
 * a failure is left as text in missing_ instead of being thrown. The destructor stops only a
 * process started here.
 */
#include "Portmapper.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace realtest
{

namespace
{
bool answers()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(111);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

const char kHowTo[] = "VXI-11 resources are found through the portmapper, and none answers on "
                      "127.0.0.1:111. Start Debian's rpcbind as root (`sudo rpcbind`) and run the "
                      "tests again.";
} // namespace

Portmapper::Portmapper()
{
    if (answers())
    {
        return;
    }
    // Checked before the fork, because port 111 can normally be bound only by root.
    if (geteuid() != 0 || access("/usr/sbin/rpcbind", X_OK) != 0)
    {
        missing_ = std::string(kHowTo) + " (not root, or rpcbind is not installed)";
        return;
    }
    pid_ = fork();
    if (pid_ == 0)
    {
        // With -f rpcbind stays in the foreground, so pid_ remains the process to stop.
        execl("/usr/sbin/rpcbind", "rpcbind", "-f", static_cast<char*>(nullptr));
        _exit(127);
    }
    // rpcbind says nothing when it is ready: its port is asked until it answers.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!answers())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            missing_ = std::string(kHowTo) + " (rpcbind -f started here did not answer)";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

Portmapper::~Portmapper()
{
    // The guard matters: kill with -1 would signal every process it may reach.
    if (pid_ > 0)
    {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

} // namespace realtest
