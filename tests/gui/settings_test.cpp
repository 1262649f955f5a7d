// What the window remembers between runs, through a real store file: one
// window writes it as it closes, the next reads it as it is built.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <OrvVrxSim.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/ffile.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/sstream.h>
#include <wx/wfstream.h>

#include "gui/SettingsValues.h"
#include "sensor/Sensor.h"
#include "support/gui_test.h"
#include "support/main_window.h"
#include "support/settings_store.h"
#include "support/sim_sensors.h"

namespace
{

using Entries = std::map<std::string, std::string>;

// Walks one group depth first and adds its entries to what the map already holds. The group must
// be an absolute path without a trailing slash, except for the root itself: "/Comm/CmdList" with
// the name "0" gives the key "/Comm/CmdList/0".
void CollectEntries(wxConfigBase* config, const wxString& group, Entries& entries)
{
    // Enumeration and Read both work on the config's current path, so each call sets it and puts
    // the caller's path back before it returns.
    const wxString oldPath = config->GetPath();
    config->SetPath(group);
    wxString name;
    long cookie = 0;
    for (bool more = config->GetFirstEntry(name, cookie); more;
         more = config->GetNextEntry(name, cookie))
    {
        // The root already ends in a slash; without this case its entries would get keys such as
        // "//x".
        const wxString key = (group == "/" ? wxString() : group) + "/" + name;
        // Read as text whatever type was written, so a number stored as 50 compares as "50".
        entries[key.utf8_string()] = config->Read(name, wxEmptyString).utf8_string();
    }
    // The child groups are gathered before the first descent, because the recursive call moves the
    // current path that this enumeration runs on.
    std::vector<wxString> groups;
    for (bool more = config->GetFirstGroup(name, cookie); more;
         more = config->GetNextGroup(name, cookie))
    {
        groups.push_back((group == "/" ? wxString() : group) + "/" + name);
    }
    for (const wxString& child : groups)
    {
        CollectEntries(config, child, entries);
    }
    config->SetPath(oldPath);
}

// Every entry of a store, by its absolute key.
Entries AllEntries(wxConfigBase* config)
{
    // With recording on, a read that is given a default can write it to the store. It is off
    // during the walk so that looking at a store does not change it, and the caller's setting is
    // restored afterwards.
    const bool recording = config->IsRecordingDefaults();
    config->SetRecordDefaults(false);
    Entries entries;
    CollectEntries(config, "/", entries);
    config->SetRecordDefaults(recording);
    return entries;
}

// The entries of the store file as another program would read it.
Entries FileEntries()
{
    // Parses the file afresh instead of asking the global config, so it shows what has reached the
    // disk. Tests therefore call it after CloseWindow. The check is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value.
    wxFileInputStream stream(vrxtest::SettingsFile());
    EXPECT_TRUE(stream.IsOk());
    wxFileConfig file(stream);
    // Otherwise a stored "$HOME" would come back as the folder it names and the comparison would
    // fail.
    file.SetExpandEnvVars(false);
    return AllEntries(&file);
}

// The text ends at its first null byte. A failed open ends this helper alone; the calling test
// runs on with the failure recorded.
void WriteFile(const wxString& path, const char* text)
{
    // Binary mode keeps the line ends exactly as they are in the text on every platform.
    wxFFile file(path, "wb");
    ASSERT_TRUE(file.IsOpened());
    file.Write(text, strlen(text));
}

// Copies the items in list order. The parameter is the base that combo boxes and choices share, so
// one helper serves them all.
std::vector<std::string> Items(const wxItemContainerImmutable* box)
{
    std::vector<std::string> items;
    for (unsigned int index = 0; index < box->GetCount(); ++index)
    {
        items.push_back(box->GetString(index).utf8_string());
    }
    return items;
}

// Leaves opening the window to the test, since the store has to be filled before the window reads
// it.
class SettingsTest : public MainWindowTest
{
protected:
    // Each test writes its store before the first window opens.
    void SetUp() override
    {
        PrepareSensors();
        m_folder = vrxtest::TestHomeDir() + "/settings-files";
        // The full flag also creates missing parent folders and accepts a folder that is already
        // there.
        wxFileName::Mkdir(m_folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    }
    void TearDown() override
    {
        // The base goes first, so the files still exist while it cleans up after the window.
        MainWindowTest::TearDown();
        wxFileName::Rmdir(m_folder, wxPATH_RMDIR_RECURSIVE);
    }

    // Closes the window, as the user does, and starts the program again on
    // what it wrote.
    void Restart()
    {
        // The order matters: the window writes its settings as it closes and reads them as it is
        // built, so the store is reopened between the two. Afterwards m_frame is the new window.
        CloseWindow();
        vrxtest::ReopenSettingsStore();
        OpenWindow();
    }

    // A file that exists, for the script file list.
    wxString ExistingFile(const wxString& name)
    {
        // The file has to exist because loading drops script files that are missing from the disk.
        const wxString path = m_folder + "/" + name;
        WriteFile(path, "*idn?\n");
        return path;
    }

    // Needs an open window, as it asks the frame for its minimum.
    wxSize DefaultClientSize() const
    {
        wxSize size(950, 513);
        // Raises width and height separately: a minimum of 1000 by 400 would give 1000 by 513.
        size.IncTo(m_frame->GetMinClientSize());
        return size;
    }

    // Created in SetUp and removed with all its contents in TearDown.
    wxString m_folder;
};

TEST_F(SettingsTest, FirstStartPlacesTheWindowAtItsDefaultsAndRecordsThem)
{
    OpenWindow();
    EXPECT_EQ(m_frame->GetPosition(), wxPoint(50, 50));
    // Taller than the default for the script box's ten lines
    // (LayoutResizeTest.AtTheFirstStartTheScriptBoxShowsTenLines).
    EXPECT_EQ(m_frame->GetClientSize().GetWidth(), DefaultClientSize().GetWidth());
    // Only the height may exceed the default; the width was compared for equality above.
    EXPECT_GT(m_frame->GetClientSize().GetHeight(), DefaultClientSize().GetHeight());
    EXPECT_EQ(m_frame->m_notebook->GetSelection(), 0);
    EXPECT_EQ(m_frame->m_notebook->GetPageText(0), "Scripting");
    EXPECT_TRUE(m_frame->m_comboBoxScriptFile->IsListEmpty());
    EXPECT_TRUE(m_frame->m_comboBoxCommand->IsListEmpty());
    EXPECT_TRUE(m_frame->m_comboBoxFirmwareFile->IsListEmpty());
    EXPECT_EQ(m_frame->m_textCtrlScript->GetValue(), "");

    // Reads with a default record it; the lists and the last script do not.
    const Entries defaults = {
        {"/MainFrame/x", "50"},
        {"/MainFrame/y", "50"},
        {"/MainFrame/w", "950"},
        {"/MainFrame/h", "513"},
        {"/Notebook/sel", "0"},
        {"/ChannelAssign/SelectedSensor", ""},
        {"/Script/CmdList", ""},
        {"/BinData/BinDataSendHdr", ""},
        {"/BinData/BinDataReadHdr", ""},
        {"/BinData/BinDataSendFile", ""},
        {"/BinData/BinDataReadFile", ""},
    };
    // Compared while the window is still open, so these entries come from reading at start and not
    // from the close.
    EXPECT_EQ(AllEntries(wxConfigBase::Get()), defaults);

    // The close adds what it writes: the real client size and the empty
    // selection of the script box. Empty lists leave no groups.
    const wxSize client = m_frame->GetClientSize();
    // The client size is taken before this call, while the frame can still be asked.
    CloseWindow();
    Entries written = defaults;
    // Replaces the recorded default of 950, which differs from the real width if the frame's
    // minimum is larger.
    written["/MainFrame/w"] = std::to_string(client.GetWidth());
    written["/MainFrame/h"] = std::to_string(client.GetHeight());
    written["/Script/LastSelectedScript"] = "";
    EXPECT_EQ(FileEntries(), written);
}

// Texts come back exactly as typed: blanks, tabs, "$HOME", "%", backslashes,
// quotes, line ends and text beyond ASCII.
TEST_F(SettingsTest, EverythingTheWindowRemembersSurvivesARestartUnchanged)
{
    const wxString script = wxString::FromUTF8(
        "  *idn?  \n\t.sleep 10\n# $HOME ${USER} %d %s 100%\n"
        "syst:err? \\server\\share \"quoted\" 'single'\n"
        "\xc3\xa4\xc3\xb6\xc3\xbc \xe6\xb8\xa9\xe5\xba\xa6 \xc2\xb5m\n\n  trailing\t ");
    // The second name starts with a capital so that a change of case on the way through the store
    // would show.
    const wxString first = ExistingFile("first.txt");
    const wxString second = ExistingFile("Second.txt");
    const std::vector<std::string> commands = {"meas:temp? $HOME", "*idn?", "syst:err? %d"};
    // Neither firmware file is created: this list, unlike that of the scripts, keeps names without
    // looking for the files.
    const std::vector<std::string> firmware = {" $HOME/fw one.bin ", "C:\\fw\\two.bin"};

    OpenWindow();
    m_frame->m_textCtrlScript->SetValue(script);
    m_frame->m_comboBoxScriptFile->Append(first);
    m_frame->m_comboBoxScriptFile->Append(second);
    // The second item is chosen because a window that remembered nothing would select the first.
    m_frame->m_comboBoxScriptFile->SetSelection(1);
    for (const std::string& command : commands)
    {
        m_frame->m_comboBoxCommand->Append(wxString::FromUTF8(command));
    }
    for (const std::string& file : firmware)
    {
        m_frame->m_comboBoxFirmwareFile->Append(wxString::FromUTF8(file));
    }
    m_frame->m_textCtrlSendHdr->SetValue("  CALibration:DATA ");
    m_frame->m_textCtrlReadHdr->SetValue("CALibration:DATA?\t");
    m_frame->m_textCtrlSendFile->SetValue(" $HOME/cal.bin ");
    m_frame->m_textCtrlReadFile->SetValue("%TEMP%\\out.bin");
    // Larger than the default in both directions, so a window that ignored the stored size would
    // fail the comparison.
    const wxSize client = DefaultClientSize() + wxSize(60, 40);
    m_frame->SetClientSize(client);
    m_frame->Move(120, 80);

    Restart();
    EXPECT_EQ(m_frame->m_textCtrlScript->GetValue(), script);
    EXPECT_EQ(Items(m_frame->m_comboBoxScriptFile),
              (std::vector<std::string>{first.utf8_string(), second.utf8_string()}));
    // Index 1 can only come from the remembered path, as the fallback is index 0.
    EXPECT_EQ(m_frame->m_comboBoxScriptFile->GetSelection(), 1);
    EXPECT_EQ(Items(m_frame->m_comboBoxCommand), commands);
    // The newest history item stands ready in the edit field.
    EXPECT_EQ(m_frame->m_comboBoxCommand->GetValue(), "meas:temp? $HOME");
    EXPECT_EQ(Items(m_frame->m_comboBoxFirmwareFile), firmware);
    // No firmware item was selected before the restart; the new window selects the first by
    // itself.
    EXPECT_EQ(m_frame->m_comboBoxFirmwareFile->GetSelection(), 0);
    EXPECT_EQ(m_frame->m_textCtrlSendHdr->GetValue(), "  CALibration:DATA ");
    EXPECT_EQ(m_frame->m_textCtrlReadHdr->GetValue(), "CALibration:DATA?\t");
    EXPECT_EQ(m_frame->m_textCtrlSendFile->GetValue(), " $HOME/cal.bin ");
    EXPECT_EQ(m_frame->m_textCtrlReadFile->GetValue(), "%TEMP%\\out.bin");
    EXPECT_EQ(m_frame->GetClientSize(), client);
    EXPECT_EQ(m_frame->GetPosition(), wxPoint(120, 80));
}

// Stored values the window cannot use as they are.
TEST_F(SettingsTest, UnusableGeometryAndPagesFallBackToTheDefaults)
{
    // The off-screen cases are computed from the first display. If it starts at 0 and is 1920
    // wide, GetRight() is 1919, so x = 2019 lies beyond it and x = 1819 leaves a strip of the
    // window visible.
    const wxRect screen = wxDisplay(0u).GetGeometry();
    // Only the position differs between the expected results; size and page must come out the same
    // in each case.
    struct Case
    {
        const char* what;
        long x, y, w, h, page;
        wxPoint position;
    } cases[] = {
        {"zero and negative values", 0, -5, 0, -1, 0, wxPoint(50, 50)},
        {"the hidden firmware page", 70, 60, 950, 513, 1, wxPoint(70, 60)},
        {"a page beyond the last", 70, 60, 950, 513, 7, wxPoint(70, 60)},
        {"no page", 70, 60, 950, 513, -1, wxPoint(70, 60)},
        {"beyond the right edge of every display", screen.GetRight() + 100, 60, 950, 513, 0,
         wxPoint(50, 50)},
        {"below every display", 70, screen.GetBottom() + 100, 950, 513, 0, wxPoint(50, 50)},
        {"partly on a display", screen.GetRight() - 100, 60, 950, 513, 0,
         wxPoint(screen.GetRight() - 100, 60)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each window writes its settings when it closes, so without a new store one case would
        // inherit values from the one before.
        wxConfigBase* config = vrxtest::ResetSettingsStore();
        config->Write("/MainFrame/x", c.x);
        config->Write("/MainFrame/y", c.y);
        config->Write("/MainFrame/w", c.w);
        config->Write("/MainFrame/h", c.h);
        config->Write("/Notebook/sel", c.page);
        OpenWindow();
        EXPECT_EQ(m_frame->GetPosition(), c.position);
        // A stored height is present in each case, even if unusable, so the extra height of a
        // first start does not appear here.
        EXPECT_EQ(m_frame->GetClientSize(), DefaultClientSize());
        // Page 1 exists but is hidden, 7 and -1 do not exist; all of them end at page 0.
        EXPECT_EQ(m_frame->m_notebook->GetSelection(), 0);
        CloseWindow();
    }
}

TEST_F(SettingsTest, ListsSkipDeletedFilesTrimCommandsAndEndAtAGapOrTheEndMarker)
{
    const wxString kept = ExistingFile("kept.txt");
    // Never created, so its entry at index 1 must be skipped without ending the list.
    const wxString deleted = m_folder + "/deleted.txt";
    const wxString last = ExistingFile("Last.txt");
    // This file does exist, so nothing but the end marker before it can keep it out of the list.
    const wxString afterMarker = ExistingFile("after.txt");
    wxConfigBase* config = wxConfigBase::Get();
    config->Write("/Script/FileList/0", kept);
    config->Write("/Script/FileList/1", deleted);
    config->Write("/Script/FileList/2", last);
    config->Write("/Script/FileList/3", "undefined");
    config->Write("/Script/FileList/4", afterMarker);
    // The whole path is in capitals and so matches the listed one only if case is ignored.
    config->Write("/Script/LastSelectedScript", last.Upper());
    config->Write("/Comm/CmdList/0", "  *idn?\t");
    // Blank after trimming, so it gives no item, yet the entry at index 2 is still read. The
    // missing index 3 is what ends the list.
    config->Write("/Comm/CmdList/1", "   ");
    config->Write("/Comm/CmdList/2", "syst:err?");
    config->Write("/Comm/CmdList/4", "after the gap");
    // Firmware names keep their outer blanks, whereas commands are trimmed.
    config->Write("/FWU/FileList/0", " fw.bin ");
    config->Write("/FWU/FileList/2", "after the gap");

    OpenWindow();
    EXPECT_EQ(Items(m_frame->m_comboBoxScriptFile),
              (std::vector<std::string>{kept.utf8_string(), last.utf8_string()}));
    // Chosen ignoring case; choosing does not load the file.
    EXPECT_EQ(m_frame->m_comboBoxScriptFile->GetSelection(), 1);
    EXPECT_EQ(m_frame->m_textCtrlScript->GetValue(), "");
    EXPECT_EQ(Items(m_frame->m_comboBoxCommand), (std::vector<std::string>{"*idn?", "syst:err?"}));
    EXPECT_EQ(Items(m_frame->m_comboBoxFirmwareFile), (std::vector<std::string>{" fw.bin "}));

    // What was dropped at load is gone from the store after the next close,
    // and a list that became shorter leaves no stale entries.
    Click(m_frame->m_buttonClearCommand);
    CloseWindow();
    const Entries written = FileEntries();
    // The two files that survived loading are numbered anew as 0 and 1, which leaves no index 2.
    EXPECT_EQ(written.count("/Script/FileList/2"), 0u);
    EXPECT_EQ(written.at("/Script/FileList/1"), last.utf8_string());
    EXPECT_EQ(written.count("/Comm/CmdList/0"), 0u);
    EXPECT_EQ(written.count("/Comm/CmdList/4"), 0u);
    EXPECT_EQ(written.count("/FWU/FileList/2"), 0u);
    // The close stores the path as the list spells it, not in the capitals it was read in.
    EXPECT_EQ(written.at("/Script/LastSelectedScript"), last.utf8_string());
}

TEST_F(SettingsTest, AForgottenLastScriptSelectsTheFirstItem)
{
    const wxString first = ExistingFile("first.txt");
    const wxString second = ExistingFile("second.txt");
    wxConfigBase* config = wxConfigBase::Get();
    config->Write("/Script/FileList/0", first);
    config->Write("/Script/FileList/1", second);
    // This path is in neither stored entry, so the lookup fails and index 0 is taken.
    config->Write("/Script/LastSelectedScript", m_folder + "/gone.txt");
    OpenWindow();
    EXPECT_EQ(m_frame->m_comboBoxScriptFile->GetSelection(), 0);

    // A typed path is no selection: nothing is remembered as the last script.
    m_frame->m_comboBoxScriptFile->SetValue(m_folder + "/typed.txt");
    // The edit field now differs from the selected item, and the close must store the empty
    // selection rather than the typed text.
    CloseWindow();
    EXPECT_EQ(FileEntries().at("/Script/LastSelectedScript"), "");
}

class SensorSettingsTest : public SettingsTest
{
protected:
    const std::string kSensorA = "USB0::0x5652::0x0142::100417::INSTR";
    const std::string kSensorB = "USB0::0x5652::0x0143::200118::INSTR";

    void TearDown() override
    {
        // The window goes before the simulator it is connected to is reset.
        SettingsTest::TearDown();
        VrxSimReset();
    }
};

// The remembered sensor is the one the window connects to, found ignoring
// case; with none listed at close the remembered one stays.
TEST_F(SensorSettingsTest, TheRememberedSensorIsConnectedAndKeptWhileAbsent)
{
    vrxtest::ResetSensors({kSensorA, kSensorB});
    VrxSimSetKeepAlivePeriod(0);
    // The second sensor is remembered, in lower case: connecting to the first by default, or
    // comparing with case, would both be noticed.
    wxConfigBase::Get()->Write("/ChannelAssign/SelectedSensor", wxString(kSensorB).Lower());
    OpenWindow();
    // The connection can come after the window has opened, and the next line dereferences the
    // pointer, so a timeout must end the test here.
    ASSERT_TRUE(vrxtest::WaitFor([&] { return m_frame->m_currentSensor != nullptr; }));
    EXPECT_EQ(m_frame->m_currentSensor->GetResource(), kSensorB);
    CloseWindow();
    // Stored in the spelling of the sensor list, no longer in lower case.
    EXPECT_EQ(FileEntries().at("/ChannelAssign/SelectedSensor"), kSensorB);

    // The sensors disappear between two windows, so the second one starts with an empty list.
    vrxtest::ResetSensors({});
    vrxtest::ReopenSettingsStore();
    OpenWindow();
    EXPECT_EQ(m_frame->m_choiceSensor->GetSelection(), wxNOT_FOUND);
    CloseWindow();
    // An empty selection at close must not overwrite the remembered resource.
    EXPECT_EQ(FileEntries().at("/ChannelAssign/SelectedSensor"), kSensorB);
}

} // namespace

// A list written over the one the store holds ends as exactly the new list,
// whether it only grew at its end (written in part) or changed otherwise.
TEST(SettingsListWriteTest, TheStoredListBecomesExactlyTheNewOne)
{
    // Stored keys are relative to the list's group and may name a subgroup, as "x/0" does.
    struct Case
    {
        const char* name;
        Entries stored;
        std::vector<std::string> items;
    };
    // In the gap case the store holds 0 and 2. Writing "a" and "b" fills index 1, so a leftover
    // "z" at 2 would join the list at the next load.
    const Case cases[] = {
        {"grew at its end", {{"0", "a"}, {"1", "b"}}, {"a", "b", "c"}},
        {"unchanged", {{"0", "a"}, {"1", "b"}}, {"a", "b"}},
        {"changed inside", {{"0", "a"}, {"1", "b"}}, {"a", "x", "c"}},
        {"shorter", {{"0", "a"}, {"1", "b"}, {"2", "c"}}, {"a"}},
        {"stale past a gap", {{"0", "a"}, {"2", "z"}}, {"a", "b"}},
        {"stale past its end", {{"0", "a"}, {"5", "z"}}, {"a", "b"}},
        {"a group inside", {{"0", "a"}, {"x/0", "z"}}, {"a", "b"}},
        {"emptied", {{"0", "a"}}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // An empty stream gives a config that lives in memory, with no settings file behind it.
        wxStringInputStream nothing(wxEmptyString);
        wxFileConfig config(nothing);
        for (const auto& [key, value] : c.stored)
        {
            config.Write("/Comm/CmdList/" + wxString::FromUTF8(key), wxString::FromUTF8(value));
        }
        SettingsValues values;
        for (const std::string& item : c.items)
        {
            values.commands.Add(wxString::FromUTF8(item));
        }
        WriteTexts(&config, values);

        Entries expected;
        for (size_t index = 0; index < c.items.size(); ++index)
        {
            expected["/Comm/CmdList/" + std::to_string(index)] = c.items[index];
        }
        Entries written;
        // An emptied list may leave no group at all; the map then stays empty, which equals the
        // expectation for no items.
        if (config.HasGroup("/Comm/CmdList"))
        {
            CollectEntries(&config, "/Comm/CmdList", written);
        }
        // Comparing whole maps also catches leftover entries, which a check of the new keys alone
        // would miss.
        EXPECT_EQ(written, expected);
    }
}
