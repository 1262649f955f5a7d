#include "runtime/SessionLog.h"

namespace orvvrx
{

void SessionLog::addCommand(const std::string& command)
{
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.push_back(command);
}

void SessionLog::addBlock(const std::string& command,
                          std::shared_ptr<const std::vector<uint8_t>> data)
{
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_.push_back({command, *data});
}

int64_t SessionLog::commandCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int64_t>(commands_.size());
}

bool SessionLog::command(int64_t index, std::string& out) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < 0 || index >= static_cast<int64_t>(commands_.size()))
    {
        return false;
    }
    out = commands_[static_cast<std::size_t>(index)];
    return true;
}

int64_t SessionLog::blockCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int64_t>(blocks_.size());
}

bool SessionLog::block(int64_t index, Block& out) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < 0 || index >= static_cast<int64_t>(blocks_.size()))
    {
        return false;
    }
    out = blocks_[static_cast<std::size_t>(index)];
    return true;
}

} // namespace orvvrx
