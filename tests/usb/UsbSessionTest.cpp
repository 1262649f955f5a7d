// A USBTMC instrument in umockdev's testbed through the library's C API:
// listed after the simulated sensors, asked, and unplugged under its session.
#include <gtest/gtest.h>

#include <string>

#include "FakeUsbtmc.h"
#include "OrvVrxLib.h"
#include "SessionRecorder.h"
#include "UsbTestbed.h"

namespace
{
using realtest::Callback;

// What the testbed's default facts name.
constexpr const char kResource[] = "USB0::0xF00D::0x0A1B::SN123::INSTR";

// Locks the list anew on each call, so a second call can see that a device has gone.
std::vector<std::string> listedResources()
{
    VrxLockDeviceList();
    int64_t count = 0;
    VrxGetDeviceListLength(&count);
    std::vector<std::string> resources;
    for (int64_t index = 0; index < count; ++index)
    {
        char resource[128] = {};
        VrxGetResourceName(index, resource, sizeof resource);
        resources.push_back(resource);
    }
    return resources;
}

// Follows one instrument through its whole life. Commands and unplugging take effect on other
// threads, so each step waits on the recorder before it checks.
TEST(UsbSessionTest, AUsbInstrumentIsListedAskedAndLostWhenUnplugged)
{
    usbtest::UsbTestbed testbed;
    // The device is plugged first, as the fake attaches to a node that has to exist.
    const std::string node = testbed.plug(usbtest::UsbDeviceFacts{});
    usbtest::FakeUsbtmc fake(testbed.get(), "/dev/usbtmc0");
    realtest::SessionRecorder recorder;

    // After the simulated sensors, with what udev tells of it.
    const auto listed = listedResources();
    // Fatal when empty, because front and back on an empty vector are undefined.
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(kResource, listed.back());
    EXPECT_NE(kResource, listed.front());
    char model[128] = {};
    char serial[128] = {};
    char description[128] = {};
    int64_t flag = 0;
    ASSERT_EQ(VRX_SUCCESS, VrxGetDeviceInfo(static_cast<int64_t>(listed.size()) - 1, model, serial,
                                            description, &flag));
    EXPECT_STREQ("Fake meter", model);
    EXPECT_STREQ("SN123", serial);
    EXPECT_EQ(1, flag);

    // The fake answers *IDN? only: no error queue to read.
    ASSERT_EQ(VRX_SUCCESS, VrxSetResourceOptions(kResource, "errors=off"));
    const int64_t session = realtest::openOrFail(kResource);
    ASSERT_NE(0, session);
    ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, "*IDN?", 10000));
    ASSERT_TRUE(recorder.waitForAcks(session, 1));
    auto callbacks = recorder.of(session);
    ASSERT_EQ(2U, callbacks.size());
    // The array's size counts the closing zero, so minus 2 drops that and the newline: 22 becomes
    // 20 characters, the answer without its line end.
    EXPECT_EQ(std::string(usbtest::kFakeIdentity, sizeof usbtest::kFakeIdentity - 2), callbacks[0].answer);
    EXPECT_EQ(11 | (3 << 8), callbacks[1].value);

    // Taken before the unplug, so the later wait for one more change cannot be met by an earlier
    // one.
    const std::size_t changes = recorder.of(0).size();
    testbed.unplug(node);
    ASSERT_TRUE(recorder.waitForErrors(session, 1));
    callbacks = recorder.of(session);
    EXPECT_EQ(Callback::Error, callbacks.back().kind);
    EXPECT_EQ(-241, callbacks.back().value);
    // The session is still there to be closed after the loss, but it takes no more commands.
    EXPECT_EQ(VRX_ERR_NOT_FOUND, VrxSendCommand(session, "*IDN?", 10000));
    // The list is read again only after the change was reported; before that it could still show
    // the instrument.
    ASSERT_TRUE(recorder.waitForDeviceChanges(changes + 1));
    EXPECT_NE(kResource, listedResources().back());
    EXPECT_EQ(VRX_SUCCESS, VrxCloseSensor(session));
}

} // namespace
