/*
 * Turns program messages into bytes for a link and cuts the bytes that come back into responses.
 * Both write methods first drop whatever came unasked, then send; read() looks at the first byte
 * and goes on to readText() or readBlock(). These share buffer_, where used_ marks the first byte
 * not handed out yet and bufferEnd_ tells that END came with the last bytes. Bytes read beyond one
 * response stay there for the next read() until a write or clear() drops them. holdsQuery() stands
 * apart: it scans text and touches no link.
 */
#include "real/MessageExchange.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace orvvrx::real
{

namespace
{
constexpr std::size_t kChunk = 1 << 16;
// Writes go in pieces, each with the full patience: a slow serial line
// takes long for a large block and still makes progress.
constexpr std::size_t kWritePiece = 1 << 20;

bool isDigit(uint8_t byte)
{
    return byte >= '0' && byte <= '9';
}
} // namespace

// The link is held by reference and must outlive the exchange; the options are copied, so later
// changes to the caller's have no effect here.
MessageExchange::MessageExchange(Transport& link, const ResourceOptions& options)
    : link_(link), options_(options)
{
}

// What a stream link holds before a message was sent for no command: the
// late answer of one that timed out, or bytes the instrument sent unasked.
void MessageExchange::discardUnasked()
{
    buffer_.clear();
    used_ = 0;
    bufferEnd_ = false;
    if (link_.marksEnd())
    {
        return; // every read asks: nothing comes unasked
    }
    std::vector<uint8_t> dropped;
    bool end = false;
    // The deadline is the present moment, so the loop ends at the first read that times out, fails
    // or adds nothing. Its status is not passed on: the write that follows reports its own.
    while (link_.read(dropped, kChunk, end, Clock::now()) == IoStatus::Ok && !dropped.empty())
    {
        dropped.clear();
    }
}

IoStatus MessageExchange::write(const std::string& message)
{
    discardUnasked();
    std::string bytes = message + options_.writeTermination;
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const std::size_t piece = std::min(kWritePiece, bytes.size() - done);
        // Tells the link where the message ends. A message of 2.5 MiB goes as 1, 1 and 0.5 MiB,
        // and only the third piece carries the mark; marking an earlier one would split the
        // message in two.
        const bool last = done + piece == bytes.size();
        const IoStatus status = link_.write(reinterpret_cast<const uint8_t*>(bytes.data()) + done,
                                            piece, last, deadline());
        if (status != IoStatus::Ok)
        {
            return status;
        }
        done += piece;
    }
    return IoStatus::Ok;
}

IoStatus MessageExchange::writeBlock(const std::string& header, const std::vector<uint8_t>& data)
{
    discardUnasked();
    const std::string length = std::to_string(data.size());
    // The digit after '#' counts the digits of the length: 1500 bytes under the header "DATA"
    // start with "DATA #41500".
    const std::string head = header + " #" + std::to_string(length.size()) + length;
    // Header, data and termination are joined before sending, so that the pieces can be cut
    // anywhere and the end mark still falls on the very last byte.
    std::vector<uint8_t> bytes;
    bytes.reserve(head.size() + data.size() + options_.writeTermination.size());
    bytes.insert(bytes.end(), head.begin(), head.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.insert(bytes.end(), options_.writeTermination.begin(), options_.writeTermination.end());
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const std::size_t piece = std::min(kWritePiece, bytes.size() - done);
        const IoStatus status =
            link_.write(bytes.data() + done, piece, done + piece == bytes.size(), deadline());
        if (status != IoStatus::Ok)
        {
            return status;
        }
        done += piece;
    }
    return IoStatus::Ok;
}

// Reads until at least wanted unused bytes are buffered or the response
// ended.
IoStatus MessageExchange::fill(std::size_t wanted, bool& end)
{
    // Stops at END even when fewer bytes than wanted are there, so callers must check the buffered
    // size after an Ok. Reading on would mix the next response into this one.
    while (buffer_.size() - used_ < wanted && !bufferEnd_)
    {
        // Starting over once all is used keeps the buffer from growing with every response. It
        // also moves used_, so positions kept across a call must count from used_.
        if (used_ == buffer_.size())
        {
            buffer_.clear();
            used_ = 0;
        }
        bool marked = false;
        const IoStatus status = link_.read(buffer_, kChunk, marked, deadline());
        if (status != IoStatus::Ok)
        {
            return status;
        }
        bufferEnd_ = marked;
    }
    end = bufferEnd_;
    return IoStatus::Ok;
}

IoStatus MessageExchange::read(Response& response)
{
    response = Response();
    bool end = false;
    // One byte is enough to choose the form: '#' may open a block, anything else is text. An empty
    // response that only carries END goes to readText() and gives empty bytes.
    if (IoStatus status = fill(1, end); status != IoStatus::Ok)
    {
        return status;
    }
    if (buffer_.size() > used_ && buffer_[used_] == '#')
    {
        return readBlock(response, end);
    }
    return readText(response, end);
}

IoStatus MessageExchange::readText(Response& response, bool end)
{
    response.block = false;
    std::size_t scanned = 0; // from used_, which a fill may move
    while (true)
    {
        const auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(used_ + scanned);
        const auto found = std::find(begin, buffer_.end(), static_cast<uint8_t>(options_.readTermination));
        // With "1.5\n2\n" buffered, the first call returns "1.5" and sets used_ to 4, and the next
        // read() starts at the "2" without asking the link. At END without a termination, all that
        // is left is the text.
        if (found != buffer_.end() || end)
        {
            const auto first = buffer_.begin() + static_cast<std::ptrdiff_t>(used_);
            response.bytes.assign(first, found);
            // The search looks for the last termination byte only, so with a two-byte termination
            // "1.5\r\n" leaves a carriage return behind the text.
            if (options_.writeTermination.size() == 2 && !response.bytes.empty() &&
                response.bytes.back() == '\r')
            {
                response.bytes.pop_back();
            }
            used_ = found == buffer_.end() ? buffer_.size()
                                           : static_cast<std::size_t>(found - buffer_.begin()) + 1;
            // END belongs to the last buffered bytes, so the mark may go only when those are used
            // up; left set, it would keep fill() from reading the next response.
            if (used_ == buffer_.size())
            {
                bufferEnd_ = false;
            }
            return IoStatus::Ok;
        }
        // Bytes already searched are not searched again. Asking for one byte more than is buffered
        // makes fill() read at least once, unless END was reached.
        scanned = buffer_.size() - used_;
        if (IoStatus status = fill(buffer_.size() - used_ + 1, end); status != IoStatus::Ok)
        {
            return status;
        }
    }
}

// Every way back to readText() before used_ is moved hands over the response from its '#' on, so a
// malformed block header comes out as plain text with nothing lost.
IoStatus MessageExchange::readBlock(Response& response, bool& end)
{
    response.block = true;
    if (IoStatus status = fill(2, end); status != IoStatus::Ok)
    {
        return status;
    }
    if (buffer_.size() - used_ < 2 || !isDigit(buffer_[used_ + 1]))
    {
        return readText(response, end); // a lone '#' is text
    }
    const std::size_t digits = buffer_[used_ + 1] - '0';
    if (digits == 0)
    {
        // Indefinite: to END, or to the termination on links without END.
        used_ += 2;
        if (!link_.marksEnd())
        {
            const IoStatus status = readText(response, end);
            // readText() sets block to false, so it has to be set again after the call.
            response.block = true;
            return status;
        }
        while (!end)
        {
            if (IoStatus status = fill(buffer_.size() - used_ + 1, end); status != IoStatus::Ok)
            {
                return status;
            }
        }
        response.bytes.assign(buffer_.begin() + static_cast<std::ptrdiff_t>(used_), buffer_.end());
        // A last byte equal to the read termination is taken as the terminator that came with END,
        // not as data.
        if (!response.bytes.empty() && response.bytes.back() == static_cast<uint8_t>(options_.readTermination))
        {
            response.bytes.pop_back();
        }
        buffer_.clear();
        used_ = 0;
        bufferEnd_ = false;
        return IoStatus::Ok;
    }
    if (IoStatus status = fill(2 + digits, end); status != IoStatus::Ok)
    {
        return status;
    }
    if (buffer_.size() - used_ < 2 + digits)
    {
        return readText(response, end);
    }
    // For "#3123" digits is 3 and length grows 1, 12, 123; used_ then moves past 5 bytes. Nine
    // digits at most keep length below 1000000000.
    std::size_t length = 0;
    for (std::size_t i = 0; i < digits; ++i)
    {
        const uint8_t digit = buffer_[used_ + 2 + i];
        if (!isDigit(digit))
        {
            return readText(response, end);
        }
        length = length * 10 + (digit - '0');
    }
    used_ += 2 + digits;

    // What is buffered already, then the rest straight into the response.
    const std::size_t buffered = std::min(length, buffer_.size() - used_);
    response.bytes.reserve(length);
    response.bytes.assign(buffer_.begin() + static_cast<std::ptrdiff_t>(used_),
                          buffer_.begin() + static_cast<std::ptrdiff_t>(used_ + buffered));
    used_ += buffered;
    if (used_ == buffer_.size())
    {
        buffer_.clear();
        used_ = 0;
    }
    // Each read asks for the missing bytes only, so neither the terminator nor a following
    // response can land in the block.
    while (response.bytes.size() < length)
    {
        if (bufferEnd_)
        {
            return IoStatus::Failed; // END before the announced length
        }
        bool marked = false;
        const IoStatus status =
            link_.read(response.bytes, length - response.bytes.size(), marked, deadline());
        if (status != IoStatus::Ok)
        {
            return status;
        }
        bufferEnd_ = marked;
    }
    // END counts here only when nothing is buffered after the block; otherwise a terminator, or
    // surplus bytes, are still to be looked at.
    end = bufferEnd_ && buffer_.size() == used_;
    return finishBlock(response, end);
}

// After the announced bytes: the terminator, or END with the last byte.
IoStatus MessageExchange::finishBlock(Response& response, bool end)
{
    if (end)
    {
        bufferEnd_ = false;
        return IoStatus::Ok;
    }
    const std::size_t terminator = options_.writeTermination.size() == 2 ? 2 : 1;
    const IoStatus status = fill(terminator, end);
    // On a link without END, a block with no terminator costs one full patience of waiting here
    // before it is returned as complete.
    if (status == IoStatus::TimedOut)
    {
        return IoStatus::Ok; // an instrument that ends blocks with nothing
    }
    if (status != IoStatus::Ok)
    {
        return status;
    }
    const std::size_t available = buffer_.size() - used_;
    const bool crlf = terminator == 2 && available >= 2 && buffer_[used_] == '\r' &&
                      buffer_[used_ + 1] == '\n';
    const bool single = buffer_[used_] == static_cast<uint8_t>(options_.readTermination);
    if (crlf || single)
    {
        used_ += crlf ? 2 : 1;
        if (used_ == buffer_.size())
        {
            buffer_.clear();
            used_ = 0;
            bufferEnd_ = false;
            return IoStatus::Ok;
        }
    }
    // Bytes beyond the announced block belong to no response.
    response.overlong = true;
    return IoStatus::Ok;
}

IoStatus MessageExchange::clear()
{
    buffer_.clear();
    used_ = 0;
    bufferEnd_ = false;
    return link_.clear(deadline());
}

// Follows the message unit by unit: ';' starts a new header, and a blank after its first
// characters ends it. "VOLT 5;CURR?" is a query through its second unit, while "DISP 'ok?'" is
// none, because its mark stands in a string.
bool holdsQuery(const std::string& message)
{
    bool header = true; // reading a header
    bool lastWasMark = false;
    for (std::size_t i = 0; i < message.size(); ++i)
    {
        const char c = message[i];
        if (c == '"' || c == '\'')
        {
            // A doubled quote inside a string reads as two strings side by side, which skips the
            // same characters.
            const std::size_t close = message.find(c, i + 1);
            if (close == std::string::npos)
            {
                break;
            }
            i = close;
            header = false;
            continue;
        }
        if (c == '#' && i + 1 < message.size() && std::isdigit(static_cast<unsigned char>(message[i + 1])))
        {
            const std::size_t digits = static_cast<std::size_t>(message[i + 1] - '0');
            if (digits == 0)
            {
                break; // an indefinite block runs to the end
            }
            std::size_t length = 0;
            for (std::size_t d = 0; d < digits && i + 2 + d < message.size(); ++d)
            {
                length = length * 10 + static_cast<std::size_t>(message[i + 2 + d] - '0');
            }
            // Lands on the last data byte, and the loop's own step then leaves the block. In "A
            // #13abc;B?" the '#' is at 2, so i becomes 2 + 1 + 1 + 3 = 7, the "c", and the scan
            // goes on at ';'.
            i += 1 + digits + length;
            header = false;
            continue;
        }
        if (c == ';')
        {
            if (header && lastWasMark)
            {
                return true;
            }
            header = true;
            lastWasMark = false;
            continue;
        }
        if (header)
        {
            if (std::isspace(static_cast<unsigned char>(c)))
            {
                // A mark right before the blank makes a query with parameters, as in "MEAS? 10".
                if (lastWasMark)
                {
                    return true;
                }
                // Leading blanks stay in the header.
                if (i > 0 && !std::isspace(static_cast<unsigned char>(message[i - 1])) && message[i - 1] != ';')
                {
                    header = false;
                }
                continue;
            }
            // Only the header's last character counts, so a mark followed by further header
            // characters is forgotten.
            lastWasMark = c == '?';
        }
    }
    return header && lastWasMark;
}

} // namespace orvvrx::real
