/*
 * Checks the parsers for resource names and option texts, which need no instrument or device.
 * Accepted names are compared field by field, and refused ones must give an empty result. Option
 * texts are read over defaults, and a bad one must also name the item at fault.
 */
#include <gtest/gtest.h>

#include "real/RealResource.h"

namespace
{
using orvvrx::real::parseRealResource;
using orvvrx::real::parseResourceOptions;
using Kind = orvvrx::real::RealResource::Kind;

TEST(RealResourceTest, NamesAsUsersTypeThem)
{
    const auto socket = parseRealResource("TCPIP0::192.168.1.5::5025::SOCKET");
    ASSERT_TRUE(socket);
    EXPECT_EQ(Kind::Socket, socket->kind);
    EXPECT_EQ("192.168.1.5", socket->host);
    EXPECT_EQ(5025, socket->port);

    // Three spellings of one resource: the prefix may be in lower case, the board number and INSTR
    // may be left out, and the device then defaults to inst0.
    for (const char* name : {"TCPIP::scope.lab", "tcpip1::scope.lab::INSTR",
                             "TCPIP::scope.lab::inst0::INSTR"})
    {
        const auto vxi11 = parseRealResource(name);
        ASSERT_TRUE(vxi11) << name;
        EXPECT_EQ(Kind::Vxi11, vxi11->kind) << name;
        EXPECT_EQ("scope.lab", vxi11->host) << name;
        EXPECT_EQ("inst0", vxi11->device) << name;
    }

    const auto serial = parseRealResource("ASRL/dev/ttyUSB0::INSTR");
    ASSERT_TRUE(serial);
    EXPECT_EQ(Kind::Serial, serial->kind);
    EXPECT_EQ("/dev/ttyUSB0", serial->path);
    // The short form maps the number unchanged, so ASRL1 is ttyS1.
    EXPECT_EQ("/dev/ttyS1", parseRealResource("ASRL1::INSTR")->path);

    const auto usb = parseRealResource("USB0::0x0957::0x1796::MY123::1::INSTR");
    ASSERT_TRUE(usb);
    EXPECT_EQ(Kind::Usb, usb->kind);
    EXPECT_EQ(0x0957, usb->vendor);
    EXPECT_EQ(0x1796, usb->product);
    EXPECT_EQ("MY123", usb->serial);
    EXPECT_EQ(1, usb->interface);
}

TEST(RealResourceTest, RefusesWhatIsNoResource)
{
    // Near misses, each wrong in one way: ports outside 1 to 65535, a space in the host, a part
    // too many, a serial path without INSTR, an empty USB serial number.
    for (const char* name :
         {"", "TCPIP", "TCPIP::", "TCPIP::host::0::SOCKET", "TCPIP::host::70000::SOCKET",
          "TCPIP::host::port::SOCKET", "TCPIPX::host", "TCPIP::host::a::b::INSTR",
          "TCPIP::ho st::INSTR", "ASRL::INSTR", "ASRLtty::INSTR", "ASRL/dev/ttyS0",
          "USB0::0xZZ::0x1::S::INSTR", "USB0::0x1::0x2::::INSTR", "GPIB0::5::INSTR"})
    {
        EXPECT_FALSE(parseRealResource(name)) << name;
    }
}

TEST(RealResourceTest, OptionsReadWithDefaultsAndFaults)
{
    const auto defaults = parseResourceOptions("");
    ASSERT_TRUE(defaults);
    EXPECT_EQ(9600U, defaults->baud);
    EXPECT_EQ("\n", defaults->writeTermination);
    EXPECT_TRUE(defaults->errorQueue);

    // Commas and spaces both separate items, and values are matched without regard to case, as
    // "Even" shows.
    const auto set = parseResourceOptions("baud=115200, data=7 parity=Even stop=2 flow=rtscts "
                                          "term=crlf errors=off");
    ASSERT_TRUE(set);
    EXPECT_EQ(115200U, set->baud);
    EXPECT_EQ(7, set->dataBits);
    EXPECT_EQ(orvvrx::real::ResourceOptions::Parity::Even, set->parity);
    EXPECT_EQ(2, set->stopBits);
    EXPECT_EQ(orvvrx::real::ResourceOptions::Flow::RtsCts, set->flow);
    EXPECT_EQ("\r\n", set->writeTermination);
    // term=crlf changes only what is written; reading still ends at LF, which also closes a CR LF.
    EXPECT_EQ('\n', set->readTermination);
    EXPECT_FALSE(set->errorQueue);

    for (const char* text : {"baud=0", "data=9", "stop=3", "parity=maybe", "colour=red", "baud"})
    {
        std::string fault;
        EXPECT_FALSE(parseResourceOptions(text, &fault)) << text;
        // The fault is the whole item as typed, not just its key or value.
        EXPECT_EQ(text, fault);
    }
}
} // namespace
