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

constexpr ExchangeError kInvalidCharacter = {-101, "Invalid character"};
constexpr ExchangeError kTooMuchData = {-223, "Too much data"};
constexpr ExchangeError kInterrupted = {-410, "Query INTERRUPTED"};
constexpr ExchangeError kUnterminated = {-420, "Query UNTERMINATED"};

} // namespace

struct Instrument::InFlight
{
    size_t acksLeft = 0;
    bool hasQuery = false;
    bool dropped = false;
    std::vector<std::string> answers;
    // Messages of the server's own (status byte, trigger) answer here.
    std::function<void(bool ok, const std::vector<std::string>& answers)> internal;
};

namespace
{

void onData(int64_t session, int64_t, void* user)
{
    std::string answer;
    if (readAnswer(session, answer))
    {
        auto* instrument = static_cast<Instrument*>(user);
        instrument->post([instrument, text = std::move(answer)]() mutable {
            instrument->onAnswer(std::move(text));
        });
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
    // Acknowledgements of the old session will not come.
    for (auto& message : inFlight_)
    {
        if (message->internal)
        {
            message->internal(false, {});
        }
    }
    inFlight_.clear();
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
    Held entry;
    if (unread == Unread::Interrupt && (unreadBytes_ > 0 || queryPending()))
    {
        dropPending();
        entry.errors.push_back(kInterrupted);
    }
    if (tooLong)
    {
        entry.errors.push_back(kTooMuchData);
    }
    else
    {
        entry.split = splitMessage(message);
    }
    held_.push_back(std::move(entry));
    runHeld();
    notify();
}

// The exchange's own errors join the sensor's queue only once the messages
// received before them were carried out, and before the messages after
// them: the library queues an injected error at once.
void Instrument::runHeld()
{
    while (!held_.empty() && (held_.front().errors.empty() || inFlight_.empty()))
    {
        Held entry = std::move(held_.front());
        held_.pop_front();
        for (const ExchangeError& error : entry.errors)
        {
            queueError(error.code, error.text);
        }
        auto message = std::make_unique<InFlight>();
        message->hasQuery = entry.split.hasQuery;
        message->dropped = entry.dropped;
        for (const LibrarySend& part : entry.split.sends)
        {
            if (!part.block && part.command.find('\0') != std::string::npos)
            {
                queueError(kInvalidCharacter.code, kInvalidCharacter.text);
            }
            else if (sendToLibrary(part))
            {
                ++message->acksLeft;
            }
        }
        if (message->acksLeft > 0)
        {
            inFlight_.push_back(std::move(message));
        }
    }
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
    for (const Held& entry : held_)
    {
        if (!entry.dropped && entry.split.hasQuery)
        {
            return true;
        }
    }
    return false;
}

std::string Instrument::read(size_t max, int termChar, bool& end, bool& byTerm)
{
    end = byTerm = false;
    if (responses_.empty() || max == 0)
    {
        return {};
    }
    const std::string& response = responses_.front();
    size_t take = std::min(max, response.size() - readOffset_);
    if (termChar >= 0)
    {
        const size_t term = response.find(static_cast<char>(termChar), readOffset_);
        if (term != std::string::npos && term < readOffset_ + take)
        {
            take = term + 1 - readOffset_;
            byTerm = true;
        }
    }
    std::string bytes = response.substr(readOffset_, take);
    readOffset_ += take;
    unreadBytes_ -= take;
    if (readOffset_ == response.size())
    {
        end = true;
        responses_.pop_front();
        readOffset_ = 0;
    }
    return bytes;
}

void Instrument::readTimedOut()
{
    if (unreadBytes_ == 0 && !queryPending())
    {
        Held entry;
        entry.errors.push_back(kUnterminated);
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
}

void Instrument::dropPending()
{
    responses_.clear();
    readOffset_ = 0;
    unreadBytes_ = 0;
    for (auto& message : inFlight_)
    {
        message->dropped = true;
        message->answers.clear();
    }
    for (Held& entry : held_)
    {
        entry.dropped = true;
    }
}

void Instrument::sendInternal(const char* command,
                              std::function<void(bool, const std::vector<std::string>&)> done)
{
    auto entry = std::make_unique<InFlight>();
    entry->internal = std::move(done);
    if (!sendToLibrary({command, false, {}}))
    {
        entry->internal(false, {});
        return;
    }
    entry->acksLeft = 1;
    inFlight_.push_back(std::move(entry));
}

void Instrument::statusByte(std::function<void(bool ok, uint8_t stb)> done)
{
    sendInternal("*STB?", [this, done = std::move(done)](bool ok,
                                                         const std::vector<std::string>& answers) {
        if (!ok || answers.size() != 1)
        {
            done(false, 0);
            return;
        }
        // Bit 4: a response waits to be read.
        const long value = std::strtol(answers.front().c_str(), nullptr, 10);
        done(true, static_cast<uint8_t>((value & 0xEF) | (unreadBytes_ > 0 ? 0x10 : 0)));
    });
}

void Instrument::trigger(std::function<void(bool ok)> done)
{
    sendInternal("*TRG", [done = std::move(done)](bool ok, const std::vector<std::string>&) {
        done(ok);
    });
}

void Instrument::onAnswer(std::string text)
{
    if (!inFlight_.empty() && !inFlight_.front()->dropped)
    {
        inFlight_.front()->answers.push_back(std::move(text));
    }
}

void Instrument::onAcknowledged()
{
    if (inFlight_.empty())
    {
        return;
    }
    InFlight& front = *inFlight_.front();
    if (--front.acksLeft > 0)
    {
        return;
    }
    const std::unique_ptr<InFlight> done = std::move(inFlight_.front());
    inFlight_.pop_front();
    if (done->internal)
    {
        done->internal(true, done->answers);
    }
    else if (!done->dropped && !done->answers.empty())
    {
        std::string response;
        for (const std::string& answer : done->answers)
        {
            response += response.empty() ? "" : ";";
            response += answer;
        }
        response += '\n';
        unreadBytes_ += response.size();
        responses_.push_back(std::move(response));
    }
    runHeld();
    notify();
}

void Instrument::notify()
{
    if (onChange_)
    {
        onChange_();
    }
}

} // namespace orvvrx::instrument
