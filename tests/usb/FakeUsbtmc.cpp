/*
 * Plays a USBTMC character device by answering the ioctls, reads and writes that umockdev passes
 * on as signals. The three handlers run on the testbed's worker thread and share one mutex-guarded
 * State with the methods a test calls from its own thread. Written parts gather until one ends the
 * message, and a complete identity query sets the answer that later reads drain piece by piece. A
 * read without an answer is completed later by a GLib timer, either with a late answer or with a
 * time-out, so the worker is not blocked meanwhile.
 */
#include "FakeUsbtmc.h"

#include <linux/usb/tmc.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace usbtest
{

// Both the handlers and the public methods take the mutex before they touch a field. A handler's
// timer callback works on its own Completion and needs no lock.
struct FakeUsbtmc::State
{
    std::mutex mutex;
    std::condition_variable readWaits;
    // Successful writes in order, each with the EOM switch as it stood then; a clear does not
    // empty this record.
    std::vector<Part> parts;
    std::string pending; // the message being written
    std::string answer;  // what the next reads return
    // Waits here until a read that is patient enough moves it into answer.
    std::string lateAnswer;
    unsigned lateDelayMs = 0;
    bool abandoned = false; // a read gave up on an answer under way
    bool endOnWrite = true; // the driver's EOM switch
    // 1 when the last read emptied the answer, otherwise 0; handed out by the MSG_IN_ATTR ioctl.
    uint8_t lastAttributes = 0;
    uint32_t timeoutMs = 5000;
    int clears = 0;
    // An errno for reads and writes, 0 for none; ioctls do not look at it.
    int failure = 0;
    // Counts reads that found nothing in time and is not lowered when they end.
    int waitingReads = 0;

    // Copies what fits of the answer into the read's buffer.
    long deliver(UMockdevIoctlClient* client);
};

namespace
{
using State = FakeUsbtmc::State;
// What a timer needs to finish a request later. It owns a reference to the client, which has to
// stay alive until then.
struct Completion
{
    UMockdevIoctlClient* client;
    long result;
    int error;
};

gboolean complete(gpointer data)
{
    const auto* completion = static_cast<Completion*>(data);
    umockdev_ioctl_client_complete(completion->client, completion->result, completion->error);
    // Removes the source after one run, as a request may be completed only once.
    return G_SOURCE_REMOVE;
}

// GLib calls this when the source is destroyed, whether or not it has fired, so the reference and
// the allocation are released in one place.
void forget(gpointer data)
{
    auto* completion = static_cast<Completion*>(data);
    g_object_unref(completion->client);
    delete completion;
}

// The ioctl's argument points at size bytes of the client's memory.
UMockdevIoctlData* pointee(UMockdevIoctlClient* client, std::size_t size)
{
    return umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, size, nullptr);
}
// On the testbed's worker thread, whose context is the thread's default.
void completeLater(UMockdevIoctlClient* client, long result, int error, unsigned delayMs)
{
    GSource* source = g_timeout_source_new(delayMs);
    g_source_set_callback(
        source, complete,
        new Completion{static_cast<UMockdevIoctlClient*>(g_object_ref(client)), result, error},
        forget);
    // The context holds its own reference from here on, so the one from creation can be dropped.
    g_source_attach(source, g_main_context_get_thread_default());
    g_source_unref(source);
}

// The user data is a heap-held shared_ptr to the State. Returning TRUE tells umockdev that the
// request was handled, also when the answer is an error.
gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
{
    State& fake = **static_cast<std::shared_ptr<State>*>(self);
    std::lock_guard<std::mutex> lock(fake.mutex);
    UMockdevIoctlData* data = nullptr;
    long result = 0;
    int error = 0;
    switch (umockdev_ioctl_client_get_request(client))
    {
    case USBTMC_IOCTL_SET_TIMEOUT:
        data = pointee(client, sizeof fake.timeoutMs);
        std::memcpy(&fake.timeoutMs, data->data, sizeof fake.timeoutMs);
        break;
    case USBTMC_IOCTL_EOM_ENABLE:
        data = pointee(client, 1);
        fake.endOnWrite = data->data[0] != 0;
        break;
    case USBTMC_IOCTL_MSG_IN_ATTR:
        data = pointee(client, 1);
        data->data[0] = fake.lastAttributes;
        break;
    // Drops both the half-written message and the unread rest of an answer.
    case USBTMC_IOCTL_CLEAR:
        ++fake.clears;
        fake.pending.clear();
        fake.answer.clear();
        break;
    default:
        // ENOTTY is the usual errno for an ioctl that a device does not know.
        result = -1;
        error = ENOTTY;
        break;
    }
    umockdev_ioctl_client_complete(client, result, error);
    if (data != nullptr)
    {
        // Resolving the argument gave a reference of our own; requests that resolved nothing leave
        // data null.
        g_object_unref(data);
    }
    return TRUE;
}

gboolean onWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
{
    State& fake = **static_cast<std::shared_ptr<State>*>(self);
    std::lock_guard<std::mutex> lock(fake.mutex);
    // A failing write is not recorded and adds nothing to the pending message.
    if (fake.failure != 0)
    {
        umockdev_ioctl_client_complete(client, -1, fake.failure);
        return TRUE;
    }
    UMockdevIoctlData* data = umockdev_ioctl_client_get_arg(client);
    const std::string bytes(reinterpret_cast<const char*>(data->data),
                            static_cast<std::size_t>(data->data_len));
    fake.parts.push_back({bytes, fake.endOnWrite});
    fake.pending += bytes;
    if (fake.endOnWrite)
    {
        // Compares the whole message and not the single write, so a query sent as *ID without EOM
        // and then N?\n with it is still recognised. Other messages leave the current answer
        // alone.
        if (fake.pending == "*IDN?\n")
        {
            fake.answer = kFakeIdentity;
        }
        fake.pending.clear();
    }
    umockdev_ioctl_client_complete(client, data->data_len, 0);
    return TRUE;
}

// The order of the cases matters: errors first, then an answer at hand, then a late one that beats
// the time-out, and last the time-out itself.
gboolean onRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
{
    State& fake = **static_cast<std::shared_ptr<State>*>(self);
    std::lock_guard<std::mutex> lock(fake.mutex);
    const int failure = fake.abandoned ? EPROTO : fake.failure;
    if (failure != 0)
    {
        umockdev_ioctl_client_complete(client, -1, failure);
    }
    else if (!fake.answer.empty())
    {
        umockdev_ioctl_client_complete(client, fake.deliver(client), 0);
    }
    else if (!fake.lateAnswer.empty() && fake.lateDelayMs < fake.timeoutMs)
    {
        fake.answer = std::move(fake.lateAnswer);
        // A moved-from string has no defined content, so it is cleared to make sure the late
        // answer is given once.
        fake.lateAnswer.clear();
        // The bytes are copied into the read's buffer now; only the completion waits for the
        // delay.
        completeLater(client, fake.deliver(client), 0, fake.lateDelayMs);
    }
    else
    {
        // Nothing to say in time: the driver gives up after its time-out.
        fake.abandoned = !fake.lateAnswer.empty();
        ++fake.waitingReads;
        fake.readWaits.notify_all();
        completeLater(client, -1, ETIMEDOUT, fake.timeoutMs);
    }
    return TRUE;
}

void forgetState(gpointer data, GClosure*)
{
    delete static_cast<std::shared_ptr<State>*>(data);
}

} // namespace

// Needs the mutex held by the caller. The 21-byte identity read through an 8-byte buffer comes as
// 8, 8 and 5 bytes, and only the last read sets the attribute to 1.
long FakeUsbtmc::State::deliver(UMockdevIoctlClient* client)
{
    UMockdevIoctlData* data = umockdev_ioctl_client_get_arg(client);
    const std::size_t size = std::min(answer.size(), static_cast<std::size_t>(data->data_len));
    std::memcpy(data->data, answer.data(), size);
    answer.erase(0, size);
    lastAttributes = answer.empty() ? 1 : 0;
    return static_cast<long>(size);
}

FakeUsbtmc::FakeUsbtmc(UMockdevTestbed* testbed, const char* node)
    : testbed_(testbed), node_(node), handler_(umockdev_ioctl_base_new()),
      state_(std::make_shared<State>())
{
    const std::pair<const char*, GCallback> signals[] = {
        {"handle-ioctl", G_CALLBACK(onIoctl)},
        {"handle-read", G_CALLBACK(onRead)},
        {"handle-write", G_CALLBACK(onWrite)},
    };
    for (const auto& [name, callback] : signals)
    {
        // Each signal gets its own shared_ptr copy, deleted by forgetState when the closure goes,
        // so the State lives as long as any handler can use it.
        g_signal_connect_data(handler_, name, callback, new std::shared_ptr<State>(state_),
                              forgetState, GConnectFlags());
    }
    if (!umockdev_testbed_attach_ioctl(testbed_, node, handler_, nullptr))
    {
        // The destructor does not run when a constructor throws, so the handler is released here.
        g_object_unref(handler_);
        throw std::runtime_error("umockdev refused to emulate " + node_);
    }
}

FakeUsbtmc::~FakeUsbtmc()
{
    // Detached first, so no new request is routed to a handler about to be released.
    umockdev_testbed_detach_ioctl(testbed_, node_.c_str(), nullptr);
    g_object_unref(handler_);
}

std::vector<FakeUsbtmc::Part> FakeUsbtmc::parts() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->parts;
}

int FakeUsbtmc::clears() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->clears;
}

void FakeUsbtmc::failWith(int error)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->failure = error;
}

// Puts the answer in place without any write, replacing what was left unread.
void FakeUsbtmc::hold(const std::string& answer)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->answer = answer;
}

bool FakeUsbtmc::awaitWaitingRead() const
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    // The predicate is checked before waiting, so a read that began to wait before this call is
    // not missed.
    return state_->readWaits.wait_for(lock, std::chrono::seconds(30),
                                      [this] { return state_->waitingReads > 0; });
}

void FakeUsbtmc::answerLater(const std::string& answer, unsigned delayMs)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->lateAnswer = answer;
    state_->lateDelayMs = delayMs;
}

} // namespace usbtest
