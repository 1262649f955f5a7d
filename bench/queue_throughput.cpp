// Throughput of the record hand-over from the library's callback threads to
// the GUI thread: records posted one per CSensorEvent with wxPostEvent into a
// CResult and popped on the main thread, against a bare std::mutex +
// std::deque hand-over with the same threads and records.
//
// Usage: bench_queue_throughput [threads] [records per thread] [rounds]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/thread.h>

#include "data/Result.h"
#include "data/SensorData.h"
#include "data/SensorEvent.h"

namespace
{

using Clock = std::chrono::steady_clock;

constexpr double kFloorPerSecond = 100000.0;
// Each round gives up after this long, so a stalled hand-over still ends.
constexpr std::chrono::seconds kRoundLimit(60);

struct Settings
{
    int threads = 4;
    long perThread = 100000;
    int rounds = 3;
};

struct RoundResult
{
    bool complete = false;
    bool ordered = true;
    double seconds = 0.0;
    long records = 0;

    double PerSecond() const { return seconds > 0.0 ? records / seconds : 0.0; }
};

// Checks that every thread's records arrive in the order that thread made
// them, and deletes them, as the result display does.
class Consumer
{
public:
    explicit Consumer(int threads) : m_next(threads, 0) {}

    void Take(CSensorData* record)
    {
        const int64_t thread = record->GetGroup();
        if (thread < 0 || thread >= static_cast<int64_t>(m_next.size()) ||
            record->GetParam() != m_next[thread])
        {
            m_ordered = false;
        }
        else
        {
            ++m_next[thread];
        }
        delete record;
        ++m_taken;
    }

    long Taken() const { return m_taken; }
    bool Ordered() const { return m_ordered; }

private:
    std::vector<int64_t> m_next;
    long m_taken = 0;
    bool m_ordered = true;
};

CSensorData* MakeRecord(int thread, long seq)
{
    CSensorCmdAck* record = new CSensorCmdAck(seq);
    record->SetGroupParam(thread, seq);
    return record;
}

// Runs `produce(thread)` on every producer thread, all released at once, while
// `drain(consumer)` runs on this thread until the records are in or time is up.
RoundResult RunRound(const Settings& settings, const std::function<void(int)>& produce,
                     const std::function<bool(Consumer&)>& drain)
{
    const long total = settings.perThread * settings.threads;
    Consumer consumer(settings.threads);
    std::atomic<bool> go{false};
    std::vector<std::thread> producers;
    for (int t = 0; t < settings.threads; ++t)
    {
        producers.emplace_back(
            [&, t]
            {
                while (!go.load())
                {
                    std::this_thread::yield();
                }
                produce(t);
            });
    }

    const Clock::time_point start = Clock::now();
    go = true;
    RoundResult result;
    while (consumer.Taken() < total && Clock::now() - start < kRoundLimit)
    {
        if (!drain(consumer))
        {
            std::this_thread::yield();
        }
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (std::thread& producer : producers)
    {
        producer.join();
    }
    result.records = consumer.Taken();
    result.complete = consumer.Taken() == total;
    result.ordered = consumer.Ordered();
    return result;
}

RoundResult RunSensorEventRound(const Settings& settings)
{
    CResult result(nullptr);
    // Sessions post under one lock shared by all of them; so do the producers.
    wxCriticalSection postLock;

    auto produce = [&](int thread)
    {
        for (long seq = 0; seq < settings.perThread; ++seq)
        {
            CSensorData* record = MakeRecord(thread, seq);
            wxCriticalSectionLocker locker(postLock);
            wxVector<CSensorData*> list;
            list.push_back(record);
            CSensorEvent event(wxEVT_BUTTON, ID_SENSOR_DATA);
            event.SetSensorDataList(list);
            wxPostEvent(&result, event);
        }
    };
    auto drain = [&](Consumer& consumer)
    {
        wxAppConsole::GetInstance()->ProcessPendingEvents();
        bool any = false;
        while (CSensorData* record = result.PopSensorData())
        {
            consumer.Take(record);
            any = true;
        }
        return any;
    };
    RoundResult round = RunRound(settings, produce, drain);

    // A round cut short leaves events pending; they carry records to delete.
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    result.Clear();
    return round;
}

RoundResult RunMutexDequeRound(const Settings& settings)
{
    std::mutex lock;
    std::deque<CSensorData*> queue;

    auto produce = [&](int thread)
    {
        for (long seq = 0; seq < settings.perThread; ++seq)
        {
            CSensorData* record = MakeRecord(thread, seq);
            std::lock_guard<std::mutex> guard(lock);
            queue.push_back(record);
        }
    };
    auto drain = [&](Consumer& consumer)
    {
        bool any = false;
        for (;;)
        {
            CSensorData* record = nullptr;
            {
                std::lock_guard<std::mutex> guard(lock);
                if (queue.empty())
                {
                    break;
                }
                record = queue.front();
                queue.pop_front();
            }
            consumer.Take(record);
            any = true;
        }
        return any;
    };
    RoundResult round = RunRound(settings, produce, drain);

    for (CSensorData* record : queue)
    {
        delete record;
    }
    return round;
}

// The median round by rate; a round that failed counts as failed.
RoundResult Median(std::vector<RoundResult> rounds)
{
    std::sort(rounds.begin(), rounds.end(),
              [](const RoundResult& a, const RoundResult& b)
              { return a.PerSecond() < b.PerSecond(); });
    RoundResult median = rounds[rounds.size() / 2];
    for (const RoundResult& round : rounds)
    {
        median.complete = median.complete && round.complete;
        median.ordered = median.ordered && round.ordered;
    }
    return median;
}

void PrintRounds(const char* name, const std::vector<RoundResult>& rounds)
{
    std::printf("%-26s", name);
    for (const RoundResult& round : rounds)
    {
        std::printf(" %12.0f/s", round.PerSecond());
    }
    std::printf("\n");
}

bool ParseArguments(int argc, char** argv, Settings& settings)
{
    if (argc > 4)
    {
        return false;
    }
    if (argc > 1)
    {
        settings.threads = std::atoi(argv[1]);
    }
    if (argc > 2)
    {
        settings.perThread = std::atol(argv[2]);
    }
    if (argc > 3)
    {
        settings.rounds = std::atoi(argv[3]);
    }
    return settings.threads > 0 && settings.threads <= 64 && settings.perThread > 0 &&
           settings.rounds > 0 && settings.rounds <= 20;
}

} // namespace

int main(int argc, char** argv)
{
    Settings settings;
    if (!ParseArguments(argc, argv, settings))
    {
        std::fprintf(stderr, "usage: %s [threads 1-64] [records per thread] [rounds 1-20]\n",
                     argv[0]);
        return 2;
    }

    // A console application object is enough: posting and pending-event
    // processing need an application object, not a display. (wxTheApp would
    // claim it is a GUI application, which it is not.)
    wxInitializer initializer(argc, argv);
    if (!initializer.IsOk() || wxAppConsole::GetInstance() == nullptr)
    {
        std::fprintf(stderr, "cannot initialise wxWidgets\n");
        return 2;
    }

    std::printf("%d producer threads x %ld records, one record per event, %d rounds, "
                "%u hardware threads\n",
                settings.threads, settings.perThread, settings.rounds,
                std::thread::hardware_concurrency());

    std::vector<RoundResult> sensorRounds;
    std::vector<RoundResult> mutexRounds;
    for (int round = 0; round < settings.rounds; ++round)
    {
        mutexRounds.push_back(RunMutexDequeRound(settings));
        sensorRounds.push_back(RunSensorEventRound(settings));
    }
    PrintRounds("std::mutex + std::deque", mutexRounds);
    PrintRounds("CSensorEvent -> CResult", sensorRounds);

    const RoundResult mutexMedian = Median(mutexRounds);
    const RoundResult sensorMedian = Median(sensorRounds);
    const bool complete = sensorMedian.complete && mutexMedian.complete;
    const bool ordered = sensorMedian.ordered && mutexMedian.ordered;
    const bool floorMet = complete && sensorMedian.PerSecond() >= kFloorPerSecond;

    std::printf("median std::mutex + std::deque: %.0f records/s\n", mutexMedian.PerSecond());
    std::printf("median CSensorEvent -> CResult: %.0f records/s\n", sensorMedian.PerSecond());
    std::printf("ratio CResult / mutex+deque: %.3f\n",
                mutexMedian.PerSecond() > 0.0 ? sensorMedian.PerSecond() / mutexMedian.PerSecond()
                                              : 0.0);
    if (!complete)
    {
        std::printf("a round did not hand over every record within %lld s\n",
                    static_cast<long long>(kRoundLimit.count()));
    }
    if (!ordered)
    {
        std::printf("records of one thread arrived out of order\n");
    }
    std::printf("floor of %.0f records/s: %s\n", kFloorPerSecond, floorMet ? "met" : "NOT met");
    return floorMet && ordered ? 0 : 1;
}
