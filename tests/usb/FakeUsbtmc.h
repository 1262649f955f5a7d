// A USBTMC instrument behind a node of umockdev's testbed, as the kernel's
// usbtmc driver shows one: each write a part of a message (EOM as the
// driver's switch stands), each read one response, the driver's ioctls.
// It answers *IDN? only. Runs on the testbed's worker thread.
#pragma once

#include <umockdev.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace usbtest
{

constexpr const char kFakeIdentity[] = "Fake,USB-1,SN123,1.0\n";

class FakeUsbtmc
{
public:
    FakeUsbtmc(UMockdevTestbed* testbed, const char* node);
    ~FakeUsbtmc();
    FakeUsbtmc(const FakeUsbtmc&) = delete;
    FakeUsbtmc& operator=(const FakeUsbtmc&) = delete;

    struct Part
    {
        std::string bytes;
        bool end;
        bool operator==(const Part& other) const
        {
            return bytes == other.bytes && end == other.end;
        }
    };
    std::vector<Part> parts() const;
    int clears() const;
    // Reads and writes fail with this errno from now on (0: they work).
    void failWith(int error);
    // The instrument holds this answer as if it had been asked.
    void hold(const std::string& answer);
    // The next read gets this answer after delayMs, if the read waits that
    // long. A read given up before leaves the answer to the next request,
    // and the driver refuses that one (EPROTO), as its tags differ.
    void answerLater(const std::string& answer, unsigned delayMs);

    // Waits until a read waits in the instrument for an answer; false if
    // none came.
    bool awaitWaitingRead() const;

    struct State;

private:
    UMockdevTestbed* testbed_;
    std::string node_;
    UMockdevIoctlBase* handler_;
    // Shared with the signal handlers, which may still run on the worker
    // thread while the fake goes.
    std::shared_ptr<State> state_;
};

} // namespace usbtest
