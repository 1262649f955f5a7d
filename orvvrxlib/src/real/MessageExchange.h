// IEEE 488.2 message exchange over one link: program messages written with
// the resource's termination, binary blocks as "<header> #<n><length><bytes>",
// and responses read to their termination, as a definite-length block with
// its terminator, or as an indefinite "#0" block to END.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "real/RealResource.h"
#include "real/Transport.h"

namespace orvvrx::real
{

struct Response
{
    bool block = false;        // a definite or indefinite block
    std::vector<uint8_t> bytes; // the text without its termination, or the block's bytes
    bool overlong = false;     // more bytes followed the announced block; they were dropped
};

class MessageExchange
{
public:
    MessageExchange(Transport& link, const ResourceOptions& options);

    // The silence allowed between two steps of a write or a read: an
    // instrument that keeps sending is waited for.
    void setPatience(std::chrono::milliseconds patience) { patience_ = patience; }

    IoStatus write(const std::string& message);
    // header, a blank, then the block, as one message.
    IoStatus writeBlock(const std::string& header, const std::vector<uint8_t>& data);
    IoStatus read(Response& response);
    // Device clear; whatever was read ahead is dropped with it.
    IoStatus clear();

    Transport& link() { return link_; }

private:
    void discardUnasked();
    IoStatus fill(std::size_t wanted, bool& end);
    IoStatus readBlock(Response& response, bool& end);
    IoStatus readText(Response& response, bool end);
    IoStatus finishBlock(Response& response, bool end);
    Clock::time_point deadline() const { return Clock::now() + patience_; }

    Transport& link_;
    ResourceOptions options_;
    std::chrono::milliseconds patience_{2000};
    std::vector<uint8_t> buffer_; // read and not used yet
    std::size_t used_ = 0;
    bool bufferEnd_ = false; // the last bytes in buffer_ carried END
};

// Whether a program message holds a query: a header that ends in '?',
// outside quoted strings and block data.
bool holdsQuery(const std::string& message);

} // namespace orvvrx::real
