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

// Longer than any test waits: a read that is not ended from outside fails
// the test by returning TimedOut.
constexpr auto kReadLimit = std::chrono::seconds(60);
constexpr auto kSleepLimit = std::chrono::seconds(20);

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
              status_ = link.read(answer, 1024, end, Clock::now() + kReadLimit);
              finished_ = true;
          })
{
    const auto limit = Clock::now() + kSleepLimit;
    while (Clock::now() < limit && !finished_ &&
           (thread_id_ == 0 || threadState(thread_id_) != 'S'))
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

BlockedRead::~BlockedRead()
{
    if (thread_.joinable())
    {
        thread_.join();
    }
}

orvvrx::real::IoStatus BlockedRead::result()
{
    thread_.join();
    return status_;
}

} // namespace realtest
