/*
 * Collects the Vrx library's callbacks into one list that a test can wait on and read back. The
 * constructor opens the driver and registers four static handlers with this recorder as their user
 * pointer. Each handler fills a Callback and passes it to add(), which appends it under mutex_ and
 * wakes the waiters, and these count matching entries under the same mutex. The recorder must stay
 * at its address while registered, as the handlers cast the raw pointer back.
 */
#include "SessionRecorder.h"

#include <gtest/gtest.h>

#include "OrvVrxLib.h"

namespace realtest
{

SessionRecorder::SessionRecorder()
{
    VrxOpenDriver();
    VrxSetNotifyCallbackCommandAccepted(&SessionRecorder::onAck, this);
    VrxSetNotifyCallbackDataAvailable(&SessionRecorder::onData, this);
    VrxSetNotifyCallbackErrorOccurred(&SessionRecorder::onError, this);
    VrxSetNotifyCallbackDeviceChanged(&SessionRecorder::onDeviceChanged, this);
}

SessionRecorder::~SessionRecorder()
{
    // Members are destroyed after this body, so a callback that comes in during the close still
    // finds mutex_ and callbacks_ in place.
    VrxCloseDriver();
    VrxSetNotifyCallbackCommandAccepted(nullptr, nullptr);
    VrxSetNotifyCallbackDataAvailable(nullptr, nullptr);
    VrxSetNotifyCallbackErrorOccurred(nullptr, nullptr);
    VrxSetNotifyCallbackDeviceChanged(nullptr, nullptr);
}

std::vector<Callback> SessionRecorder::of(int64_t session)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Callback> found;
    for (const auto& callback : callbacks_)
    {
        if (callback.session == session)
        {
            found.push_back(callback);
        }
    }
    return found;
}

// Recounts the whole list at each wake-up, so callbacks recorded before the call count too: count
// is a total since construction or the last clear(), not a number of new ones. A count of 0
// succeeds at once.
bool SessionRecorder::waitForKind(int64_t session, Callback::Kind kind, std::size_t count,
                                  std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
        std::size_t found = 0;
        for (const auto& callback : callbacks_)
        {
            found += callback.session == session && callback.kind == kind ? 1 : 0;
        }
        return found >= count;
    });
}

bool SessionRecorder::waitForAcks(int64_t session, std::size_t count, std::chrono::milliseconds limit)
{
    return waitForKind(session, Callback::Ack, count, limit);
}

bool SessionRecorder::waitForErrors(int64_t session, std::size_t count,
                                    std::chrono::milliseconds limit)
{
    return waitForKind(session, Callback::Error, count, limit);
}

bool SessionRecorder::waitForDeviceChanges(std::size_t count, std::chrono::milliseconds limit)
{
    return waitForKind(0, Callback::DeviceChanged, count, limit);
}

void SessionRecorder::onDeviceChanged(void* user)
{
    Callback callback;
    callback.kind = Callback::DeviceChanged;
    static_cast<SessionRecorder*>(user)->add(std::move(callback));
}

void SessionRecorder::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    callbacks_.clear();
}

void SessionRecorder::add(Callback callback)
{
    {
        // The inner scope unlocks before the notify, so a woken waiter need not block on the mutex
        // again.
        std::lock_guard<std::mutex> lock(mutex_);
        callbacks_.push_back(std::move(callback));
    }
    changed_.notify_all();
}

void SessionRecorder::onAck(int64_t session, int64_t value, void* user)
{
    Callback callback;
    callback.kind = Callback::Ack;
    callback.session = session;
    callback.value = value;
    static_cast<SessionRecorder*>(user)->add(std::move(callback));
}

void SessionRecorder::onError(int64_t session, int64_t value, void* user)
{
    Callback callback;
    callback.kind = Callback::Error;
    callback.session = session;
    callback.value = value;
    static_cast<SessionRecorder*>(user)->add(std::move(callback));
}

// When VrxGetData fails, the callback is still recorded, with value 0 and an empty answer.
void SessionRecorder::onData(int64_t session, int64_t, void* user)
{
    Callback callback;
    callback.kind = Callback::Data;
    callback.session = session;
    int64_t group = 0;
    int64_t param = 0;
    if (VrxGetData(session, &callback.type, &group, &param) == VRX_SUCCESS)
    {
        // The group takes the low eight bits and the parameter those above: group 2 and parameter
        // 3 give 2 | 768 = 770.
        callback.value = group | (param << 8);
        if (callback.type == VRX_DATA_STRING)
        {
            // Called without a buffer for the length, then with room for the terminator, which the
            // resize cuts off again.
            const int64_t length = VrxGetStringResult(session, nullptr, 0);
            std::string text(static_cast<std::size_t>(length) + 1, '\0');
            VrxGetStringResult(session, text.data(), length + 1);
            text.resize(static_cast<std::size_t>(length));
            callback.answer = text;
        }
        else if (callback.type == VRX_DATA_BINARY)
        {
            int64_t length = 0;
            VrxGetBinaryResultLength(session, &length);
            callback.answer.resize(static_cast<std::size_t>(length));
            int64_t written = 0;
            VrxGetBinaryResult(session, callback.answer.data(), length, &written);
        }
    }
    static_cast<SessionRecorder*>(user)->add(std::move(callback));
}

std::string errorText(int64_t status)
{
    // The last byte is not offered to the library and stays zero, so the text ends even if all 128
    // others are filled.
    char text[129] = {};
    VrxGetErrorText(status, text, sizeof text - 1);
    return text;
}

int64_t openOrFail(const std::string& resource)
{
    int64_t session = 0;
    const int64_t status = VrxOpenSensor(resource.c_str(), &session);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; the test
    // goes on after a failure.
    EXPECT_EQ(VRX_SUCCESS, status) << resource << ": " << errorText(status);
    return session;
}

} // namespace realtest
