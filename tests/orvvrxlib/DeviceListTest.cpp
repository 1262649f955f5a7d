// The device list: the default sensor, ORVVRX_SIM_DEVICES, the snapshot
// taken by VrxLockDeviceList and hot-plug notifications.
#include <cstdlib>
#include <string>

#include "SimTestSupport.h"

namespace vrxtest
{
namespace
{

// A device as read from the snapshot, with its texts copied out of the call buffers so that it
// outlives them and any later lock.
struct Listed
{
    std::string resource;
    std::string model;
    std::string serial;
    std::string description;
    // In these tests a device with flag 1 opens unless it is busy, while 0 and -3 are refused with
    // VRX_ERR_OPEN_FAILED.
    int64_t flag = 0;
};

// Takes a fresh snapshot on each call, since length and indexes refer to the last lock and not to
// the devices present now. It replaces any snapshot a test took before. Nothing is released
// afterwards; a further lock works all the same.
std::vector<Listed> listDevices()
{
    std::vector<Listed> devices;
    EXPECT_EQ(VRX_SUCCESS, VrxLockDeviceList());
    int64_t count = -1;
    EXPECT_EQ(VRX_SUCCESS, VrxGetDeviceListLength(&count));
    for (int64_t i = 0; i < count; ++i)
    {
        // VrxGetDeviceInfo is given no sizes, so its three buffers must simply be large enough;
        // only VrxGetResourceName is told how much room it has.
        char model[128] = {}, serial[128] = {}, description[128] = {}, resource[256] = {};
        Listed item;
        EXPECT_EQ(VRX_SUCCESS, VrxGetDeviceInfo(i, model, serial, description, &item.flag));
        EXPECT_EQ(VRX_SUCCESS, VrxGetResourceName(i, resource, sizeof(resource)));
        item.resource = resource;
        item.model = model;
        item.serial = serial;
        item.description = description;
        devices.push_back(item);
    }
    return devices;
}

class DeviceListTest : public SimTest
{
protected:
    void TearDown() override
    {
        // The environment belongs to the whole process: a list left behind would be read by the
        // reset of a later test.
        unsetenv("ORVVRX_SIM_DEVICES");
        SimTest::TearDown();
    }

    // The variable is read by a reset; the fixture's setup is redone after it.
    void useDevices(const char* list)
    {
        // The 1 makes setenv replace a value that is already there.
        setenv("ORVVRX_SIM_DEVICES", list, 1);
        // This is the second SetUp of the test, after the one googletest ran, so call useDevices
        // before opening sessions.
        SetUp();
    }
};

TEST_F(DeviceListTest, DefaultIsOneSimulatedSensor)
{
    const auto devices = listDevices();
    ASSERT_EQ(1u, devices.size());
    EXPECT_EQ(kDefaultResource, devices[0].resource);
    EXPECT_EQ("VRX-100", devices[0].model);
    EXPECT_EQ("100417", devices[0].serial);
    EXPECT_NE(std::string::npos, devices[0].description.find("VRX-100"));
    EXPECT_GT(devices[0].flag, 0);
}

TEST_F(DeviceListTest, EnvironmentListsDevicesWithFlagsAndConditions)
{
    // Entries are separated by semicolons, with blanks around them allowed. A flag follows the
    // equals sign and is 1 when left out, as for 400004; a condition follows a comma. The last of
    // the six entries has no valid number and is dropped, which leaves five devices.
    useDevices("USB0::0x5652::0x0143::200118::INSTR=1; USB0::0x5652::0x0142::300001::INSTR=0;"
               "USB0::0x5652::0x0142::300002::INSTR=-3;USB0::0x5652::0x0144::400004::INSTR,busy;"
               "USB0::0x5652::0x0142::500005::INSTR=2,failing;broken=notanumber");
    const auto devices = listDevices();
    ASSERT_EQ(5u, devices.size());
    EXPECT_EQ("VRX-200", devices[0].model);
    EXPECT_EQ("200118", devices[0].serial);
    EXPECT_EQ(0, devices[1].flag);
    EXPECT_EQ(-3, devices[2].flag);
    EXPECT_EQ("VRX-50", devices[3].model);
    EXPECT_EQ(1, devices[3].flag);
    EXPECT_EQ(2, devices[4].flag);

    struct Expected
    {
        const char* resource;
        int64_t status;
    };
    // Conditions act on opening, not on listing: 400004 and 500005 are listed with flags 1 and 2,
    // yet one is in use and the other fails. The default sensor is not found, because the variable
    // replaces the built-in list instead of adding to it.
    const Expected opens[] = {
        {"USB0::0x5652::0x0143::200118::INSTR", VRX_SUCCESS},
        {"USB0::0x5652::0x0142::300001::INSTR", VRX_ERR_OPEN_FAILED},
        {"USB0::0x5652::0x0142::300002::INSTR", VRX_ERR_OPEN_FAILED},
        {"USB0::0x5652::0x0144::400004::INSTR", VRX_ERR_IN_USE},
        {"USB0::0x5652::0x0142::500005::INSTR", VRX_ERR_OPEN_FAILED},
        {kDefaultResource, VRX_ERR_NOT_FOUND},
    };
    for (const auto& open : opens)
    {
        int64_t session = 0;
        EXPECT_EQ(open.status, VrxOpenSensor(open.resource, &session)) << open.resource;
    }
}

TEST_F(DeviceListTest, EmptyEnvironmentMeansNoSensor)
{
    useDevices("");
    EXPECT_TRUE(listDevices().empty());
}

TEST_F(DeviceListTest, SnapshotStaysUntilTheNextLock)
{
    ASSERT_EQ(VRX_SUCCESS, VrxLockDeviceList());
    ASSERT_EQ(VRX_SUCCESS, VrxSimAddDevice("USB0::0x5652::0x0142::100999::INSTR", 1));
    int64_t count = 0;
    ASSERT_EQ(VRX_SUCCESS, VrxGetDeviceListLength(&count));
    // The added device is present but not in the snapshot, which still counts 1.
    EXPECT_EQ(1, count);
    // A second lock without any release neither blocks nor keeps the old list.
    ASSERT_EQ(VRX_SUCCESS, VrxLockDeviceList());
    ASSERT_EQ(VRX_SUCCESS, VrxGetDeviceListLength(&count));
    EXPECT_EQ(2, count);
    // Removal leaves the snapshot alone too: the name at index 0 can still be read.
    ASSERT_EQ(VRX_SUCCESS, VrxSimRemoveDevice(kDefaultResource));
    char resource[128] = {};
    ASSERT_EQ(VRX_SUCCESS, VrxGetResourceName(0, resource, sizeof(resource)));
    EXPECT_STREQ(kDefaultResource, resource);
}

TEST_F(DeviceListTest, IndexOutsideTheSnapshot)
{
    ASSERT_EQ(VRX_SUCCESS, VrxLockDeviceList());
    char model[128], serial[128], description[128], resource[128];
    int64_t flag = 0;
    // With one device only index 0 is valid. The last value has its low 32 bits all zero, so an
    // index narrowed to 32 bits would wrongly pass as 0.
    for (int64_t index : {int64_t{-1}, int64_t{1}, int64_t{1} << 40})
    {
        EXPECT_EQ(VRX_ERR_INVALID_INDEX,
                  VrxGetDeviceInfo(index, model, serial, description, &flag));
        EXPECT_EQ(VRX_ERR_INVALID_INDEX, VrxGetResourceName(index, resource, sizeof(resource)));
    }
}

TEST_F(DeviceListTest, ResourceNameIsCutToTheBuffer)
{
    ASSERT_EQ(VRX_SUCCESS, VrxLockDeviceList());
    char resource[8];
    // Despite the error the buffer holds a usable text: 7 characters and the terminating null.
    EXPECT_EQ(VRX_ERR_BUFFER_TOO_SMALL, VrxGetResourceName(0, resource, sizeof(resource)));
    EXPECT_EQ(std::string(kDefaultResource).substr(0, 7), std::string(resource));
}

TEST_F(DeviceListTest, DriverMustBeOpen)
{
    // The fixture has opened the driver, so this first close succeeds and the one at the end has
    // nothing left to close.
    ASSERT_EQ(VRX_SUCCESS, VrxCloseDriver());
    int64_t count = 0, session = 0;
    EXPECT_EQ(VRX_ERR_NOT_OPEN, VrxLockDeviceList());
    EXPECT_EQ(VRX_ERR_NOT_OPEN, VrxGetDeviceListLength(&count));
    EXPECT_EQ(VRX_ERR_NOT_OPEN, VrxOpenSensor(kDefaultResource, &session));
    EXPECT_EQ(VRX_ERR_NOT_OPEN, VrxCloseDriver());
}

TEST_F(DeviceListTest, HotPlugNotifiesOnALibraryThreadOncePerChange)
{
    ASSERT_EQ(VRX_SUCCESS, VrxSimAddDevice("USB0::0x5652::0x0142::100001::INSTR", 1));
    ASSERT_EQ(VRX_SUCCESS, VrxSimAddDevice("USB0::0x5652::0x0142::100002::INSTR", 0));
    ASSERT_EQ(VRX_SUCCESS, VrxSimRemoveDevice("USB0::0x5652::0x0142::100001::INSTR"));
    settle();
    // Changes are not merged: two additions, one of them with flag 0, and a removal give three
    // notifications.
    EXPECT_EQ(3, recorder.deviceChanges());
    for (const auto& thread : recorder.deviceChangeThreads())
    {
        EXPECT_NE(std::this_thread::get_id(), thread);
    }
    // The default sensor and 100002 remain.
    EXPECT_EQ(2u, listDevices().size());

    // A duplicate, an unknown and a blank resource change nothing, so the count must still be 3
    // after settling.
    EXPECT_EQ(VRX_ERR_IN_USE, VrxSimAddDevice(kDefaultResource, 1));
    EXPECT_EQ(VRX_ERR_NOT_FOUND, VrxSimRemoveDevice("USB0::0x5652::0x0142::100001::INSTR"));
    EXPECT_EQ(VRX_ERR_INVALID_ARGUMENT, VrxSimAddDevice("  ", 1));
    settle();
    EXPECT_EQ(3, recorder.deviceChanges());
}

TEST_F(DeviceListTest, CallbackMayRefreshTheListItself)
{
    std::mutex mutex;
    std::vector<int64_t> counts;
    // Declared after mutex and counts, so it is destroyed before the variables its lambda refers
    // to. The lambda runs on a library thread, hence the lock around counts.
    ScopedHook hook(recorder,
                    [&]
                    {
                        // What the program does: lock and read the list from the callback.
                        ASSERT_EQ(VRX_SUCCESS, VrxLockDeviceList());
                        int64_t count = -1;
                        ASSERT_EQ(VRX_SUCCESS, VrxGetDeviceListLength(&count));
                        std::lock_guard<std::mutex> lock(mutex);
                        counts.push_back(count);
                    });
    ASSERT_EQ(VRX_SUCCESS, VrxSimAddDevice("USB0::0x5652::0x0142::100003::INSTR", 1));
    // The first callback must be through before the removal; otherwise it could already see the
    // shorter list and record 1 instead of 2.
    ASSERT_TRUE(recorder.waitForDeviceChanges(1));
    settle();
    ASSERT_EQ(VRX_SUCCESS, VrxSimRemoveDevice("USB0::0x5652::0x0142::100003::INSTR"));
    settle();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ((std::vector<int64_t>{2, 1}), counts);
}

TEST_F(DeviceListTest, NoNotificationWhileTheDriverIsClosed)
{
    ASSERT_EQ(VRX_SUCCESS, VrxCloseDriver());
    // Devices can come and go while the driver is closed. The change is not announced, but the
    // list read after reopening holds it beside the default sensor, hence 2.
    ASSERT_EQ(VRX_SUCCESS, VrxSimAddDevice("USB0::0x5652::0x0142::100004::INSTR", 1));
    settle();
    EXPECT_EQ(0, recorder.deviceChanges());
    ASSERT_EQ(VRX_SUCCESS, VrxOpenDriver());
    EXPECT_EQ(2u, listDevices().size());
}

} // namespace
} // namespace vrxtest
