// What orvvrx-instrument was asked to serve.
#ifndef ORVVRX_INSTRUMENT_COMMAND_LINE_H
#define ORVVRX_INSTRUMENT_COMMAND_LINE_H

#include <cstdint>
#include <string>
#include <vector>

namespace orvvrx::instrument
{

struct ServerOptions
{
    std::string resource; // empty: the first sensor that can be opened
    bool socket = false;
    std::string socketHost = "127.0.0.1";
    uint16_t socketPort = 5025;
    bool vxi11 = false;
    std::string vxi11Host = "127.0.0.1";
    uint16_t vxi11Port = 0;
    bool portmap = true;
    bool serial = false;
    std::string serialLink;
    bool help = false;
};

extern const char* const kUsage;

// False with the reason when the arguments make no sense.
bool parseCommandLine(const std::vector<std::string>& arguments, ServerOptions& options,
                      std::string& why);

} // namespace orvvrx::instrument

#endif
