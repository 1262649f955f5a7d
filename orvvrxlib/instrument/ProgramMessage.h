// Program messages as they arrive on a wire, and as the library takes them.
#ifndef ORVVRX_INSTRUMENT_PROGRAM_MESSAGE_H
#define ORVVRX_INSTRUMENT_PROGRAM_MESSAGE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvvrx::instrument
{

// The most a message may hold: the library's largest block and room for
// its commands. Longer messages are read to their end and dropped.
constexpr size_t kMaxMessage = (16u << 20) + (1u << 20);

// Cuts a byte stream into LF-terminated messages. A definite-length block
// (#<n><length><bytes>) may hold LF bytes; an indefinite one (#0) runs to
// the LF. One CR before the LF is dropped.
class MessageFramer
{
public:
    using Done = std::function<void(std::string&& message, bool tooLong)>;

    explicit MessageFramer(size_t maxMessage = kMaxMessage) : maxMessage_(maxMessage) {}
    void feed(const char* data, size_t size, const Done& done);
    // Bytes of a message not yet ended were received.
    bool midMessage() const { return started_; }
    void reset();

private:
    enum class State
    {
        Text,
        Quoted,
        Hash,
        LengthDigits,
        Block
    };
    void keep(char c);

    size_t maxMessage_;
    std::string message_;
    bool started_ = false;
    bool tooLong_ = false;
    State state_ = State::Text;
    char quote_ = 0;
    int digitsLeft_ = 0;
    uint64_t blockLeft_ = 0;
};

// One call into the library: a text command, or a block with its header.
struct LibrarySend
{
    std::string command;
    bool block = false;
    std::string data;
    size_t queries = 0; // commands whose header ends in '?'
};

struct SplitMessage
{
    std::vector<LibrarySend> sends;
    bool hasQuery = false; // a header ends in '?'
};

// The library takes a command as a C string of at most 1 MiB, so a command
// that carries block data (which may hold any byte) goes as a block of its
// own; the commands around it are sent as texts, in order. Blanks, CR and
// LF that end a text are dropped, and so is the LF that ends an indefinite
// block (its NL^END).
//
// With maxQueries > 0, a text of more queries is cut into texts of about
// that many, so that the answers the library makes for one call stay few;
// only where the cut cannot change how the sensor reads a header (see
// ProgramMessage.cpp), so a text may keep more.
SplitMessage splitMessage(const std::string& message, size_t maxQueries = 0);

} // namespace orvvrx::instrument

#endif
