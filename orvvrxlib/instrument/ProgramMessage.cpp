#include "ProgramMessage.h"

#include <cctype>

namespace orvvrx::instrument
{

void MessageFramer::reset()
{
    message_.clear();
    started_ = false;
    tooLong_ = false;
    state_ = State::Text;
    quote_ = 0;
    digitsLeft_ = 0;
    blockLeft_ = 0;
}

void MessageFramer::keep(char c)
{
    if (tooLong_)
    {
        return;
    }
    if (message_.size() >= maxMessage_)
    {
        // Read on to the message's end, keeping nothing.
        tooLong_ = true;
        std::string().swap(message_);
        return;
    }
    message_.push_back(c);
}

void MessageFramer::feed(const char* data, size_t size, const Done& done)
{
    for (size_t i = 0; i < size; ++i)
    {
        const char c = data[i];
        started_ = true;
        if (state_ == State::Block)
        {
            // Copy the block in one go where it lies in this chunk.
            const size_t take = static_cast<size_t>(std::min<uint64_t>(blockLeft_, size - i));
            if (!tooLong_ && message_.size() + take <= maxMessage_)
            {
                message_.append(data + i, take);
            }
            else if (!tooLong_)
            {
                tooLong_ = true;
                std::string().swap(message_);
            }
            blockLeft_ -= take;
            i += take - 1;
            if (blockLeft_ == 0)
            {
                state_ = State::Text;
            }
            continue;
        }
        if (c == '\n' && state_ != State::Quoted)
        {
            if (!message_.empty() && message_.back() == '\r')
            {
                message_.pop_back();
            }
            std::string message;
            message.swap(message_);
            const bool tooLong = tooLong_;
            reset();
            done(std::move(message), tooLong);
            continue;
        }
        if (c == '\n')
        {
            // A LF ends the message even inside quotes: the quote was not closed.
            state_ = State::Text;
            --i;
            continue;
        }
        keep(c);
        switch (state_)
        {
        case State::Text:
            if (c == '"' || c == '\'')
            {
                state_ = State::Quoted;
                quote_ = c;
            }
            else if (c == '#')
            {
                state_ = State::Hash;
            }
            break;
        case State::Quoted:
            if (c == quote_)
            {
                state_ = State::Text;
            }
            break;
        case State::Hash:
            // #0 (indefinite) runs to the LF; #H, #Q, #B are numbers.
            if (c >= '1' && c <= '9')
            {
                digitsLeft_ = c - '0';
                blockLeft_ = 0;
                state_ = State::LengthDigits;
            }
            else
            {
                state_ = State::Text;
            }
            break;
        case State::LengthDigits:
            if (!std::isdigit(static_cast<unsigned char>(c)))
            {
                // Not a block after all: the sensor will say so.
                state_ = State::Text;
                break;
            }
            blockLeft_ = blockLeft_ * 10 + static_cast<uint64_t>(c - '0');
            if (--digitsLeft_ == 0)
            {
                state_ = blockLeft_ > 0 ? State::Block : State::Text;
            }
            break;
        case State::Block:
            break;
        }
    }
}

namespace
{

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string trimmed(const std::string& text, size_t begin, size_t end)
{
    while (begin < end && (isBlank(text[begin]) || text[begin] == ';'))
    {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1]))
    {
        --end;
    }
    return text.substr(begin, end - begin);
}

// Where the block starting at text[hash] ('#') ends, and its data; false
// when no well-formed block starts there.
bool readBlock(const std::string& text, size_t hash, size_t& dataBegin, size_t& dataEnd)
{
    if (hash + 1 >= text.size())
    {
        return false;
    }
    const char digits = text[hash + 1];
    if (digits == '0')
    {
        dataBegin = hash + 2;
        dataEnd = text.size();
        if (dataEnd > dataBegin && text[dataEnd - 1] == '\n')
        {
            --dataEnd;
        }
        return true;
    }
    if (digits < '1' || digits > '9')
    {
        return false;
    }
    const size_t count = static_cast<size_t>(digits - '0');
    if (hash + 2 + count > text.size())
    {
        return false;
    }
    uint64_t length = 0;
    for (size_t i = hash + 2; i < hash + 2 + count; ++i)
    {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
        {
            return false;
        }
        length = length * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    dataBegin = hash + 2 + count;
    if (length > text.size() - dataBegin)
    {
        return false;
    }
    dataEnd = dataBegin + static_cast<size_t>(length);
    return true;
}

// One command of a text: its header (up to the first blank), as the
// sensor compares it, and what kind it is.
struct Header
{
    std::string name; // upper case, without a leading ':' or the '?'
    bool absolute = false;
    bool common = false;
    bool query = false;
};

Header headerOf(const std::string& text, size_t begin, size_t end)
{
    while (begin < end && isBlank(text[begin]))
    {
        ++begin;
    }
    Header header;
    header.absolute = begin < end && text[begin] == ':';
    header.common = begin < end && text[begin] == '*';
    for (size_t i = header.absolute ? begin + 1 : begin; i < end && !isBlank(text[i]); ++i)
    {
        header.name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(text[i]))));
    }
    header.query = !header.name.empty() && header.name.back() == '?';
    if (header.query)
    {
        header.name.pop_back();
    }
    return header;
}

// After ';' the sensor looks a header up under the path the previous
// header left, then from the root; a new call starts at the root. So a
// text is cut only before a command that the root finds the same either
// way and that leaves the same path behind: an absolute header, any
// command while only common ones (which leave the path alone) came before,
// or the repeat of such a header (its own path twice names no header).
void addText(SplitMessage& split, const std::string& text, size_t maxQueries)
{
    if (text.empty())
    {
        return;
    }
    // A text with a NUL byte is refused whole, as the sensor would.
    const bool cuttable = maxQueries > 0 && text.find('\0') == std::string::npos;
    size_t chunkBegin = 0;
    size_t queries = 0;
    bool onlyCommon = true;
    bool anchored = false;
    std::string previous;
    char quote = 0;
    size_t commandBegin = 0;
    for (size_t i = 0; i <= text.size(); ++i)
    {
        const char c = i < text.size() ? text[i] : ';';
        if (quote != 0)
        {
            quote = c == quote ? 0 : quote;
            continue;
        }
        if (c == '"' || c == '\'')
        {
            quote = c;
            continue;
        }
        if (c != ';')
        {
            continue;
        }
        const Header header = headerOf(text, commandBegin, i);
        const bool rootFinds =
            header.absolute || onlyCommon || (anchored && header.name == previous);
        if (cuttable && queries >= maxQueries && rootFinds && (!header.common || onlyCommon) &&
            !header.name.empty())
        {
            split.sends.push_back(
                {trimmed(text, chunkBegin, commandBegin - 1), false, {}, queries});
            chunkBegin = commandBegin;
            queries = 0;
        }
        queries += header.query ? 1 : 0;
        anchored = rootFinds;
        onlyCommon = onlyCommon && header.common;
        previous = header.name;
        commandBegin = i + 1;
    }
    const std::string rest = trimmed(text, chunkBegin, text.size());
    if (!rest.empty())
    {
        split.sends.push_back({rest, false, {}, queries});
    }
}

} // namespace

SplitMessage splitMessage(const std::string& message, size_t maxQueries)
{
    SplitMessage split;
    size_t textBegin = 0;    // commands not yet sent start here
    size_t commandBegin = 0; // the command being read starts here
    char quote = 0;
    for (size_t i = 0; i < message.size(); ++i)
    {
        const char c = message[i];
        if (quote != 0)
        {
            quote = c == quote ? 0 : quote;
            continue;
        }
        if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == ';')
        {
            commandBegin = i + 1;
        }
        else if (c == '?')
        {
            split.hasQuery = true;
        }
        else if (c == '#')
        {
            size_t dataBegin = 0;
            size_t dataEnd = 0;
            if (!readBlock(message, i, dataBegin, dataEnd))
            {
                continue;
            }
            addText(split, trimmed(message, textBegin, commandBegin), maxQueries);
            const std::string header = trimmed(message, commandBegin, i);
            split.sends.push_back({header, true, message.substr(dataBegin, dataEnd - dataBegin),
                                   headerOf(header, 0, header.size()).query ? 1u : 0u});
            i = dataEnd;
            while (i < message.size() && isBlank(message[i]))
            {
                ++i;
            }
            if (i < message.size() && message[i] == ';')
            {
                ++i;
            }
            textBegin = commandBegin = i;
            --i;
        }
    }
    addText(split, trimmed(message, textBegin, message.size()), maxQueries);
    return split;
}

} // namespace orvvrx::instrument
