// The instrument on a serial line: a pseudo-terminal in raw mode whose
// device a client opens as it would a USB serial adapter.
#ifndef ORVVRX_INSTRUMENT_SERIAL_LINE_H
#define ORVVRX_INSTRUMENT_SERIAL_LINE_H

#include <memory>
#include <string>

#include "EventLoop.h"
#include "Instrument.h"
#include "StreamClient.h"

namespace orvvrx::instrument
{

class SerialLine
{
public:
    // While no client holds the line open, it is looked at again this often.
    static constexpr std::chrono::milliseconds kHangupRetry{100};

    SerialLine(EventLoop& loop, Instrument& instrument);
    ~SerialLine(); // closes the line and removes its link
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // link: a symbolic link to the device to make (may be empty).
    bool open(const std::string& link, std::string& why);
    const std::string& path() const { return path_; }
    void instrumentChanged();

private:
    void watchLater();
    void watchOpens();
    // Takes in who opened and closed the device so far; false when that let
    // the client go.
    bool takeInOpensAndCloses();

    EventLoop& loop_;
    Instrument& instrument_;
    int master_ = -1;
    std::string path_;
    std::string link_;
    std::unique_ptr<StreamClient> client_;
    EventLoop::TimerId retry_ = 0;
    // Opens and closes of the device, in the order they happened: a client
    // that closes while the loop is busy, and one that opens at once after
    // it, hang the line up too briefly for a poll to see. They are taken in
    // before the client reads or writes, so that the next client's bytes
    // are never taken for the last one's.
    int opensWatch_ = -1;
    int opens_ = 0;
    // Work left in the loop by a line that is gone sees this expired.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace orvvrx::instrument

#endif
