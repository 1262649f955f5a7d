// The check of a typed resource name and options text: each form the
// library opens is told by its kind, each fault by what to mend.
#include <string>

#include <gtest/gtest.h>

#include "sensor/ResourceCheck.h"

namespace
{

// One typed text and the expected verdict. The text field is the kind or summary when valid is
// true, and the message about the fault when it is false.
struct CheckCase
{
    const char* typed;
    bool valid;
    const char* text;
};

// Takes the check as a function pointer, so names and options share one comparison of both flag
// and wording.
void ExpectChecks(ResourceCheck (*check)(const wxString&), const CheckCase& c)
{
    SCOPED_TRACE(c.typed);
    const ResourceCheck result = check(wxString::FromUTF8(c.typed));
    EXPECT_EQ(result.valid, c.valid);
    // Converted to a std::string so that the contents are compared, not pointers, and a failure
    // prints readable text.
    EXPECT_EQ(std::string(result.text.utf8_str()), c.text);
}

// Valid forms come first, then the faults. Letter case does not matter and the number after the
// interface may be left out. TCPIP may also omit ::INSTR, while ASRL and USB may not. USB ids are
// read as hex or decimal: 2391 is 0x0957 and 6038 is 0x1796. The limits are tested from just
// outside: ports 0 and 65536, and vendor id 0x10000, one above the 16-bit maximum. An empty part
// between two separators counts as a missing part, not as nothing.
const CheckCase kNames[] = {
    {"TCPIP::192.168.1.20::5025::SOCKET", true, "raw SCPI socket"},
    {"tcpip0::bench-7.lab::5025::socket", true, "raw SCPI socket"},
    {"TCPIP::192.168.1.20::INSTR", true, "VXI-11 instrument"},
    {"TCPIP::192.168.1.20", true, "VXI-11 instrument"},
    {"TCPIP1::192.168.1.20::inst0::INSTR", true, "VXI-11 instrument"},
    {"TCPIP::192.168.1.20::gpib0,5", true, "VXI-11 instrument"},
    {"ASRL/dev/ttyUSB0::INSTR", true, "serial line"},
    {"ASRL3::INSTR", true, "serial line"},
    {"USB0::0x0957::0x1796::MY12345678::INSTR", true, "USB instrument"},
    {"USB::0x0957::0x1796::MY12345678::0::INSTR", true, "USB instrument"},
    {"USB0::2391::6038::MY12345678::INSTR", true, "USB instrument"},
    {"", false, "type a resource name"},
    {"TCPIP::192.168.1.20 ::INSTR", false, "no blanks in a resource name"},
    {"GPIB0::5::INSTR", false, "unknown interface; use TCPIP, ASRL or USB"},
    {"TCPIPX::host::INSTR", false, "unknown interface; use TCPIP, ASRL or USB"},
    {"TCPIP", false, "host missing"},
    {"TCPIP::::INSTR", false, "host missing"},
    {"TCPIP::192.168.1.20::SOCKET", false, "port missing"},
    {"TCPIP::192.168.1.20::0::SOCKET", false, "port must be a number from 1 to 65535"},
    {"TCPIP::192.168.1.20::65536::SOCKET", false, "port must be a number from 1 to 65535"},
    {"TCPIP::192.168.1.20::http::SOCKET", false, "port must be a number from 1 to 65535"},
    {"TCPIP::192.168.1.20::5025::x::SOCKET", false,
     "too many parts; expected TCPIP::host::port::SOCKET"},
    {"TCPIP::192.168.1.20::5025", false, "expected ::INSTR or ::SOCKET at the end"},
    {"TCPIP::192.168.1.20::inst0::INTSR", false, "expected ::INSTR or ::SOCKET at the end"},
    {"TCPIP::192.168.1.20::::INSTR", false, "device name missing"},
    {"ASRL/dev/ttyUSB0", false, "expected ::INSTR at the end"},
    {"ASRL::INSTR", false, "device path missing"},
    {"ASRLdev/ttyUSB0::INSTR", false, "device path must start with /"},
    {"USB0::0x0957::0x1796::INSTR", false, "expected USB::0xVVVV::0xPPPP::serial::INSTR"},
    {"USB0::0x0957::0x1796::MY1::SOCKET", false, "expected ::INSTR at the end"},
    {"USB0::0x0957::0x1796::MY1::0::1::INSTR", false,
     "too many parts; expected USB::0xVVVV::0xPPPP::serial::INSTR"},
    {"USB0::0x10000::0x1796::MY1::INSTR", false,
     "vendor id must be a 16-bit number such as 0x0957"},
    {"USB0::0x0957::0xZZ::MY1::INSTR", false, "product id must be a 16-bit number such as 0x1796"},
    {"USB0::0x0957::0x1796::::INSTR", false, "serial number missing"},
    {"USB0::0x0957::0x1796::MY1::a::INSTR", false, "interface must be a number"},
};

TEST(ResourceCheckTest, NamesAreToldByKindOrFault)
{
    // The expectations do not stop the loop, so one run reports every row that fails.
    for (const CheckCase& c : kNames)
    {
        ExpectChecks(&CheckResourceName, c);
    }
}

// Pairs are divided by blanks, commas or both, and keys and values match in any letter case. Text
// of blanks alone counts as empty. "baud" without an equals sign is no pair at all, while "term="
// is a pair whose empty value is refused. The upper limit for baud, 4294967295, is the largest
// unsigned 32-bit number. The last row shows that a good first pair does not hide a bad second
// one.
const CheckCase kOptions[] = {
    {"", true, "default settings"},
    {"  ", true, "default settings"},
    {"baud=9600 data=8 parity=none stop=1 flow=none term=lf errors=on", true,
     "settings understood"},
    {"BAUD=115200,parity=Even, stop=2 flow=rtscts term=crlf errors=off", true,
     "settings understood"},
    {"data=5 flow=xonxoff term=cr parity=space", true, "settings understood"},
    {"speed=9600", false,
     "unknown key \"speed\"; use baud, data, parity, stop, flow, term or errors"},
    {"baud", false, "\"baud\" is not key=value"},
    {"baud=0", false, "bad value \"0\" for baud; use a number from 1 to 4294967295"},
    {"baud=fast", false, "bad value \"fast\" for baud; use a number from 1 to 4294967295"},
    {"data=9", false, "bad value \"9\" for data; use a number from 5 to 8"},
    {"parity=high", false, "bad value \"high\" for parity; use none, odd, even, mark, space"},
    {"stop=1.5", false, "bad value \"1.5\" for stop; use 1, 2"},
    {"flow=hardware", false, "bad value \"hardware\" for flow; use none, xonxoff, rtscts"},
    {"term=", false, "bad value \"\" for term; use lf, cr, crlf"},
    {"baud=9600 errors=maybe", false, "bad value \"maybe\" for errors; use on, off"},
};

TEST(ResourceCheckTest, OptionsAreCheckedPairByPair)
{
    for (const CheckCase& c : kOptions)
    {
        // The same helper as for the names, here given the options check.
        ExpectChecks(&CheckResourceOptions, c);
    }
}

} // namespace
