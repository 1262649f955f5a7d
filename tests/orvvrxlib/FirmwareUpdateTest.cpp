// Firmware update: progress, states and texts of a good image, the end of a
// bad one, the files and sensors that cannot be updated, and updates that
// stall or fail on purpose.
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

#include "SimTestSupport.h"

namespace vrxtest
{
namespace
{

// Runs firmware updates against the simulated sensor and checks what a caller sees through the
// update getters. A test writes a small image file, opens an update on the default resource and
// polls it into a list of snapshots, then judges the course as a whole and the last snapshot.
// Stall and fail controls have to be set before the open, because the open fixes the plan. An open
// update holds the sensor, so a test closes it before it opens a session to read the firmware
// version back.
struct Poll
{
    int32_t state = -1;
    int32_t progress = -1;
    int32_t error = -1;
    std::string info;
};

// The four getters are separate calls, so a snapshot isn't atomic: the update can move on between
// reading the state and reading the error. State is read first, so a snapshot may pair a running
// state with the error that has just ended it.
Poll poll(int64_t handle)
{
    Poll p;
    EXPECT_EQ(0, VrxUpdateGetState(handle, &p.state));
    p.progress = VrxUpdateGetProgress(handle);
    p.error = VrxUpdateGetError(handle);
    p.info = VrxUpdateGetInfoText(handle);
    return p;
}

// Polls as the program does until the update finished (bounded).
std::vector<Poll> pollToEnd(int64_t handle)
{
    std::vector<Poll> polls;
    // If the update never finishes, the loop gives up after 20 seconds and returns what it has. No
    // failure is raised here, so the caller has to check the last poll.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline)
    {
        polls.push_back(poll(handle));
        // State 0 alone doesn't mean the end, since an update can also report 0 before it starts
        // or while it idles halfway. It takes progress 100 or an error besides.
        if (polls.back().state == 0 && (polls.back().progress == 100 || polls.back().error != 0))
        {
            break;
        }
        // Yielding instead of sleeping keeps the polls dense, so that a short state is less likely
        // to slip between two of them.
        std::this_thread::yield();
    }
    return polls;
}

class FirmwareUpdateTest : public SimTest
{
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        // Short enough to run many updates, long enough to be polled on the way. Tests that need
        // another pace set it again before they open.
        ASSERT_EQ(VRX_SUCCESS, VrxSimSetUpdateDuration(300));
    }

    void TearDown() override
    {
        // A path can be listed twice when a test writes the same name again, as two calls of
        // openGoodUpdate() do. The second remove then fails and its result is ignored.
        for (const auto& path : files_)
        {
            std::remove(path.c_str());
        }
        SimTest::TearDown();
    }

    // Starts an update of the default sensor to firmware 2.24.0.0.
    int64_t openGoodUpdate()
    {
        // The version in the header line is what *IDN? reports once the update has completed; the
        // 100 bytes after it are filler.
        const std::string file =
            writeFile("good.bin", std::string("VRXFW 2.24.0.0\n") + std::string(100, '\x5A'));
        int64_t handle = 0;
        // A function that returns a value can't use ASSERT. On a failed open the handle normally
        // stays 0, which callers can test for.
        EXPECT_EQ(VRX_SUCCESS, VrxUpdateOpen(kDefaultResource, file.c_str(), &handle));
        return handle;
    }

    // Needs the sensor free: a caller must have closed its update first, or the open is refused as
    // in use. The session is closed again so that the sensor is left free.
    void expectOldFirmware()
    {
        const int64_t session = openDefault();
        EXPECT_EQ("Orvelan,VRX-100,100417,2.23.3.0", query(session, "*IDN?").text);
        EXPECT_EQ(VRX_SUCCESS, VrxCloseSensor(session));
    }

    std::string writeFile(const std::string& name, const std::string& content)
    {
        // The process id keeps test processes that run side by side from overwriting each other's
        // files. Within one process the same name gives the same path and replaces the content.
        const std::string path =
            ::testing::TempDir() + "vrx_fw_" + std::to_string(getpid()) + "_" + name;
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before its path reaches VrxUpdateOpen. Binary mode keeps the bytes as
        // given.
        std::ofstream(path, std::ios::binary) << content;
        files_.push_back(path);
        return path;
    }

private:
    std::vector<std::string> files_;
};

TEST_F(FirmwareUpdateTest, GoodImageRunsThroughItsStatesToTheEnd)
{
    // The states follow the clock: erasing lasts a tenth of the update, which
    // at 300 ms a loaded machine can pass while this thread waits for a core.
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetUpdateDuration(2000));
    const std::string file =
        writeFile("good.bin", std::string("VRXFW 2.24.0.0\n") + std::string(1000, '\x5A'));
    int64_t handle = 0;
    ASSERT_EQ(VRX_SUCCESS, VrxUpdateOpen(kDefaultResource, file.c_str(), &handle));
    ASSERT_NE(0, handle);

    const auto polls = pollToEnd(handle);
    ASSERT_FALSE(polls.empty());
    std::set<int32_t> states;
    for (std::size_t i = 0; i < polls.size(); ++i)
    {
        states.insert(polls[i].state);
        EXPECT_EQ(0, polls[i].error);
        EXPECT_FALSE(polls[i].info.empty());
        if (i > 0)
        {
            // Equal values are fine, as the polls come faster than the progress steps; going
            // backwards isn't.
            EXPECT_GE(polls[i].progress, polls[i - 1].progress);
        }
    }
    // Each running state has to be caught by at least one poll, and no other value may turn up.
    EXPECT_EQ((std::set<int32_t>{0, 1, 2, 3}), states);
    EXPECT_EQ(0, polls.back().state);
    EXPECT_EQ(100, polls.back().progress);

    ASSERT_EQ(VRX_SUCCESS, VrxUpdateClose(&handle));
    // A successful close writes 0 through the pointer.
    EXPECT_EQ(0, handle);
    const int64_t session = openDefault();
    EXPECT_EQ("Orvelan,VRX-100,100417,2.24.0.0", query(session, "*IDN?").text);
}

TEST_F(FirmwareUpdateTest, InvalidImageEndsWithAnErrorAndText)
{
    // The text lacks the VRXFW header, yet the open below succeeds: the content is judged during
    // the update, not by the open.
    const std::string file = writeFile("bad.bin", "this is not firmware");
    int64_t handle = 0;
    ASSERT_EQ(VRX_SUCCESS, VrxUpdateOpen(kDefaultResource, file.c_str(), &handle));
    const auto polls = pollToEnd(handle);
    ASSERT_FALSE(polls.empty());
    EXPECT_EQ(0, polls.back().state);
    // The failure comes on the way, after some progress and before completion.
    EXPECT_GT(polls.back().progress, 0);
    EXPECT_LT(polls.back().progress, 100);
    EXPECT_NE(0, polls.back().error);
    // Position 0 means that the text begins with these words; more may follow.
    EXPECT_EQ(0u, polls.back().info.find("Firmware file invalid"));
    ASSERT_EQ(VRX_SUCCESS, VrxUpdateClose(&handle));
    const int64_t session = openDefault();
    EXPECT_EQ("Orvelan,VRX-100,100417,2.23.3.0", query(session, "*IDN?").text);
}

TEST_F(FirmwareUpdateTest, FilesThatCannotBeRead)
{
    // A missing file, an empty one and a directory are refused by the open itself, so there is no
    // update to poll or close.
    const std::string empty = writeFile("empty.bin", "");
    const std::string folder = ::testing::TempDir();
    for (const std::string& path : {std::string("/nonexistent/vrx.bin"), empty, folder})
    {
        int64_t handle = 0;
        EXPECT_EQ(VRX_ERR_FILE, VrxUpdateOpen(kDefaultResource, path.c_str(), &handle)) << path;
    }
}

TEST_F(FirmwareUpdateTest, SensorsThatCannotBeUpdated)
{
    // The file is readable, so the errors below come from the sensor: first one that isn't there,
    // then one held by an open session.
    const std::string file = writeFile("good.bin", "VRXFW 9.9\n");
    int64_t handle = 0;
    EXPECT_EQ(VRX_ERR_NOT_FOUND,
              VrxUpdateOpen("USB0::0x5652::0x0142::1::INSTR", file.c_str(), &handle));
    const int64_t session = openDefault();
    EXPECT_EQ(VRX_ERR_IN_USE, VrxUpdateOpen(kDefaultResource, file.c_str(), &handle));
    ASSERT_EQ(VRX_SUCCESS, VrxCloseSensor(session));
}

TEST_F(FirmwareUpdateTest, SensorIsHeldWhileUpdatingUntilClosed)
{
    // A minute is far longer than the checks take, so the update is still running when they are
    // made.
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetUpdateDuration(60000));
    const std::string file = writeFile("good.bin", "VRXFW 3.0\n");
    int64_t handle = 0;
    ASSERT_EQ(VRX_SUCCESS, VrxUpdateOpen(kDefaultResource, file.c_str(), &handle));
    int64_t session = 0, second = 0;
    // The update excludes both a plain session and a second update of the same sensor.
    EXPECT_EQ(VRX_ERR_IN_USE, VrxOpenSensor(kDefaultResource, &session));
    EXPECT_EQ(VRX_ERR_IN_USE, VrxUpdateOpen(kDefaultResource, file.c_str(), &second));
    EXPECT_NE(0, poll(handle).state);
    ASSERT_EQ(VRX_SUCCESS, VrxUpdateClose(&handle));
    // Stopped early: the sensor is free again and kept its firmware.
    session = openDefault();
    EXPECT_EQ("Orvelan,VRX-100,100417,2.23.3.0", query(session, "*IDN?").text);
}

TEST_F(FirmwareUpdateTest, RemovedSensorEndsTheUpdate)
{
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetUpdateDuration(60000));
    const std::string file = writeFile("good.bin", "VRXFW 3.0\n");
    int64_t handle = 0;
    ASSERT_EQ(VRX_SUCCESS, VrxUpdateOpen(kDefaultResource, file.c_str(), &handle));
    ASSERT_EQ(VRX_SUCCESS, VrxSimRemoveDevice(kDefaultResource));
    // A single poll is enough: the removal shows at once, without waiting for the minute to pass.
    const Poll p = poll(handle);
    EXPECT_EQ(0, p.state);
    EXPECT_NE(0, p.error);
    EXPECT_FALSE(p.info.empty());
    // The handle outlives its sensor and still has to be closed.
    EXPECT_EQ(VRX_SUCCESS, VrxUpdateClose(&handle));
}

TEST_F(FirmwareUpdateTest, BadHandlesAndPointers)
{
    int32_t state = 5;
    // For an unknown handle the error and state getters return non-zero, the progress is -1 and
    // the text is empty rather than null.
    EXPECT_NE(0, VrxUpdateGetError(12345));
    EXPECT_EQ(-1, VrxUpdateGetProgress(12345));
    EXPECT_NE(0, VrxUpdateGetState(12345, &state));
    EXPECT_STREQ("", VrxUpdateGetInfoText(12345));
    int64_t handle = 12345;
    EXPECT_EQ(VRX_ERR_INVALID_HANDLE, VrxUpdateClose(&handle));
    EXPECT_EQ(VRX_ERR_NULL_POINTER, VrxUpdateClose(nullptr));
    EXPECT_EQ(VRX_ERR_NULL_POINTER, VrxUpdateOpen(kDefaultResource, nullptr, &handle));
    // "x" isn't a file written here; a null pointer is reported as such and not as a file error.
    EXPECT_EQ(VRX_ERR_NULL_POINTER, VrxUpdateOpen(nullptr, "x", &handle));
    EXPECT_EQ(VRX_ERR_NULL_POINTER, VrxUpdateOpen(kDefaultResource, "x", nullptr));

    const std::string file = writeFile("good.bin", "VRXFW\n");
    ASSERT_EQ(VRX_SUCCESS, VrxUpdateOpen(kDefaultResource, file.c_str(), &handle));
    EXPECT_NE(0, VrxUpdateGetState(handle, nullptr));
    ASSERT_EQ(VRX_SUCCESS, VrxUpdateClose(&handle));
    // The close has set handle to 0, so this asks with 0 and not with the former number.
    EXPECT_EQ(-1, VrxUpdateGetProgress(handle));
}

// The state and progress at which an update is held. The same pair is given to the stall control
// and expected from the last poll.
struct StallCase
{
    const char* name;
    int32_t state;
    int32_t progress;
};

// googletest finds this by argument lookup, so it must stay in the namespace of StallCase. Without
// it a failure message shows the parameter as raw bytes.
void PrintTo(const StallCase& c, std::ostream* os)
{
    *os << c.name;
}

// None of these pairs meets the end condition of pollToEnd(): 3 with 100 isn't idle, and 0 with 40
// is idle but unfinished. It would run into its 20 second limit, so the stall test polls by
// itself.
const StallCase kStallCases[] = {
    {"never_starts", 0, 0},           {"erasing", 1, 5},       {"writing", 2, 50},
    {"verifying_at_the_end", 3, 100}, {"idle_halfway", 0, 40},
};

// The fixture already derives from a test class, so the parameter comes in through
// WithParamInterface instead of TestWithParam.
class StallTest : public FirmwareUpdateTest, public ::testing::WithParamInterface<StallCase>
{
};

TEST_P(StallTest, UpdateHoldsAtThePointForGood)
{
    const StallCase& c = GetParam();
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetUpdateDuration(100));
    ASSERT_EQ(VRX_SUCCESS, VrxSimStallUpdates(c.state, c.progress));
    int64_t handle = openGoodUpdate();
    ASSERT_NE(0, handle);
    // The plan was fixed by the open: turning the control off changes nothing.
    ASSERT_EQ(VRX_SUCCESS, VrxSimStallUpdates(-1, 0));

    // Twice the update duration: a normal course would have finished.
    std::vector<Poll> polls;
    const auto started = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(200))
    {
        polls.push_back(poll(handle));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Taken after the 200 ms have passed, so the final checks rest on a poll made well after the
    // point of the stall, however long the last sleep took.
    polls.push_back(poll(handle));
    for (std::size_t i = 0; i < polls.size(); ++i)
    {
        EXPECT_EQ(0, polls[i].error) << i;
        EXPECT_FALSE(polls[i].info.empty()) << i;
        // On the way the progress may still be below the point, but it must not pass it.
        EXPECT_LE(polls[i].progress, c.progress) << i;
        if (i > 0)
        {
            EXPECT_GE(polls[i].progress, polls[i - 1].progress) << i;
        }
        // An update that never starts shows state 0 in each poll. The other cases may go through
        // further states before they hold, so just their last poll is checked.
        if (c.state == 0 && c.progress == 0)
        {
            EXPECT_EQ(0, polls[i].state) << i;
        }
    }
    EXPECT_EQ(c.state, polls.back().state);
    EXPECT_EQ(c.progress, polls.back().progress);

    int64_t session = 0;
    // A stalled update still holds the sensor until it is closed.
    EXPECT_EQ(VRX_ERR_IN_USE, VrxOpenSensor(kDefaultResource, &session));
    ASSERT_EQ(VRX_SUCCESS, VrxUpdateClose(&handle));
    expectOldFirmware();
}

INSTANTIATE_TEST_SUITE_P(Cases, StallTest, ::testing::ValuesIn(kStallCases), caseName<StallCase>);

TEST_F(FirmwareUpdateTest, RemovedSensorEndsAStalledUpdate)
{
    ASSERT_EQ(VRX_SUCCESS, VrxSimStallUpdates(2, 50));
    int64_t handle = openGoodUpdate();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The removal has to hit the update while it is held at 50, so wait for that point first. The
    // limit keeps a broken stall from hanging the test.
    while (VrxUpdateGetProgress(handle) < 50 && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(50, VrxUpdateGetProgress(handle));
    ASSERT_EQ(VRX_SUCCESS, VrxSimRemoveDevice(kDefaultResource));
    const Poll p = poll(handle);
    EXPECT_EQ(0, p.state);
    // The progress stays where the removal met the update; it neither falls back to 0 nor jumps to
    // 100.
    EXPECT_EQ(50, p.progress);
    EXPECT_EQ(3, p.error);
    EXPECT_EQ("Sensor disconnected during the update", p.info);
    EXPECT_EQ(VRX_SUCCESS, VrxUpdateClose(&handle));
}

// The phase and error are given to the fail control. The progress and phaseWord are what the ended
// update has to report.
struct FailCase
{
    const char* name;
    int32_t phase;
    int32_t error;
    int32_t progress; // where the phase begins
    const char* phaseWord;
};

void PrintTo(const FailCase& c, std::ostream* os)
{
    *os << c.name;
}

// The progress column follows the phases: erasing begins at 0, writing at 10, verifying at 85. The
// negative and the large code show that the error comes back unchanged.
const FailCase kFailCases[] = {
    {"at_once", 0, 7, 0, "start"},
    {"erasing", 1, -5, 0, "erasing"},
    {"writing", 2, 42, 10, "writing"},
    {"verifying", 3, 100000, 85, "verifying"},
};

class FailTest : public FirmwareUpdateTest, public ::testing::WithParamInterface<FailCase>
{
};

TEST_P(FailTest, UpdateEndsWithTheErrorAndKeepsTheOldFirmware)
{
    const FailCase& c = GetParam();
    ASSERT_EQ(VRX_SUCCESS, VrxSimFailUpdates(c.phase, c.error));
    int64_t handle = openGoodUpdate();
    ASSERT_NE(0, handle);
    ASSERT_EQ(VRX_SUCCESS, VrxSimFailUpdates(-1, 0)); // fixed by the open

    const auto polls = pollToEnd(handle);
    ASSERT_FALSE(polls.empty());
    // The getters of one poll are separate calls: the failure may come
    // between reading the state and reading the error.
    for (std::size_t i = 0; i + 1 < polls.size(); ++i)
    {
        EXPECT_TRUE(polls[i].error == 0 || polls[i].error == c.error) << i;
        // Before the end the states run from 1 up to the failing phase, for instance 1 and 2 when
        // writing fails. For "at_once" the phase is 0, so no poll can meet both bounds: the first
        // poll must already be the last.
        EXPECT_GE(polls[i].state, 1) << i;
        EXPECT_LE(polls[i].state, c.phase) << i;
    }
    const Poll& last = polls.back();
    EXPECT_EQ(0, last.state);
    EXPECT_EQ(c.progress, last.progress);
    EXPECT_EQ(c.error, last.error);
    EXPECT_NE(std::string::npos, last.info.find(c.phaseWord)) << last.info;
    // The text names the phase as well as the error number, so that "writing" and 42 both appear.
    EXPECT_NE(std::string::npos, last.info.find(std::to_string(c.error))) << last.info;
    // It stays failed.
    const Poll again = poll(handle);
    EXPECT_EQ(c.error, again.error);
    EXPECT_EQ(c.progress, again.progress);

    ASSERT_EQ(VRX_SUCCESS, VrxUpdateClose(&handle));
    expectOldFirmware();
}

INSTANTIATE_TEST_SUITE_P(Cases, FailTest, ::testing::ValuesIn(kFailCases), caseName<FailCase>);

TEST_F(FirmwareUpdateTest, ControlsOffOrResetLetUpdatesComplete)
{
    const auto runsToTheEnd = [&]
    {
        int64_t handle = openGoodUpdate();
        const auto polls = pollToEnd(handle);
        EXPECT_EQ(VRX_SUCCESS, VrxUpdateClose(&handle));
        // The empty check comes first because back() on an empty vector is undefined.
        return !polls.empty() && polls.back().progress == 100 && polls.back().error == 0;
    };
    ASSERT_EQ(VRX_SUCCESS, VrxSimStallUpdates(2, 50));
    ASSERT_EQ(VRX_SUCCESS, VrxSimFailUpdates(1, 9));
    // -1 switches a control off. The error 0 is accepted along with it, although it is refused for
    // a real phase.
    ASSERT_EQ(VRX_SUCCESS, VrxSimStallUpdates(-1, 0));
    ASSERT_EQ(VRX_SUCCESS, VrxSimFailUpdates(-1, 0));
    EXPECT_TRUE(runsToTheEnd());

    // Either control alone would keep the next update from completing, so both must be gone after
    // the reset.
    ASSERT_EQ(VRX_SUCCESS, VrxSimStallUpdates(0, 0));
    ASSERT_EQ(VRX_SUCCESS, VrxSimFailUpdates(0, 9));
    ASSERT_EQ(VRX_SUCCESS, VrxSimReset());
    ASSERT_EQ(VRX_SUCCESS, VrxOpenDriver());
    // The reset is followed by opening the driver and setting the duration anew, so the run
    // doesn't rest on what the reset leaves of the fixture's setup.
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetUpdateDuration(300));
    EXPECT_TRUE(runsToTheEnd());
}

TEST_F(FirmwareUpdateTest, UpdateControlsRefuseOutOfRangeArguments)
{
    // The calls run in order while the array is initialized; the loop below just compares their
    // results. The values lie right outside the ranges, which are -1 to 3 for state and phase and
    // 0 to 100 for progress.
    const struct
    {
        const char* name;
        int64_t status;
    } calls[] = {
        {"stall state 4", VrxSimStallUpdates(4, 0)},
        {"stall state -2", VrxSimStallUpdates(-2, 0)},
        {"stall progress 101", VrxSimStallUpdates(1, 101)},
        {"stall progress -1", VrxSimStallUpdates(1, -1)},
        {"fail phase 4", VrxSimFailUpdates(4, 1)},
        {"fail phase -2", VrxSimFailUpdates(-2, 1)},
        {"fail error 0", VrxSimFailUpdates(1, 0)},
        {"fail error beyond 32 bits", VrxSimFailUpdates(1, int64_t(1) << 40)},
    };
    for (const auto& call : calls)
    {
        EXPECT_EQ(VRX_ERR_INVALID_ARGUMENT, call.status) << call.name;
    }
    // Nothing refused took effect: the update completes.
    const auto polls = pollToEnd(openGoodUpdate());
    ASSERT_FALSE(polls.empty());
    EXPECT_EQ(100, polls.back().progress);
}

} // namespace
} // namespace vrxtest
