// The "Binary Data" box: files sent to and received from a simulated sensor
// through the real buttons, with the message boxes and file dialogs answered
// by the toolkit's modal test hooks.
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <OrvVrxSim.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "script/script_fixture.h"
#include "support/expect_error.h"
#include "support/file_chooser.h"
#include "support/result_rows.h"
#include "support/scratch_dir.h"

namespace
{

const char kBlockHeader[] = "CALibration:DATA";
const char kBlockQuery[] = "CALibration:DATA?";
// The most the simulated sensor takes in one block.
const size_t kLargestBlock = size_t(1) << 20;

std::string ReadFile(const wxString& path)
{
    std::ifstream in(path.fn_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const wxString& path, const std::string& bytes)
{
    std::ofstream out(path.fn_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every byte value, and the ones that text handling would touch, in a
// pattern that does not repeat within a block.
std::string BinaryBytes(size_t length)
{
    std::string bytes(length, '\0');
    uint32_t state = 12345;
    for (char& byte : bytes)
    {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 16);
    }
    return bytes;
}

// A folder of the test's own.
class ScratchDir : public vrxtest::ScratchDir
{
public:
    ScratchDir() : vrxtest::ScratchDir("binary-transfer") {}
};

// Puts the working directory back however the test ends.
class WorkingDirRestorer
{
public:
    WorkingDirRestorer() : m_saved(wxGetCwd()) {}
    ~WorkingDirRestorer() { wxSetWorkingDirectory(m_saved); }

private:
    wxString m_saved;
};

using vrxtest::ExpectError;

class BinaryTransferTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        // A 1 MiB block then takes a few milliseconds, not a quarter second.
        ASSERT_EQ(VrxSimSetTransferRate(1 << 30), 0);
    }

    void Fill(wxTextCtrl* field, const wxString& text) { field->ChangeValue(text); }

    // Header and bytes of block number index in the sensor's log.
    std::pair<std::string, std::string> SimBlock(int64_t index) const
    {
        char header[256] = {};
        std::string data(kLargestBlock + 16, '\0');
        int64_t length = -1;
        EXPECT_EQ(VrxSimGetBinaryBlock(m_session, index, header, sizeof header, &data[0],
                                       int64_t(data.size()), &length),
                  0);
        data.resize(length < 0 ? 0 : size_t(length));
        return {header, data};
    }

    // Sends the file through the "Send" row and lets the sensor take it.
    void SendFile(const wxString& path)
    {
        Fill(m_frame->m_textCtrlSendHdr, kBlockHeader);
        Fill(m_frame->m_textCtrlSendFile, path);
        Click(m_frame->m_buttonSendBinary);
        Settle();
    }

    ScratchDir m_dir;
};

TEST_F(BinaryTransferTest, EachInputFaultShowsItsMessageAndSendsNothing)
{
    const wxString existing = m_dir / "existing.bin";
    WriteFile(existing, "payload");
    const wxString kept = m_dir / "kept.bin";
    const std::string keptBytes = "must survive";

    struct Case
    {
        const char* what;
        wxButton* button;
        wxString command;
        wxString file;
        wxString message;
    };
    const Case cases[] = {
        {"send without command", m_frame->m_buttonSendBinary, " \t ", m_dir / "missing.bin",
         "Command missing"},
        {"send of a missing file", m_frame->m_buttonSendBinary, kBlockHeader, m_dir / "missing.bin",
         "File '" + m_dir / "missing.bin" + "' does not exist"},
        {"send with blanks after the name", m_frame->m_buttonSendBinary, kBlockHeader,
         existing + "  ", "File '" + existing + "  ' does not exist"},
        {"send of a folder", m_frame->m_buttonSendBinary, kBlockHeader, m_dir.Path(),
         "Cannot read file '" + m_dir.Path() + "': Is a directory"},
        {"send with no file", m_frame->m_buttonSendBinary, kBlockHeader, "",
         "File '' does not exist"},
        {"receive without command", m_frame->m_buttonReceiveBinary, "  ", kept, "Command missing"},
        {"receive without destination", m_frame->m_buttonReceiveBinary, kBlockQuery, " \t ",
         "No destination filename specified"},
        {"receive into a missing folder", m_frame->m_buttonReceiveBinary, kBlockQuery,
         m_dir / "no-such-folder/answer.bin",
         "Cannot create destination file '" + m_dir / "no-such-folder/answer.bin" +
             "': No such file or directory"},
        {"receive into a folder", m_frame->m_buttonReceiveBinary, kBlockQuery, m_dir.Path(),
         "Cannot create destination file '" + m_dir.Path() + "': Is a directory"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteFile(kept, keptBytes);
        const bool send = c.button == m_frame->m_buttonSendBinary;
        Fill(send ? m_frame->m_textCtrlSendHdr : m_frame->m_textCtrlReadHdr, c.command);
        Fill(send ? m_frame->m_textCtrlSendFile : m_frame->m_textCtrlReadFile, c.file);
        const int64_t commands = vrxtest::SimCommandCount(m_session);
        const int64_t blocks = SimBlockCount();

        wxTEST_DIALOG(Click(c.button), ExpectError(c.message));
        Settle();
        ASSERT_FALSE(HasFatalFailure());

        EXPECT_EQ(vrxtest::SimCommandCount(m_session), commands);
        EXPECT_EQ(SimBlockCount(), blocks);
        EXPECT_TRUE(RowTypesAndData().empty());
        if (c.file == kept)
        {
            // Checked before the destination is touched.
            EXPECT_EQ(ReadFile(kept), keptBytes);
        }
    }
}

TEST_F(BinaryTransferTest, SendPassesTheFileByteForByte)
{
    struct Case
    {
        const char* what;
        size_t length;
        std::vector<std::string> rows; // after the "Send" row
    };
    const Case cases[] = {
        {"an empty file", 0, {"Ack "}},
        {"the largest block the sensor takes", kLargestBlock, {"Ack "}},
        {"one byte more", kLargestBlock + 1, {"Err Too much data", "Ack "}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Click(m_frame->m_buttonClearResults);
        const wxString path = m_dir / "block.bin";
        const std::string bytes = BinaryBytes(c.length);
        WriteFile(path, bytes);
        // The command is trimmed; the file field is taken as it stands.
        Fill(m_frame->m_textCtrlSendHdr, wxString("  ") + kBlockHeader + " \t");
        Fill(m_frame->m_textCtrlSendFile, path);
        const int64_t blocks = SimBlockCount();

        Click(m_frame->m_buttonSendBinary);
        Settle();
        ASSERT_FALSE(HasFatalFailure());

        ASSERT_EQ(SimBlockCount(), blocks + 1);
        const auto [header, data] = SimBlock(blocks);
        EXPECT_EQ(header, kBlockHeader);
        EXPECT_EQ(data.size(), c.length);
        EXPECT_TRUE(data == bytes);
        std::vector<std::string> rows = {std::string("Send ") + kBlockHeader};
        rows.insert(rows.end(), c.rows.begin(), c.rows.end());
        EXPECT_EQ(RowTypesAndData(), rows);
    }
    EXPECT_EQ(vrxtest::SimCommandCount(m_session), 0);
}

// What reaches the destination when things happen between "Receive" and the
// answers. The sensor's callbacks are held from the click on, so every step
// below comes before the first answer.
TEST_F(BinaryTransferTest, ReceiveWritesOnlyTheFirstAnswerThatFollowsIt)
{
    const std::string stored = BinaryBytes(5000);
    WriteFile(m_dir / "stored.bin", stored);
    SendFile(m_dir / "stored.bin");

    struct Case
    {
        const char* what;
        std::function<void()> beforeAnswer;
        std::function<void()> afterAnswer;
        std::string expected;
        size_t binRows;
    };
    const Case cases[] = {
        {"the answer alone", [] {}, [] {}, stored, 1},
        {"a typed command first",
         [this]
         {
             m_frame->m_comboBoxCommand->ChangeValue("*cls");
             Click(m_frame->m_buttonSendCommand);
         },
         [] {}, "", 1},
        {"a second binary answer after it", [] {},
         [this] { ASSERT_EQ(VrxSimInjectBinaryAnswer(m_session, 1, 1, "late", 4, 0), 0); }, stored,
         2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Click(m_frame->m_buttonClearResults);
        const wxString destination = m_dir / "answer.bin";
        WriteFile(destination, "old content that must go");
        Fill(m_frame->m_textCtrlReadHdr, wxString(" ") + kBlockQuery + "  ");
        Fill(m_frame->m_textCtrlReadFile, "  " + destination + " \t");

        ASSERT_EQ(VrxSimHoldCallbacks(m_session), 0);
        Click(m_frame->m_buttonReceiveBinary);
        // Emptied at once, before anything came back.
        EXPECT_EQ(wxFileName::GetSize(destination), 0u);
        EXPECT_EQ(SimCommands().back(), kBlockQuery);
        c.beforeAnswer();
        ASSERT_EQ(VrxSimReleaseCallbacks(m_session), 0);
        Settle();
        c.afterAnswer();
        Settle();
        ASSERT_FALSE(HasFatalFailure());

        EXPECT_TRUE(ReadFile(destination) == c.expected);
        EXPECT_EQ(RowsOfType("Bin").size(), c.binRows);
        EXPECT_EQ(RowTypesAndData().front(), std::string("Send ") + kBlockQuery);
    }
}

// The answer is written on a library thread, later; a working directory
// changed meanwhile (a file dialog does so while it is open) must not move
// it, nor empty a file of the same name in the new one. "~" is a folder name
// like any other there, as it is to open(2).
TEST_F(BinaryTransferTest, RelativeDestinationStaysInTheFolderOfTheClick)
{
    const std::string stored = BinaryBytes(300);
    WriteFile(m_dir / "stored.bin", stored);
    SendFile(m_dir / "stored.bin");
    const ScratchDir other;
    const WorkingDirRestorer restorer;

    wxFileName::Mkdir(m_dir / "~");
    wxFileName::Mkdir(other / "~");
    for (const char* name : {"answer.bin", "~/answer.bin"})
    {
        SCOPED_TRACE(name);
        WriteFile(other / name, "belongs to another folder");
        ASSERT_TRUE(wxSetWorkingDirectory(m_dir.Path()));
        Fill(m_frame->m_textCtrlReadHdr, kBlockQuery);
        Fill(m_frame->m_textCtrlReadFile, name);

        ASSERT_EQ(VrxSimHoldCallbacks(m_session), 0);
        Click(m_frame->m_buttonReceiveBinary);
        EXPECT_TRUE(wxFileName::FileExists(m_dir / name));
        ASSERT_TRUE(wxSetWorkingDirectory(other.Path()));
        ASSERT_EQ(VrxSimReleaseCallbacks(m_session), 0);
        Settle();
        ASSERT_FALSE(HasFatalFailure());

        EXPECT_TRUE(ReadFile(m_dir / name) == stored);
        EXPECT_EQ(ReadFile(other / name), "belongs to another folder");
        EXPECT_EQ(m_frame->m_textCtrlReadFile->GetValue(), name);
    }
}

// Answers a file dialog after checking how it was opened: cancels it, or
// picks the path given in the chooser behind it, as a user leaves it.
class ExpectFileDialog : public wxExpectModal<wxFileDialog>
{
public:
    ExpectFileDialog(wxWindow* parent, const wxString& title, long style, const wxString& dir,
                     const wxString& name, const wxString& chosen)
        : wxExpectModal<wxFileDialog>(chosen, chosen.empty() ? wxID_CANCEL : wxID_OK),
          m_parent(parent), m_title(title), m_style(style), m_dir(dir), m_name(name)
    {
        Describe("file dialog \"" + title + "\"");
    }

protected:
    int OnInvoked(wxFileDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetParent(), m_parent);
        EXPECT_EQ(dialog->GetMessage(), m_title);
        EXPECT_EQ(dialog->GetWindowStyle() & (wxFD_OPEN | wxFD_SAVE | wxFD_FILE_MUST_EXIST |
                                              wxFD_OVERWRITE_PROMPT | wxFD_MULTIPLE),
                  m_style);
        EXPECT_EQ(dialog->GetWildcard(), "Binary Sensor Data (*.bin)|*.bin|Binary Calibration "
                                         "Data (*.cal)|*.cal|All files (*.*)|*.*");
        EXPECT_EQ(dialog->GetDirectory(), m_dir);
        EXPECT_EQ(dialog->GetFilename(), m_name);
        if (m_id == wxID_OK)
        {
            EXPECT_TRUE(vrxtest::ChooseInFileChooser(dialog, m_path))
                << std::string(m_path.utf8_str());
        }
        return m_id;
    }

private:
    wxWindow* m_parent;
    wxString m_title;
    long m_style;
    wxString m_dir;
    wxString m_name;
};

using BinaryBrowseTest = MainWindowTest;

// The chosen file is taken as the chooser's whole path. The dialog's folder
// is not the chosen file's when the choice comes from the chooser's Recent or
// Search view: there the dialog still reports the folder it was opened in.
// Unshown, the dialog does the same, so a file chosen in another folder than
// the one proposed shows it: folder and name put together would give the
// proposed folder with the chosen name, a file that is not there.
TEST_F(BinaryBrowseTest, DialogStartsFromTheFieldAndOnlyAChoiceReplacesIt)
{
    const ScratchDir dir;
    const ScratchDir other;
    struct Row
    {
        const char* what;
        wxButton* button;
        wxTextCtrl* field;
        const char* title;
        long style;
    };
    const Row rows[] = {
        {"send row", m_frame->m_buttonBrowseSendFile, m_frame->m_textCtrlSendFile,
         "Open Binary File", wxFD_OPEN | wxFD_FILE_MUST_EXIST},
        {"receive row", m_frame->m_buttonBrowseReadFile, m_frame->m_textCtrlReadFile,
         "Save Binary File To...", wxFD_SAVE | wxFD_OVERWRITE_PROMPT},
    };
    struct Choice
    {
        const char* what;
        wxString path;
    };
    const Choice choices[] = {
        {"in the proposed folder", dir / "chosen.cal"},
        {"in another folder", other / "elsewhere.bin"},
    };
    for (const Choice& choice : choices)
    {
        WriteFile(choice.path, "cal");
    }
    for (const Row& row : rows)
    {
        for (const Choice& choice : choices)
        {
            SCOPED_TRACE(std::string(row.what) + ", " + choice.what);
            const wxString start = dir / "data file.bin";
            row.field->ChangeValue(start);

            wxTEST_DIALOG(Click(row.button), ExpectFileDialog(m_frame, row.title, row.style,
                                                              dir.Path(), "data file.bin", ""));
            EXPECT_EQ(row.field->GetValue(), start);

            wxTEST_DIALOG(Click(row.button),
                          ExpectFileDialog(m_frame, row.title, row.style, dir.Path(),
                                           "data file.bin", choice.path));
            EXPECT_EQ(row.field->GetValue(), choice.path);
        }
    }
}

} // namespace
