/*
 * Checks text handling that needs neither a socket nor a sensor: cutting a byte stream into
 * messages, splitting a message into the sends for the library, and formatting numbers, blocks and
 * strings for answers. The framing tests go through a helper that feeds an input piece by piece
 * and records what the callback delivers. The splitting tests compare the resulting sends and
 * their query information with tables of cases. A case's label is printed on a mismatch, since one
 * test body runs a whole table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "ProgramMessage.h"
#include "ResponseFormat.h"

using namespace orvvrx::instrument;
using namespace std::string_literals;

namespace
{

// Both vectors grow by one entry in each callback, so the same index in each refers to the same
// message.
struct Framed
{
    std::vector<std::string> messages;
    std::vector<bool> tooLong;
};

// Feeds the input in chunks of the given size, so that every boundary is
// crossed somewhere.
Framed frame(const std::string& input, size_t chunk, size_t maxMessage = kMaxMessage)
{
    // One framer serves all chunks, because a message or block cut by a chunk boundary can only be
    // completed with the state kept from the feed before.
    MessageFramer framer(maxMessage);
    Framed framed;
    for (size_t at = 0; at < input.size(); at += chunk)
    {
        // The last piece is cut to what is left: 10 bytes in chunks of 3 are fed as 3, 3, 3 and 1.
        framer.feed(input.data() + at, std::min(chunk, input.size() - at),
                    [&](std::string&& message, bool tooLong)
                    {
                        framed.messages.push_back(message);
                        framed.tooLong.push_back(tooLong);
                    });
    }
    return framed;
}

} // namespace

TEST(MessageFramerTest, CutsAtLineFeedsOutsideDefiniteBlocks)
{
    struct Case
    {
        const char* what;
        std::string input;
        std::vector<std::string> messages;
    };
    // In the second case "#15" means one length digit and a length of 5, so a, LF, b, CR and c are
    // data and only the LF after them ends the message. The CR there is kept, while the CR in
    // front of the LF that ends a message is dropped.
    const Case cases[] = {
        {"two messages, CR dropped", "*IDN?\r\nSYST:ERR?\n", {"*IDN?", "SYST:ERR?"}},
        {"LF inside a definite block",
         "CAL:DATA #15a\nb\rc\n*IDN?\n",
         {"CAL:DATA #15a\nb\rc", "*IDN?"}},
        {"indefinite block ends at the LF", "CAL:DATA #0ab\ncd\n", {"CAL:DATA #0ab", "cd"}},
        {"numbers in other bases are no blocks",
         "*ESE #H3C\n*SRE #B101\n",
         {"*ESE #H3C", "*SRE #B101"}},
        {"a block inside quotes is text",
         "SYST:NAME \"#15\"\n*IDN?\n",
         {"SYST:NAME \"#15\"", "*IDN?"}},
        {"an unclosed quote ends at the LF",
         "SYST:NAME \"ab\n*IDN?\n",
         {"SYST:NAME \"ab", "*IDN?"}},
        {"empty lines are empty messages", "\n\n", {"", ""}},
        {"no LF, no message", "*IDN?", {}},
    };
    for (const Case& c : cases)
    {
        // Single bytes put a boundary inside every block header and CR LF pair, threes move it
        // about, and the last size feeds the input in one call. The messages must not depend on
        // the size.
        for (const size_t chunk : {size_t{1}, size_t{3}, c.input.size()})
        {
            const Framed framed = frame(c.input, std::max<size_t>(chunk, 1));
            EXPECT_EQ(framed.messages, c.messages) << c.what << ", chunks of " << chunk;
        }
    }
}

TEST(MessageFramerTest, DropsWhatIsTooLongAndReadsOnToItsEnd)
{
    // A block that declares more than the limit is skipped whole: its LF
    // bytes do not start new messages.
    const std::string block(40, '\n');
    // "#240" declares 40 bytes against a limit of 32. The run of 50 letters breaks the same limit
    // without any block, and the message between them must come through unharmed.
    const Framed framed =
        frame("CAL:DATA #240" + block + "\n*IDN?\n" + std::string(50, 'x') + "\n", 7, 32);
    // A dropped message still gets its callback, empty and with the flag set, so the count is
    // three and not one.
    ASSERT_EQ(framed.messages.size(), 3u);
    EXPECT_TRUE(framed.tooLong[0]);
    EXPECT_TRUE(framed.messages[0].empty());
    EXPECT_EQ(framed.messages[1], "*IDN?");
    EXPECT_FALSE(framed.tooLong[1]);
    EXPECT_TRUE(framed.tooLong[2]);
}

TEST(SplitMessageTest, SendsBlocksApartFromTheTextAroundThem)
{
    struct Expected
    {
        std::string command;
        bool block;
        std::string data;
    };
    struct Case
    {
        const char* what;
        std::string message;
        std::vector<Expected> sends;
        bool hasQuery;
    };
    // The block in "*CLS;CAL:DATA #12ab ; CAL:DATA:LENG?" makes three sends: the text before keeps
    // its ';', the header loses its blank, and the separator behind the data vanishes. "#15ab"
    // declares five bytes but has two, so it goes out as text. The s suffix keeps bytes after a
    // NUL, where a plain literal would end.
    const Case cases[] = {
        {"plain text stays one message",
         "SENS:FREQ 2e9;SENS:FREQ?;*IDN?\n",
         {{"SENS:FREQ 2e9;SENS:FREQ?;*IDN?", false, ""}},
         true},
        {"a block with NUL bytes", "CAL:DATA #13a\0b"s, {{"CAL:DATA", true, "a\0b"s}}, false},
        {"commands around a block",
         "*CLS;CAL:DATA #12ab ; CAL:DATA:LENG?",
         {{"*CLS;", false, ""}, {"CAL:DATA", true, "ab"}, {"CAL:DATA:LENG?", false, ""}},
         true},
        {"an indefinite block loses its NL^END",
         "CAL:DATA #0a;b\n\n",
         {{"CAL:DATA", true, "a;b\n"}},
         false},
        {"a short block is left to the sensor",
         "CAL:DATA #15ab",
         {{"CAL:DATA #15ab", false, ""}},
         false},
        {"a quoted ? and # are text",
         "SYST:NAME '#12ab?'",
         {{"SYST:NAME '#12ab?'", false, ""}},
         false},
        {"an empty message sends nothing", " \r\n", {}, false},
    };
    for (const Case& c : cases)
    {
        const SplitMessage split = splitMessage(c.message);
        // The sizes must match before the loop indexes both lists.
        ASSERT_EQ(split.sends.size(), c.sends.size()) << c.what;
        for (size_t i = 0; i < c.sends.size(); ++i)
        {
            EXPECT_EQ(split.sends[i].command, c.sends[i].command) << c.what << " #" << i;
            EXPECT_EQ(split.sends[i].block, c.sends[i].block) << c.what << " #" << i;
            EXPECT_EQ(split.sends[i].data, c.sends[i].data) << c.what << " #" << i;
        }
        EXPECT_EQ(split.hasQuery, c.hasQuery) << c.what;
    }
}

// Cut only where a new call finds every header as the one message would
// have: the sensor looks a header up under the previous one's path first.
TEST(SplitMessageTest, CutsManyQueriesOnlyWhereNoHeaderPathIsLost)
{
    struct Case
    {
        const char* what;
        std::string message;
        std::vector<std::string> sends;
    };
    // With a limit of 2, the third "cal:data?" starts a new send: it repeats the header before it,
    // whatever the case of its letters, and the ';' at the cut is dropped. "STAT?" after
    // "SENS:FREQ?" depends on the path set before it, so that message stays whole although it has
    // four queries.
    const Case cases[] = {
        {"a repeated query", "CAL:DATA?;CAL:DATA?;cal:data?", {"CAL:DATA?;CAL:DATA?", "cal:data?"}},
        {"common queries", "*IDN?;*IDN?;*STB?;*ESR?", {"*IDN?;*IDN?", "*STB?;*ESR?"}},
        {"absolute headers",
         "SENS:FREQ?;CAL:DATA?;:SENS:AVER:COUN?",
         {"SENS:FREQ?;CAL:DATA?", ":SENS:AVER:COUN?"}},
        {"short forms under the path stay together",
         "SENS:AVER:COUN?;STAT?;STAT?;COUN?",
         {"SENS:AVER:COUN?;STAT?;STAT?;COUN?"}},
        {"a common query inside a path stays",
         "SENS:AVER:COUN?;*IDN?;*IDN?;STAT?",
         {"SENS:AVER:COUN?;*IDN?;*IDN?;STAT?"}},
        {"a repeat after a short form stays",
         "SENS:FREQ?;STAT?;STAT?;STAT?",
         {"SENS:FREQ?;STAT?;STAT?;STAT?"}},
        {"settings do not count",
         "SENS:FREQ 1e9;SENS:FREQ 2e9;SENS:FREQ 3e9",
         {"SENS:FREQ 1e9;SENS:FREQ 2e9;SENS:FREQ 3e9"}},
        {"quotes hide ';'",
         "SYST:NAME 'a;b';SYST:NAME?;SYST:NAME?;SYST:NAME?",
         {"SYST:NAME 'a;b';SYST:NAME?;SYST:NAME?", "SYST:NAME?"}},
        {"a NUL byte keeps the text whole", "*IDN?;*IDN?;*IDN\0?"s, {"*IDN?;*IDN?;*IDN\0?"s}},
    };
    for (const Case& c : cases)
    {
        // The limit of two queries keeps the cases short. It gives way where a cut would lose a
        // path, so a send may hold more.
        const SplitMessage split = splitMessage(c.message, 2);
        std::vector<std::string> sends;
        size_t queries = 0;
        for (const LibrarySend& send : split.sends)
        {
            sends.push_back(send.command);
            // Summed over the sends, the count shows that a cut neither loses a query nor counts
            // one twice.
            queries += send.queries;
        }
        EXPECT_EQ(sends, c.sends) << c.what;
        // Every '?' of these ends a header.
        EXPECT_EQ(queries, static_cast<size_t>(std::count(c.message.begin(), c.message.end(), '?')))
            << c.what;
    }
}

TEST(ResponseFormatTest, NumbersReadBackExactlyAndBlocksCarryTheirLength)
{
    // The extremes are the largest finite float and the smallest denormal, and a third has no
    // finite decimal form. Comparing with == is right here, since enough digits lead strtof back
    // to the very same float.
    for (const float value : {0.0f, 1e9f, 0.025f, -20.5f, 1.2345679e-11f, 3.4028235e38f,
                              std::numeric_limits<float>::denorm_min(), 1.0f / 3.0f})
    {
        const std::string text = scpiNumber(value);
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
        // Blanks, commas and semicolons separate parts of an answer, so a number must not contain
        // them.
        EXPECT_EQ(text.find_first_of(" ,;"), std::string::npos) << text;
    }
    EXPECT_EQ(scpiNumber(1e9f), "1E+09");
    // SCPI has no text for NaN or infinity and uses these reserved numbers instead.
    EXPECT_EQ(scpiNumber(std::nanf("")), "9.91E+37");
    EXPECT_EQ(scpiNumber(-std::numeric_limits<float>::infinity()), "-9.9E+37");
    EXPECT_EQ(scpiNumber(int64_t{-113}), "-113");
    EXPECT_EQ(definiteBlock(""), "#10");
    // The length 1234 has four digits, hence "#4" and then "1234". An empty block still needs one
    // length digit, which gives "#10".
    EXPECT_EQ(definiteBlock(std::string(1234, 'a')).substr(0, 6), "#41234");
    // A quote inside the string is doubled, so a reader can tell it from the closing one.
    EXPECT_EQ(quotedString("say \"hi\""), "\"say \"\"hi\"\"\"");
}
