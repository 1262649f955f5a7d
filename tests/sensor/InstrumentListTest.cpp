// The added instruments' list: the variable's entries, the stored ones and
// their round trip through the settings file.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/utils.h>

#include "app/ConfigStore.h"
#include "sensor/InstrumentList.h"
#include "support/settings_store.h"

namespace
{

// "resource|options|env" per entry, for whole-list comparisons.
std::vector<std::string> Lines(const std::vector<InstrumentEntry>& entries)
{
    std::vector<std::string> lines;
    for (const InstrumentEntry& entry : entries)
    {
        // The bar after the resource is written even when the options are empty, so a stored entry
        // without options reads "X|" and a variable's entry reads "X||env".
        lines.push_back(std::string((entry.resource + "|" + entry.options).utf8_str()) +
                        (entry.fromEnvironment ? "|env" : ""));
    }
    return lines;
}

struct VariableCase
{
    const char* text;
    std::vector<std::string> entries;
};

TEST(InstrumentListTest, VariableEntriesAreSplitAtSemicolonsAndTheFirstBlank)
{
    // Pieces that are empty or all blanks give no entry. Blanks around a piece are dropped, and
    // the first run of blanks or a tab divides resource from options. Blanks further on stay, so
    // the two between "baud=115200" and "parity=even" are kept.
    const VariableCase cases[] = {
        {"", {}},
        {" ; ;", {}},
        {"TCPIP::h::5025::SOCKET", {"TCPIP::h::5025::SOCKET||env"}},
        {" ASRL/dev/ttyS0::INSTR   baud=115200  parity=even ;TCPIP::h::INSTR",
         {"ASRL/dev/ttyS0::INSTR|baud=115200  parity=even|env", "TCPIP::h::INSTR||env"}},
        {"TCPIP::h::INSTR\terrors=off;", {"TCPIP::h::INSTR|errors=off|env"}},
    };
    for (const VariableCase& c : cases)
    {
        // Names the input in a failure message, since the cases share one expectation.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Lines(ParseInstrumentEntries(c.text)), c.entries);
    }
}

TEST(InstrumentListTest, StoredEntriesComeFirstAndEachResourceOnce)
{
    CInstrumentList list;
    // Sets up both kinds of duplicate: "a" is also stored below in another letter case, where the
    // stored entry wins, and "b" stands twice in the variable, where the first one wins and keeps
    // term=cr.
    list.SetEnvironment("tcpip::a::5025::socket;TCPIP::b::INSTR term=cr;TCPIP::b::INSTR");
    list.Add("TCPIP::a::5025::SOCKET", "term=crlf");
    list.Add("ASRL/dev/ttyUSB0::INSTR", "");
    EXPECT_EQ(Lines(list.Entries()),
              (std::vector<std::string>{"TCPIP::a::5025::SOCKET|term=crlf",
                                        "ASRL/dev/ttyUSB0::INSTR|", "TCPIP::b::INSTR|term=cr|env"}));

    // Adding again, in another letter case, gives the entry new options.
    list.Add("asrl/dev/ttyUSB0::instr", "baud=19200");
    // The variable's entries cannot be removed, the stored ones can.
    EXPECT_FALSE(list.Remove("TCPIP::b::INSTR"));
    // The name matches whatever its letter case. The second call finds only the variable's entry
    // of that name left, and so returns false.
    EXPECT_TRUE(list.Remove("tcpip::A::5025::SOCKET"));
    EXPECT_FALSE(list.Remove("TCPIP::a::5025::SOCKET"));
    // With the stored "a" gone, the variable's own entry for it shows again, in its own spelling
    // and without options. The serial entry keeps its place but takes the spelling of the latest
    // Add.
    EXPECT_EQ(Lines(list.Entries()),
              (std::vector<std::string>{"asrl/dev/ttyUSB0::instr|baud=19200",
                                        "tcpip::a::5025::socket||env",
                                        "TCPIP::b::INSTR|term=cr|env"}));
}

TEST(InstrumentListTest, StoredEntriesSurviveARestartWithoutTheVariable)
{
    {
        CInstrumentList list;
        list.SetEnvironment("TCPIP::env::INSTR");
        list.Add("TCPIP::192.168.1.20::5025::SOCKET", "errors=off");
        list.Add("ASRL/dev/ttyUSB0::INSTR", "baud=115200 parity=even");
        // The list also holds an entry from the variable here; the reload below expects just the
        // two added ones, so Save must leave it out.
        list.Save(wxConfigBase::Get());
    }
    wxConfigBase* store = vrxtest::ReopenSettingsStore();
    // The program's own lines: the start-up keeps no damaged copy.
    EXPECT_TRUE(DamagedStoreNotice(store).empty());
    CInstrumentList reloaded;
    reloaded.Load(store);
    EXPECT_EQ(Lines(reloaded.Entries()),
              (std::vector<std::string>{"TCPIP::192.168.1.20::5025::SOCKET|errors=off",
                                        "ASRL/dev/ttyUSB0::INSTR|baud=115200 parity=even"}));

    // A shorter list leaves nothing of the longer one behind.
    reloaded.Remove("TCPIP::192.168.1.20::5025::SOCKET");
    // The store still holds two entries from the first save. If Save only overwrote the first, the
    // old second one would come back on the next load.
    reloaded.Save(store);
    CInstrumentList again;
    again.Load(vrxtest::ReopenSettingsStore());
    EXPECT_EQ(Lines(again.Entries()),
              (std::vector<std::string>{"ASRL/dev/ttyUSB0::INSTR|baud=115200 parity=even"}));
}

TEST(InstrumentListTest, TheVariableIsReadFromTheEnvironment)
{
    ASSERT_TRUE(wxSetEnv("VRXTERM_INSTRUMENTS", "TCPIP::127.0.0.1::5025::SOCKET term=crlf"));
    CInstrumentList list;
    list.ReadEnvironment();
    // Unset before the checks, so the value does not reach later tests in this process. The list
    // keeps what it has read.
    wxUnsetEnv("VRXTERM_INSTRUMENTS");
    EXPECT_EQ(Lines(list.Entries()),
              (std::vector<std::string>{"TCPIP::127.0.0.1::5025::SOCKET|term=crlf|env"}));
    // A new read replaces the variable's entries instead of adding to them, so an unset variable
    // leaves none.
    list.ReadEnvironment();
    EXPECT_TRUE(list.Entries().empty());
}

} // namespace
