/*
 * Tests the USBTMC transport against a fake driver on a mock device node. The fixture plugs a
 * device, attaches FakeUsbtmc to its node and opens link_ on it; the tests then drive link_
 * through send() and receive(), and set up or inspect the other side through fake_. They cover end
 * marks, slow and missing answers, clearing, interrupting from another thread, and how driver
 * errors become IoStatus values.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <future>

#include "FakeUsbtmc.h"
#include "OrvVrxLib.h"
#include "UsbTestbed.h"
#include "real/UsbtmcTransport.h"

namespace
{
using namespace orvvrx::real;
using usbtest::FakeUsbtmc;

// Long enough that a loaded machine does not fail a test; a test about time-outs passes its own
// deadline.
constexpr auto kPatience = std::chrono::seconds(30);

Clock::time_point later()
{
    return Clock::now() + kPatience;
}

class UsbtmcTransportTest : public testing::Test
{
protected:
    // The node must exist before the fake attaches to it, and the fake must be there before the
    // transport opens the node.
    void SetUp() override
    {
        testbed_.plug(usbtest::UsbDeviceFacts{});
        fake_ = std::make_unique<FakeUsbtmc>(testbed_.get(), "/dev/usbtmc0");
        OpenResult opened = openUsbtmc("/dev/usbtmc0", later());
        ASSERT_EQ(0, opened.status);
        link_ = std::move(opened.transport);
        ASSERT_TRUE(link_);
    }

    IoStatus send(const std::string& bytes, bool end)
    {
        return link_->write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), end,
                            later());
    }

    // The text is replaced whatever the status, so a caller can check that a failed read gave
    // nothing.
    IoStatus receive(std::string& text, bool& end, std::size_t max = 4096,
                     Clock::time_point deadline = later())
    {
        std::vector<uint8_t> bytes;
        const IoStatus status = link_->read(bytes, max, end, deadline);
        text.assign(bytes.begin(), bytes.end());
        return status;
    }

    // Members go in reverse order: the link closes first, then the fake goes, and the testbed they
    // both use goes last.
    usbtest::UsbTestbed testbed_;
    std::unique_ptr<FakeUsbtmc> fake_;
    std::unique_ptr<Transport> link_;
};

TEST_F(UsbtmcTransportTest, AsksAndHearsTheEnd)
{
    EXPECT_TRUE(link_->marksEnd());
    ASSERT_EQ(IoStatus::Ok, send("*IDN?\n", true));
    std::string answer;
    bool end = false;
    ASSERT_EQ(IoStatus::Ok, receive(answer, end));
    EXPECT_EQ(usbtest::kFakeIdentity, answer);
    EXPECT_TRUE(end);
}

TEST_F(UsbtmcTransportTest, EndMarksOnlyTheLastPart)
{
    ASSERT_EQ(IoStatus::Ok, send("*ID", false));
    ASSERT_EQ(IoStatus::Ok, send("N?\n", true));
    const std::vector<FakeUsbtmc::Part> expected{{"*ID", false}, {"N?\n", true}};
    EXPECT_EQ(expected, fake_->parts());
}

TEST_F(UsbtmcTransportTest, ALongAnswerEndsWithItsLastPart)
{
    fake_->hold("0123456789");
    std::string part;
    // Starts as true, so that the check below proves that the read cleared it.
    bool end = true;
    // Six of the ten characters fit, which leaves "6789" for the next read.
    ASSERT_EQ(IoStatus::Ok, receive(part, end, 6));
    EXPECT_EQ("012345", part);
    EXPECT_FALSE(end);
    // Exactly the rest: only the instrument's mark tells that it ends here.
    ASSERT_EQ(IoStatus::Ok, receive(part, end, 4));
    EXPECT_EQ("6789", part);
    EXPECT_TRUE(end);
}

TEST_F(UsbtmcTransportTest, ASlowAnswerIsWaitedForWhole)
{
    // Longer than the driver's shortest time-out: a read that gave up and
    // asked again would lose the answer.
    fake_->answerLater("slow\n", 400);
    std::string answer;
    bool end = false;
    ASSERT_EQ(IoStatus::Ok, receive(answer, end));
    EXPECT_EQ("slow\n", answer);
    EXPECT_TRUE(end);
}

TEST_F(UsbtmcTransportTest, ClearReachesTheDevice)
{
    // If this survived the clear, the comparison with the identity at the end would fail.
    fake_->hold("stale\n");
    ASSERT_EQ(IoStatus::Ok, link_->clear(later()));
    EXPECT_EQ(1, fake_->clears());
    ASSERT_EQ(IoStatus::Ok, send("*IDN?\n", true));
    std::string answer;
    bool end = false;
    ASSERT_EQ(IoStatus::Ok, receive(answer, end));
    EXPECT_EQ(usbtest::kFakeIdentity, answer);
}

TEST_F(UsbtmcTransportTest, SilenceRunsOutAtTheDeadline)
{
    std::string answer;
    bool end = false;
    // The deadline is 300 ms away instead of the default thirty seconds, and nothing has been
    // asked, so no answer can come.
    EXPECT_EQ(IoStatus::TimedOut,
              receive(answer, end, 64, Clock::now() + std::chrono::milliseconds(300)));
    EXPECT_TRUE(answer.empty());
}

TEST_F(UsbtmcTransportTest, InterruptEndsABlockedReadAndWhatFollows)
{
    auto reading = std::async(std::launch::async,
                              [this]
                              {
                                  std::string answer;
                                  bool end = false;
                                  // Nothing ever arrives: only the interrupt ends this before the
                                  // deadline.
                                  return receive(answer, end);
                              });
    // May run before the other thread has entered its read or while it is blocked there; both must
    // end as Interrupted.
    link_->interrupt();
    EXPECT_EQ(IoStatus::Interrupted, reading.get());
    // The interrupt is lasting: calls begun after it are refused as well, though their deadlines
    // are far off.
    EXPECT_EQ(IoStatus::Interrupted, send("*IDN?\n", true));
    EXPECT_EQ(IoStatus::Interrupted, link_->clear(later()));
}

TEST_F(UsbtmcTransportTest, DriverFailuresSayWhatHappened)
{
    const struct
    {
        int error;
        IoStatus status;
    } cases[] = {
        {ENODEV, IoStatus::Lost},
        {ESHUTDOWN, IoStatus::Lost},
        {ETIMEDOUT, IoStatus::TimedOut},
        {EPROTO, IoStatus::Failed},
    };
    for (const auto& failing : cases)
    {
        // Set once per case, yet expected from both the read and the write that follow.
        fake_->failWith(failing.error);
        std::string answer;
        bool end = false;
        EXPECT_EQ(failing.status, receive(answer, end)) << failing.error;
        EXPECT_EQ(failing.status, send("*IDN?\n", true)) << failing.error;
    }
}

// Without the fixture, whose SetUp() would plug a device: here the testbed stays empty.
TEST(UsbtmcOpenTest, AMissingNodeIsNotFound)
{
    usbtest::UsbTestbed testbed;
    const OpenResult opened = openUsbtmc("/dev/usbtmc7", later());
    EXPECT_EQ(VRX_ERR_NOT_FOUND, opened.status);
    EXPECT_FALSE(opened.transport);
}

} // namespace
