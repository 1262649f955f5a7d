// Shared by the driver library's tests: a recorder of every callback and a
// fixture that starts each test on a freshly reset simulation.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "OrvVrxLib.h"
#include "OrvVrxSim.h"

namespace vrxtest
{

constexpr const char* kDefaultResource = "USB0::0x5652::0x0142::100417::INSTR";
constexpr int64_t kWaitMs = 10000;

enum class Kind
{
    Accepted,
    Data,
    Error,
    State,
    Alive,
};

// A datum as read from inside the data-available callback.
struct Captured
{
    int64_t status = -1; // of VrxGetData
    int64_t type = -99;
    int64_t group = 0;
    int64_t param = 0;
    int64_t getterStatus = -1;
    int64_t longs[3] = {0, 0, 0};
    float floats[3] = {0, 0, 0};
    std::string text;
    int64_t textLength = -1;
    std::vector<uint8_t> bytes;
    std::vector<float> array1;
    std::vector<float> array2;
    std::vector<float> array3;
};

struct Event
{
    Kind kind = Kind::Accepted;
    int64_t session = 0;
    int64_t value = 0;
    std::thread::id thread;
    std::chrono::steady_clock::time_point time;
    Captured data;
};

// The acknowledgement value of a header: group | (param << 8).
constexpr int64_t ack(int64_t group, int64_t param)
{
    return group | (param << 8);
}

// Names parameterised cases after their `name` field, blanks made '_'.
template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name = info.param.name;
    for (char& c : name)
    {
        c = c == ' ' ? '_' : c;
    }
    return name;
}

// Reads the session's next datum with VrxGetData and the getter of its type.
Captured readDatum(int64_t session);

class Recorder
{
public:
    Recorder();
    ~Recorder();

    void install();

    std::vector<Event> events() const;
    std::vector<Event> events(Kind kind, int64_t session = 0) const;
    // Every event of one session, in order.
    std::vector<Event> eventsOf(int64_t session) const;
    // The values of one kind's events (acknowledgement values, error codes).
    std::vector<int64_t> values(Kind kind, int64_t session = 0) const;
    int deviceChanges() const;
    std::vector<std::thread::id> deviceChangeThreads() const;
    void clear();

    // Waits (bounded) until check holds for the events recorded so far.
    bool waitFor(const std::function<bool(const std::vector<Event>&)>& check,
                 int64_t timeoutMs = kWaitMs) const;
    bool waitForDeviceChanges(int count, int64_t timeoutMs = kWaitMs) const;

    // Hooks run inside the callbacks after recording. Setting one waits
    // until no callback is inside the previous one; use ScopedHook so that
    // a hook is gone before the locals it uses.
    void setOnEvent(std::function<void(const Event&)> hook);
    void setOnDeviceChanged(std::function<void()> hook);

    // Set before the session is opened: the callbacks read it.
    bool readData = true;

private:
    static void deviceChanged(void* user);
    static void accepted(int64_t session, int64_t value, void* user);
    static void data(int64_t session, int64_t value, void* user);
    static void error(int64_t session, int64_t value, void* user);
    static void state(int64_t session, int64_t value, void* user);
    static void alive(int64_t session, int64_t value, void* user);
    void record(Kind kind, int64_t session, int64_t value);
    template <typename Hook, typename... Args> void runHook(const Hook& hook, const Args&... args);
    void waitForHooksLocked(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Event> events_;
    std::vector<std::thread::id> deviceThreads_;
    std::function<void(const Event&)> onEvent_;
    std::function<void()> onDeviceChanged_;
    int hooksRunning_ = 0;
};

// Installs a hook for its own lifetime.
class ScopedHook
{
public:
    ScopedHook(Recorder& recorder, std::function<void(const Event&)> hook);
    ScopedHook(Recorder& recorder, std::function<void()> hook);
    ~ScopedHook();
    ScopedHook(const ScopedHook&) = delete;
    ScopedHook& operator=(const ScopedHook&) = delete;

private:
    Recorder& recorder_;
};

int64_t countKind(const std::vector<Event>& events, Kind kind, int64_t session = 0);

// A fresh simulation with fast, still asynchronous timing, the recorder's
// callbacks installed and the driver open.
class SimTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    int64_t openDefault();
    // Sends and waits until the library is idle again.
    void sendAndSettle(int64_t session, const std::string& command);
    // Sends one query and returns its answer as read inside the callback.
    Captured query(int64_t session, const std::string& command);
    void settle();

    Recorder recorder;
};

} // namespace vrxtest
