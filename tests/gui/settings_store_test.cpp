// The settings store on bad files: corrupt, truncated, huge and unwritable
// stores give the documented defaults or the values that can be read, never
// a crash or a hang, and a failed write leaves the previous file as it was.
// Also the regression tests of what the settings fuzz target found
// (tests/fuzz/fuzz_settings.cpp, docs/fuzzing.md).
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/fileconf.h>
#include <wx/filename.h>

#include "app/ConfigStore.h"
#include "gui/SettingsValues.h"
#include "support/captured_log.h"
#include "support/main_window.h"
#include "support/result_rows.h"
#include "support/scratch_dir.h"
#include "support/settings_store.h"
#include "support/without_override.h"

namespace
{

std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

std::string ReadBytes(const wxString& path)
{
    std::string bytes;
    wxFFile file(path, "rb");
    if (file.IsOpened())
    {
        char buffer[65536];
        size_t count = 0;
        while ((count = file.Read(buffer, sizeof(buffer))) > 0)
        {
            bytes.append(buffer, count);
        }
    }
    return bytes;
}

std::unique_ptr<wxFileConfig> Open(const wxString& path)
{
    return std::unique_ptr<wxFileConfig>(CreateConfigStore(path));
}

SettingsValues ReadFile(const wxString& path)
{
    return ReadSettingsValues(Open(path).get());
}

// Values as a window might leave them, each kind of text included.
SettingsValues Remembered(const wxString& existingScript)
{
    SettingsValues values;
    values.x = 120;
    values.y = 80;
    values.width = 1010;
    values.height = 553;
    values.page = 0;
    values.lastSelectedScript = existingScript;
    values.scriptFiles.Add(existingScript);
    values.scriptText = wxString::FromUTF8("  *idn?  \n\t.sleep 10\n# $HOME %d \\share \"q\" "
                                           "'s'\n\xc3\xa4\xe6\xb8\xa9 \xc2\xb5m\n\n  trailing\t ");
    values.commands.Add("meas:temp? $HOME");
    values.commands.Add("*idn?");
    values.sendHeader = "  CALibration:DATA ";
    values.readHeader = "CALibration:DATA?\t";
    values.sendFile = " $HOME/cal.bin ";
    values.readFile = "%TEMP%\\out.bin";
    values.firmwareFiles.Add(" fw one.bin ");
    return values;
}

// Whether values are such as the window can use.
void ExpectUsable(const SettingsValues& values)
{
    EXPECT_GT(values.x, 0);
    EXPECT_GT(values.y, 0);
    EXPECT_GT(values.width, 0);
    EXPECT_GT(values.height, 0);
    for (const wxString& command : values.commands)
    {
        wxString trimmed = command;
        trimmed.Trim(true).Trim(false);
        EXPECT_TRUE(!command.empty() && trimmed == command);
    }
}

class SettingsStoreTest : public testing::Test
{
protected:
    // Writes values to a new store file as the window does, and returns its bytes.
    std::string WriteStore(const wxString& path, const SettingsValues& values)
    {
        {
            auto store = Open(path);
            WriteSettingsValues(store.get(), values);
            EXPECT_TRUE(FlushSettings(store.get()));
        }
        return ReadBytes(path);
    }

    wxString ExistingScript() { return m_dir.Write("script.txt", "*idn?\n"); }

    vrxtest::ScratchDir m_dir{"settings-store"};
    const SettingsValues m_defaults;
};

TEST_F(SettingsStoreTest, WhatIsWrittenIsReadBackUnchanged)
{
    const wxString path = m_dir / "VrxTerm.ini";
    const SettingsValues values = Remembered(ExistingScript());
    WriteStore(path, values);
    EXPECT_EQ(ReadFile(path), values);
}

TEST_F(SettingsStoreTest, AMissingStoreGivesTheDefaults)
{
    EXPECT_EQ(ReadFile(m_dir / "missing.ini"), m_defaults);
}

TEST_F(SettingsStoreTest, BinaryGarbageGivesTheDefaultsAndIsWrittenOver)
{
    std::mt19937 random(20240611);
    std::string garbage(64 * 1024, '\0');
    for (char& byte : garbage)
    {
        byte = static_cast<char>(random());
    }
    const wxString path = m_dir.Write("VrxTerm.ini", garbage);
    {
        auto store = Open(path);
        EXPECT_EQ(ReadSettingsValues(store.get()), m_defaults);
        // The window's values replace the garbage's at the next close.
        WriteSettingsValues(store.get(), Remembered(ExistingScript()));
        EXPECT_TRUE(FlushSettings(store.get()));
    }
    EXPECT_EQ(ReadFile(path), Remembered(ExistingScript()));
}

TEST_F(SettingsStoreTest, ATruncatedStoreGivesWhatCanBeRead)
{
    const wxString written = m_dir / "written.ini";
    const SettingsValues values = Remembered(ExistingScript());
    const std::string whole = WriteStore(written, values);
    ASSERT_GT(whole.size(), 100u);
    // The groups are written in name order: the main frame's is not the first.
    const size_t mainFrameEnd = whole.find("\n[", whole.find("[MainFrame]"));
    ASSERT_NE(mainFrameEnd, std::string::npos);
    // Every length, so that cuts fall inside keys, escapes, quotes and
    // multi-byte characters.
    for (size_t length = 0; length <= whole.size(); ++length)
    {
        SCOPED_TRACE(length);
        const wxString path = m_dir.Write("VrxTerm.ini", whole.substr(0, length));
        const SettingsValues read = ReadFile(path);
        ExpectUsable(read);
        if (length > mainFrameEnd)
        {
            EXPECT_EQ(read.width, values.width);
            EXPECT_EQ(read.height, values.height);
        }
        if (length == whole.size())
        {
            EXPECT_EQ(read, values);
        }
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kHugeStoreBytes = 5u << 20; // the sanitizers make it ten times slower
#else
constexpr size_t kHugeStoreBytes = 50u << 20;
#endif

// 50 MB of settings: a long history of long commands and a script text of
// megabytes, read and written back whole in seconds. (The toolkit's store
// copies a line at every line it inserts next to it and sorts a group's
// entries by insertion: a single text of 50 MB, or a million entries in one
// group, take it a minute, which only a hand-made file can hold.)
TEST_F(SettingsStoreTest, AHugeStoreIsReadAndWrittenInTime)
{
    std::string file = "[MainFrame]\nw=1000\n[Comm/CmdList]\n";
    const std::string command = "SENS:FREQ 1.5 GHz;:INIT:IMM;*WAI;*OPC?;" + std::string(960, 'x');
    size_t commands = 0;
    for (; file.size() < kHugeStoreBytes; ++commands)
    {
        file += std::to_string(commands) + "=" + command + "\n";
    }
    file += "[Script]\nCmdList=";
    for (size_t line = 0; line < kHugeStoreBytes / 256; ++line)
    {
        file += "sens:freq 2e9\\n";
    }
    file += "\n";
    const wxString path = m_dir.Write("VrxTerm.ini", file);

    const auto start = std::chrono::steady_clock::now();
    SettingsValues values;
    {
        auto store = Open(path);
        values = ReadSettingsValues(store.get());
        WriteSettingsValues(store.get(), values);
        EXPECT_TRUE(FlushSettings(store.get()));
    }
    EXPECT_EQ(values.width, 1000);
    EXPECT_EQ(values.commands.size(), commands);
    EXPECT_EQ(values.scriptText.size(), kHugeStoreBytes / 256 * 14);
    EXPECT_EQ(ReadFile(path), values);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_LT(seconds, 120) << "a huge store takes minutes";
}

// A store whose path is a folder: nothing to read, and the write fails (as
// root too) without harm to the folder.
TEST_F(SettingsStoreTest, AStorePathThatIsAFolderGivesTheDefaultsAndAFailedWrite)
{
    const wxString path = m_dir / "VrxTerm.ini";
    ASSERT_TRUE(wxFileName::Mkdir(path));
    m_dir.Write("VrxTerm.ini/kept.txt", "kept");
    auto store = Open(path);
    EXPECT_EQ(ReadSettingsValues(store.get()), m_defaults);
    WriteSettingsValues(store.get(), Remembered(ExistingScript()));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(FlushSettings(store.get()));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("VrxTerm: the settings could not be written"), std::string::npos) << said;
    EXPECT_TRUE(wxFileName::DirExists(path));
    EXPECT_EQ(ReadBytes(path + "/kept.txt"), "kept");
    // No temporary file of the failed write is left behind.
    wxDir folder(m_dir.Path());
    wxString name;
    size_t entries = 0;
    for (bool more = folder.GetFirst(&name); more; more = folder.GetNext(&name))
    {
        ++entries;
    }
    EXPECT_EQ(entries, 2u) << "the store folder and script.txt";
    store.reset();
    EXPECT_TRUE(wxFileName::DirExists(path));
}

// A folder no file can be made in, not even by root.
TEST_F(SettingsStoreTest, AStoreWhereNoFileCanBeMadeGivesTheDefaultsAndAFailedWrite)
{
    const wxString path = "/proc/self/vrxterm-settings.ini";
    auto store = Open(path);
    EXPECT_EQ(ReadSettingsValues(store.get()), m_defaults);
    WriteSettingsValues(store.get(), Remembered(ExistingScript()));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(FlushSettings(store.get()));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(wxFileName::FileExists(path));
}

TEST_F(SettingsStoreTest, AReadOnlyFolderKeepsThePreviousFile)
{
    const wxString folder = m_dir / "read-only";
    ASSERT_TRUE(wxFileName::Mkdir(folder));
    const wxString path = folder + "/VrxTerm.ini";
    const std::string previous = WriteStore(path, Remembered(ExistingScript()));
    ASSERT_EQ(chmod(folder.utf8_str(), 0555), 0);
    {
        // Root, as in CI, would write into the folder all the same.
        const vrxtest::WithoutOverride withoutOverride;
        ASSERT_TRUE(withoutOverride.Ready());
        auto store = Open(path);
        EXPECT_EQ(ReadSettingsValues(store.get()), Remembered(ExistingScript()));
        WriteSettingsValues(store.get(), m_defaults);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(FlushSettings(store.get()));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(ReadBytes(path), previous);
        testing::internal::CaptureStderr();
        store.reset();
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(ReadBytes(path), previous);
    chmod(folder.utf8_str(), 0755);
}

// Limits the size of the files this process writes while it lives, so that a
// write fails as it would on a full disk, for root too.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }
    bool IsSet() const { return m_set; }

private:
    rlimit m_old{};
    sighandler_t m_oldHandler = nullptr;
    bool m_set = false;
};

// The store writes a temporary file and renames it over the previous one: a
// write that fails half-way leaves the previous file byte for byte.
TEST_F(SettingsStoreTest, AFailedWriteLeavesThePreviousFileByteIdentical)
{
    const wxString path = m_dir / "VrxTerm.ini";
    const std::string previous = WriteStore(path, Remembered(ExistingScript()));
    auto store = Open(path);
    SettingsValues grown = Remembered(ExistingScript());
    grown.scriptText = wxString('x', 1 << 20);
    WriteSettingsValues(store.get(), grown);
    {
        FileSizeLimit limit(previous.size() / 2);
        ASSERT_TRUE(limit.IsSet());
        testing::internal::CaptureStderr();
        EXPECT_FALSE(FlushSettings(store.get()));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("VrxTerm: the settings could not be written"), std::string::npos)
            << said;
        EXPECT_EQ(ReadBytes(path), previous);
    }
    // Once writing works again, the next flush (the one at the store's end
    // included) writes everything.
    store.reset();
    EXPECT_EQ(ReadFile(path), grown);
}

// The window on a damaged store opens at the documented defaults.
class DamagedStoreWindowTest : public MainWindowTest
{
protected:
    // The store is damaged before the window opens.
    void SetUp() override { PrepareSensors(); }
};

TEST_F(DamagedStoreWindowTest, OpensAtTheDefaults)
{
    std::mt19937 random(7);
    std::string garbage(4096, '\0');
    for (char& byte : garbage)
    {
        byte = static_cast<char>(random());
    }
    {
        wxFFile file(vrxtest::SettingsFile(), "wb");
        ASSERT_TRUE(file.Write(garbage.data(), garbage.size()));
    }
    {
        // Nothing for the toolkit's log window, which would cover the list.
        vrxtest::CapturedLog log;
        vrxtest::ReopenSettingsStore();
        EXPECT_EQ(log.Text(), "");
    }
    OpenWindow();
    EXPECT_EQ(m_frame->GetPosition(), wxPoint(50, 50));
    EXPECT_EQ(m_frame->m_notebook->GetSelection(), 0);
    EXPECT_TRUE(m_frame->m_comboBoxCommand->IsListEmpty());
    // One row says where the file is and where its copy was kept.
    const wxString file = vrxtest::SettingsFile();
    EXPECT_EQ(vrxtest::ResultRows(*m_frame),
              std::vector<std::string>{
                  "||The settings file '" + Utf8(file) +
                  "' was damaged: the program starts with defaults for what could not be read, "
                  "and a copy of the damaged file is kept as '" +
                  Utf8(file) + ".damaged'.||"});
    EXPECT_EQ(ReadBytes(file + ".damaged"), garbage);
}

// --- Damaged files ---------------------------------------------------------

// What the program never writes is a damaged file's: it is not read, not
// written back, and the file is kept as a copy beside it. The rest of the
// file keeps its values.
TEST_F(SettingsStoreTest, ADamagedStoreIsCopiedAndOnlyOurLinesAreKept)
{
    const std::string bytes = "[MainFrame]\nw=1000\nnot a line of ours\n"
                              "[Junk Group]\nk=v\n"
                              "[Comm/CmdList]\n0=*idn?\nzz=1\n\x01\xfe\xff\n1=*rst\n";
    const wxString path = m_dir.Write("VrxTerm.ini", bytes);
    SettingsValues values;
    {
        auto store = Open(path);
        values = ReadSettingsValues(store.get());
        EXPECT_EQ(DamagedStoreNotice(store.get()),
                  "The settings file '" + path +
                      "' was damaged: the program starts with defaults for what could not be "
                      "read, and a copy of the damaged file is kept as '" +
                      path + ".damaged'.");
        EXPECT_TRUE(FlushSettings(store.get()));
    }
    EXPECT_EQ(values.width, 1000);
    ASSERT_EQ(values.commands.size(), 2u);
    EXPECT_EQ(values.commands[0], "*idn?");
    EXPECT_EQ(values.commands[1], "*rst");
    EXPECT_EQ(ReadBytes(path + ".damaged"), bytes);
    const std::string written = ReadBytes(path);
    for (const char* junk : {"ours", "Junk", "k=v", "zz", "\x01"})
    {
        EXPECT_EQ(written.find(junk), std::string::npos) << junk << " in\n" << written;
    }
    // Read again, the file is whole: no notice, the same values.
    auto again = Open(path);
    EXPECT_EQ(DamagedStoreNotice(again.get()), "");
    EXPECT_EQ(ReadSettingsValues(again.get()), values);
}

// A file of ours, whatever it holds, is no damaged file.
TEST_F(SettingsStoreTest, AStoreOfOursHasNoNoticeAndNoCopy)
{
    const wxString path = m_dir / "VrxTerm.ini";
    SettingsValues values = Remembered(ExistingScript());
    values.firmwareFiles.Add("fw two.bin");
    const std::string bytes = WriteStore(path, values);
    {
        auto store = Open(path);
        EXPECT_EQ(DamagedStoreNotice(store.get()), "");
        // As the sensor choice writes it.
        store->Write("/ChannelAssign/SelectedSensor", "USB0::0x5652::0x0142::_100::INSTR");
    }
    auto store = Open(path);
    EXPECT_EQ(DamagedStoreNotice(store.get()), "");
    EXPECT_EQ(ReadSettingsValues(store.get()), values);
    EXPECT_EQ(store->Read("/ChannelAssign/SelectedSensor", ""),
              "USB0::0x5652::0x0142::_100::INSTR");
    EXPECT_FALSE(wxFileName::Exists(path + ".damaged"));
}

// Megabytes of junk are not kept for good: the file written back holds the
// program's values only.
TEST_F(SettingsStoreTest, ALargeDamagedStoreIsWrittenBackSmall)
{
    std::mt19937 random(20261216);
    std::string garbage(4u << 20, '\0');
    for (char& byte : garbage)
    {
        byte = static_cast<char>(random());
    }
    // Lines that look like entries of groups the program never writes.
    for (size_t at = 0; at + 64 < garbage.size(); at += 4096)
    {
        garbage.replace(at, 20, "\n[G" + std::to_string(at % 1000000) + "]\nk=v\n");
    }
    const wxString path = m_dir.Write("VrxTerm.ini", garbage);
    {
        auto store = Open(path);
        EXPECT_EQ(ReadSettingsValues(store.get()), m_defaults);
        WriteSettingsValues(store.get(), m_defaults);
        EXPECT_TRUE(FlushSettings(store.get()));
    }
    EXPECT_LT(ReadBytes(path).size(), 1024u);
    EXPECT_EQ(ReadBytes(path + ".damaged"), garbage);
}

// Without a copy, the damaged file is left as it is.
TEST_F(SettingsStoreTest, ADamagedStoreWithoutCopyIsNotWritten)
{
    const std::string bytes = "[MainFrame]\nw=1000\njunk\n";
    const wxString path = m_dir.Write("VrxTerm.ini", bytes);
    // A folder in the copy's place: the copy cannot be made, as root neither.
    ASSERT_TRUE(wxFileName::Mkdir(path + ".damaged"));
    {
        auto store = Open(path);
        EXPECT_EQ(ReadSettingsValues(store.get()).width, 1000);
        EXPECT_NE(DamagedStoreNotice(store.get()).find("no copy of it could be kept"),
                  wxString::npos);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(FlushSettings(store.get()));
        testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        store.reset();
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(ReadBytes(path), bytes);
}

// --- Findings of the settings fuzz target, each mended ---------------------

// Sizes are stored as long and used as int: a value beyond an int wrapped to
// any number, 0 and negative ones included.
TEST_F(SettingsStoreTest, NumbersBeyondAnIntGiveTheDefaults)
{
    const wxString path = m_dir.Write("VrxTerm.ini", "[MainFrame]\n"
                                                     "x=4294967346\n"
                                                     "y=2147483648\n"
                                                     "w=4294967296\n"
                                                     "h=999999999999999\n");
    const SettingsValues read = ReadFile(path);
    EXPECT_EQ(read.x, 50);
    EXPECT_EQ(read.y, 50);
    EXPECT_EQ(read.width, 950);
    EXPECT_EQ(read.height, 513);
}

// A file with a UTF-16 byte order mark was written back as UTF-16 without
// the mark, which the next start read as garbage: now it is written as UTF-8.
TEST_F(SettingsStoreTest, AUtf16StoreIsWrittenBackAsUtf8)
{
    const std::u16string text = u"\ufeff[MainFrame]\nw=1000\n[Script]\nCmdList=Gr\u00fc\u00dfe\n";
    std::string bytes;
    for (char16_t unit : text)
    {
        bytes += static_cast<char>(unit & 0xff);
        bytes += static_cast<char>(unit >> 8);
    }
    const wxString path = m_dir.Write("VrxTerm.ini", bytes);
    SettingsValues values;
    {
        auto store = Open(path);
        values = ReadSettingsValues(store.get());
        EXPECT_EQ(values.width, 1000);
        EXPECT_EQ(values.scriptText, wxString::FromUTF8("Gr\xc3\xbc\xc3\x9f"
                                                        "e"));
        WriteSettingsValues(store.get(), values);
        EXPECT_TRUE(FlushSettings(store.get()));
    }
    EXPECT_NE(ReadBytes(path).find("CmdList=Gr\xc3\xbc\xc3\x9f"
                                   "e\n"),
              std::string::npos);
    EXPECT_EQ(ReadFile(path), values);
}

// Bytes in the form of UTF-8 that name no character were read, and then
// refused by the writer: the toolkit asserted and the file was not written.
TEST_F(SettingsStoreTest, BytesThatNameNoCharacterAreReplaced)
{
    const wxString path = m_dir.Write(
        "VrxTerm.ini", "[MainFrame]\nw=1000\n[BinData]\nBinDataReadHdr=A\xf4\xbd\x96\x91Z\n");
    SettingsValues values;
    {
        auto store = Open(path);
        values = ReadSettingsValues(store.get());
        EXPECT_EQ(values.readHeader, wxString(L"A\xfffdZ"));
        WriteSettingsValues(store.get(), values);
        EXPECT_TRUE(FlushSettings(store.get()));
    }
    EXPECT_NE(ReadBytes(path).find("BinDataReadHdr=A\xef\xbf\xbdZ\n"), std::string::npos);
    EXPECT_EQ(ReadFile(path), values);
}

// A key that came twice kept its first line, which the store wrote back next
// to the new one: the next start read the old value.
TEST_F(SettingsStoreTest, AKeyThatComesTwiceIsWrittenOnce)
{
    const wxString path =
        m_dir.Write("VrxTerm.ini", "[Comm/CmdList]\n0=old\n0=new\n1=second\n1=\n");
    SettingsValues values;
    {
        auto store = Open(path);
        values = ReadSettingsValues(store.get());
        ASSERT_EQ(values.commands.size(), 1u);
        EXPECT_EQ(values.commands[0], "new");
        WriteSettingsValues(store.get(), values);
        EXPECT_TRUE(FlushSettings(store.get()));
    }
    EXPECT_EQ(ReadFile(path), values);
    EXPECT_EQ(ReadBytes(path).find("old"), std::string::npos);
}

// A line without a key made the toolkit assert, which the program shows as
// a dialog before its window opens (the tests fail on any assertion).
TEST_F(SettingsStoreTest, ALineWithoutAKeyIsPassedOver)
{
    const wxString path = m_dir.Write("VrxTerm.ini", "[Script\n=no key\n[MainFrame]\nw=1000\n");
    SettingsValues values;
    {
        auto store = Open(path);
        values = ReadSettingsValues(store.get());
        EXPECT_EQ(values.width, 1000);
        WriteSettingsValues(store.get(), values);
        EXPECT_TRUE(FlushSettings(store.get()));
    }
    EXPECT_EQ(ReadFile(path), values);
}

// A character 0 in a value, which only a damaged file holds, ends the value;
// what is read is written back as it was read.
TEST_F(SettingsStoreTest, ACharacterZeroEndsItsValue)
{
    const wxString path =
        m_dir.Write("VrxTerm.ini", std::string("[BinData]\nBinDataSendHdr=CAL\0:DATA\0\n", 36));
    SettingsValues values;
    {
        auto store = Open(path);
        values = ReadSettingsValues(store.get());
        EXPECT_EQ(values.sendHeader, "CAL");
        WriteSettingsValues(store.get(), values);
        EXPECT_TRUE(FlushSettings(store.get()));
    }
    EXPECT_EQ(ReadFile(path), values);
}

// A file that cannot be read (here: a UTF-16 mark before a lone surrogate)
// was never written, yet the flush reported success: the run's settings were
// lost without a word. Now the flush fails and says so; the file stays.
TEST_F(SettingsStoreTest, AnUnreadableStoreIsKeptAndTheFlushFails)
{
    const std::string bytes("\xff\xfe[\0M\0\x00\xd8x\0\n\0", 12);
    const wxString path = m_dir.Write("VrxTerm.ini", bytes);
    auto store = Open(path);
    EXPECT_EQ(ReadSettingsValues(store.get()), m_defaults);
    WriteSettingsValues(store.get(), Remembered(ExistingScript()));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(FlushSettings(store.get()));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("VrxTerm: the settings could not be written"), std::string::npos) << said;
    store.reset();
    EXPECT_EQ(ReadBytes(path), bytes);
}

// A group or key whose letter case is not the program's ("[comm/cmdlist]",
// "W="): the toolkit's store finds it under the program's name, as it tells
// names apart ignoring case, so it is the program's own. It was read, but
// written back as the file spelled it, which the next start took for a line
// of a damaged file and left out: a list or a value was lost, and a flush
// that reported success left a store without the key. (Files that begin
// with two characters 0 are read by the toolkit alone, as the fuzz target
// found them.) Now it is read as the program's and written in the program's
// spelling.
TEST_F(SettingsStoreTest, NamesOfOtherLetterCaseAreOursAndWrittenInOurs)
{
    const wxString script = ExistingScript();
    const std::string nuls(2, '\0');
    // "@" stands for the path of an existing script file.
    const struct
    {
        const char* what;
        std::string bytes;
        void (*expect)(SettingsValues&, const wxString&);
        const char* key;
        const char* spelled;    // in the file written back
        const char* misspelled; // not in it
    } cases[] = {
        {"a script file list's group",
         nuls + "\n[ScriPt/FileList]\n0=@\n[Script]\nLastSelectedScript=@\n",
         [](SettingsValues& values, const wxString& path)
         {
             values.scriptFiles.Add(path);
             values.lastSelectedScript = path;
         },
         "/Script/FileList/0", "[Script/FileList]\n0=@\n", "ScriPt"},
        {"the command list's group", nuls + "\n[CoMm/CmdList]\n0=w",
         [](SettingsValues& values, const wxString&) { values.commands.Add("w"); },
         "/Comm/CmdList/0", "[Comm/CmdList]\n0=w\n", "CoMm"},
        {"a key", nuls + "\n[BinData]\nBiNDataReadFile=out.bin",
         [](SettingsValues& values, const wxString&) { values.readFile = "out.bin"; },
         "/BinData/BinDataReadFile", "\nBinDataReadFile=out.bin\n", "BiNData"},
        {"a group in a file of our lines", "[comm/cmdlist]\n0=*idn?\n",
         [](SettingsValues& values, const wxString&) { values.commands.Add("*idn?"); },
         "/Comm/CmdList/0", "[Comm/CmdList]\n0=*idn?\n", "[comm"},
        {"a key in a file of our lines", "[MainFrame]\nW=1000\n",
         [](SettingsValues& values, const wxString&) { values.width = 1000; }, "/MainFrame/w",
         "\nw=1000\n", "W="},
        {"one group in two spellings", "[Script]\nCmdList=text\n[SCRIPT]\nLastSelectedScript=@\n",
         [](SettingsValues& values, const wxString& path)
         {
             values.scriptText = "text";
             values.lastSelectedScript = path;
         },
         "/Script/LastSelectedScript", "\nLastSelectedScript=@\n", "SCRIPT"},
    };
    auto withScript = [&](std::string text)
    {
        for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1))
        {
            text.replace(at, 1, Utf8(script));
        }
        return text;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const wxString path = m_dir.Write("VrxTerm.ini", withScript(c.bytes));
        SettingsValues expected;
        c.expect(expected, script);
        {
            // The toolkit complains about the line of characters 0.
            vrxtest::CapturedLog log;
            auto store = Open(path);
            EXPECT_EQ(ReadSettingsValues(store.get()), expected);
            WriteSettingsValues(store.get(), expected);
            EXPECT_TRUE(FlushSettings(store.get()));
        }
        const std::string written = ReadBytes(path);
        EXPECT_NE(written.find(withScript(c.spelled)), std::string::npos) << written;
        EXPECT_EQ(written.find(c.misspelled), std::string::npos) << written;
        {
            auto again = Open(path);
            EXPECT_EQ(DamagedStoreNotice(again.get()), "");
            EXPECT_TRUE(again->Exists(c.key));
            EXPECT_EQ(ReadSettingsValues(again.get()), expected);
            WriteSettingsValues(again.get(), expected);
            EXPECT_TRUE(FlushSettings(again.get()));
        }
        // The program's own file is written back as it was.
        EXPECT_EQ(ReadBytes(path), written);
    }
}

} // namespace
