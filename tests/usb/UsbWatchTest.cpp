/*
 * Tests UsbWatch against a mock sysfs and udev: how it names instruments and how it follows later
 * changes. A test plugs fake devices into its UsbTestbed and compares instruments() with what it
 * plugged. The watch calls back into Reports from its own thread, and the test waits there for the
 * count before it reads the list again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "UsbTestbed.h"
#include "real/UsbWatch.h"

namespace
{
using orvvrx::real::UsbInstrument;
using orvvrx::real::UsbWatch;
using usbtest::UsbDeviceFacts;

// Counts the watch's reports, from its thread.
class Reports
{
public:
    void note()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
        arrived_.notify_all();
    }
    // Waits for the count to reach at least count; false if it never did.
    bool reach(int count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is tested before sleeping, so a report that came before this call counts
        // too.
        return arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return count_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    int count_ = 0;
};

// A test's UsbWatch is a local of the test body, so it is gone before reports_, which its callback
// uses.
class UsbWatchTest : public testing::Test
{
protected:
    usbtest::UsbTestbed testbed_;
    Reports reports_;
};

struct NamingCase
{
    UsbDeviceFacts facts;
    UsbInstrument expected;
};

TEST_F(UsbWatchTest, NamesWhatIsPluggedIn)
{
    // Kept in order of node, because the list is sorted by node and then compared by index. In the
    // second case the empty maker gives "USB instrument" and interface 1 adds "::1" to the name.
    const NamingCase cases[] = {
        {UsbDeviceFacts{},
         {"USB0::0xF00D::0x0A1B::SN123::INSTR", "/dev/usbtmc0", "Fake meter", "SN123",
          "Fake Instruments"}},
        {UsbDeviceFacts{"abcd", "00ef", "S-9", "Scope", "", 1, "usbtmc1"},
         {"USB0::0xABCD::0x00EF::S-9::1::INSTR", "/dev/usbtmc1", "Scope", "S-9", "USB instrument"}},
    };
    for (const auto& naming : cases)
    {
        testbed_.plug(naming.facts);
    }
    // Other usbmisc devices, and an instrument no name can reach, are left out.
    testbed_.plug(UsbDeviceFacts{"1234", "5678", "H1", "Keypad", "Fake", 0, "hiddev0"});
    testbed_.plug(UsbDeviceFacts{"1234", "5679", "", "Nameless", "Fake", 0, "usbtmc2"});

    UsbWatch watch([this] { reports_.note(); });
    auto listed = watch.instruments();
    // Fatal on a mismatch: the loop below indexes cases by the list's length.
    ASSERT_EQ(std::size(cases), listed.size());
    std::sort(listed.begin(), listed.end(),
              [](const auto& left, const auto& right) { return left.node < right.node; });
    for (std::size_t i = 0; i < listed.size(); ++i)
    {
        EXPECT_EQ(cases[i].expected.resource, listed[i].resource);
        EXPECT_EQ(cases[i].expected.node, listed[i].node);
        EXPECT_EQ(cases[i].expected.model, listed[i].model);
        EXPECT_EQ(cases[i].expected.serial, listed[i].serial);
        EXPECT_EQ(cases[i].expected.description, listed[i].description);
    }
}

TEST_F(UsbWatchTest, FollowsPluggingAndUnplugging)
{
    // Built before anything is plugged, so what follows can reach it only as uevents.
    UsbWatch watch([this] { reports_.note(); });
    EXPECT_TRUE(watch.instruments().empty());

    const std::string first = testbed_.plug(UsbDeviceFacts{});
    // The count is never reset: the three changes are awaited as 1, 2 and 3.
    ASSERT_TRUE(reports_.reach(1));
    ASSERT_EQ(1U, watch.instruments().size());
    EXPECT_EQ("USB0::0xF00D::0x0A1B::SN123::INSTR", watch.instruments()[0].resource);

    UsbDeviceFacts second;
    second.serial = "SN456";
    second.node = "usbtmc1";
    testbed_.plug(second);
    ASSERT_TRUE(reports_.reach(2));
    ASSERT_EQ(2U, watch.instruments().size());

    testbed_.unplug(first);
    ASSERT_TRUE(reports_.reach(3));
    const auto left = watch.instruments();
    ASSERT_EQ(1U, left.size());
    EXPECT_EQ("USB0::0xF00D::0x0A1B::SN456::INSTR", left[0].resource);
}

} // namespace
