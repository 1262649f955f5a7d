// The hand-over of records from the sessions' threads to the GUI thread:
// sensor events posted with wxPostEvent, handled by the result queue inside the
// running wx application.
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/event.h>

#include "data/Result.h"
#include "data/SensorData.h"
#include "data/SensorEvent.h"
#include "support/gui_test.h"

namespace
{

// A record that counts its deletions, to see who deletes records and when.
class TrackedRecord : public CSensorData
{
public:
    TrackedRecord(int64_t id, std::atomic<int>* deletions) : CSensorData(id), m_deletions(deletions)
    {
        m_type = SDT_CMD_ACK;
    }
    ~TrackedRecord() override { ++*m_deletions; }
    wxString GetDataString() const override { return wxString(); }

private:
    std::atomic<int>* m_deletions;
};

wxVector<CSensorData*> List(std::initializer_list<CSensorData*> records)
{
    return wxVector<CSensorData*>(records.begin(), records.end());
}

// Lets the event loop run until every posted event has been handled.
bool AllPostedEventsHandled()
{
    return vrxtest::WaitFor([] { return !wxTheApp->HasPendingEvents(); });
}

// Posts records the way a session does: one event per call, with the event
// object set, handed to the toolkit's thread-safe posting.
void PostRecords(wxEvtHandler* target, const wxVector<CSensorData*>& records)
{
    CSensorEvent event(wxEVT_BUTTON, ID_SENSOR_DATA);
    event.SetEventObject(target);
    event.SetSensorDataList(records);
    wxPostEvent(target, event);
}

class ResultQueue : public testing::Test
{
protected:
    ~ResultQueue() override
    {
        // Records the tests left queued go with the queue.
        m_queue.reset();
        for (CSensorData* record : m_popped)
        {
            delete record;
        }
    }

    TrackedRecord* NewRecord(int64_t id) { return new TrackedRecord(id, &m_deletions); }

    // Lets the event loop run until `count` records have been popped in all.
    bool PopUntil(size_t count)
    {
        return vrxtest::WaitFor(
            [&]
            {
                while (CSensorData* record = m_queue->PopSensorData())
                {
                    m_popped.push_back(record);
                }
                return m_popped.size() >= count;
            });
    }

    std::vector<int64_t> PoppedIds() const
    {
        std::vector<int64_t> ids;
        for (const CSensorData* record : m_popped)
        {
            ids.push_back(record->GetTime());
        }
        return ids;
    }

    std::atomic<int> m_deletions{0};
    std::unique_ptr<CResult> m_queue = std::make_unique<CResult>(nullptr);
    std::vector<CSensorData*> m_popped;
};

TEST_F(ResultQueue, KeepsPostingOrderWithinAndAcrossEvents)
{
    PostRecords(m_queue.get(), List({NewRecord(1)}));
    PostRecords(m_queue.get(), List({NewRecord(2), NewRecord(3), NewRecord(4)}));
    PostRecords(m_queue.get(), List({NewRecord(5)}));
    // Posting only queues the event; the records arrive when the GUI thread
    // handles it.
    EXPECT_EQ(nullptr, m_queue->PopSensorData());

    ASSERT_TRUE(PopUntil(5));
    EXPECT_EQ((std::vector<int64_t>{1, 2, 3, 4, 5}), PoppedIds());
    EXPECT_EQ(0, m_deletions.load());
}

TEST_F(ResultQueue, KeepsEachThreadsOrderWhenThreadsPostAtOnce)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                // Start together so the posts interleave.
                ++ready;
                while (ready.load() < kThreads)
                {
                    std::this_thread::yield();
                }
                for (int seq = 0; seq < kPerThread; ++seq)
                {
                    CSensorCmdAck* record = new CSensorCmdAck(seq);
                    record->SetGroupParam(t, seq);
                    PostRecords(m_queue.get(), List({record}));
                }
            });
    }
    // Drains while the threads are still posting.
    const bool complete = PopUntil(kThreads * kPerThread);
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    ASSERT_TRUE(complete) << m_popped.size() << " records arrived";

    std::vector<int64_t> next(kThreads, 0);
    for (const CSensorData* record : m_popped)
    {
        ASSERT_EQ(SDT_CMD_ACK, record->GetType());
        const int64_t thread = record->GetGroup();
        ASSERT_GE(thread, 0);
        ASSERT_LT(thread, kThreads);
        ASSERT_EQ(next[thread], record->GetParam()) << "thread " << thread;
        ++next[thread];
    }
    EXPECT_EQ(std::vector<int64_t>(kThreads, kPerThread), next);
    EXPECT_EQ(nullptr, m_queue->PopSensorData());
}

TEST_F(ResultQueue, PopOnEmptyQueueReturnsNothing)
{
    EXPECT_EQ(nullptr, m_queue->PopSensorData());
    EXPECT_EQ(nullptr, m_queue->PopSensorData());

    // An empty pop leaves the queue usable.
    PostRecords(m_queue.get(), List({NewRecord(7)}));
    ASSERT_TRUE(PopUntil(1));
    EXPECT_EQ(std::vector<int64_t>{7}, PoppedIds());
    EXPECT_EQ(nullptr, m_queue->PopSensorData());
}

TEST_F(ResultQueue, ClearDeletesQueuedRecordsAndLaterOnesStillArrive)
{
    PostRecords(m_queue.get(), List({NewRecord(1), nullptr, NewRecord(2)}));
    PostRecords(m_queue.get(), List({NewRecord(3)}));
    ASSERT_TRUE(AllPostedEventsHandled());

    m_queue->Clear();
    EXPECT_EQ(3, m_deletions.load());
    EXPECT_EQ(nullptr, m_queue->PopSensorData());

    m_queue->Clear();
    EXPECT_EQ(3, m_deletions.load());

    PostRecords(m_queue.get(), List({NewRecord(4)}));
    ASSERT_TRUE(PopUntil(1));
    EXPECT_EQ(std::vector<int64_t>{4}, PoppedIds());
    EXPECT_EQ(3, m_deletions.load());
}

TEST_F(ResultQueue, DestroyingTheQueueDeletesQueuedRecords)
{
    PostRecords(m_queue.get(), List({NewRecord(1), NewRecord(2)}));
    PostRecords(m_queue.get(), List({NewRecord(3)}));
    ASSERT_TRUE(AllPostedEventsHandled());
    // One record leaves before the queue goes: that one is the caller's.
    CSensorData* taken = m_queue->PopSensorData();
    ASSERT_NE(nullptr, taken);
    m_popped.push_back(taken);

    m_queue.reset();
    EXPECT_EQ(2, m_deletions.load());
}

TEST_F(ResultQueue, HandlesSensorEventsAndIgnoresOtherEvents)
{
    TrackedRecord* stray = NewRecord(99);
    const wxVector<CSensorData*> strayList = List({stray});
    struct IgnoredEvent
    {
        const char* name;
        wxEventType type;
        int id;
    };
    const IgnoredEvent ignored[] = {
        {"id one below", wxEVT_BUTTON, ID_SENSOR_DATA - 1},
        {"id one above", wxEVT_BUTTON, ID_SENSOR_DATA + 1},
        {"no id", wxEVT_BUTTON, wxID_ANY},
        {"menu event with the id", wxEVT_MENU, ID_SENSOR_DATA},
        {"check box event with the id", wxEVT_CHECKBOX, ID_SENSOR_DATA},
    };
    for (const IgnoredEvent& c : ignored)
    {
        SCOPED_TRACE(c.name);
        CSensorEvent event(c.type, c.id);
        event.SetSensorDataList(strayList);
        EXPECT_FALSE(m_queue->ProcessEvent(event));
        wxPostEvent(m_queue.get(), event);
    }
    // A plain command event that merely uses the id carries no records.
    wxCommandEvent plain(wxEVT_BUTTON, ID_SENSOR_DATA);
    m_queue->ProcessEvent(plain);
    wxPostEvent(m_queue.get(), plain);

    CSensorEvent sensorEvent(wxEVT_BUTTON, ID_SENSOR_DATA);
    sensorEvent.SetSensorDataList(List({NewRecord(1)}));
    EXPECT_TRUE(m_queue->ProcessEvent(sensorEvent));
    EXPECT_FALSE(sensorEvent.GetSkipped());

    // Posted last, so once it is in, every event above has been handled.
    PostRecords(m_queue.get(), List({NewRecord(2)}));
    ASSERT_TRUE(PopUntil(2));
    EXPECT_EQ((std::vector<int64_t>{1, 2}), PoppedIds());
    EXPECT_EQ(nullptr, m_queue->PopSensorData());

    EXPECT_EQ(0, m_deletions.load());
    delete stray;
}

TEST(SensorEvent, CarriesAListItDoesNotOwn)
{
    std::atomic<int> deletions{0};
    TrackedRecord first(1, &deletions);
    TrackedRecord second(2, &deletions);
    wxEvtHandler source;

    auto event = std::make_unique<CSensorEvent>(wxEVT_BUTTON, ID_SENSOR_DATA);
    EXPECT_TRUE(event->GetSensorDataList().empty());
    wxVector<CSensorData*> list = List({&first, &second});
    event->SetSensorDataList(list);
    event->SetEventObject(&source);
    event->SetTimestamp(123456);

    // The event keeps its own copy of the list, and hands out copies.
    list.push_back(nullptr);
    wxVector<CSensorData*> handedOut = event->GetSensorDataList();
    handedOut.clear();
    ASSERT_EQ(2u, event->GetSensorDataList().size());
    EXPECT_EQ(&first, event->GetSensorDataList()[0]);
    EXPECT_EQ(&second, event->GetSensorDataList()[1]);

    std::unique_ptr<wxEvent> clone(event->Clone());
    const CSensorEvent* sensorClone = dynamic_cast<const CSensorEvent*>(clone.get());
    ASSERT_NE(nullptr, sensorClone);
    EXPECT_EQ(wxEVT_BUTTON, sensorClone->GetEventType());
    EXPECT_EQ(ID_SENSOR_DATA, sensorClone->GetId());
    EXPECT_EQ(&source, sensorClone->GetEventObject());
    EXPECT_EQ(123456, sensorClone->GetTimestamp());
    EXPECT_EQ(wxCommandEvent().GetEventCategory(), sensorClone->GetEventCategory());
    ASSERT_EQ(2u, sensorClone->GetSensorDataList().size());
    EXPECT_EQ(&first, sensorClone->GetSensorDataList()[0]);
    EXPECT_EQ(&second, sensorClone->GetSensorDataList()[1]);

    // Neither the clone nor the original deletes a record.
    clone.reset();
    event.reset();
    EXPECT_EQ(0, deletions.load());
}

} // namespace
