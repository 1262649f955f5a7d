// Opening and closing sensors: handles, sensors in use, failing opens,
// closing from inside callbacks, no callback after close, lost sensors.
#include <algorithm>
#include <atomic>

#include "SimTestSupport.h"

namespace vrxtest
{
namespace
{

class SessionTest : public SimTest
{
};

TEST_F(SessionTest, HandlesAreNonZeroAndDistinct)
{
    ASSERT_EQ(VRX_SUCCESS, VrxSimAddDevice("USB0::0x5652::0x0142::100002::INSTR", 1));
    int64_t first = 0, second = 0;
    ASSERT_EQ(VRX_SUCCESS, VrxOpenSensor(kDefaultResource, &first));
    ASSERT_EQ(VRX_SUCCESS, VrxOpenSensor("USB0::0x5652::0x0142::100002::INSTR", &second));
    EXPECT_NE(0, first);
    EXPECT_NE(0, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(VRX_SUCCESS, VrxCloseSensor(first));
    EXPECT_EQ(VRX_ERR_INVALID_HANDLE, VrxCloseSensor(first));
    // A reopened sensor gets a new handle: the old one stays invalid.
    int64_t again = 0;
    ASSERT_EQ(VRX_SUCCESS, VrxOpenSensor(kDefaultResource, &again));
    EXPECT_NE(first, again);
    EXPECT_EQ(VRX_ERR_INVALID_HANDLE, VrxSendCommand(first, "*IDN?", 100));
}

struct OpenCase
{
    const char* name;
    const char* resource;
    bool busy;
    bool failing;
    int64_t status;
};

const OpenCase kOpenCases[] = {
    {"busy", kDefaultResource, true, false, VRX_ERR_IN_USE},
    {"failing", kDefaultResource, false, true, VRX_ERR_OPEN_FAILED},
    {"unknown", "USB0::0x5652::0x0142::999999::INSTR", false, false, VRX_ERR_NOT_FOUND},
    {"lowercase", "usb0::0x5652::0x0142::100417::instr", false, false, VRX_SUCCESS},
};

class OpenTest : public SimTest, public ::testing::WithParamInterface<OpenCase>
{
};

TEST_P(OpenTest, OpenGivesTheExpectedStatus)
{
    const OpenCase& c = GetParam();
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetDeviceBusy(kDefaultResource, c.busy));
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetDeviceFailing(kDefaultResource, c.failing));
    int64_t session = 0;
    EXPECT_EQ(c.status, VrxOpenSensor(c.resource, &session));
    EXPECT_EQ(c.status == VRX_SUCCESS, session != 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenTest, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, SecondOpenOfTheSameSensorIsInUse)
{
    const int64_t session = openDefault();
    int64_t other = 0;
    EXPECT_EQ(VRX_ERR_IN_USE, VrxOpenSensor(kDefaultResource, &other));
    EXPECT_EQ(static_cast<int64_t>(0xC0000022), VrxOpenSensor(kDefaultResource, &other));
    int64_t found = 0;
    ASSERT_EQ(VRX_SUCCESS, VrxSimGetSession(kDefaultResource, &found));
    EXPECT_EQ(session, found);
    ASSERT_EQ(VRX_SUCCESS, VrxCloseSensor(session));
    EXPECT_EQ(VRX_SUCCESS, VrxOpenSensor(kDefaultResource, &other));
}

TEST_F(SessionTest, BusyClearedLetsTheSensorOpen)
{
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetDeviceBusy(kDefaultResource, 1));
    int64_t session = 0;
    ASSERT_EQ(VRX_ERR_IN_USE, VrxOpenSensor(kDefaultResource, &session));
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetDeviceBusy(kDefaultResource, 0));
    EXPECT_EQ(VRX_SUCCESS, VrxOpenSensor(kDefaultResource, &session));
}

TEST_F(SessionTest, CloseFromInsideItsOwnCallbackReturns)
{
    const int64_t session = openDefault();
    std::atomic<int64_t> closeStatus{-1};
    ScopedHook hook(recorder,
                    [&](const Event& event)
                    {
                        if (event.kind == Kind::Accepted)
                        {
                            closeStatus = VrxCloseSensor(event.session);
                        }
                    });
    ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, "*TRG", 100));
    ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, "*IDN?", 100));
    settle();
    EXPECT_EQ(VRX_SUCCESS, closeStatus.load());
    // The second command was dropped with the session.
    EXPECT_EQ(1, countKind(recorder.events(), Kind::Accepted));
    EXPECT_EQ(0, countKind(recorder.events(), Kind::Data));
    int64_t reopened = 0;
    EXPECT_EQ(VRX_SUCCESS, VrxOpenSensor(kDefaultResource, &reopened));
}

TEST_F(SessionTest, CloseWaitsForARunningCallback)
{
    const int64_t session = openDefault();
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool release = false;
    std::atomic<bool> callbackDone{false};
    ScopedHook hook(recorder,
                    [&](const Event& event)
                    {
                        if (event.kind != Kind::Accepted)
                        {
                            return;
                        }
                        std::unique_lock<std::mutex> lock(mutex);
                        inside = true;
                        changed.notify_all();
                        changed.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
                        callbackDone = true;
                    });
    ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, "*TRG", 100));
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return inside; }));
    }
    std::thread releaser(
        [&]
        {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
            changed.notify_all();
        });
    EXPECT_EQ(VRX_SUCCESS, VrxCloseSensor(session));
    EXPECT_TRUE(callbackDone.load());
    releaser.join();
}

TEST_F(SessionTest, NoCallbackAfterCloseWhileStreaming)
{
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetStreamRate(1000.0));
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetKeepAlivePeriod(1));
    ASSERT_EQ(VRX_SUCCESS, VrxSimAddDevice("USB0::0x5652::0x0142::100002::INSTR", 1));
    int64_t witness = 0;
    ASSERT_EQ(VRX_SUCCESS, VrxOpenSensor("USB0::0x5652::0x0142::100002::INSTR", &witness));
    ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(witness, "INIT:CONT ON", 100));

    for (int round = 0; round < 20; ++round)
    {
        const int64_t session = openDefault();
        std::atomic<bool> closed{false};
        std::atomic<int> late{0};
        ScopedHook hook(recorder,
                        [&, session](const Event& event)
                        {
                            if (event.session == session && closed)
                            {
                                ++late;
                            }
                        });
        ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, "INIT:CONT ON", 100));
        ASSERT_TRUE(
            recorder.waitFor([&](const std::vector<Event>& e)
                             { return countKind(e, Kind::Data, session) >= round % 4 + 1; }));
        ASSERT_EQ(VRX_SUCCESS, VrxCloseSensor(session));
        closed = true;
        // The other session keeps streaming: once it delivered more results
        // than the closed one could have had due, any late callback showed.
        const auto seen = recorder.events(Kind::Data, witness).size();
        ASSERT_TRUE(recorder.waitFor(
            [&](const std::vector<Event>& e)
            { return static_cast<std::size_t>(countKind(e, Kind::Data, witness)) >= seen + 5; }));
        EXPECT_EQ(0, late.load()) << "round " << round;
    }
}

TEST_F(SessionTest, CloseDriverFromACallbackStopsEverything)
{
    const int64_t session = openDefault();
    std::atomic<int64_t> status{-1};
    ScopedHook hook(recorder,
                    [&](const Event& event)
                    {
                        if (event.kind == Kind::Accepted)
                        {
                            status = VrxCloseDriver();
                        }
                    });
    ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, "*TRG", 100));
    settle();
    EXPECT_EQ(VRX_SUCCESS, status.load());
    EXPECT_EQ(VRX_ERR_INVALID_HANDLE, VrxSendCommand(session, "*TRG", 100));
    EXPECT_EQ(VRX_ERR_NOT_OPEN, VrxLockDeviceList());
    ASSERT_EQ(VRX_SUCCESS, VrxOpenDriver());
    EXPECT_NE(0, openDefault());
}

TEST_F(SessionTest, RemovedSensorEndsItsSession)
{
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetStreamRate(100.0));
    const int64_t session = openDefault();
    sendAndSettle(session, "INIT:CONT ON");
    ASSERT_EQ(VRX_SUCCESS, VrxSimRemoveDevice(kDefaultResource));
    settle();
    const auto errors = recorder.events(Kind::Error, session);
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(-241, errors[0].value);
    EXPECT_EQ(VRX_STATE_IDLE, recorder.events(Kind::State, session).back().value);
    EXPECT_EQ(VRX_ERR_NOT_FOUND, VrxSendCommand(session, "*IDN?", 100));
    EXPECT_EQ(VRX_SUCCESS, VrxCloseSensor(session));
}

// A program closes a session when it hears that its sensor is gone: it must
// have heard the session's error by then. The removal's notice waits for the
// session's callbacks, even held ones, and a notice of the watch thread made
// after the removal overtakes it meanwhile.
TEST_F(SessionTest, RemovalIsNoticedAfterTheLostSessionsError)
{
    const int64_t session = openDefault();
    ASSERT_EQ(VRX_SUCCESS, VrxSimHoldCallbacks(session));
    ASSERT_EQ(VRX_SUCCESS, VrxSimRemoveDevice(kDefaultResource));
    ASSERT_EQ(1, VrxSimWaitHeld(session, kWaitMs));
    ASSERT_EQ(VRX_SUCCESS, VrxSimInjectFault(VRX_SIM_FAULT_WATCH_THREAD, 0));
    ASSERT_TRUE(recorder.waitFor(
        [](const std::vector<Event>& events)
        {
            return std::any_of(events.begin(), events.end(),
                               [](const Event& event) { return event.session == 0; });
        }));
    EXPECT_EQ(0, recorder.deviceChanges());

    std::atomic<int64_t> closed{-1};
    ScopedHook closeOnNotice(recorder, [&] { closed = VrxCloseSensor(session); });
    ASSERT_EQ(VRX_SUCCESS, VrxSimReleaseCallbacks(session));
    ASSERT_TRUE(recorder.waitForDeviceChanges(1));
    settle();
    EXPECT_EQ(std::vector<int64_t>{-241}, recorder.values(Kind::Error, session));
    EXPECT_EQ(VRX_SUCCESS, closed.load());
}

TEST_F(SessionTest, KeepAliveCarriesTheState)
{
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetKeepAlivePeriod(5));
    const int64_t session = openDefault();
    ASSERT_TRUE(recorder.waitFor([&](const std::vector<Event>& e)
                                 { return countKind(e, Kind::Alive, session) >= 3; }));
    for (const auto& alive : recorder.events(Kind::Alive, session))
    {
        EXPECT_EQ(VRX_STATE_IDLE, alive.value);
    }
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetStreamRate(1.0)); // stay waiting for the next result
    sendAndSettle(session, "INIT:CONT ON");
    const auto before = recorder.events(Kind::Alive, session).size();
    ASSERT_TRUE(recorder.waitFor(
        [&](const std::vector<Event>& e)
        { return static_cast<std::size_t>(countKind(e, Kind::Alive, session)) >= before + 2; }));
    EXPECT_EQ(VRX_STATE_WAIT_FOR_TRIGGER, recorder.events(Kind::Alive, session).back().value);
}

TEST_F(SessionTest, KeepAliveStopsWhenDisabled)
{
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetKeepAlivePeriod(2));
    const int64_t session = openDefault();
    ASSERT_TRUE(recorder.waitFor([&](const std::vector<Event>& e)
                                 { return countKind(e, Kind::Alive, session) >= 2; }));
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetKeepAlivePeriod(0));
    settle();
    // After the restart has been handled no keep-alive is scheduled any more;
    // commands acknowledged well past the old period prove the thread ran on.
    const auto count = recorder.events(Kind::Alive, session).size();
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetAckLatency(2, 2));
    for (int i = 0; i < 20; ++i)
    {
        sendAndSettle(session, "*TRG");
    }
    EXPECT_EQ(count, recorder.events(Kind::Alive, session).size());
}

} // namespace
} // namespace vrxtest
