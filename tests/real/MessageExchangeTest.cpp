// The message exchange over a scripted link: what the instrument sends is
// given chunk by chunk, with END marks where the link has them.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "real/MessageExchange.h"

namespace
{
using orvvrx::real::Clock;
using orvvrx::real::IoStatus;
using orvvrx::real::MessageExchange;
using orvvrx::real::ResourceOptions;
using orvvrx::real::Response;

// The most that one read of the scripted link can deliver. A chunk with end set carries the END
// mark on its last byte.
struct Chunk
{
    std::string bytes;
    bool end = false;
};

// Plays the instrument from a queue of chunks and records what is written. It ignores deadlines,
// so a timeout is reported at once and the tests never wait.
class ScriptedLink : public orvvrx::real::Transport
{
public:
    explicit ScriptedLink(bool marksEnd) : marksEnd_(marksEnd) {}

    IoStatus write(const uint8_t* data, std::size_t size, bool end, Clock::time_point) override
    {
        written.append(reinterpret_cast<const char*>(data), size);
        lastWriteEnd = end;
        return IoStatus::Ok;
    }
    IoStatus read(std::vector<uint8_t>& out, std::size_t max, bool& end, Clock::time_point) override
    {
        // Scripted chunks are delivered before the loss shows, so a test can break the link in the
        // middle of an answer.
        if (lost && chunks.empty())
        {
            return IoStatus::Lost;
        }
        if (chunks.empty())
        {
            return IoStatus::TimedOut;
        }
        Chunk& next = chunks.front();
        // A chunk longer than max is split, and its rest stays at the front of the queue for the
        // next read.
        const std::size_t taken = std::min(max, next.bytes.size());
        out.insert(out.end(), next.bytes.begin(), next.bytes.begin() + static_cast<std::ptrdiff_t>(taken));
        next.bytes.erase(0, taken);
        // Judged after the erase, so END comes only with the chunk's last byte. For "42" with end
        // set and a max of 1, the first read gives "4" without END and the second "2" with it.
        end = next.bytes.empty() && next.end;
        if (next.bytes.empty())
        {
            chunks.pop_front();
        }
        ++reads;
        return IoStatus::Ok;
    }
    IoStatus clear(Clock::time_point) override
    {
        // Drops the rest of the script, as a device clear drops an unread answer. Chunks meant for
        // after a clear must be pushed after it.
        chunks.clear();
        ++clears;
        return IoStatus::Ok;
    }
    void interrupt() override {}
    bool marksEnd() const override { return marksEnd_; }

    std::deque<Chunk> chunks;
    std::string written;
    bool lastWriteEnd = false;
    bool lost = false;
    int reads = 0;
    int clears = 0;

private:
    bool marksEnd_;
};

std::string text(const Response& response)
{
    return std::string(response.bytes.begin(), response.bytes.end());
}

TEST(MessageExchangeTest, WritesWithTheResourcesTermination)
{
    ScriptedLink link(true);
    ResourceOptions options = *orvvrx::real::parseResourceOptions("term=crlf");
    MessageExchange exchange(link, options);
    ASSERT_EQ(IoStatus::Ok, exchange.write("*IDN?"));
    EXPECT_EQ("*IDN?\r\n", link.written);
    EXPECT_TRUE(link.lastWriteEnd);

    link.written.clear();
    const std::vector<uint8_t> data{0, '\n', 0xFF};
    ASSERT_EQ(IoStatus::Ok, exchange.writeBlock("MEM:DATA", data));
    // The length is given because of the NUL inside: 9 bytes of "MEM:DATA ", 3 of "#13", 3 of data
    // and 2 of CR LF make 17. The LF within the data must go out unchanged, without a CR.
    EXPECT_EQ(std::string("MEM:DATA #13\0\n\xFF\r\n", 17), link.written);
}

TEST(MessageExchangeTest, ReadsTextsAndBlocksHoweverTheyArrive)
{
    struct Case
    {
        const char* name;
        bool marksEnd;
        std::vector<Chunk> chunks;
        bool block;
        std::string expected;
    };
    // Bytes that would mislead a reader of text: LF looks like a termination, '#' like a new
    // block, and NUL would cut a C string short. Hence the explicit length of 4.
    const std::string binary("\n#\0\xFF", 4);
    // Definite blocks announce 4 bytes with "#14". The indefinite block "#0" has no length, so
    // only END can finish it, and the LF before END is not part of the data.
    const std::vector<Case> cases = {
        {"text to its termination", false, {{"Maker,Model,1,2\n"}}, false, "Maker,Model,1,2"},
        {"text trickling byte by byte", false, {{"1"}, {"."}, {"5"}, {"\n"}}, false, "1.5"},
        {"text ended by END alone", true, {{"42", true}}, false, "42"},
        {"definite block with its terminator", false, {{"#14" + binary + "\n"}}, true, binary},
        {"definite block split everywhere", false,
         {{"#"}, {"1"}, {"4"}, {binary.substr(0, 1)}, {binary.substr(1)}, {"\n"}}, true, binary},
        {"definite block with END on its last byte", true, {{"#14" + binary, true}}, true, binary},
        {"indefinite block to END", true, {{"#0" + binary}, {"\n", true}}, true, binary},
        {"a lone hash is text", false, {{"#\n"}}, false, "#"},
    };
    for (const auto& item : cases)
    {
        ScriptedLink link(item.marksEnd);
        link.chunks.assign(item.chunks.begin(), item.chunks.end());
        MessageExchange exchange(link, ResourceOptions());
        Response response;
        ASSERT_EQ(IoStatus::Ok, exchange.read(response)) << item.name;
        EXPECT_EQ(item.block, response.block) << item.name;
        EXPECT_EQ(item.expected, text(response)) << item.name;
        EXPECT_FALSE(response.overlong) << item.name;
        // Nothing may stay in the link, not even a terminator that came as a chunk of its own, or
        // the next read would begin with it.
        EXPECT_TRUE(link.chunks.empty()) << item.name;
    }
}

TEST(MessageExchangeTest, TwoResponsesInOneReadStayApart)
{
    ScriptedLink link(false);
    // The length 3 ends the block after "abc", and the LF behind it is its terminator. What
    // follows belongs to the second answer, and the exchange must keep it between the two calls if
    // it was taken along with the first.
    link.chunks.push_back({"#13abc\n0,\"No error\"\n"});
    MessageExchange exchange(link, ResourceOptions());
    Response first;
    Response second;
    ASSERT_EQ(IoStatus::Ok, exchange.read(first));
    ASSERT_EQ(IoStatus::Ok, exchange.read(second));
    EXPECT_EQ("abc", text(first));
    EXPECT_EQ("0,\"No error\"", text(second));
}

TEST(MessageExchangeTest, FaultsOfTheInstrument)
{
    {
        // No termination ever: the silence ends the read.
        ScriptedLink link(false);
        link.chunks.push_back({"1.5"});
        MessageExchange exchange(link, ResourceOptions());
        Response response;
        EXPECT_EQ(IoStatus::TimedOut, exchange.read(response));
    }
    {
        // More bytes than announced: the block as announced, the rest marked.
        ScriptedLink link(false);
        // Three bytes are announced and eight arrive: "abc" is the block and "defgh" is surplus.
        link.chunks.push_back({"#13abcdefgh\n"});
        MessageExchange exchange(link, ResourceOptions());
        Response response;
        ASSERT_EQ(IoStatus::Ok, exchange.read(response));
        EXPECT_EQ("abc", text(response));
        EXPECT_TRUE(response.overlong);
        // Without the clear, the surplus could run into the next answer.
        ASSERT_EQ(IoStatus::Ok, exchange.clear());
        link.chunks.push_back({"next\n"});
        ASSERT_EQ(IoStatus::Ok, exchange.read(response));
        EXPECT_EQ("next", text(response));
    }
    {
        // END before the announced length.
        ScriptedLink link(true);
        // Five bytes are announced, but END comes after two. The instrument has said it is
        // finished, so this is a failure and not a timeout.
        link.chunks.push_back({"#15ab", true});
        MessageExchange exchange(link, ResourceOptions());
        Response response;
        EXPECT_EQ(IoStatus::Failed, exchange.read(response));
    }
    {
        // Gone in the middle of the answer.
        ScriptedLink link(false);
        // "#210" means two length digits and a length of 10, of which only three bytes arrive
        // before the link is lost.
        link.chunks.push_back({"#210abc"});
        link.lost = true;
        MessageExchange exchange(link, ResourceOptions());
        Response response;
        EXPECT_EQ(IoStatus::Lost, exchange.read(response));
    }
}

TEST(MessageExchangeTest, TellsQueriesFromCommands)
{
    // A question mark counts at the end of a header, whether or not parameters follow it, and one
    // query anywhere in the message is enough.
    for (const char* query : {"*IDN?", "SENS:FREQ? MAX", "*RST;*IDN?", "*IDN?;*RST", "  :FREQ?",
                              "SYST:NAME 'a';SYST:NAME?"})
    {
        EXPECT_TRUE(orvvrx::real::holdsQuery(query)) << query;
    }
    // Question marks in quoted strings and block data do not count. "#15" covers all of "ab?;x",
    // and "#0" takes everything to the end of the message, so the "*IDN?" there is data.
    for (const char* command : {"*RST", "SYST:NAME 'why?'", "FREQ 1e9", "MEM:DATA #15ab?;x",
                                "MEM:DATA #0?;*IDN?", ""})
    {
        EXPECT_FALSE(orvvrx::real::holdsQuery(command)) << command;
    }
}
} // namespace
