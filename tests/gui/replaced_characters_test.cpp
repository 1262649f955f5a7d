// Commands with characters outside ASCII, which the driver library cannot
// take: they go out with "_" in their place, the "Send" row shows the text as
// it went out, and a note below the first such row of a run says so.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <OrvVrxSim.h>

#include "gui/VrxTermDlg.h"
#include "script/script_fixture.h"
#include "support/scratch_dir.h"

namespace
{

const char kTyped[] = "SYST:NAME \"Caf\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80\"";
const char kSent[] = "SYST:NAME \"Caf_ __ _\"";
const std::string kNote = std::string(" ") + CHARACTERS_REPLACED_NOTE;

class ReplacedCharactersTest : public ScriptTest
{
protected:
    void TypeAndEnter(const wxString& text)
    {
        wxComboBox* combo = m_frame->m_comboBoxCommand;
        combo->ChangeValue(text);
        vrxtest::SendCommand(combo->GetEventHandler(), wxEVT_TEXT_ENTER, combo->GetId(), combo);
        Settle();
    }

    void RunScriptLine(const wxString& text)
    {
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
        const char* how;
        std::function<void()> send;
        std::function<std::string()> received;
    };
    const Case cases[] = {
        {"typed", [&] { TypeAndEnter(typed); }, [this] { return LastCommand(); }},
        {"script line", [&] { RunScriptLine(typed); }, [this] { return LastCommand(); }},
        {"binary block", [&] { SendBlock(typed); }, [this] { return LastBlockHeader(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.how);
        Click(m_frame->m_buttonClearResults);
        c.send();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(c.received(), kSent);
        const std::vector<std::string> sends = RowsOfType("Send");
        ASSERT_EQ(sends.size(), 1u);
        EXPECT_NE(sends[0].find(std::string("|Send|") + kSent + "|"), std::string::npos)
            << sends[0];
    }
}

TEST_F(ReplacedCharactersTest, TheFirstReplacementOfARunIsNotedOnceBelowItsRow)
{
    Click(m_frame->m_buttonClearResults);
    TypeAndEnter("*cls");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(RowTypesAndData().back(), "Ack ") << "an ASCII command is not noted";
    TypeAndEnter(wxString::FromUTF8(kTyped));
    ASSERT_FALSE(HasFatalFailure());
    TypeAndEnter(wxString::FromUTF8("*cls \xc2\xb5"));
    ASSERT_FALSE(HasFatalFailure());

    const std::vector<std::string> rows = RowTypesAndData();
    const auto first = std::find(rows.begin(), rows.end(), std::string("Send ") + kSent);
    ASSERT_NE(first, rows.end());
    ASSERT_NE(first + 1, rows.end());
    EXPECT_EQ(first[1], kNote);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), kNote), 1);
    EXPECT_NE(std::find(first, rows.end(), "Send *cls _"), rows.end());
}

} // namespace
