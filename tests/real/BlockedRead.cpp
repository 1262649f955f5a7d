#include "BlockedRead.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace realtest
{

namespace
{
using orvvrx::real::Clock;
using orvvrx::real::IoStatus;

// Far longer than a read ended from outside takes, even on a busy machine;
// the read's own deadline is later still, so that one that is not ended
// shows as still waiting.
constexpr auto kEndLimit = std::chrono::seconds(15);
constexpr auto kReadLimit = std::chrono::seconds(45);
constexpr auto kSleepLimit = std::chrono::seconds(15);

// The scheduler's state of one of this process's threads, 'S' while it
// sleeps in a wait.
char threadState(pid_t id)
{
    std::ifstream file("/proc/self/task/" + std::to_string(id) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const std::size_t name = stat.rfind(')');
    return name == std::string::npos || name + 2 >= stat.size() ? '?' : stat[name + 2];
}
} // namespace

BlockedRead::BlockedRead(orvvrx::real::Transport& link)
    : thread_(
          [this, &link]
          {
              std::vector<uint8_t> answer;
              bool end = false;
              thread_id_ = gettid();
              status_.set_value(link.read(answer, 1024, end, Clock::now() + kReadLimit));
          })
{
    const auto limit = Clock::now() + kSleepLimit;
    while (Clock::now() < limit &&
           ended_.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
           (thread_id_ == 0 || threadState(thread_id_) != 'S'))
    {
    }
}

BlockedRead::~BlockedRead()
{
    thread_.join();
}

std::optional<IoStatus> BlockedRead::result()
{
    if (ended_.wait_for(kEndLimit) != std::future_status::ready)
    {
        return std::nullopt;
    }
    return ended_.get();
}

} // namespace realtest
