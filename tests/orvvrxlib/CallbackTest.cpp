// Callback registration: user pointers, removal that waits for a running
// callback, removal and re-entry from inside callbacks.
#include <atomic>

#include "SimTestSupport.h"

namespace vrxtest
{
namespace
{

class CallbackTest : public SimTest
{
};

// Lets a test hold a callback at a known point. The mutex guards inside and open, which are waited
// on through changed, while calls and running are atomic so that the test can read them without
// the lock.
struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool open = false;
    std::atomic<int> calls{0};
    std::atomic<bool> running{false};
};

// Announces that it has been entered, then stays until the gate opens. The limit of 10 seconds
// keeps a broken removal from hanging the test run. running is cleared as the last step, so a
// false value means the callback's work is done.
void gatedCallback(int64_t, int64_t, void* user)
{
    auto* gate = static_cast<Gate*>(user);
    gate->running = true;
    ++gate->calls;
    std::unique_lock<std::mutex> lock(gate->mutex);
    gate->inside = true;
    gate->changed.notify_all();
    gate->changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate->open; });
    gate->running = false;
}

TEST_F(CallbackTest, RemovalWaitsForTheRunningCallbackAndEndsCalls)
{
    const int64_t session = openDefault();
    Gate gate;
    ASSERT_EQ(VRX_SUCCESS, VrxSetNotifyCallbackCommandAccepted(&gatedCallback, &gate));
    ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, "*TRG", 100));
    {
        // Waits until the callback is really inside before going on. The predicate also covers a
        // callback that got there first, and the block releases the mutex again for the opener
        // thread.
        std::unique_lock<std::mutex> lock(gate.mutex);
        ASSERT_TRUE(
            gate.changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate.inside; }));
    }
    // Removal blocks this thread until the callback ends, so another thread has to open the gate.
    std::thread opener(
        [&]
        {
            std::lock_guard<std::mutex> lock(gate.mutex);
            gate.open = true;
            gate.changed.notify_all();
        });
    ASSERT_EQ(VRX_SUCCESS, VrxSetNotifyCallbackCommandAccepted(nullptr, nullptr));
    // Holds only if the removal waited. Had it returned early, the callback could still be running
    // with a pointer to gate, which lives on this stack.
    EXPECT_FALSE(gate.running.load());
    opener.join();

    // A second trigger after the removal must leave the count at 1.
    sendAndSettle(session, "*TRG");
    EXPECT_EQ(1, gate.calls.load());
}

TEST_F(CallbackTest, UserPointerComesBack)
{
    struct Seen
    {
        std::atomic<int64_t> session{0};
        std::atomic<int64_t> value{0};
    } seen;
    // A lambda without captures converts to the plain function pointer the library takes, so the
    // user pointer is its only way to reach seen. The members are atomic because callbacks come on
    // a library thread.
    ASSERT_EQ(VRX_SUCCESS, VrxSetNotifyCallbackStateChanged(
                               [](int64_t session, int64_t value, void* user)
                               {
                                   static_cast<Seen*>(user)->session = session;
                                   static_cast<Seen*>(user)->value = value;
                               },
                               &seen));
    const int64_t session = openDefault();
    ASSERT_EQ(VRX_SUCCESS, VrxSimInjectState(session, 3));
    settle();
    EXPECT_EQ(session, seen.session.load());
    EXPECT_EQ(3, seen.value.load());
}

std::atomic<int> g_selfRemovingCalls{0};

// Removes itself while it is running. Removal normally waits for a running callback, so the
// library must not wait here, or the thread would wait for itself. The counter is global because
// the callback is registered with a null user pointer.
void removesItself(int64_t, int64_t, void*)
{
    ++g_selfRemovingCalls;
    VrxSetNotifyCallbackErrorOccurred(nullptr, nullptr);
}

TEST_F(CallbackTest, CallbackMayRemoveItself)
{
    g_selfRemovingCalls = 0;
    const int64_t session = openDefault();
    ASSERT_EQ(VRX_SUCCESS, VrxSetNotifyCallbackErrorOccurred(&removesItself, nullptr));
    sendAndSettle(session, "FOO");
    // The second error finds no callback registered, so the count stays at 1.
    sendAndSettle(session, "BAR");
    EXPECT_EQ(1, g_selfRemovingCalls.load());
}

TEST_F(CallbackTest, CallbacksMayCallBackIntoTheLibrary)
{
    const int64_t session = openDefault();
    std::atomic<int> answered{0};
    ScopedHook hook(recorder,
                    [&](const Event& event)
                    {
                        // 11 | (2 << 8) is the acknowledgement of *TRG. Matching it exactly keeps
                        // the *IDN? sent below, acknowledged with parameter 3, from setting off
                        // another round without end.
                        if (event.kind == Kind::Accepted && event.value == (11 | (2 << 8)))
                        {
                            // Send, read the device list and error texts from inside.
                            EXPECT_EQ(VRX_SUCCESS, VrxSendCommand(event.session, "*IDN?", 0));
                            EXPECT_EQ(VRX_SUCCESS, VrxLockDeviceList());
                            char text[128] = {};
                            EXPECT_EQ(VRX_SUCCESS, VrxGetErrorText(-113, text, sizeof(text) - 1));
                            EXPECT_EQ(0, VrxSimWaitIdle(1)); // refuses to wait on a library thread
                        }
                        if (event.kind == Kind::Data && event.data.type == VRX_DATA_STRING)
                        {
                            // Counts the string answer to the nested *IDN?, which shows that the
                            // command sent from inside was carried out and not just accepted.
                            ++answered;
                        }
                    });
    sendAndSettle(session, "*TRG");
    EXPECT_EQ(1, answered.load());
}

// A program that acts on a callback (a script that ends once its last
// command was acknowledged, say) must find that callback already counted.
TEST_F(CallbackTest, ACallbackIsCountedBeforeItIsEntered)
{
    const int64_t session = openDefault();
    std::atomic<int64_t> entered{0};
    std::atomic<int64_t> behind{0};
    ScopedHook hook(recorder,
                    [&](const Event& event)
                    {
                        if (event.kind != Kind::Accepted || event.session != session)
                        {
                            return;
                        }
                        // Starting at -1 makes a failed count query show up as behind. On the
                        // first entry entered becomes 1 and the library's count must already be at
                        // least 1; a count of 0 would mean that it counts only after the callback.
                        int64_t counted = -1;
                        VrxSimGetCount(session, VRX_SIM_COUNT_COMMAND_ACCEPTED, &counted);
                        if (counted < ++entered)
                        {
                            ++behind;
                        }
                    });
    sendAndSettle(session, "*CLS");
    sendAndSettle(session, "*IDN?");
    EXPECT_EQ(2, entered.load());
    EXPECT_EQ(0, behind.load());
}

TEST_F(CallbackTest, DataIsKeptForReadersOutsideTheCallback)
{
    // With the recorder not reading and the data callback removed, nothing fetches the answers, so
    // both stay queued in the library.
    recorder.readData = false;
    ASSERT_EQ(VRX_SUCCESS, VrxSetNotifyCallbackDataAvailable(nullptr, nullptr));
    const int64_t session = openDefault();
    sendAndSettle(session, "SENS:FREQ?");
    sendAndSettle(session, "SENS:AVER:COUN?");
    int64_t type = 0, group = 0, param = 0;
    // VrxGetData takes the oldest answer and moves on: first the float of the frequency, then the
    // long of the averaging count, then no data.
    ASSERT_EQ(VRX_SUCCESS, VrxGetData(session, &type, &group, &param));
    EXPECT_EQ(VRX_DATA_FLOAT_PARAM, type);
    ASSERT_EQ(VRX_SUCCESS, VrxGetData(session, &type, &group, &param));
    EXPECT_EQ(VRX_DATA_LONG_PARAM, type);
    EXPECT_EQ(VRX_ERR_NO_DATA, VrxGetData(session, &type, &group, &param));
}

TEST_F(CallbackTest, ResetRemovesEveryCallback)
{
    // The reset drops the callbacks the fixture had registered. The acknowledgement latency is set
    // and the driver opened once more so that the commands below can run.
    ASSERT_EQ(VRX_SUCCESS, VrxSimReset());
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetAckLatency(0, 1));
    ASSERT_EQ(VRX_SUCCESS, VrxOpenDriver());
    const int64_t session = openDefault();
    sendAndSettle(session, "*IDN?");
    // Adding a device would trigger the device change callback, just as *IDN? would trigger those
    // for data and acknowledgement. An empty recorder therefore covers more than one kind.
    ASSERT_EQ(VRX_SUCCESS, VrxSimAddDevice("USB0::0x5652::0x0142::100005::INSTR", 1));
    settle();
    EXPECT_TRUE(recorder.events().empty());
    EXPECT_EQ(0, recorder.deviceChanges());
}

} // namespace
} // namespace vrxtest
