// A USBTMC instrument behind a node of umockdev's testbed, as the kernel's
// usbtmc driver shows one: each write a part of a message (EOM as the
// driver's switch stands), each read one response, the driver's ioctls.
// It answers *IDN? only. Runs on the testbed's worker thread.
#pragma once

#include <umockdev.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace usbtest
{

constexpr const char kFakeIdentity[] = "Fake,USB-1,MY123,1.0\n";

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
        bool operator==(const Part& other) const { return bytes == other.bytes && end == other.end; }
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

private:
    static gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);
    static gboolean onRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);
    static gboolean onWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);
    // Copies what fits of answer_ into the read's buffer.
    long deliver(UMockdevIoctlClient* client);
    static void completeLater(UMockdevIoctlClient* client, long result, int error,
                              unsigned delayMs);

    UMockdevTestbed* testbed_;
    std::string node_;
    UMockdevIoctlBase* handler_;
    mutable std::mutex mutex_;
    std::vector<Part> parts_;
    std::string pending_;    // the message being written
    std::string answer_;     // what the next reads return
    std::string lateAnswer_;
    unsigned lateDelayMs_ = 0;
    bool abandoned_ = false; // a read gave up on an answer under way
    bool endOnWrite_ = true; // the driver's EOM switch
    uint8_t lastAttributes_ = 0;
    uint32_t timeoutMs_ = 5000;
    int clears_ = 0;
    int failure_ = 0;
};

} // namespace usbtest
