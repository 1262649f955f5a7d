// Resource names of real instruments, as users type them elsewhere, and the
// settings a resource is opened with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvvrx::real
{

struct RealResource
{
    enum class Kind
    {
        Socket, // TCPIP[n]::host::port::SOCKET
        Vxi11,  // TCPIP[n]::host[::device][::INSTR]
        Serial, // ASRL<device path>::INSTR
        Usb,    // USB[n]::0xVVVV::0xPPPP::serial[::interface]::INSTR
    };
    Kind kind = Kind::Socket;
    std::string host;            // LAN
    uint16_t port = 0;           // raw socket
    std::string device = "inst0"; // VXI-11 logical device
    std::string path;            // serial line
    uint16_t vendor = 0;         // USB
    uint16_t product = 0;
    std::string serial;
    int interface = 0;
};

// Letter case of the keywords does not matter; nullopt when the name is not
// one of the forms above.
std::optional<RealResource> parseRealResource(std::string_view name);

struct ResourceOptions
{
    enum class Parity
    {
        None,
        Odd,
        Even,
        Mark,
        Space,
    };
    enum class Flow
    {
        None,
        XonXoff,
        RtsCts,
    };
    // Serial line.
    uint32_t baud = 9600;
    int dataBits = 8;
    Parity parity = Parity::None;
    int stopBits = 1;
    Flow flow = Flow::None;
    // Appended to every command written, and the byte that ends a response.
    std::string writeTermination = "\n";
    char readTermination = '\n';
    // Read SYSTem:ERRor? after every message and report what it holds.
    bool errorQueue = true;
};

// "key=value" pairs separated by blanks or commas: baud, data (5 to 8),
// parity (none, odd, even, mark, space), stop (1 or 2), flow (none, xonxoff,
// rtscts), term (lf, cr, crlf), errors (on, off). Unknown keys and bad
// values make the whole text invalid: nullopt, with the first fault in
// fault when given.
std::optional<ResourceOptions> parseResourceOptions(std::string_view text,
                                                    std::string* fault = nullptr);

} // namespace orvvrx::real
