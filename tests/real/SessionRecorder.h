// The library's callbacks of real-instrument sessions, recorded in order,
// with the answers read inside the data callback as the program reads them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace realtest
{

struct Callback
{
    enum Kind
    {
        Ack,
        Data,
        Error,
        DeviceChanged, // of no session
    };
    Kind kind = Ack;
    int64_t session = 0;
    int64_t value = 0;
    int64_t type = -1;   // data: VRX_DATA_...
    std::string answer;  // data: the text, or the block's bytes
};

class SessionRecorder
{
public:
    // Opens the driver and registers the callbacks; the destructor undoes it.
    SessionRecorder();
    ~SessionRecorder();

    std::vector<Callback> of(int64_t session);
    // Waits until the session has had this many acknowledgements.
    bool waitForAcks(int64_t session, std::size_t count,
                     std::chrono::milliseconds limit = std::chrono::seconds(30));
    bool waitForErrors(int64_t session, std::size_t count,
                       std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Device-changed callbacks are recorded as of session 0.
    bool waitForDeviceChanges(std::size_t count,
                              std::chrono::milliseconds limit = std::chrono::seconds(30));
    void clear();

private:
    static void onAck(int64_t session, int64_t value, void* user);
    static void onData(int64_t session, int64_t value, void* user);
    static void onError(int64_t session, int64_t value, void* user);
    static void onDeviceChanged(void* user);
    void add(Callback callback);
    bool waitForKind(int64_t session, Callback::Kind kind, std::size_t count,
                     std::chrono::milliseconds limit);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Callback> callbacks_;
};

// Opens a resource, failing the test with the library's text when it does not.
int64_t openOrFail(const std::string& resource);
std::string errorText(int64_t status);

} // namespace realtest
