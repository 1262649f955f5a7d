// The "Binary Data" box when files fail it: a send file that goes or is too
// large, a destination that cannot be created or written. Each ends in a
// clear message, never in a hang, and never as if it had worked.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <OrvVrxSim.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/stopwatch.h>
#include <wx/testing.h>

#include "script/script_fixture.h"
#include "support/expect_error.h"
#include "support/scratch_dir.h"

namespace
{

const char kBlockHeader[] = "CALibration:DATA";
const char kBlockQuery[] = "CALibration:DATA?";

std::string ReadFile(const wxString& path)
{
    std::ifstream in(path.fn_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using vrxtest::ExpectError;

class BinaryTransferFaultTest : public ScriptTest
{
protected:
    BinaryTransferFaultTest() : m_dir("binary-transfer-faults") {}

    void SetUp() override
    {
        ScriptTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(VrxSimSetTransferRate(1 << 30), 0);
        m_frame->m_textCtrlSendHdr->ChangeValue(kBlockHeader);
        m_frame->m_textCtrlReadHdr->ChangeValue(kBlockQuery);
    }

    // Clicks "Send" with the file, expecting the error box; nothing goes out.
    void SendExpectingError(const wxString& file, const wxString& message)
    {
        m_frame->m_textCtrlSendFile->ChangeValue(file);
        const int64_t blocks = SimBlockCount();
        wxStopWatch watch;
        wxTEST_DIALOG(Click(m_frame->m_buttonSendBinary), ExpectError(message));
        EXPECT_LT(watch.Time(), 3000);
        Settle();
        EXPECT_EQ(SimBlockCount(), blocks);
        EXPECT_TRUE(RowTypesAndData().empty());
    }

    // Stores the bytes in the sensor, as the block the receive row asks for.
    void StoreBlock(const std::string& bytes)
    {
        const wxString path = m_dir.Write("stored.bin", bytes);
        m_frame->m_textCtrlSendFile->ChangeValue(path);
        Click(m_frame->m_buttonSendBinary);
        Settle();
        Click(m_frame->m_buttonClearResults);
    }

    vrxtest::ScratchDir m_dir;
};

TEST_F(BinaryTransferFaultTest, SendFileGoneSinceItWasChosen)
{
    const wxString path = m_dir.Write("gone.bin", "payload");
    m_frame->m_textCtrlSendFile->ChangeValue(path);
    ASSERT_TRUE(wxRemoveFile(path));

    SendExpectingError(path, "File '" + path + "' does not exist");
}

TEST_F(BinaryTransferFaultTest, SendFileThatIsAFifoIsNoFileToSendAndDoesNotHang)
{
    const wxString path = m_dir / "fifo.bin";
    ASSERT_EQ(mkfifo(path.fn_str(), 0600), 0);

    SendExpectingError(path, "Cannot read file '" + path + "': not a regular file");
}

// Longer than any block the library sends: refused by its length, before a
// byte is read, however large.
TEST_F(BinaryTransferFaultTest, SendFileTooLargeForTheLibraryIsRefusedByItsLength)
{
    const wxString path = m_dir / "huge.bin";
    for (const int64_t size : {(int64_t(16) << 20) + 1, int64_t(8) << 30})
    {
        SCOPED_TRACE(size);
        m_dir.Write("huge.bin", "");
        // Sparse: no time and no disk to make it.
        ASSERT_EQ(truncate(path.fn_str(), size), 0);

        SendExpectingError(path, "File '" + path + "' is too large to send (at most 16 MiB)");
    }
}

// What the library sends but the sensor does not keep is the sensor's to say.
TEST_F(BinaryTransferFaultTest, SendFileTheLibraryTakesButTheSensorRefusesGetsItsErrorRow)
{
    const wxString path = m_dir / "large.bin";
    m_dir.Write("large.bin", "");
    ASSERT_EQ(truncate(path.fn_str(), int64_t(16) << 20), 0);
    m_frame->m_textCtrlSendFile->ChangeValue(path);
    const int64_t blocks = SimBlockCount();

    Click(m_frame->m_buttonSendBinary);
    Settle();

    EXPECT_EQ(SimBlockCount(), blocks + 1);
    EXPECT_EQ(RowTypesAndData(), (std::vector<std::string>{std::string("Send ") + kBlockHeader,
                                                           "Err Too much data", "Ack "}));
}

TEST_F(BinaryTransferFaultTest, SendFileThatCannotBeRead)
{
    if (geteuid() != 0)
    {
        const wxString path = m_dir.Write("locked.bin", "secret");
        ASSERT_EQ(chmod(path.fn_str(), 0), 0);
        SendExpectingError(path, "Cannot read file '" + path + "': Permission denied");
    }
    // Root reads past permissions; this regular file fails every read.
    SendExpectingError("/proc/self/mem", "Cannot read file '/proc/self/mem': Input/output error");
}

TEST_F(BinaryTransferFaultTest, DestinationThatCannotBeCreatedIsRefusedBeforeTheCommand)
{
    // Whoever runs the test: no folder can be made under a regular file.
    const wxString plain = m_dir.Write("plain", "a file, not a folder");
    const wxString fifo = m_dir / "fifo.bin";
    ASSERT_EQ(mkfifo(fifo.fn_str(), 0600), 0);
    const std::pair<wxString, wxString> cases[] = {
        {plain + "/answer.bin", "Not a directory"},
        // Nobody reads it.
        {fifo, "No such device or address"},
    };
    for (const auto& [path, reason] : cases)
    {
        SCOPED_TRACE(std::string(path.utf8_str()));
        m_frame->m_textCtrlReadFile->ChangeValue(path);
        const int64_t commands = vrxtest::SimCommandCount(m_session);
        wxStopWatch watch;

        wxTEST_DIALOG(Click(m_frame->m_buttonReceiveBinary),
                      ExpectError("Cannot create destination file '" + path + "': " + reason));

        // A FIFO without a reader is not waited on.
        EXPECT_LT(watch.Time(), 3000);
        Settle();
        EXPECT_EQ(vrxtest::SimCommandCount(m_session), commands);
        EXPECT_TRUE(RowTypesAndData().empty());
    }
}

// The block is written on the library's thread; a failure there reaches the
// list as an "Err" row of its own, posted like every record, and the "Bin"
// row still tells what came.
TEST_F(BinaryTransferFaultTest, BlockThatCannotBeWrittenGetsAnErrorRow)
{
    StoreBlock("calibration bytes");
    struct Case
    {
        const char* what;
        wxString destination;
        std::function<void()> beforeAnswer;
        std::string row;
    };
    const wxString folder = m_dir / "folder";
    const Case cases[] = {
        {"a full disk", "/dev/full", [] {},
         "Err Cannot write destination file '/dev/full': No space left on device"},
        {"a folder removed meanwhile", folder + "/answer.bin",
         [&] { EXPECT_TRUE(wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE)); },
         "Err Cannot create destination file '" + std::string((folder + "/answer.bin").utf8_str()) +
             "': No such file or directory"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        Click(m_frame->m_buttonClearResults);
        m_frame->m_textCtrlReadFile->ChangeValue(c.destination);

        ASSERT_EQ(VrxSimHoldCallbacks(m_session), 0);
        Click(m_frame->m_buttonReceiveBinary);
        c.beforeAnswer();
        ASSERT_EQ(VrxSimReleaseCallbacks(m_session), 0);
        Settle();
        ASSERT_FALSE(HasFatalFailure());

        EXPECT_EQ(RowTypesAndData(), (std::vector<std::string>{std::string("Send ") + kBlockQuery,
                                                               c.row, "Bin Binblock[17]", "Ack "}));
    }
}

TEST_F(BinaryTransferFaultTest, DestinationThatBecameAFifoIsNotWaitedOn)
{
    StoreBlock("calibration bytes");
    const wxString path = m_dir / "answer.bin";
    m_frame->m_textCtrlReadFile->ChangeValue(path);

    ASSERT_EQ(VrxSimHoldCallbacks(m_session), 0);
    Click(m_frame->m_buttonReceiveBinary);
    ASSERT_TRUE(wxRemoveFile(path));
    ASSERT_EQ(mkfifo(path.fn_str(), 0600), 0);
    ASSERT_EQ(VrxSimReleaseCallbacks(m_session), 0);
    // The library's thread would hang here, and the idle wait with it.
    Settle();

    const std::vector<std::string> rows = RowTypesAndData();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1], "Err Cannot create destination file '" + std::string(path.utf8_str()) +
                           "': No such device or address");
    EXPECT_EQ(rows[2], "Bin Binblock[17]");
}

// A block written whole is no failure: no error row.
TEST_F(BinaryTransferFaultTest, BlockWrittenWholeGetsNoErrorRow)
{
    StoreBlock("calibration bytes");
    const wxString path = m_dir / "answer.bin";
    m_frame->m_textCtrlReadFile->ChangeValue(path);

    Click(m_frame->m_buttonReceiveBinary);
    Settle();

    EXPECT_EQ(ReadFile(path), "calibration bytes");
    EXPECT_EQ(RowTypesAndData(), (std::vector<std::string>{std::string("Send ") + kBlockQuery,
                                                           "Bin Binblock[17]", "Ack "}));
}

} // namespace
