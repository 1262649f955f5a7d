// Firmware update: progress, states and texts of a good image, the end of a
// bad one, and the files and sensors that cannot be updated.
#include <fstream>
#include <set>
#include <unistd.h>

#include "SimTestSupport.h"

namespace vrxtest
{
namespace
{

struct Poll
{
    int32_t state = -1;
    int32_t progress = -1;
    int32_t error = -1;
    std::string info;
};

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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline)
    {
        polls.push_back(poll(handle));
        if (polls.back().state == 0 && (polls.back().progress == 100 || polls.back().error != 0))
        {
            break;
        }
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
        ASSERT_EQ(VRX_SUCCESS, VrxSimSetUpdateDuration(300));
    }

    void TearDown() override
    {
        for (const auto& path : files_)
        {
            std::remove(path.c_str());
        }
        SimTest::TearDown();
    }

    std::string writeFile(const std::string& name, const std::string& content)
    {
        const std::string path =
            ::testing::TempDir() + "vrx_fw_" + std::to_string(getpid()) + "_" + name;
        std::ofstream(path, std::ios::binary) << content;
        files_.push_back(path);
        return path;
    }

private:
    std::vector<std::string> files_;
};

TEST_F(FirmwareUpdateTest, GoodImageRunsThroughItsStatesToTheEnd)
{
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
            EXPECT_GE(polls[i].progress, polls[i - 1].progress);
        }
    }
    EXPECT_EQ((std::set<int32_t>{0, 1, 2, 3}), states);
    EXPECT_EQ(0, polls.back().state);
    EXPECT_EQ(100, polls.back().progress);

    ASSERT_EQ(VRX_SUCCESS, VrxUpdateClose(&handle));
    EXPECT_EQ(0, handle);
    const int64_t session = openDefault();
    EXPECT_EQ("Orvelan,VRX-100,100417,2.24.0.0", query(session, "*IDN?").text);
}

TEST_F(FirmwareUpdateTest, InvalidImageEndsWithAnErrorAndText)
{
    const std::string file = writeFile("bad.bin", "this is not firmware");
    int64_t handle = 0;
    ASSERT_EQ(VRX_SUCCESS, VrxUpdateOpen(kDefaultResource, file.c_str(), &handle));
    const auto polls = pollToEnd(handle);
    ASSERT_FALSE(polls.empty());
    EXPECT_EQ(0, polls.back().state);
    EXPECT_GT(polls.back().progress, 0);
    EXPECT_LT(polls.back().progress, 100);
    EXPECT_NE(0, polls.back().error);
    EXPECT_EQ(0u, polls.back().info.find("Firmware file invalid"));
    ASSERT_EQ(VRX_SUCCESS, VrxUpdateClose(&handle));
    const int64_t session = openDefault();
    EXPECT_EQ("Orvelan,VRX-100,100417,2.23.3.0", query(session, "*IDN?").text);
}

TEST_F(FirmwareUpdateTest, FilesThatCannotBeRead)
{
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
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetUpdateDuration(60000));
    const std::string file = writeFile("good.bin", "VRXFW 3.0\n");
    int64_t handle = 0;
    ASSERT_EQ(VRX_SUCCESS, VrxUpdateOpen(kDefaultResource, file.c_str(), &handle));
    int64_t session = 0, second = 0;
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
    const Poll p = poll(handle);
    EXPECT_EQ(0, p.state);
    EXPECT_NE(0, p.error);
    EXPECT_FALSE(p.info.empty());
    EXPECT_EQ(VRX_SUCCESS, VrxUpdateClose(&handle));
}

TEST_F(FirmwareUpdateTest, BadHandlesAndPointers)
{
    int32_t state = 5;
    EXPECT_NE(0, VrxUpdateGetError(12345));
    EXPECT_EQ(-1, VrxUpdateGetProgress(12345));
    EXPECT_NE(0, VrxUpdateGetState(12345, &state));
    EXPECT_STREQ("", VrxUpdateGetInfoText(12345));
    int64_t handle = 12345;
    EXPECT_EQ(VRX_ERR_INVALID_HANDLE, VrxUpdateClose(&handle));
    EXPECT_EQ(VRX_ERR_NULL_POINTER, VrxUpdateClose(nullptr));
    EXPECT_EQ(VRX_ERR_NULL_POINTER, VrxUpdateOpen(kDefaultResource, nullptr, &handle));
    EXPECT_EQ(VRX_ERR_NULL_POINTER, VrxUpdateOpen(nullptr, "x", &handle));
    EXPECT_EQ(VRX_ERR_NULL_POINTER, VrxUpdateOpen(kDefaultResource, "x", nullptr));

    const std::string file = writeFile("good.bin", "VRXFW\n");
    ASSERT_EQ(VRX_SUCCESS, VrxUpdateOpen(kDefaultResource, file.c_str(), &handle));
    EXPECT_NE(0, VrxUpdateGetState(handle, nullptr));
    ASSERT_EQ(VRX_SUCCESS, VrxUpdateClose(&handle));
    EXPECT_EQ(-1, VrxUpdateGetProgress(handle));
}

} // namespace
} // namespace vrxtest
