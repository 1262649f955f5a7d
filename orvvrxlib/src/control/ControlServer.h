// Listens on the Unix socket named by ORVVRX_SIM_CONTROL while the driver is
// open, so that testers can steer the simulated sensors of a running program
// (orvvrx-simctl). Only processes of the same user may talk to it.
#pragma once

#include <mutex>
#include <string>
#include <thread>

#include "control/SocketPath.h"

namespace orvvrx
{

constexpr const char* kControlVariable = "ORVVRX_SIM_CONTROL";

class ControlServer
{
public:
    static ControlServer& instance();

    // Starts listening when the variable names a path and nothing listens yet.
    void startFromEnvironment();
    // Stops listening and removes the socket; waits for a request under way.
    void stop();

private:
    ControlServer() = default;
    bool openSocket(const std::string& path);
    void serve();

    std::mutex mutex_; // guards everything below against start and stop racing
    std::thread thread_;
    std::string path_;
    SocketFile bound_; // what to remove on stop: the file at path_ bound here
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
};

} // namespace orvvrx
