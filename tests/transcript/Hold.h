// Holds a writer thread at a point of the test's choosing until released.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace transcripttest
{

class CHold
{
public:
    // On the held thread: counts the arrival and waits for Release().
    void Arrive()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_arrivals;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
    }
    // On the test's thread: true once a thread has arrived.
    bool WaitArrived()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30),
                                  [this] { return m_arrivals > 0; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    int Arrivals() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_arrivals;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrivals = 0;
    bool m_released = false;
};

} // namespace transcripttest
