// What a session received, for tests and demos to read back.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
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
        std::vector<uint8_t> data;
    };

    void addCommand(const std::string& command);
    void addBlock(const std::string& command, std::shared_ptr<const std::vector<uint8_t>> data);

    int64_t commandCount() const;
    bool command(int64_t index, std::string& out) const;
    int64_t blockCount() const;
    bool block(int64_t index, Block& out) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
    std::vector<Block> blocks_;
};

} // namespace orvvrx
