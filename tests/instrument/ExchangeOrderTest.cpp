// The errors of the message exchange itself (-410, -420, -223) reach the
// sensor's error queue in order with the messages around them, however
// slowly the sensor carries those out.
#include <chrono>
#include <string>
#include <thread>

#include "OrvVrxSim.h"
#include "ServerFixture.h"

using orvvrx::instrument::Instrument;

namespace
{

class ExchangeOrderTest : public instrumenttest::ServerFixture
{
protected:
    void send(const std::string& message, bool tooLong = false)
    {
        onLoop([&] { instrument_.send(message, Instrument::Unread::Interrupt, tooLong); });
    }
    // The next whole response, waited for.
    std::string response()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string text;
        while (std::chrono::steady_clock::now() < until)
        {
            bool end = false;
            text += onLoop<std::string>([&] {
                bool byTerm = false;
                return instrument_.read(1u << 20, -1, end, byTerm);
            });
            if (end)
            {
                return text;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return text + "(timed out)";
    }
};

} // namespace

TEST_F(ExchangeOrderTest, ExchangeErrorsFollowTheMessagesSentBefore)
{
    // Each message takes 30 ms: the earlier ones are still carried out when
    // the next arrives.
    VrxSimSetAckLatency(30, 30);
    struct Case
    {
        const char* what;
        std::function<void()> act;
        std::string error;
    };
    const Case cases[] = {
        {"interrupted query after *CLS", [this] {
             send("*CLS");
             send("*IDN?");
             send("*OPC?");
             EXPECT_EQ(response(), "1\n");
         }, "-410,\"Query INTERRUPTED\"\n"},
        {"unterminated read after *CLS", [this] {
             send("*CLS");
             onLoop([this] { instrument_.readTimedOut(); });
         }, "-420,\"Query UNTERMINATED\"\n"},
        {"too long after *CLS", [this] {
             send("*CLS");
             send("", true);
         }, "-223,\"Too much data\"\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        send("*CLS;*OPC?");
        EXPECT_EQ(response(), "1\n");
        c.act();
        send("SYST:ERR?");
        EXPECT_EQ(response(), c.error);
    }
}
