/*
 * Carries program messages from the transports to the sensor library and gathers the answers into
 * an output queue that clients read from. send() cuts a message into steps and puts it in held_;
 * runHeld() moves it to inFlight_ and hands its steps over while limits allow. Each call taken by
 * the library gets an entry in calls_, and answers and acknowledgements are credited to the front
 * entry. Library callbacks only post to the event loop, so the state is changed there without
 * locks. When its last acknowledgement is in, complete() ends the response.
 */
#include "Instrument.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "OrvVrxSim.h"
#include "ProgramMessage.h"
#include "ResponseFormat.h"

namespace orvvrx::instrument
{

namespace
{

// Steps hold pointers to these, so they have to outlive every message.
constexpr ExchangeError kInvalidCharacter = {-101, "Invalid character"};
constexpr ExchangeError kTooMuchData = {-223, "Too much data"};
constexpr ExchangeError kInterrupted = {-410, "Query INTERRUPTED"};
constexpr ExchangeError kUnterminated = {-420, "Query UNTERMINATED"};

} // namespace

// A program message from its arrival to its last acknowledgement. held_ owns it first, then
// inFlight_, while calls_, current_ and openBy_ point to it; it lives on the heap so that moving
// the owner leaves those pointers good. It is done when steps is empty and acksLeft is 0.
struct Instrument::InFlight
{
    // One call into the library, or an error of the exchange that joins the
    // sensor's queue once every call before it was carried out.
    struct Step
    {
        const ExchangeError* error = nullptr;
        LibrarySend send;
    };
    std::deque<Step> steps; // not yet handed to the library
    size_t acksLeft = 0;    // handed and not yet acknowledged
    Unread unread = Unread::Keep;
    bool hasQuery = false;
    bool dropped = false;
    bool answered = false; // an answer of it was published
    // The server's own: kept until the message is done.
    std::vector<std::string> answers;
    // Messages of the server's own (status byte, trigger) answer here.
    std::function<void(bool ok, const std::vector<std::string>& answers)> internal;
};

namespace
{

// Fetches the answer while still in the callback and leaves the rest to the loop. The answer has
// to be posted ahead of the acknowledgement of its call, as onAcknowledged() takes that call off
// calls_ and a later answer would go to the next one.
void onData(int64_t session, int64_t, void* user)
{
    std::string answer;
    if (readAnswer(session, answer))
    {
        auto* instrument = static_cast<Instrument*>(user);
        instrument->post([instrument, text = std::move(answer)]() mutable
                         { instrument->onAnswer(std::move(text)); });
    }
}

void onAccepted(int64_t, int64_t, void* user)
{
    auto* instrument = static_cast<Instrument*>(user);
    instrument->post([instrument] { instrument->onAcknowledged(); });
}

void report(const std::string& what)
{
    std::fprintf(stderr, "orvvrx-instrument: %s\n", what.c_str());
}

} // namespace

Instrument::Instrument(EventLoop& loop) : loop_(loop) {}

Instrument::~Instrument()
{
    close();
}

void Instrument::post(std::function<void()> work)
{
    loop_.post(std::move(work));
}

bool Instrument::open(const std::string& resource, std::string& why)
{
    if (VrxOpenDriver() != VRX_SUCCESS)
    {
        why = "the driver library could not be opened";
        return false;
    }
    // Set before anything else can fail, so that close() also cleans up after an open() that found
    // no sensor.
    driverOpen_ = true;
    VrxSetNotifyCallbackDataAvailable(onData, this);
    VrxSetNotifyCallbackCommandAccepted(onAccepted, this);
    std::vector<std::string> candidates;
    if (!resource.empty())
    {
        candidates.push_back(resource);
    }
    else
    {
        VrxLockDeviceList();
        int64_t count = 0;
        VrxGetDeviceListLength(&count);
        for (int64_t i = 0; i < count; ++i)
        {
            char name[256] = {};
            char model[128] = {};
            char serial[128] = {};
            char description[128] = {};
            int64_t flag = 0;
            if (VrxGetDeviceInfo(i, model, serial, description, &flag) == VRX_SUCCESS && flag > 0 &&
                VrxGetResourceName(i, name, sizeof name) == VRX_SUCCESS)
            {
                candidates.push_back(name);
            }
        }
        if (candidates.empty())
        {
            why = "no sensor is attached";
            return false;
        }
    }
    int64_t status = VRX_ERR_NOT_FOUND;
    for (const std::string& name : candidates)
    {
        status = VrxOpenSensor(name.c_str(), &session_);
        if (status == VRX_SUCCESS)
        {
            resource_ = name;
            return true;
        }
    }
    // The last byte is kept from the call and stays 0, so the text is always terminated. With
    // several candidates the status and the name are those of the last one tried.
    char text[128] = {};
    VrxGetErrorText(status, text, sizeof text - 1);
    why = "the sensor " + candidates.back() + " could not be opened: " + text;
    return false;
}

void Instrument::close()
{
    if (!driverOpen_)
    {
        return;
    }
    // The callbacks go first, then the session, then the driver. Without driverOpen_ nothing
    // happens, so a second call, such as the destructor's, does no harm.
    VrxSetNotifyCallbackDataAvailable(nullptr, nullptr);
    VrxSetNotifyCallbackCommandAccepted(nullptr, nullptr);
    if (session_ != 0)
    {
        VrxCloseSensor(session_);
        session_ = 0;
    }
    VrxCloseDriver();
    driverOpen_ = false;
}

bool Instrument::claim(ClientId client)
{
    // 0 stands for no owner, so a client's id must not be 0. The owner may claim again and gets
    // true.
    if (owner_ == 0)
    {
        owner_ = client;
    }
    return owner_ == client;
}

void Instrument::release(ClientId client)
{
    if (owner_ == client)
    {
        clear();
        owner_ = 0;
    }
}

bool Instrument::canAccept() const
{
    // Messages of the server's own count too while they are in flight. send() does not check this
    // limit; its caller has to ask first.
    return inFlight_.size() + held_.size() < kMaxInFlight;
}

bool Instrument::busy() const
{
    if (!held_.empty())
    {
        return true;
    }
    for (const auto& message : inFlight_)
    {
        if (!message->internal)
        {
            return true;
        }
    }
    return false;
}

size_t Instrument::unreadBytes() const
{
    return unreadBytes_;
}

size_t Instrument::queuedBytes() const
{
    // A piece stays in memory until it is read to its end, so its read part counts as well: of 100
    // bytes with 40 read, 60 are unread and 40 lie before readOffset_.
    size_t bytes = unreadBytes_ + readOffset_;
    for (const auto& message : inFlight_)
    {
        for (const std::string& answer : message->answers)
        {
            bytes += answer.size();
        }
    }
    return bytes;
}

void Instrument::queueError(int64_t code, const char* text)
{
    if (session_ != 0)
    {
        VrxSimInjectError(session_, code, text);
    }
}

bool Instrument::sendToLibrary(const LibrarySend& part)
{
    int64_t status = VRX_SUCCESS;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        status = part.block ? VrxSendBinaryBlock(session_, part.command.c_str(), part.data.data(),
                                                 static_cast<int64_t>(part.data.size()), 0)
                            : VrxSendCommand(session_, part.command.c_str(), 0);
        // A lost session is opened again and the same part is sent once more. reopen() empties
        // calls_ and the counters, so callers enter a call in their books only after this has
        // returned true.
        if ((status != VRX_ERR_NOT_FOUND && status != VRX_ERR_INVALID_HANDLE) || !reopen())
        {
            break;
        }
    }
    if (status == VRX_ERR_INVALID_ARGUMENT)
    {
        queueError(kTooMuchData.code, kTooMuchData.text);
    }
    else if (status != VRX_SUCCESS)
    {
        char text[128] = {};
        VrxGetErrorText(status, text, sizeof text - 1);
        report("the sensor refused a message: " + std::string(text));
    }
    return status == VRX_SUCCESS;
}

// A sensor unplugged and plugged again is opened anew, as a client would
// expect of an instrument that was power-cycled.
bool Instrument::reopen()
{
    if (session_ != 0)
    {
        VrxCloseSensor(session_);
        session_ = 0;
    }
    // Acknowledgements of the old session will not come; the message being
    // handed over goes on in the new one.
    auto lost = std::move(inFlight_);
    // The messages stay alive in lost until the end of this function: openBy_ may still point to
    // one of them, and the server's own are yet to be told that they failed.
    inFlight_.clear();
    calls_.clear();
    queriesInFlight_ = 0;
    if (openBy_ != nullptr && openBy_ != current_)
    {
        // A response cut short still ends as a response does.
        publish(*openBy_, "", true);
    }
    for (auto& message : lost)
    {
        if (message.get() == current_)
        {
            message->acksLeft = 0;
            inFlight_.push_back(std::move(message));
        }
        else if (message->internal)
        {
            message->internal(false, {});
        }
    }
    int64_t session = 0;
    if (VrxOpenSensor(resource_.c_str(), &session) != VRX_SUCCESS)
    {
        return false;
    }
    session_ = session;
    report("the sensor " + resource_ + " was opened again");
    return true;
}

void Instrument::send(std::string message, Unread unread, bool tooLong)
{
    auto entry = std::make_unique<InFlight>();
    entry->unread = unread;
    // A new message before the old response was read: the old answers are discarded and the error
    // becomes the first step. The new message is not in held_ yet, so dropPending() does not mark
    // it. Older messages are still carried out, without their answers.
    if (unread == Unread::Interrupt && (unreadBytes_ > 0 || queryPending()))
    {
        dropPending();
        entry->steps.push_back({&kInterrupted, {}});
    }
    if (tooLong)
    {
        entry->steps.push_back({&kTooMuchData, {}});
    }
    else
    {
        SplitMessage split = splitMessage(message, kQueriesAtOnce);
        entry->hasQuery = split.hasQuery;
        for (LibrarySend& part : split.sends)
        {
            // A command is handed over as a C string and would be cut at a NUL, so that part
            // becomes an error in its place while the other parts go on. Block data has its length
            // passed along and may hold any byte.
            if (!part.block && part.command.find('\0') != std::string::npos)
            {
                entry->steps.push_back({&kInvalidCharacter, {}});
            }
            else
            {
                entry->steps.push_back({nullptr, std::move(part)});
            }
        }
    }
    held_.push_back(std::move(entry));
    runHeld();
    notify();
}

// One message at a time is handed to the library, call by call, as far as
// the output queue and the queries in flight allow.
void Instrument::runHeld()
{
    for (;;)
    {
        if (current_ == nullptr)
        {
            if (held_.empty())
            {
                return;
            }
            // Moved to inFlight_ before its first step is handed over, because reopen() looks for
            // current_ there.
            current_ = held_.front().get();
            inFlight_.push_back(std::move(held_.front()));
            held_.pop_front();
        }
        if (!runSteps(*current_))
        {
            return;
        }
        InFlight* const handed = current_;
        current_ = nullptr;
        // No acknowledgement is left to finish the message when it held nothing but errors, when
        // its calls were refused, or when all of them were acknowledged while a step was waiting.
        if (handed->acksLeft == 0)
        {
            complete(handed);
        }
    }
}

// False while a step has to wait.
bool Instrument::runSteps(InFlight& message)
{
    while (!message.steps.empty())
    {
        InFlight::Step& step = message.steps.front();
        if (step.error != nullptr)
        {
            // The library queues an injected error at once: it waits for
            // the calls before it, so that errors keep the order of the
            // messages that caused them.
            if (!calls_.empty())
            {
                return false;
            }
            queueError(step.error->code, step.error->text);
        }
        else
        {
            const size_t queries = step.send.queries;
            // A step with more queries than the limit goes out once none are in flight, or it
            // would wait forever. Were the limit 4, a step of 2 would wait behind 3 queries, as 5
            // is over it. Steps without queries pass even when the output queue is full. read()
            // and onAcknowledged() start the waiting step again.
            if (queries > 0 && (outputFull() || (queriesInFlight_ > 0 &&
                                                 queriesInFlight_ + queries > kQueriesAtOnce)))
            {
                return false;
            }
            if (sendToLibrary(step.send))
            {
                // The acknowledgement is handled in a later turn of the loop, so it finds this
                // entry even if the library calls back before the send returns.
                ++message.acksLeft;
                calls_.emplace_back(&message, queries);
                queriesInFlight_ += queries;
            }
        }
        // A refused step is gone as well; it is not tried again.
        message.steps.pop_front();
    }
    return true;
}

bool Instrument::queryPending() const
{
    for (const auto& message : inFlight_)
    {
        if (!message->internal && !message->dropped && message->hasQuery)
        {
            return true;
        }
    }
    for (const auto& entry : held_)
    {
        if (!entry->dropped && entry->hasQuery)
        {
            return true;
        }
    }
    return false;
}

bool Instrument::canRead(size_t max, int termChar) const
{
    if (unreadBytes_ == 0)
    {
        return false;
    }
    // A full queue has to be read even without an end in sight: it holds back further queries, so
    // waiting for more could last forever.
    if (unreadBytes_ >= max || outputFull())
    {
        return true;
    }
    // readOffset_ applies to the front piece alone; the search starts at 0 in those behind it.
    size_t from = readOffset_;
    for (const Piece& piece : responses_)
    {
        if (piece.last || (termChar >= 0 && piece.bytes.find(static_cast<char>(termChar), from) !=
                                                std::string::npos))
        {
            return true;
        }
        from = 0;
    }
    return false;
}

std::string Instrument::read(size_t max, int termChar, bool& end, bool& byTerm)
{
    end = byTerm = false;
    std::string bytes;
    const bool wasFull = outputFull();
    // Up to what was answered so far of a response still growing: the rest
    // comes behind it.
    while (!responses_.empty() && bytes.size() < max && !end && !byTerm)
    {
        const Piece& piece = responses_.front();
        // Reading "1;2\n" with ';' as termChar finds it at 1 and takes 1 + 1 - 0 = 2 bytes, "1;",
        // with byTerm set. The next read gives "2\n" and sets end, as it empties a piece marked
        // last. A terminator beyond max does not count yet.
        size_t take = std::min(max - bytes.size(), piece.bytes.size() - readOffset_);
        if (termChar >= 0)
        {
            const size_t term = piece.bytes.find(static_cast<char>(termChar), readOffset_);
            if (term != std::string::npos && term < readOffset_ + take)
            {
                take = term + 1 - readOffset_;
                byTerm = true;
            }
        }
        bytes.append(piece.bytes, readOffset_, take);
        readOffset_ += take;
        unreadBytes_ -= take;
        if (readOffset_ == piece.bytes.size())
        {
            end = piece.last;
            responses_.pop_front();
            readOffset_ = 0;
        }
    }
    if (wasFull && !outputFull())
    {
        // Not from inside the reader: what waited for room may go on.
        post(
            [this]
            {
                runHeld();
                notify();
            });
    }
    return bytes;
}

void Instrument::readTimedOut()
{
    if (unreadBytes_ == 0 && !queryPending())
    {
        // Sent through held_ like a message, so that the error comes behind those of earlier
        // messages.
        auto entry = std::make_unique<InFlight>();
        entry->steps.push_back({&kUnterminated, {}});
        held_.push_back(std::move(entry));
        runHeld();
    }
}

void Instrument::clear()
{
    // What was received and not yet carried out goes too, as an input
    // buffer's content does.
    held_.clear();
    dropPending();
    if (current_ != nullptr)
    {
        // held_ no longer owns this message, so it outlived the clear above. With current_ reset,
        // onAcknowledged() completes it once the calls already handed over are acknowledged.
        InFlight* const cut = current_;
        current_ = nullptr;
        cut->steps.clear();
        if (cut->acksLeft == 0)
        {
            complete(cut);
        }
    }
}

void Instrument::dropPending()
{
    // The messages stay in inFlight_ and calls_, since their acknowledgements still come and must
    // find their entries; onAnswer() throws away what they answer. The server's own messages are
    // spared.
    responses_.clear();
    openBy_ = nullptr;
    readOffset_ = 0;
    unreadBytes_ = 0;
    for (auto& message : inFlight_)
    {
        if (!message->internal)
        {
            message->dropped = true;
            message->answers.clear();
        }
    }
    for (auto& entry : held_)
    {
        entry->dropped = true;
    }
}

void Instrument::sendInternal(const char* command,
                              std::function<void(bool, const std::vector<std::string>&)> done)
{
    // Goes past held_ and counts as 0 queries, so a status byte can be had while client messages
    // wait for room. The entry joins inFlight_ after the send, or a reopen() inside it would
    // report it as failed. If the send fails, done runs before this returns.
    auto entry = std::make_unique<InFlight>();
    entry->internal = std::move(done);
    if (!sendToLibrary({command, false, {}}))
    {
        entry->internal(false, {});
        return;
    }
    entry->acksLeft = 1;
    calls_.emplace_back(entry.get(), 0);
    inFlight_.push_back(std::move(entry));
}

void Instrument::statusByte(std::function<void(bool ok, uint8_t stb)> done)
{
    sendInternal("*STB?",
                 [this, done = std::move(done)](bool ok, const std::vector<std::string>& answers)
                 {
                     if (!ok || answers.size() != 1)
                     {
                         done(false, 0);
                         return;
                     }
                     // Bit 4: a response waits to be read.
                     const long value = std::strtol(answers.front().c_str(), nullptr, 10);
                     // The sensor's own bit 4 is masked out and replaced: an answer of 4 becomes
                     // 20 with unread bytes, and 48 becomes 32 without.
                     done(true,
                          static_cast<uint8_t>((value & 0xEF) | (unreadBytes_ > 0 ? 0x10 : 0)));
                 });
}

void Instrument::trigger(std::function<void(bool ok)> done)
{
    // ok means that the library acknowledged the command, not that a measurement is finished.
    sendInternal("*TRG",
                 [done = std::move(done)](bool ok, const std::vector<std::string>&) { done(ok); });
}

void Instrument::onAnswer(std::string text)
{
    if (calls_.empty())
    {
        return;
    }
    InFlight& message = *calls_.front().first;
    if (message.dropped)
    {
        return;
    }
    if (message.internal)
    {
        message.answers.push_back(std::move(text));
        return;
    }
    // Clients take the answers as they come, so that a message of many
    // queries holds no more than the output queue does.
    publish(message, message.answered ? ";" + text : text, false);
    message.answered = true;
    if (message.unread == Unread::Interrupt)
    {
        // A VXI-11 read may wait for a piece of it to fill its request.
        notify();
    }
}

void Instrument::onAcknowledged()
{
    if (calls_.empty())
    {
        return;
    }
    InFlight* const message = calls_.front().first;
    queriesInFlight_ -= calls_.front().second;
    calls_.pop_front();
    // A message still being handed over is left to runHeld(), even with no acknowledgement open,
    // because more of its steps may follow.
    if (--message->acksLeft == 0 && message != current_)
    {
        complete(message);
    }
    runHeld();
    notify();
}

void Instrument::complete(InFlight* message)
{
    std::unique_ptr<InFlight> done;
    for (auto it = inFlight_.begin(); it != inFlight_.end(); ++it)
    {
        if (it->get() == message)
        {
            // Taken out of the list before its callback runs, so that the callback may send a
            // message of its own.
            done = std::move(*it);
            inFlight_.erase(it);
            break;
        }
    }
    if (!done)
    {
        return;
    }
    if (done->internal)
    {
        done->internal(true, done->answers);
    }
    else if (!done->dropped && done->answered)
    {
        publish(*done, "", true);
    }
}

// Adds to the response of message; last ends it with its LF.
void Instrument::publish(InFlight& message, const std::string& bytes, bool last)
{
    const std::string tail = last ? bytes + '\n' : bytes;
    // Small answers share a piece; a big one starts its own, so that the
    // part read of a piece stays small.
    if (!responses_.empty() && !responses_.back().last &&
        responses_.back().bytes.size() < kMaxUnread / 16)
    {
        responses_.back().bytes += tail;
        responses_.back().last = last;
    }
    else
    {
        responses_.push_back({tail, last});
    }
    unreadBytes_ += tail.size();
    // Remembers whose response lacks its LF, so that reopen() can end it if that message is lost.
    openBy_ = last ? nullptr : &message;
}

void Instrument::notify()
{
    if (onChange_)
    {
        onChange_();
    }
}

} // namespace orvvrx::instrument
