/*
 * Holds the unread data and the worker thread that sessions share, each behind its own mutex, so
 * fetching data does not block behind a join.
 */
#include "runtime/OpenSession.h"

namespace orvvrx
{

namespace
{
constexpr std::size_t kMaxUnreadData = 4096;
} // namespace

int64_t OpenSession::takeNext(int64_t* type, int64_t* group, int64_t* param)
{
    std::lock_guard<std::mutex> lock(dataMutex_);
    if (data_.empty())
    {
        return VRX_ERR_NO_DATA;
    }
    // The current datum stays readable until the next successful take; an empty queue leaves it in
    // place.
    current_ = std::move(data_.front());
    data_.pop_front();
    *type = current_->type;
    *group = current_->group;
    *param = current_->param;
    return VRX_SUCCESS;
}

bool OpenSession::pushDatum(std::shared_ptr<Datum> datum)
{
    std::lock_guard<std::mutex> lock(dataMutex_);
    const bool room = data_.size() < kMaxUnreadData;
    if (!room)
    {
        // With 4096 unread, the oldest goes and the new one still enters.
        data_.pop_front();
    }
    data_.push_back(std::move(datum));
    return room;
}

void OpenSession::startThread(std::function<void()> run)
{
    thread_ = std::thread(std::move(run));
    threadId_ = thread_.get_id();
}

void OpenSession::stopThread()
{
    requestStop();
    // A thread cannot join itself, and destroying a joinable std::thread would terminate the
    // program.
    if (runsOnCurrentThread())
    {
        thread_.detach();
    }
    else
    {
        join();
    }
}

void OpenSession::join()
{
    std::lock_guard<std::mutex> lock(joinMutex_);
    if (thread_.joinable())
    {
        thread_.join();
    }
}

bool OpenSession::runsOnCurrentThread() const
{
    return threadId_.load() == std::this_thread::get_id();
}

} // namespace orvvrx
