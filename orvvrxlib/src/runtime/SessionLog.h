// What a session received, for tests and demos to read back. The log runs
// inside every program that uses the library, so it is off unless a limit is
// set, and all sessions' logs together hold at most that many bytes: the
// oldest entries of any session go first.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace orvvrx
{

class SessionLog
{
public:
    struct Block
    {
        std::string command;
        std::shared_ptr<const std::vector<uint8_t>> data; // shared with the session, never copied
    };

    // Largest limit accepted; larger ones are clamped to it.
    static constexpr int64_t kMaxLimit = int64_t{1} << 30;

    SessionLog() = default;
    ~SessionLog();
    SessionLog(const SessionLog&) = delete;
    SessionLog& operator=(const SessionLog&) = delete;

    // Both return at once, copying nothing, while the log is off.
    void addCommand(const std::string& command);
    void addBlock(const std::string& command, std::shared_ptr<const std::vector<uint8_t>> data);

    // Indexes count the entries still held, oldest first.
    int64_t commandCount() const;
    bool command(int64_t index, std::string& out) const;
    int64_t blockCount() const;
    bool block(int64_t index, Block& out) const;

    // Shared by every log. A limit of 0 turns logging off and forgets what
    // was held; a smaller limit drops the oldest entries at once.
    static void setLimit(int64_t bytes);
    static int64_t bytesHeld();
    // Forgets everything and takes the limit from ORVVRX_SIM_LOG_LIMIT (off
    // when unset or not a number).
    static void resetFromEnvironment();

private:
    friend class LogStore;

    std::deque<std::string> commands_; // guarded by the store's lock
    std::deque<Block> blocks_;         // likewise
};

} // namespace orvvrx
