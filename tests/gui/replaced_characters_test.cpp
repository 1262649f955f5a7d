// Commands with characters outside ASCII, which the driver library cannot
// take: they go out with "_" in their place, the "Send" row shows the text as
// it went out, and a note below the first such row of a run says so. Bytes
// that an instrument answers and that name no character come in as U+FFFD.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <OrvVrxSim.h>

#include "gui/VrxTermDlg.h"
#include "script/script_fixture.h"
#include "support/locale_category.h"
#include "support/main_window.h"
#include "support/result_rows.h"
#include "support/scratch_dir.h"
#include "support/sim_sensors.h"

namespace
{

// The quoted text mixes UTF-8 characters of two, three, three and four bytes, so that replacing by
// byte and replacing by character give different results.
const char kTyped[] = "SYST:NAME \"Caf\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80\"";
// One "_" stands for one character, not for one byte: the two three-byte characters in the middle
// become "__", not six underscores.
const char kSent[] = "SYST:NAME \"Caf_ __ _\"";
// The note's row has an empty type. Rows are compared as type, blank and data, which leaves the
// blank in front.
const std::string kNote = std::string(" ") + CHARACTERS_REPLACED_NOTE;

class ReplacedCharactersTest : public ScriptTest
{
protected:
    // ChangeValue sets the text without a text event, so the window reacts to the Enter event
    // alone, as it does when a user confirms a command.
    void TypeAndEnter(const wxString& text)
    {
        wxComboBox* combo = m_frame->m_comboBoxCommand;
        combo->ChangeValue(text);
        vrxtest::SendCommand(combo->GetEventHandler(), wxEVT_TEXT_ENTER, combo->GetId(), combo);
        Settle();
    }

    void RunScriptLine(const wxString& text)
    {
        // The count of finished scripts is read before the start. Waiting for done + 1 then means
        // this run, and an earlier script that has already finished cannot satisfy the wait.
        const int done = m_scriptDone;
        StartScript({text.utf8_string()});
        ASSERT_TRUE(WaitForScriptDone(done + 1));
        Settle();
    }

    // A block whose header holds the characters, through the "Send" row of
    // the binary box.
    void SendBlock(const wxString& header)
    {
        const wxString file = m_dir.Write("block.bin", "payload");
        m_frame->m_textCtrlSendHdr->ChangeValue(header);
        m_frame->m_textCtrlSendFile->ChangeValue(file);
        Click(m_frame->m_buttonSendBinary);
        Settle();
    }

    // Gives the header of the newest block the simulator received. Blocks are numbered from 0, so
    // with three blocks the index is 2. The buffers start zeroed, which keeps the header a
    // terminated string even if nothing is written to it.
    std::string LastBlockHeader() const
    {
        int64_t count = 0;
        VrxSimGetBinaryBlockCount(m_session, &count);
        char header[256] = {};
        char data[64] = {};
        int64_t length = 0;
        VrxSimGetBinaryBlock(m_session, count - 1, header, sizeof header, data, sizeof data,
                             &length);
        return header;
    }

    // An empty string stands for "no command yet", because back() on an empty vector is undefined.
    // The comparison in the test then fails with a readable message.
    std::string LastCommand() const
    {
        const std::vector<std::string> commands = SimCommands();
        return commands.empty() ? std::string() : commands.back();
    }

    vrxtest::ScratchDir m_dir{"replaced-characters"};
};

TEST_F(ReplacedCharactersTest, EveryWayOutSendsAndShowsTheTextWithTheCharactersReplaced)
{
    const wxString typed = wxString::FromUTF8(kTyped);
    struct Case
    {
        // Names the way out in the failure trace.
        const char* how;
        std::function<void()> send;
        std::function<std::string()> received;
    };
    // Each case pairs an action with the place where its text arrives. A block's header is kept
    // apart from the simulator's commands, so it has its own reader.
    const Case cases[] = {
        {"typed", [&] { TypeAndEnter(typed); }, [this] { return LastCommand(); }},
        {"script line", [&] { RunScriptLine(typed); }, [this] { return LastCommand(); }},
        {"binary block", [&] { SendBlock(typed); }, [this] { return LastBlockHeader(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.how);
        // Clearing first leaves just this case's rows, which the count of one "Send" row below
        // relies on.
        Click(m_frame->m_buttonClearResults);
        c.send();
        // A failed ASSERT inside a helper such as RunScriptLine returns from that helper only.
        // This check ends the test too, before it reads results that never came.
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(c.received(), kSent);
        const std::vector<std::string> sends = RowsOfType("Send");
        ASSERT_EQ(sends.size(), 1u);
        // Searches for the type and data cells with their separators instead of the whole row,
        // since the time in front differs from run to run.
        EXPECT_NE(sends[0].find(std::string("|Send|") + kSent + "|"), std::string::npos)
            << sends[0];
    }
}

TEST_F(ReplacedCharactersTest, TheFirstReplacementOfARunIsNotedOnceBelowItsRow)
{
    Click(m_frame->m_buttonClearResults);
    TypeAndEnter("*cls");
    ASSERT_FALSE(HasFatalFailure());
    // The acknowledgement carries no data, so its row is the type followed by the separating
    // blank.
    EXPECT_EQ(RowTypesAndData().back(), "Ack ") << "an ASCII command is not noted";
    TypeAndEnter(wxString::FromUTF8(kTyped));
    ASSERT_FALSE(HasFatalFailure());
    // A second replaced command with another text. It must get its own "Send" row but no second
    // note, which the count of one below proves.
    TypeAndEnter(wxString::FromUTF8("*cls \xc2\xb5"));
    ASSERT_FALSE(HasFatalFailure());

    const std::vector<std::string> rows = RowTypesAndData();
    const auto first = std::find(rows.begin(), rows.end(), std::string("Send ") + kSent);
    ASSERT_NE(first, rows.end());
    // The row after the match is read as first[1], so the match must not be the last row.
    ASSERT_NE(first + 1, rows.end());
    EXPECT_EQ(first[1], kNote);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), kNote), 1);
    EXPECT_NE(std::find(first, rows.end(), "Send *cls _"), rows.end());
}

// U+FFFD in UTF-8.
const std::string kReplacement = "\xef\xbf\xbd";

// The simulated sensor's texts and error texts reach their records as an
// instrument's do.
TEST_F(ReplacedCharactersTest, InjectedBytesThatNameNoCharacterShowAsReplacements)
{
    // Puts a UTF-8 character type in force for the length of the test. If that locale is not
    // available, the test stops here instead of failing on the texts.
    const vrxtest::LocaleCategory ctype(LC_CTYPE, "C.UTF-8");
    ASSERT_TRUE(ctype.IsOk());
    Click(m_frame->m_buttonClearResults);
    // The four bytes after "A" would encode 0x110000, one past the last code point 0x10FFFF, and
    // 0xFF occurs nowhere in UTF-8. Each of the two sequences yields one replacement.
    ASSERT_EQ(VrxSimInjectStringAnswer(m_session, 20, 27, "A\xf4\x90\x80\x80Z \xff"), 0);
    ASSERT_EQ(VrxSimInjectError(m_session, 4243, "Bad \xf7\xbf\xbf\xbf"), 0);
    Settle();
    const std::string r = kReplacement;
    EXPECT_EQ(RowTypesAndData(),
              (std::vector<std::string>{"Txt A" + r + "Z " + r, "Err Bad " + r}));
}

// An instrument on a loopback raw socket that answers as the test scripts:
// each query its answer, "SYST:ERR?" the errors in turn once "ERR?" armed
// them, and no error otherwise.
class ScriptedInstrument
{
public:
    // Sets up the listener and its resource name before the thread starts. If a socket call fails,
    // the name stays empty, Serve returns at once and the test sees the empty Resource().
    ScriptedInstrument(std::map<std::string, std::string> answers, std::vector<std::string> errors)
        : m_answers(std::move(answers)), m_errors(std::move(errors))
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zero-initialised, so the port is 0 and the system picks a free one. getsockname then
        // reads back which one it was, and test runs side by side do not collide.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            listen(m_listener, 1) == 0 &&
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        {
            m_resource =
                "TCPIP::127.0.0.1::" + std::to_string(ntohs(address.sin_port)) + "::SOCKET";
        }
        // Started last, because Serve reads m_resource without a lock.
        m_thread = std::thread([this] { Serve(); });
    }
    ~ScriptedInstrument()
    {
        // The order matters: the flag ends the waits in Readable, join waits for the thread to
        // leave, and only then is the listener closed, so the thread cannot poll a closed
        // descriptor.
        m_stop = true;
        m_thread.join();
        close(m_listener);
    }
    const std::string& Resource() const { return m_resource; }

private:
    // Whether fd has bytes to read, waiting a little; false once stopped.
    bool Readable(int fd) const
    {
        pollfd ready{fd, POLLIN, 0};
        while (!m_stop)
        {
            // The 50 ms limit bounds how long a stop goes unnoticed. A hangup or socket error also
            // counts as readable here; the read that follows then returns 0 or less and ends the
            // loop in Serve.
            if (poll(&ready, 1, 50) > 0)
            {
                return true;
            }
        }
        return false;
    }

    // Serves a single connection until the peer closes it, a read fails or the destructor sets
    // m_stop.
    void Serve()
    {
        if (m_resource.empty() || !Readable(m_listener))
        {
            return;
        }
        const int peer = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        // Kept outside the read loop, as a command may be split over two reads and one read may
        // hold several commands.
        std::string line;
        char bytes[256];
        ssize_t got = 0;
        while (peer >= 0 && Readable(peer) && (got = read(peer, bytes, sizeof bytes)) > 0)
        {
            for (ssize_t at = 0; at < got; ++at)
            {
                if (bytes[at] != '\n')
                {
                    line += bytes[at];
                    continue;
                }
                const std::string answer = AnswerTo(line) + "\n";
                // The line feed alone makes the size 1, so a command without an answer sends
                // nothing.
                if (answer.size() > 1)
                {
                    // MSG_NOSIGNAL turns a write to a closed connection into an error return;
                    // otherwise SIGPIPE would end the test program.
                    send(peer, answer.data(), answer.size(), MSG_NOSIGNAL);
                }
                line.clear();
            }
        }
        if (peer >= 0)
        {
            close(peer);
        }
    }

    // Nothing for a line that is no query.
    std::string AnswerTo(const std::string& line)
    {
        if (line == "SYST:ERR?")
        {
            // Until "ERR?" has arrived, error queries made while connecting get "no error" and
            // leave the scripted errors in place.
            if (!m_armed || m_errors.empty())
            {
                return "0,\"No error\"";
            }
            // Copied before the erase, which would invalidate a reference to the front element.
            const std::string error = m_errors.front();
            m_errors.erase(m_errors.begin());
            return error;
        }
        m_armed = m_armed || line == "ERR?";
        const auto found = m_answers.find(line);
        // A scripted line gets its own answer, another query "0", and other lines nothing. "ERR?"
        // is not scripted, so it arms the errors and still answers "0". The empty check guards
        // back().
        return found != m_answers.end() ? found->second
                                        : (!line.empty() && line.back() == '?' ? "0" : "");
    }

    std::map<std::string, std::string> m_answers;
    std::vector<std::string> m_errors;
    bool m_armed = false;
    int m_listener = -1;
    std::string m_resource;
    // Atomic because the destructor sets it on the test's thread while the serving thread reads
    // it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// An error text as the library keeps it, 127 bytes at most: cut inside the
// last character.
const std::string kLongError = "Bad \xf4\x90\x80\x80" + std::string(118, 'x') + "\xc3\xa9";

class InstrumentAnswerTest : public MainWindowTest
{
protected:
    // The instrument is a member and already listening when this runs, so its port is known. With
    // no simulated sensors set up, it is the one entry to connect to.
    void PrepareSensors() override
    {
        vrxtest::ResetSensors({});
        setenv("VRXTERM_INSTRUMENTS", m_instrument.Resource().c_str(), 1);
    }
    // The variable belongs to the whole process, so it is removed for the tests that follow, once
    // the window is gone.
    void TearDown() override
    {
        MainWindowTest::TearDown();
        unsetenv("VRXTERM_INSTRUMENTS");
    }

    // The Data cell of each row the command brought, up to its
    // acknowledgement, as the list shows it: "Txt <data>".
    std::vector<std::string> Ask(const std::string& query)
    {
        const CResultListModel& model = *m_frame->m_resultModel;
        // Rows from this index on belong to the query; those already in the list are left out.
        const size_t first = model.GetStore().GetRowCount();
        wxComboBox* combo = m_frame->m_comboBoxCommand;
        combo->ChangeValue(query);
        vrxtest::SendCommand(combo->GetEventHandler(), wxEVT_TEXT_ENTER, combo->GetId(), combo);
        std::vector<std::string> rows;
        const bool acknowledged = vrxtest::WaitFor(
            [&]
            {
                // Rebuilt at each poll, because rows arrive over several ticks and a partial
                // result must not be added twice.
                rows.clear();
                for (size_t row = first; row < model.GetStore().GetRowCount(); ++row)
                {
                    wxVariant type;
                    wxVariant data;
                    model.GetValueByRow(type, model.GetLine(row), COLUMN_TYPE);
                    model.GetValueByRow(data, model.GetLine(row), COLUMN_DATA);
                    rows.push_back(std::string(type.GetString().utf8_str()) + " " +
                                   std::string(data.GetString().utf8_str()));
                }
                return !rows.empty() && rows.back() == "Ack ";
            },
            10000);
        // An EXPECT, since ASSERT cannot be used in a function that returns a value. The rows
        // collected so far are returned for the caller to compare.
        EXPECT_TRUE(acknowledged) << query << ": " << testing::PrintToString(rows);
        return rows;
    }

    const vrxtest::LocaleCategory m_ctype{LC_CTYPE, "C.UTF-8"};
    // The scripted bytes are a code point past the last one, the largest four-byte pattern, a zero
    // in two bytes, the surrogate 0xD800 and a valid degree sign. The "C" is a separate literal
    // because the hex escape before it would take it as another digit.
    ScriptedInstrument m_instrument{{{"BEYOND?", "A\xf4\x90\x80\x80Z"},
                                     {"LARGEST?", "\xf7\xbf\xbf\xbf"},
                                     {"OVERLONG?", "A\xc0\x80Z"},
                                     {"SURROGATE?", "A\xed\xa0\x80Z"},
                                     {"VALID?", "23 \xc2\xb0"
                                                "C"}},
                                    {"4242,\"" + kLongError + "\"", "0,\"No error\""}};
};

TEST_F(InstrumentAnswerTest, BytesThatNameNoCharacterShowAsReplacements)
{
    ASSERT_TRUE(m_ctype.IsOk());
    ASSERT_FALSE(m_instrument.Resource().empty());
    ASSERT_TRUE(vrxtest::WaitFor([this] { return m_frame->m_currentSensor != nullptr; }, 20000))
        << "the only entry is connected at start";
    const std::string r = kReplacement;
    struct Case
    {
        const char* query;
        std::vector<std::string> rows;
    };
    // The expected number of replacements differs: one for a four-byte sequence that is out of
    // range, but one per byte for the overlong and surrogate forms. "ERR?" comes last because it
    // arms the errors for good.
    const Case cases[] = {
        {"BEYOND?", {"Send BEYOND?", "Txt A" + r + "Z", "Ack "}},
        {"LARGEST?", {"Send LARGEST?", "Txt " + r, "Ack "}},
        {"OVERLONG?", {"Send OVERLONG?", "Txt A" + r + r + "Z", "Ack "}},
        {"SURROGATE?", {"Send SURROGATE?", "Txt A" + r + r + r + "Z", "Ack "}},
        {"VALID?",
         {"Send VALID?",
          "Txt 23 \xc2\xb0"
          "C",
          "Ack "}},
        // The instrument's error text, as its error queue gave it.
        {"ERR?", {"Send ERR?", "Txt 0", "Err Bad " + r + std::string(118, 'x') + r, "Ack "}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Ask(c.query), c.rows);
    }
}

} // namespace
