// The simulated sensor as an instrument on a wire: IEEE 488.2 message
// exchange on top of one library session. Loop thread only; the library's
// callbacks reach it as work posted to the loop.
#ifndef ORVVRX_INSTRUMENT_INSTRUMENT_H
#define ORVVRX_INSTRUMENT_INSTRUMENT_H

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EventLoop.h"
#include "ProgramMessage.h"

namespace orvvrx::instrument
{

using ClientId = uint64_t;

// An error of the message exchange, for the sensor's own error queue.
struct ExchangeError
{
    int64_t code;
    const char* text;
};

class Instrument
{
public:
    // Messages sent to the library and not yet acknowledged, at most.
    static constexpr size_t kMaxInFlight = 64;
    // Output queue: past this many bytes of responses unread, no further
    // query goes to the library until the client reads.
    static constexpr size_t kMaxUnread = 1u << 20;
    // Queries handed to the library and not yet answered, at most (a call
    // that cannot be cut goes alone); the library makes all answers of one
    // call at once, each of up to a 1 MiB block.
    static constexpr size_t kQueriesAtOnce = 4;

    explicit Instrument(EventLoop& loop);
    ~Instrument();
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    // Opens the driver and the sensor (the first one listed that can be
    // opened when resource is empty); false with the reason otherwise.
    bool open(const std::string& resource, std::string& why);
    void close();
    const std::string& resource() const { return resource_; }

    // One client owns the sensor at a time.
    ClientId newClient() { return nextClient_++; }
    bool claim(ClientId client);
    // The owner leaves: what it left unread or still coming is dropped.
    void release(ClientId client);
    ClientId owner() const { return owner_; }

    // How a new message treats a response not yet read: raw sockets and
    // serial lines read every response in turn; VXI-11 discards it (-410).
    enum class Unread
    {
        Keep,
        Interrupt
    };
    bool canAccept() const;
    // A whole program message, without its terminator; tooLong when it was
    // dropped for its size (-223).
    void send(std::string message, Unread unread, bool tooLong = false);

    // Messages sent and not yet complete.
    bool busy() const;
    // Bytes of responses not yet read. A raw socket or serial line client
    // may read a response while its message is still being answered.
    size_t unreadBytes() const;
    // True while the output queue holds as much as it may.
    bool outputFull() const { return unreadBytes_ >= kMaxUnread; }
    // Bytes of answers held for clients: unread, read and still held with
    // the rest of their piece, and not yet readable.
    size_t queuedBytes() const;
    // A read of up to max bytes, stopping after termChar (when >= 0), can
    // be whole now: it fills max, reaches termChar or the end of the
    // response, or the output queue is full and the rest waits for a read.
    bool canRead(size_t max, int termChar) const;
    // Takes up to max bytes of the oldest response, stopping after
    // termChar (when >= 0). end: its last byte was taken; byTerm: stopped
    // at termChar.
    std::string read(size_t max, int termChar, bool& end, bool& byTerm);
    // A read found nothing to read before the client's time-out: -420,
    // unless a query is still being answered.
    void readTimedOut();
    // Device clear: unread and coming responses are dropped.
    void clear();

    // Out of band (VXI-11): the status byte (with bit 4 set while a
    // response waits) and a trigger. done runs on the loop thread.
    void statusByte(std::function<void(bool ok, uint8_t stb)> done);
    void trigger(std::function<void(bool ok)> done);

    // Runs on the loop thread when a response became readable or a message
    // completed.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    // The library's callbacks hand their work to the loop thread here;
    // onAnswer and onAcknowledged then run on it.
    void post(std::function<void()> work);
    void onAnswer(std::string text);
    void onAcknowledged();

private:
    // A message received (or one of the server's own), from its receipt
    // until the library acknowledged all of it.
    struct InFlight;
    void runHeld();
    bool runSteps(InFlight& message);
    void complete(InFlight* message);
    void publish(InFlight& message, const std::string& bytes, bool last);
    void queueError(int64_t code, const char* text);
    bool sendToLibrary(const LibrarySend& part);
    void sendInternal(const char* command,
                      std::function<void(bool, const std::vector<std::string>&)> done);
    bool reopen();
    bool queryPending() const;
    void dropPending();
    void notify();

    EventLoop& loop_;
    std::string resource_;
    int64_t session_ = 0;
    bool driverOpen_ = false;
    ClientId nextClient_ = 1;
    ClientId owner_ = 0;
    // Received, not yet begun: one message goes to the library at a time.
    std::deque<std::unique_ptr<InFlight>> held_;
    // Begun and not yet acknowledged, in the order they were begun.
    std::deque<std::unique_ptr<InFlight>> inFlight_;
    // The message whose calls are being handed to the library.
    InFlight* current_ = nullptr;
    // Each call handed to the library, in order, with its queries: its
    // answers and its acknowledgement come in that order.
    std::deque<std::pair<InFlight*, size_t>> calls_;
    size_t queriesInFlight_ = 0;
    // Responses in pieces, as they were answered: what was read of a
    // response that is still growing is let go piece by piece.
    struct Piece
    {
        std::string bytes;
        bool last = false; // ends its response
    };
    std::deque<Piece> responses_;
    // The last response is still growing: its message is being answered.
    InFlight* openBy_ = nullptr;
    size_t readOffset_ = 0; // into responses_.front()
    size_t unreadBytes_ = 0;
    std::function<void()> onChange_;
};

} // namespace orvvrx::instrument

#endif
