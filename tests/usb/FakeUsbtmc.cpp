#include "FakeUsbtmc.h"

#include <linux/usb/tmc.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace usbtest
{

namespace
{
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
    return G_SOURCE_REMOVE;
}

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
} // namespace

FakeUsbtmc::FakeUsbtmc(UMockdevTestbed* testbed, const char* node)
    : testbed_(testbed), node_(node), handler_(umockdev_ioctl_base_new())
{
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(onIoctl), this);
    g_signal_connect(handler_, "handle-read", G_CALLBACK(onRead), this);
    g_signal_connect(handler_, "handle-write", G_CALLBACK(onWrite), this);
    if (!umockdev_testbed_attach_ioctl(testbed_, node, handler_, nullptr))
    {
        g_object_unref(handler_);
        throw std::runtime_error("umockdev refused to emulate " + node_);
    }
}

FakeUsbtmc::~FakeUsbtmc()
{
    umockdev_testbed_detach_ioctl(testbed_, node_.c_str(), nullptr);
    g_object_unref(handler_);
}

std::vector<FakeUsbtmc::Part> FakeUsbtmc::parts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return parts_;
}

int FakeUsbtmc::clears() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return clears_;
}

void FakeUsbtmc::failWith(int error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    failure_ = error;
}

void FakeUsbtmc::hold(const std::string& answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = answer;
}

void FakeUsbtmc::answerLater(const std::string& answer, unsigned delayMs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    lateAnswer_ = answer;
    lateDelayMs_ = delayMs;
}

gboolean FakeUsbtmc::onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
{
    auto& fake = *static_cast<FakeUsbtmc*>(self);
    std::lock_guard<std::mutex> lock(fake.mutex_);
    UMockdevIoctlData* data = nullptr;
    long result = 0;
    int error = 0;
    switch (umockdev_ioctl_client_get_request(client))
    {
    case USBTMC_IOCTL_SET_TIMEOUT:
        data = pointee(client, sizeof fake.timeoutMs_);
        std::memcpy(&fake.timeoutMs_, data->data, sizeof fake.timeoutMs_);
        break;
    case USBTMC_IOCTL_EOM_ENABLE:
        data = pointee(client, 1);
        fake.endOnWrite_ = data->data[0] != 0;
        break;
    case USBTMC_IOCTL_MSG_IN_ATTR:
        data = pointee(client, 1);
        data->data[0] = fake.lastAttributes_;
        break;
    case USBTMC_IOCTL_CLEAR:
        ++fake.clears_;
        fake.pending_.clear();
        fake.answer_.clear();
        break;
    default:
        result = -1;
        error = ENOTTY;
        break;
    }
    umockdev_ioctl_client_complete(client, result, error);
    if (data != nullptr)
    {
        g_object_unref(data);
    }
    return TRUE;
}

gboolean FakeUsbtmc::onWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
{
    auto& fake = *static_cast<FakeUsbtmc*>(self);
    std::lock_guard<std::mutex> lock(fake.mutex_);
    if (fake.failure_ != 0)
    {
        umockdev_ioctl_client_complete(client, -1, fake.failure_);
        return TRUE;
    }
    UMockdevIoctlData* data = umockdev_ioctl_client_get_arg(client);
    const std::string bytes(reinterpret_cast<const char*>(data->data),
                            static_cast<std::size_t>(data->data_len));
    fake.parts_.push_back({bytes, fake.endOnWrite_});
    fake.pending_ += bytes;
    if (fake.endOnWrite_)
    {
        if (fake.pending_ == "*IDN?\n")
        {
            fake.answer_ = kFakeIdentity;
        }
        fake.pending_.clear();
    }
    umockdev_ioctl_client_complete(client, data->data_len, 0);
    return TRUE;
}

gboolean FakeUsbtmc::onRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
{
    auto& fake = *static_cast<FakeUsbtmc*>(self);
    std::lock_guard<std::mutex> lock(fake.mutex_);
    const int failure = fake.abandoned_ ? EPROTO : fake.failure_;
    if (failure != 0)
    {
        umockdev_ioctl_client_complete(client, -1, failure);
    }
    else if (!fake.answer_.empty())
    {
        umockdev_ioctl_client_complete(client, fake.deliver(client), 0);
    }
    else if (!fake.lateAnswer_.empty() && fake.lateDelayMs_ < fake.timeoutMs_)
    {
        fake.answer_ = std::move(fake.lateAnswer_);
        fake.lateAnswer_.clear();
        completeLater(client, fake.deliver(client), 0, fake.lateDelayMs_);
    }
    else
    {
        // Nothing to say in time: the driver gives up after its time-out.
        fake.abandoned_ = !fake.lateAnswer_.empty();
        completeLater(client, -1, ETIMEDOUT, fake.timeoutMs_);
    }
    return TRUE;
}

long FakeUsbtmc::deliver(UMockdevIoctlClient* client)
{
    UMockdevIoctlData* data = umockdev_ioctl_client_get_arg(client);
    const std::size_t size = std::min(answer_.size(), static_cast<std::size_t>(data->data_len));
    std::memcpy(data->data, answer_.data(), size);
    answer_.erase(0, size);
    lastAttributes_ = answer_.empty() ? 1 : 0;
    return static_cast<long>(size);
}

// On the testbed's worker thread, whose context is the thread's default.
void FakeUsbtmc::completeLater(UMockdevIoctlClient* client, long result, int error,
                               unsigned delayMs)
{
    GSource* source = g_timeout_source_new(delayMs);
    g_source_set_callback(source, complete,
                          new Completion{static_cast<UMockdevIoctlClient*>(g_object_ref(client)),
                                         result, error},
                          forget);
    g_source_attach(source, g_main_context_get_thread_default());
    g_source_unref(source);
}

} // namespace usbtest
