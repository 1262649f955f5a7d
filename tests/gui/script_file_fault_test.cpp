// Command list files that are no command lists: binary, huge, not UTF-8, a
// folder, unreadable, a FIFO, gone between the choice and the load. Each ends
// in a clear message or the documented behaviour, and never in a hang.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <utility>

#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/stopwatch.h>
#include <wx/testing.h>

#include "support/captured_log.h"
#include "support/expect_error.h"
#include "support/file_chooser.h"
#include "support/main_window.h"
#include "support/scratch_dir.h"
#include "support/unexpected_dialog.h"

namespace
{

std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

// Answers "..." with the path; something can happen just before the answer,
// after the user's choice.
class ChooseFile : public wxExpectModal<wxFileDialog>
{
public:
    ChooseFile(const wxString& path, std::function<void()> beforeAnswer = {})
        : wxExpectModal<wxFileDialog>(path, wxID_OK), m_beforeAnswer(std::move(beforeAnswer))
    {
    }

protected:
    int OnInvoked(wxFileDialog* dialog) const override
    {
        EXPECT_TRUE(vrxtest::ChooseInFileChooser(dialog, m_path)) << Utf8(m_path);
        if (m_beforeAnswer)
        {
            m_beforeAnswer();
        }
        return wxID_OK;
    }

private:
    std::function<void()> m_beforeAnswer;
};

using vrxtest::ExpectError;

using vrxtest::FailOnUnexpectedDialog;

using vrxtest::CapturedLog;

class ScriptFileFaultTest : public MainWindowTest
{
protected:
    ScriptFileFaultTest() : m_dir("script-file-faults") {}

    void SetUp() override
    {
        m_guard.Register();
        MainWindowTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        // A good file is current, and the text edited since: a load that
        // changes nothing leaves both.
        m_current = m_dir.Write("current.txt", "*cls\n");
        Browse(m_current);
        ASSERT_EQ(m_frame->m_scriptFile, m_current);
        Script()->SetValue("edited");
    }

    void TearDown() override
    {
        MainWindowTest::TearDown();
        m_guard.Unregister();
    }

    wxTextCtrl* Script() const { return m_frame->m_textCtrlScript; }

    void Browse(const wxString& path, std::function<void()> beforeAnswer = {})
    {
        wxTEST_DIALOG(Click(m_frame->m_buttonBrowseScript),
                      ChooseFile(path, std::move(beforeAnswer)));
    }

    void ExpectUnchanged()
    {
        EXPECT_EQ(Script()->GetValue(), "edited");
        EXPECT_EQ(m_frame->m_scriptFile, m_current);
    }

    void ExpectEmptied()
    {
        EXPECT_EQ(Script()->GetValue(), "");
        EXPECT_EQ(m_frame->m_scriptFile, "");
    }

    vrxtest::ScratchDir m_dir;
    wxString m_current;
    FailOnUnexpectedDialog m_guard;
};

TEST_F(ScriptFileFaultTest, BinaryFileIsNoCommandList)
{
    const std::string bytes("\x7f"
                            "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0",
                            20);
    const wxString path = m_dir.Write("program.bin", bytes);

    wxTEST_DIALOG(m_frame->LoadScript(path), ExpectError("File '" + path + "' is not a text file"));

    ExpectUnchanged();
}

// Reading, converting and laying out 100 MB would hold the window for long:
// the size alone decides, before anything is read.
TEST_F(ScriptFileFaultTest, HugeFileIsRefusedAtOnceByItsSize)
{
    const wxString path = m_dir / "huge.txt";
    for (const int64_t size : {int64_t(100) << 20, MAX_SCRIPT_FILE_BYTES + 1})
    {
        SCOPED_TRACE(size);
        // Sparse: no time and no disk to make it.
        ASSERT_EQ(truncate(m_dir.Write("huge.txt", "").fn_str(), size), 0);
        wxStopWatch watch;

        wxTEST_DIALOG(
            Click(m_frame->m_buttonBrowseScript), ChooseFile(path),
            ExpectError("File '" + path + "' is too large for a command list (at most 4 MiB)"));

        EXPECT_LT(watch.Time(), 3000);
        ExpectUnchanged();
        // Not remembered: it could not be loaded.
        EXPECT_EQ(m_frame->m_comboBoxScriptFile->FindString(path, true), wxNOT_FOUND);
    }
}

TEST_F(ScriptFileFaultTest, FileOfTheLargestSizeLoads)
{
    const std::string line = "SENS:FREQ 1.5e9 // a line of a long script\n";
    std::string bytes;
    while (bytes.size() + line.size() <= size_t(MAX_SCRIPT_FILE_BYTES))
    {
        bytes += line;
    }
    bytes.append(size_t(MAX_SCRIPT_FILE_BYTES) - bytes.size(), '*');
    ASSERT_EQ(bytes.size(), size_t(MAX_SCRIPT_FILE_BYTES));
    const wxString path = m_dir.Write("largest.txt", bytes);

    m_frame->LoadScript(path);

    EXPECT_EQ(m_frame->m_scriptFile, path);
    EXPECT_EQ(Script()->GetLastPosition(), long(bytes.size() + 1));
}

// Not UTF-8 is documented: such a file is read as Latin-1.
TEST_F(ScriptFileFaultTest, InvalidUtf8LoadsAsLatin1)
{
    const wxString path = m_dir.Write("latin1.txt", "*idn? \xe9\xc3(\xa0\xa1\r\nend\xff");

    m_frame->LoadScript(path);

    EXPECT_EQ(Script()->GetValue(), wxString(L"*idn? \u00e9\u00c3(\u00a0\u00a1\nend\u00ff\n"));
    EXPECT_EQ(m_frame->m_scriptFile, path);
}

// A folder, a FIFO, or a file gone since it was chosen: no regular file of
// that name, which loads as a missing file does (documented), at once.
TEST_F(ScriptFileFaultTest, NoRegularFileLoadsAsAMissingFile)
{
    const wxString fifo = m_dir / "fifo.txt";
    ASSERT_EQ(mkfifo(fifo.fn_str(), 0600), 0);
    const wxString folder = m_dir / "folder.txt";
    ASSERT_TRUE(wxMkdir(folder));
    for (const wxString& path : {fifo, folder})
    {
        SCOPED_TRACE(Utf8(path));
        Script()->SetValue("edited");
        wxStopWatch watch;

        m_frame->LoadScript(path);

        EXPECT_LT(watch.Time(), 3000);
        ExpectEmptied();
    }
}

TEST_F(ScriptFileFaultTest, FileDeletedBetweenChoiceAndLoadEmptiesTheText)
{
    const wxString path = m_dir.Write("brief.txt", "*rst\n");

    Browse(path, [&] { EXPECT_TRUE(wxRemoveFile(path)); });

    ExpectEmptied();
}

TEST_F(ScriptFileFaultTest, FileReplacedByAFifoBetweenChoiceAndLoadDoesNotHang)
{
    const wxString path = m_dir.Write("swapped.txt", "*rst\n");
    wxStopWatch watch;

    Browse(path,
           [&]
           {
               EXPECT_TRUE(wxRemoveFile(path));
               EXPECT_EQ(mkfifo(path.fn_str(), 0600), 0);
           });

    EXPECT_LT(watch.Time(), 5000);
    ExpectEmptied();
}

// Permissions do not stop root; a file whose reading fails does.
TEST_F(ScriptFileFaultTest, FileThatCannotBeReadChangesNothingAndIsLogged)
{
    wxString path;
    if (geteuid() == 0)
    {
        // A regular file that every read of fails (EIO at address 0).
        path = "/proc/self/mem";
    }
    else
    {
        path = m_dir.Write("locked.txt", "secret\n");
        ASSERT_EQ(chmod(path.fn_str(), 0), 0);
    }
    CapturedLog log;

    m_frame->LoadScript(path);

    ExpectUnchanged();
    EXPECT_NE(log.Text().find("'" + Utf8(path) + "'"), std::string::npos) << log.Text();
}

} // namespace
