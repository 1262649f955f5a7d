/*
 * Turns resource names and option texts into checked values, or into nothing when any part is
 * wrong. parseRealResource() splits a name at "::" and lets the leading keyword and the number of
 * fields choose the LAN, USB or serial form. parseResourceOptions() starts from the defaults and
 * applies its pairs in order through setOption(), so a later pair overrides an earlier one.
 * Keywords match in either case, while hosts, devices, serial numbers and paths keep theirs.
 */
#include "real/RealResource.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace orvvrx::real
{

namespace
{
std::string upper(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

// Empty fields are kept: "A::::B" gives "A", "" and "B". An empty name gives one empty field, so
// the result always has a first element.
std::vector<std::string_view> splitFields(std::string_view name)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t found = name.find("::", start);
        fields.push_back(name.substr(start, found - start));
        if (found == std::string_view::npos)
        {
            return fields;
        }
        start = found + 2;
    }
}

// The board number after the interface keyword: none, or decimal digits.
bool boardSuffix(std::string_view field, std::string_view keyword)
{
    // A field shorter than the keyword fails here, which keeps the next substr() within range.
    // "TCPIP" and "TCPIP12" pass, "TCPIPX" does not.
    if (upper(field.substr(0, keyword.size())) != keyword)
    {
        return false;
    }
    const std::string_view digits = field.substr(keyword.size());
    return std::all_of(digits.begin(), digits.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

template <typename Number> bool readNumber(std::string_view text, Number& value, int base = 10)
{
    if (text.empty())
    {
        return false;
    }
    // The whole text must be the number: "12ab" is refused, and so is 70000 for a 16-bit value,
    // which does not fit. After a refusal value may still have changed, as with the 12 of "12ab".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

bool readHex16(std::string_view text, uint16_t& value)
{
    // The prefix is cut off because from_chars() does not accept it. "0x1234" gives 4660, while
    // "1234" without it is read as decimal.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    {
        return readNumber(text.substr(2), value, 16);
    }
    return readNumber(text, value);
}

bool validHost(std::string_view host)
{
    return !host.empty() && std::none_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isspace(c) != 0 || std::iscntrl(c) != 0;
    });
}

std::optional<RealResource> parseLan(const std::vector<std::string_view>& fields)
{
    RealResource resource;
    resource.host = std::string(fields[1]);
    if (!validHost(resource.host))
    {
        return std::nullopt;
    }
    const std::string last = upper(fields.back());
    // A socket name needs all four fields, as in "TCPIP::host::5025::SOCKET". Without the port it
    // falls through and is refused below, where "SOCKET" is not allowed as a device name.
    if (fields.size() == 4 && last == "SOCKET")
    {
        resource.kind = RealResource::Kind::Socket;
        return readNumber(fields[2], resource.port) && resource.port != 0
                   ? std::optional<RealResource>(resource)
                   : std::nullopt;
    }
    resource.kind = RealResource::Kind::Vxi11;
    // host, host::INSTR, host::device, host::device::INSTR
    std::size_t count = fields.size();
    // Without the optional suffix, count is 2 for a host alone and 3 with a device.
    // "TCPIP::host::INSTR" gives 2 and keeps the default device; "TCPIP::INSTR" gives 1 and is
    // refused.
    if (last == "INSTR")
    {
        --count;
    }
    if (count == 3)
    {
        resource.device = std::string(fields[2]);
        if (resource.device.empty() || upper(resource.device) == "SOCKET")
        {
            return std::nullopt;
        }
    }
    return count == 2 || count == 3 ? std::optional<RealResource>(resource) : std::nullopt;
}

std::optional<RealResource> parseUsb(const std::vector<std::string_view>& fields)
{
    // A sixth field puts the interface number between the serial number and "INSTR"; with five,
    // the interface keeps its default.
    if ((fields.size() != 5 && fields.size() != 6) || upper(fields.back()) != "INSTR")
    {
        return std::nullopt;
    }
    RealResource resource;
    resource.kind = RealResource::Kind::Usb;
    resource.serial = std::string(fields[3]);
    if (!readHex16(fields[1], resource.vendor) || !readHex16(fields[2], resource.product) ||
        resource.serial.empty() ||
        (fields.size() == 6 && !readNumber(fields[4], resource.interface)))
    {
        return std::nullopt;
    }
    return resource;
}
} // namespace

std::optional<RealResource> parseRealResource(std::string_view name)
{
    const std::vector<std::string_view> fields = splitFields(name);
    if (fields.size() >= 2 && boardSuffix(fields[0], "TCPIP"))
    {
        return parseLan(fields);
    }
    if (fields.size() >= 5 && boardSuffix(fields[0], "USB"))
    {
        return parseUsb(fields);
    }
    // Something must follow the four letters, so that the path is never empty and front() below is
    // valid.
    if (fields.size() == 2 && upper(fields[0].substr(0, 4)) == "ASRL" &&
        upper(fields[1]) == "INSTR" && fields[0].size() > 4)
    {
        RealResource resource;
        resource.kind = RealResource::Kind::Serial;
        resource.path = std::string(fields[0].substr(4));
        // A bare number names the usual line of that number.
        uint16_t number = 0;
        // The number is only a test and the digits are used as written: "ASRL1::INSTR" becomes
        // "/dev/ttyS1". Anything else must be an absolute path.
        if (readNumber(resource.path, number))
        {
            resource.path = "/dev/ttyS" + resource.path;
        }
        if (resource.path.front() != '/')
        {
            return std::nullopt;
        }
        return resource;
    }
    return std::nullopt;
}

namespace
{
// Matches exactly and leaves out alone when nothing fits, so the name must already be in lower
// case.
template <typename Value, std::size_t Count>
bool choose(const std::pair<const char*, Value> (&table)[Count], const std::string& name, Value& out)
{
    for (const auto& [known, value] : table)
    {
        if (name == known)
        {
            out = value;
            return true;
        }
    }
    return false;
}

// A refused value may already be stored in options; the caller therefore drops the whole set on
// false.
bool setOption(ResourceOptions& options, const std::string& key, const std::string& value)
{
    if (key == "baud")
    {
        return readNumber(value, options.baud) && options.baud > 0;
    }
    if (key == "data")
    {
        return readNumber(value, options.dataBits) && options.dataBits >= 5 &&
               options.dataBits <= 8;
    }
    if (key == "stop")
    {
        return readNumber(value, options.stopBits) &&
               (options.stopBits == 1 || options.stopBits == 2);
    }
    if (key == "parity")
    {
        static const std::pair<const char*, ResourceOptions::Parity> kParities[] = {
            {"none", ResourceOptions::Parity::None},   {"odd", ResourceOptions::Parity::Odd},
            {"even", ResourceOptions::Parity::Even},   {"mark", ResourceOptions::Parity::Mark},
            {"space", ResourceOptions::Parity::Space},
        };
        return choose(kParities, value, options.parity);
    }
    if (key == "flow")
    {
        static const std::pair<const char*, ResourceOptions::Flow> kFlows[] = {
            {"none", ResourceOptions::Flow::None},
            {"xonxoff", ResourceOptions::Flow::XonXoff},
            {"rtscts", ResourceOptions::Flow::RtsCts},
        };
        return choose(kFlows, value, options.flow);
    }
    if (key == "term")
    {
        static const std::pair<const char*, const char*> kTerms[] = {
            {"lf", "\n"}, {"cr", "\r"}, {"crlf", "\r\n"}};
        const char* bytes = nullptr;
        if (!choose(kTerms, value, bytes))
        {
            return false;
        }
        options.writeTermination = bytes;
        // Reading stops at the last byte of what is written: for "crlf" that is the line feed, and
        // the exchange removes the carriage return before it.
        options.readTermination = options.writeTermination.back();
        return true;
    }
    if (key == "errors")
    {
        options.errorQueue = value == "on";
        return value == "on" || value == "off";
    }
    return false;
}
} // namespace

// Blanks, tabs and commas separate pairs in any mix, so "baud=9600, term=crlf" holds two. None may
// stand around '=': "baud = 9600" fails at "baud". Empty text gives the defaults.
std::optional<ResourceOptions> parseResourceOptions(std::string_view text, std::string* fault)
{
    ResourceOptions options;
    std::size_t position = 0;
    while (position < text.size())
    {
        const std::size_t start = text.find_first_not_of(" \t,", position);
        if (start == std::string_view::npos)
        {
            break;
        }
        std::size_t end = text.find_first_of(" \t,", start);
        if (end == std::string_view::npos)
        {
            end = text.size();
        }
        const std::string_view pair = text.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        std::string key(pair.substr(0, equals));
        std::string value(equals == std::string_view::npos ? "" : pair.substr(equals + 1));
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::transform(value.begin(), value.end(), value.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (equals == std::string_view::npos || !setOption(options, key, value))
        {
            // The caller may pass null; otherwise it gets the refused pair as it was typed, before
            // lowering.
            if (fault != nullptr)
            {
                *fault = std::string(pair);
            }
            return std::nullopt;
        }
        position = end;
    }
    return options;
}

} // namespace orvvrx::real
