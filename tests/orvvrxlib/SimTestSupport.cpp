/*
 * Turns the driver library's callbacks into a list of events that tests can wait on and filter,
 * and reads a datum with the getter that fits its type. A callback enters through a static
 * function and goes on to record, which reads the datum, appends the event under mutex_, wakes the
 * waiters and then runs the test's hook with the lock released. mutex_ guards the events, the
 * device threads, the hooks and the count of running hooks; changed_ signals both new entries and
 * finished hooks. The fixture resets the simulation, installs the recorder and only then opens the
 * driver, and its helpers wait for idle before they look at the events.
 */
#include "SimTestSupport.h"

namespace vrxtest
{

namespace
{

// A getter pair of a sized datum: its length, then exactly that much of it
// (-2 when the second call wrote another amount).
template <typename Length, typename Read> int64_t readSized(Length length, Read read)
{
    int64_t count = 0;
    const int64_t status = length(&count);
    if (status != VRX_SUCCESS)
    {
        return status;
    }
    // Starts at -1 so that a getter that leaves it untouched cannot match a length of 0.
    int64_t written = -1;
    const int64_t readStatus = read(count, &written);
    // A mismatch outranks the getter's own status: with a length of 5 and 3 written the result is
    // -2, whatever the read returned.
    return written == count ? readStatus : -2;
}

} // namespace

Captured readDatum(int64_t session)
{
    Captured c;
    c.status = VrxGetData(session, &c.type, &c.group, &c.param);
    if (c.status != VRX_SUCCESS)
    {
        // The getter fields keep their defaults here, so getterStatus stays -1 when no datum could
        // be fetched.
        return c;
    }
    switch (c.type)
    {
    case VRX_DATA_BINARY:
        c.getterStatus =
            readSized([&](int64_t* length) { return VrxGetBinaryResultLength(session, length); },
                      [&](int64_t length, int64_t* written)
                      {
                          // Sized before data() is taken, because growing a vector may move its
                          // storage.
                          c.bytes.resize(static_cast<std::size_t>(length));
                          return VrxGetBinaryResult(session, c.bytes.data(), length, written);
                      });
        break;
    case VRX_DATA_ENUM_LIMIT:
    case VRX_DATA_ENUM_PARAM:
    case VRX_DATA_FEATURE:
        // The program reads every enumerated answer as a bit field.
        c.getterStatus = VrxGetBitfieldResult(session, &c.longs[0], &c.longs[1], &c.longs[2]);
        break;
    case VRX_DATA_LONG_LIMIT:
    case VRX_DATA_LONG_PARAM:
        c.getterStatus = VrxGetLongResult(session, &c.longs[0], &c.longs[1], &c.longs[2]);
        break;
    case VRX_DATA_FLOAT_LIMIT:
    case VRX_DATA_FLOAT_PARAM:
    case VRX_DATA_RESULT:
        c.getterStatus = VrxGetFloatResult(session, &c.floats[0], &c.floats[1], &c.floats[2]);
        break;
    case VRX_DATA_FLOAT_ARRAY:
        c.getterStatus =
            readSized([&](int64_t* count) { return VrxGetFloatArrayLength(session, count); },
                      [&](int64_t count, int64_t* written)
                      {
                          c.array1.resize(static_cast<std::size_t>(count));
                          return VrxGetFloatArray(session, c.array1.data(), count, written);
                      });
        break;
    case VRX_DATA_AUX_FLOAT_ARRAY:
        c.getterStatus =
            readSized([&](int64_t* count) { return VrxGetAuxFloatArrayLength(session, count); },
                      [&](int64_t count, int64_t* written)
                      {
                          // One length serves all three arrays; the getter fills them side by
                          // side.
                          const auto n = static_cast<std::size_t>(count);
                          c.array1.resize(n);
                          c.array2.resize(n);
                          c.array3.resize(n);
                          return VrxGetAuxFloatArray(session, c.array1.data(), c.array2.data(),
                                                     c.array3.data(), count, written);
                      });
        break;
    case VRX_DATA_STRING:
    {
        // The call without a buffer is used for the length alone. A negative answer leaves text
        // empty and getterStatus at -1.
        c.textLength = VrxGetStringResult(session, nullptr, 0);
        if (c.textLength >= 0)
        {
            // One char more than the length, for the terminator: a text of 12 chars gets a buffer
            // of 13. The 'x' filling means that a terminator found in it was written by the getter
            // and not left over from zeroed memory.
            std::vector<char> buffer(static_cast<std::size_t>(c.textLength) + 1, 'x');
            c.getterStatus =
                VrxGetStringResult(session, buffer.data(), static_cast<int64_t>(buffer.size()));
            c.text = buffer.data();
        }
        break;
    }
    // A type without a getter here leaves getterStatus at -1, which a test can tell from a
    // successful read.
    default:
        break;
    }
    return c;
}

Recorder::Recorder() = default;

Recorder::~Recorder()
{
    // The fixture's reset removes the callbacks; this covers early exits.
    VrxSetNotifyCallbackDeviceChanged(nullptr, nullptr);
    VrxSetNotifyCallbackCommandAccepted(nullptr, nullptr);
    VrxSetNotifyCallbackDataAvailable(nullptr, nullptr);
    VrxSetNotifyCallbackErrorOccurred(nullptr, nullptr);
    VrxSetNotifyCallbackStateChanged(nullptr, nullptr);
    VrxSetNotifyCallbackStillAlive(nullptr, nullptr);
}

// Each registration hands over this as the user pointer, so the recorder must stay at its address
// until the callbacks are removed. The first failing assertion returns and leaves the later
// callbacks unset.
void Recorder::install()
{
    ASSERT_EQ(VRX_SUCCESS, VrxSetNotifyCallbackDeviceChanged(&Recorder::deviceChanged, this));
    ASSERT_EQ(VRX_SUCCESS, VrxSetNotifyCallbackCommandAccepted(&Recorder::accepted, this));
    ASSERT_EQ(VRX_SUCCESS, VrxSetNotifyCallbackDataAvailable(&Recorder::data, this));
    ASSERT_EQ(VRX_SUCCESS, VrxSetNotifyCallbackErrorOccurred(&Recorder::error, this));
    ASSERT_EQ(VRX_SUCCESS, VrxSetNotifyCallbackStateChanged(&Recorder::state, this));
    ASSERT_EQ(VRX_SUCCESS, VrxSetNotifyCallbackStillAlive(&Recorder::alive, this));
}

// Hands out a copy made under the lock, so callers can walk through it while callbacks go on
// adding events.
std::vector<Event> Recorder::events() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<Event> Recorder::events(Kind kind, int64_t session) const
{
    std::vector<Event> result;
    for (const auto& event : events())
    {
        // Session 0 stands for every session, which is also the default argument.
        if (event.kind == kind && (session == 0 || event.session == session))
        {
            result.push_back(event);
        }
    }
    return result;
}

std::vector<Event> Recorder::eventsOf(int64_t session) const
{
    std::vector<Event> result;
    for (const auto& event : events())
    {
        // Unlike in the filter by kind, 0 is no wildcard here: it matches only events whose
        // session is 0.
        if (event.session == session)
        {
            result.push_back(event);
        }
    }
    return result;
}

std::vector<int64_t> Recorder::values(Kind kind, int64_t session) const
{
    std::vector<int64_t> result;
    for (const auto& event : events(kind, session))
    {
        result.push_back(event.value);
    }
    return result;
}

int Recorder::deviceChanges() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(deviceThreads_.size());
}

std::vector<std::thread::id> Recorder::deviceChangeThreads() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return deviceThreads_;
}

// Forgets what was recorded but leaves the hooks and the count of running ones alone, so it can be
// called between two steps of a test.
void Recorder::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
    deviceThreads_.clear();
}

// The check runs with mutex_ held, so it must work on the list it is given; calling events() or
// another locking method from it would deadlock. A check that already holds returns at once, and
// after the timeout the result is that of a last check.
bool Recorder::waitFor(const std::function<bool(const std::vector<Event>&)>& check,
                       int64_t timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return check(events_); });
}

// Counts since the last clear, and more changes than asked for also satisfy it.
bool Recorder::waitForDeviceChanges(int count, int64_t timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return static_cast<int>(deviceThreads_.size()) >= count; });
}

// Runs a hook that the caller took, and counted in hooksRunning_, under the
// lock; the hook setters wait until no such call is left.
template <typename Hook, typename... Args>
void Recorder::runHook(const Hook& hook, const Args&... args)
{
    // An empty hook still goes through the count below, since the caller has already raised it;
    // skipping that would leave the setters waiting forever.
    if (hook)
    {
        hook(args...);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --hooksRunning_;
    }
    // Wakes a setter that waits for the count to reach 0, as well as those waiting for events.
    changed_.notify_all();
}

void Recorder::deviceChanged(void* user)
{
    auto* self = static_cast<Recorder*>(user);
    {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->deviceThreads_.push_back(std::this_thread::get_id());
    }
    self->changed_.notify_all();
    std::function<void()> hook;
    {
        // Copying the hook and raising the count under one lock leaves a setter two cases: it
        // replaced the hook before the copy, or it sees the count and waits.
        std::lock_guard<std::mutex> lock(self->mutex_);
        hook = self->onDeviceChanged_;
        ++self->hooksRunning_;
    }
    self->runHook(hook);
}

// This and the next four callbacks get the recorder back from user and differ only in the kind
// they record.
void Recorder::accepted(int64_t session, int64_t value, void* user)
{
    static_cast<Recorder*>(user)->record(Kind::Accepted, session, value);
}

void Recorder::data(int64_t session, int64_t value, void* user)
{
    static_cast<Recorder*>(user)->record(Kind::Data, session, value);
}

void Recorder::error(int64_t session, int64_t value, void* user)
{
    static_cast<Recorder*>(user)->record(Kind::Error, session, value);
}

void Recorder::state(int64_t session, int64_t value, void* user)
{
    static_cast<Recorder*>(user)->record(Kind::State, session, value);
}

void Recorder::alive(int64_t session, int64_t value, void* user)
{
    static_cast<Recorder*>(user)->record(Kind::Alive, session, value);
}

void Recorder::record(Kind kind, int64_t session, int64_t value)
{
    Event event;
    event.kind = kind;
    event.session = session;
    event.value = value;
    // Thread and time are taken before the datum is read, so they describe the callback's arrival
    // and not the end of the read.
    event.thread = std::this_thread::get_id();
    event.time = std::chrono::steady_clock::now();
    if (kind == Kind::Data && readData)
    {
        // The program reads its data from inside this callback, so do we.
        event.data = readDatum(session);
    }
    std::function<void(const Event&)> hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
        hook = onEvent_;
        ++hooksRunning_;
    }
    // Waiters are woken before the hook runs, so waitFor can return while the hook for that same
    // event is still at work.
    changed_.notify_all();
    runHook(hook, event);
}

void Recorder::waitForHooksLocked(std::unique_lock<std::mutex>& lock)
{
    // The caller holds the lock; the wait gives it up while sleeping, which lets runHook lower the
    // count. Hooks of both kinds share the count, so replacing one also waits for the other.
    changed_.wait(lock, [this] { return hooksRunning_ == 0; });
}

// The new hook is in place before the wait, so callbacks that arrive meanwhile no longer take the
// old one. It must not be called from inside a hook: the wait would then be for its own caller to
// finish.
void Recorder::setOnEvent(std::function<void(const Event&)> hook)
{
    std::unique_lock<std::mutex> lock(mutex_);
    onEvent_ = std::move(hook);
    waitForHooksLocked(lock);
}

void Recorder::setOnDeviceChanged(std::function<void()> hook)
{
    std::unique_lock<std::mutex> lock(mutex_);
    onDeviceChanged_ = std::move(hook);
    waitForHooksLocked(lock);
}

ScopedHook::ScopedHook(Recorder& recorder, std::function<void(const Event&)> hook)
    : recorder_(recorder)
{
    recorder_.setOnEvent(std::move(hook));
}

ScopedHook::ScopedHook(Recorder& recorder, std::function<void()> hook) : recorder_(recorder)
{
    recorder_.setOnDeviceChanged(std::move(hook));
}

// Clears both hooks, whichever constructor ran, so the end of one ScopedHook also removes a hook
// that another one set on the same recorder.
ScopedHook::~ScopedHook()
{
    recorder_.setOnEvent(nullptr);
    recorder_.setOnDeviceChanged(nullptr);
}

// Takes the list as an argument and locks nothing, which makes it usable inside the check given to
// waitFor. Session 0 counts every session.
int64_t countKind(const std::vector<Event>& events, Kind kind, int64_t session)
{
    int64_t count = 0;
    for (const auto& event : events)
    {
        if (event.kind == kind && (session == 0 || event.session == session))
        {
            ++count;
        }
    }
    return count;
}

void SimTest::SetUp()
{
    ASSERT_EQ(VRX_SUCCESS, VrxSimReset());
    // Short but still asynchronous timings keep the suite quick.
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetAckLatency(1, 3));
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetOpenDelay(0));
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetKeepAlivePeriod(0));
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetStreamRate(200.0));
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetSeed(1234));
    // The tests read back what the sessions received; the log is off by default.
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetLogLimit(64LL << 20));
    // Comes after the reset, which would remove the callbacks again, and before the driver opens,
    // so that events from the opening on are recorded.
    recorder.install();
    ASSERT_EQ(VRX_SUCCESS, VrxOpenDriver());
}

void SimTest::TearDown()
{
    // Runs while the recorder member still exists, so the library lets go of its pointer before
    // the recorder is destroyed.
    EXPECT_EQ(VRX_SUCCESS, VrxSimReset());
}

int64_t SimTest::openDefault()
{
    int64_t session = 0;
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_EQ(VRX_SUCCESS, VrxOpenSensor(kDefaultResource, &session));
    EXPECT_NE(0, session);
    return session;
}

void SimTest::settle()
{
    ASSERT_EQ(1, VrxSimWaitIdle(kWaitMs));
}

void SimTest::sendAndSettle(int64_t session, const std::string& command)
{
    ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, command.c_str(), 1000)) << command;
    settle();
}

// Counts the session's data events before and after the command and demands exactly one more, so a
// missing or a second answer is a failure. The answer was read inside the callback, which needs
// the recorder's readData to be on.
Captured SimTest::query(int64_t session, const std::string& command)
{
    const auto before = recorder.events(Kind::Data, session).size();
    sendAndSettle(session, command);
    const auto data = recorder.events(Kind::Data, session);
    if (data.size() != before + 1)
    {
        ADD_FAILURE() << command << ": " << data.size() - before << " answers";
        // The default value has status -1 and type -99, so checks of either show that nothing was
        // read.
        return Captured();
    }
    return data.back().data;
}

} // namespace vrxtest
