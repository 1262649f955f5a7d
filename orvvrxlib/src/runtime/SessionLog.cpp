#include "runtime/SessionLog.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace orvvrx
{

namespace
{

int64_t limitFromEnvironment()
{
    const char* text = std::getenv("ORVVRX_SIM_LOG_LIMIT");
    if (text == nullptr)
    {
        return 0;
    }
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || value <= 0)
    {
        return 0;
    }
    return std::min<int64_t>(value, SessionLog::kMaxLimit);
}

// What an entry counts against the limit. An empty one counts as a byte, so
// that no stream of entries can pile up without ever filling the log.
int64_t entrySize(std::size_t textBytes, std::size_t dataBytes)
{
    return std::max<int64_t>(1, static_cast<int64_t>(textBytes + dataBytes));
}

} // namespace

// The entries of every log in the order they came, and the one lock that
// guards them and every log's own lists. The lock is a leaf: nothing else is
// taken while it is held, so logs may be made and dropped under any other lock.
class LogStore
{
public:
    static LogStore& instance()
    {
        // Never destroyed: session threads may still log while the process exits.
        static LogStore* store = new LogStore;
        return *store;
    }

    // Read without the lock so that a log that is off costs nothing.
    bool on() const { return limit_.load(std::memory_order_relaxed) > 0; }

    template <typename Append>
    void add(SessionLog& owner, bool block, int64_t size, Append&& append)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An entry larger than the whole log would only empty it and not fit.
        if (size > limit_.load(std::memory_order_relaxed))
        {
            return;
        }
        trimLocked(limit_.load(std::memory_order_relaxed) - size);
        entries_.push_back({&owner, block, size});
        try
        {
            append();
        }
        catch (...)
        {
            entries_.pop_back(); // every entry here must have its item in its log
            throw;
        }
        bytes_ += size;
    }

    void forget(SessionLog& owner)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (owner.commands_.empty() && owner.blocks_.empty())
        {
            return;
        }
        const auto mine = [&](const Entry& entry) { return entry.owner == &owner; };
        for (const Entry& entry : entries_)
        {
            if (mine(entry))
            {
                bytes_ -= entry.bytes;
            }
        }
        const auto kept = std::remove_if(entries_.begin(), entries_.end(), mine);
        entries_.erase(kept, entries_.end());
        owner.commands_.clear();
        owner.blocks_.clear();
    }

    void setLimit(int64_t bytes)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        limit_.store(bytes, std::memory_order_relaxed);
        trimLocked(bytes);
    }

    int64_t bytes()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return bytes_;
    }

    std::mutex& mutex() { return mutex_; }

private:
    struct Entry
    {
        SessionLog* owner;
        bool block;
        int64_t bytes;
    };

    LogStore() : limit_(limitFromEnvironment()) {}

    // Drops the oldest entries, whichever session they belong to, until at
    // most target bytes are held. An entry's log is alive: a log takes its
    // entries out of here before it goes.
    void trimLocked(int64_t target)
    {
        while (bytes_ > target && !entries_.empty())
        {
            const Entry oldest = entries_.front();
            entries_.pop_front();
            if (oldest.block)
            {
                oldest.owner->blocks_.pop_front();
            }
            else
            {
                oldest.owner->commands_.pop_front();
            }
            bytes_ -= oldest.bytes;
        }
    }

    std::mutex mutex_;
    std::atomic<int64_t> limit_; // written under mutex_
    int64_t bytes_ = 0;
    std::deque<Entry> entries_; // oldest first
};

SessionLog::~SessionLog()
{
    LogStore::instance().forget(*this);
}

void SessionLog::addCommand(const std::string& command)
{
    LogStore& store = LogStore::instance();
    if (!store.on())
    {
        return;
    }
    store.add(*this, false, entrySize(command.size(), 0), [&] { commands_.push_back(command); });
}

void SessionLog::addBlock(const std::string& command,
                          std::shared_ptr<const std::vector<uint8_t>> data)
{
    LogStore& store = LogStore::instance();
    if (!store.on())
    {
        return;
    }
    const int64_t size = entrySize(command.size(), data ? data->size() : 0);
    const auto append = [&] { blocks_.push_back({command, std::move(data)}); };
    store.add(*this, true, size, append);
}

int64_t SessionLog::commandCount() const
{
    std::lock_guard<std::mutex> lock(LogStore::instance().mutex());
    return static_cast<int64_t>(commands_.size());
}

bool SessionLog::command(int64_t index, std::string& out) const
{
    std::lock_guard<std::mutex> lock(LogStore::instance().mutex());
    if (index < 0 || index >= static_cast<int64_t>(commands_.size()))
    {
        return false;
    }
    out = commands_[static_cast<std::size_t>(index)];
    return true;
}

int64_t SessionLog::blockCount() const
{
    std::lock_guard<std::mutex> lock(LogStore::instance().mutex());
    return static_cast<int64_t>(blocks_.size());
}

bool SessionLog::block(int64_t index, Block& out) const
{
    std::lock_guard<std::mutex> lock(LogStore::instance().mutex());
    if (index < 0 || index >= static_cast<int64_t>(blocks_.size()))
    {
        return false;
    }
    // Only the pointer: the bytes stay shared, and alive for the reader even
    // if the entry is dropped meanwhile.
    out = blocks_[static_cast<std::size_t>(index)];
    return true;
}

void SessionLog::setLimit(int64_t bytes)
{
    LogStore::instance().setLimit(std::clamp<int64_t>(bytes, 0, kMaxLimit));
}

int64_t SessionLog::bytesHeld()
{
    return LogStore::instance().bytes();
}

void SessionLog::resetFromEnvironment()
{
    LogStore& store = LogStore::instance();
    store.setLimit(0);
    store.setLimit(limitFromEnvironment());
}

} // namespace orvvrx
