// Every callback the library delivers ends as a row of the list or as a drop
// counted by its cause: the books of a run with streaming, "Clear", data the
// program cannot use and an unplugged sensor all balance.
#include <gtest/gtest.h>

#include <OrvVrxSim.h>

#include "data/RecordCounters.h"
#include "sensor/Sensor.h"
#include "support/connected_window.h"
#include "support/gui_test.h"
#include "support/result_rows.h"
#include "support/sim_sensors.h"

namespace
{

int64_t LibraryCount(int64_t counter)
{
    int64_t count = -1;
    EXPECT_EQ(VrxSimGetCount(VRX_SIM_ALL_SESSIONS, counter, &count), VRX_SUCCESS);
    return count;
}

class RecordAccountingTest : public ConnectedWindowTest
{
protected:
    void PrepareSensors() override
    {
        ConnectedWindowTest::PrepareSensors();
        // The library's counts start with the reset: so do the program's.
        ResetRecordCounts();
    }
};

TEST_F(RecordAccountingTest, EveryDeliveredCallbackIsARowOrACountedDrop)
{
    VrxSimSetStreamRate(2000);
    m_sensor->SendCommand("INIT:CONT ON");
    ASSERT_TRUE(WaitForRows(300, 10000));
    Click(m_frame->m_buttonClearResults);
    ASSERT_TRUE(WaitForRows(300, 10000));

    // Data the program cannot use: a type it does not know, and a binary
    // answer whose length cannot be read.
    ASSERT_EQ(VrxSimInjectRawAnswer(m_session, 12, 1, 1), VRX_SUCCESS);
    const char bytes[] = "abc";
    ASSERT_EQ(VrxSimInjectBinaryAnswer(m_session, 1, 1, bytes, 3, VRX_ERR_NO_DATA), VRX_SUCCESS);

    // The sensor goes while it streams; its session ends with error -241.
    ASSERT_EQ(VrxSimRemoveDevice(vrxtest::kDefaultSensor), VRX_SUCCESS);
    ASSERT_EQ(VrxSimWaitIdle(10000), 1);
    vrxtest::ProcessPendingEvents();
    CloseWindow();

    const struct
    {
        int64_t library;
        RecordCount program;
    } kinds[] = {{VRX_SIM_COUNT_COMMAND_ACCEPTED, COUNT_CALLBACK_ACCEPTED},
                 {VRX_SIM_COUNT_DATA_AVAILABLE, COUNT_CALLBACK_DATA},
                 {VRX_SIM_COUNT_ERROR_OCCURRED, COUNT_CALLBACK_ERROR},
                 {VRX_SIM_COUNT_STATE_CHANGED, COUNT_CALLBACK_STATE},
                 {VRX_SIM_COUNT_STILL_ALIVE, COUNT_CALLBACK_ALIVE}};
    int64_t callbacks = 0;
    for (const auto& kind : kinds)
    {
        EXPECT_EQ(GetRecordCount(kind.program), LibraryCount(kind.library)) << kind.library;
        callbacks += GetRecordCount(kind.program);
    }
    EXPECT_GT(GetRecordCount(COUNT_CALLBACK_DATA), 100);
    EXPECT_EQ(GetRecordCount(COUNT_DROPPED_UNKNOWN_TYPE), 1);
    EXPECT_EQ(GetRecordCount(COUNT_DROPPED_UNREADABLE), 1);

    // Made = posted or dropped before posting.
    EXPECT_EQ(
        callbacks + GetRecordCount(COUNT_PROGRAM_RECORDS),
        GetRecordCount(COUNT_POSTED) + GetRecordCount(COUNT_DROPPED_CLOSED_SESSION) +
            GetRecordCount(COUNT_DROPPED_NO_DATUM) + GetRecordCount(COUNT_DROPPED_UNKNOWN_TYPE) +
            GetRecordCount(COUNT_DROPPED_UNREADABLE) + GetRecordCount(COUNT_DROPPED_NO_TARGET));
    // Posted = shown, or dropped by "Clear" or by closing.
    EXPECT_EQ(GetRecordCount(COUNT_POSTED), GetRecordCount(COUNT_ROWS_SHOWN) +
                                                GetRecordCount(COUNT_DROPPED_CLEAR_QUEUED) +
                                                GetRecordCount(COUNT_DROPPED_AT_EXIT));
    // Shown = still listed at the end, or cleared.
    EXPECT_EQ(GetRecordCount(COUNT_ROWS_SHOWN),
              GetRecordCount(COUNT_ROWS_AT_EXIT) + GetRecordCount(COUNT_DROPPED_CLEAR_ROWS));
    EXPECT_GE(GetRecordCount(COUNT_DROPPED_CLEAR_ROWS), 300);
    EXPECT_GT(GetRecordCount(COUNT_ROWS_AT_EXIT), 300);
}

TEST(RecordCountsTest, FormatNamesEveryCount)
{
    ResetRecordCounts();
    AddRecordCount(COUNT_DROPPED_NO_TARGET, 3);
    const wxString text = FormatRecordCounts();
    EXPECT_TRUE(text.StartsWith("callbacks.accepted=0\n"));
    EXPECT_NE(text.Find("\ndropped.no-target=3\n"), wxNOT_FOUND);
    EXPECT_TRUE(text.EndsWith("dropped.row-limit=0\n"));
    EXPECT_EQ(text.Freq('\n'), RECORD_COUNT_KINDS);
}

} // namespace
