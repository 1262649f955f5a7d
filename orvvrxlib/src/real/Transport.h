// The byte link to one real instrument: a raw socket, the VXI-11 core
// channel, a serial line or a USBTMC device node. The message exchange on
// top of it (terminations, blocks, time-outs, the error queue) is the same
// for all of them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvvrx::real
{

using Clock = std::chrono::steady_clock;

enum class IoStatus
{
    Ok,
    TimedOut,    // the deadline passed first
    Lost,        // the instrument is gone: connection closed, unplugged, line hung up
    Failed,      // anything else the link refused
    Interrupted, // interrupt() was called
};

class Transport
{
public:
    virtual ~Transport() = default;

    // Writes every byte before the deadline. end marks the last bytes of a
    // program message on links that carry such a mark (VXI-11 END, USBTMC
    // EOM); stream links ignore it.
    virtual IoStatus write(const uint8_t* data, std::size_t size, bool end,
                           Clock::time_point deadline) = 0;
    // Waits until bytes arrive or the deadline passes and appends at most max
    // of them to out. end is set when the instrument marked the end of its
    // response (VXI-11 END, USBTMC EOM); stream links never set it.
    virtual IoStatus read(std::vector<uint8_t>& out, std::size_t max, bool& end,
                          Clock::time_point deadline) = 0;
    // Device clear: VXI-11 device_clear, the USBTMC clear, and for stream
    // links draining and discarding what arrives until the line is quiet.
    virtual IoStatus clear(Clock::time_point deadline) = 0;
    // From any thread: a blocked call returns Interrupted at once, and so do
    // all later ones.
    virtual void interrupt() = 0;
    // Whether read() reports the end of a response.
    virtual bool marksEnd() const = 0;
};

} // namespace orvvrx::real
