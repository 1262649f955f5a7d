// A portmapper on 127.0.0.1:111 for the VXI-11 cases: the one running, else
// Debian's rpcbind started here (as root, as in CI) and stopped afterwards.
#pragma once

#include <sys/types.h>

#include <string>

namespace realtest
{

class Portmapper
{
public:
    Portmapper();
    ~Portmapper();
    Portmapper(const Portmapper&) = delete;
    Portmapper& operator=(const Portmapper&) = delete;

    // Empty when one answers; otherwise why not, and how to mend it.
    const std::string& missing() const { return missing_; }

private:
    pid_t pid_ = -1;
    std::string missing_;
};

} // namespace realtest
