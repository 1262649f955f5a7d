// Command list files: loading and saving the script text through the
// "Script file" box, "..." and "Save", with real files in a folder of the
// test and every dialog answered through the toolkit's modal test hooks.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <wx/ffile.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "support/captured_log.h"
#include "support/expect_error.h"
#include "support/file_chooser.h"
#include "support/main_window.h"
#include "support/unexpected_dialog.h"
#include "support/without_override.h"

namespace
{

// Both file dialogs are compared with this exact string. It holds two filters, each a description
// and a pattern joined by '|'.
const wxString kWildcard = "Command list files (*.txt)|*.txt|All files (*.*)|*.*";

// The bytes of a literal that may hold NUL bytes, without its final NUL.
template <size_t N> std::string Bytes(const char (&literal)[N])
{
    // N counts the final NUL, so N - 1 bytes are taken. The explicit length matters: built from a
    // bare pointer, the string would stop at the first NUL. The UTF-16 LE case has N = 23 and
    // keeps 22 bytes; a bare pointer would keep only the byte order mark and the "g".
    return std::string(literal, N - 1);
}

std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

// Binary mode and a byte count per read keep CR and NUL bytes as they are on disk. A file that
// cannot be opened is recorded as a test failure and gives an empty string, so an empty result
// alone does not prove an empty file.
std::string ReadBytes(const wxString& path)
{
    wxFFile file(path, "rb");
    std::string bytes;
    if (!file.IsOpened())
    {
        ADD_FAILURE() << "cannot read " << Utf8(path);
        return bytes;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = file.Read(buffer, sizeof buffer)) > 0)
    {
        bytes.append(buffer, got);
    }
    return bytes;
}

// Creates the file or truncates an existing one. A failed ASSERT returns from this helper alone:
// the test is marked as failed, but the caller carries on.
void WriteBytes(const wxString& path, const std::string& bytes)
{
    wxFFile file(path, "wb");
    ASSERT_TRUE(file.IsOpened()) << Utf8(path);
    // Write returns the number of bytes written, so a write of nothing would give 0 and fail the
    // ASSERT. For empty content, opening with "wb" has already made the empty file.
    if (!bytes.empty())
    {
        ASSERT_TRUE(file.Write(bytes.data(), bytes.size()));
    }
}

// What a file dialog showed when it was opened.
struct FileDialogSeen
{
    // Stays 0 when the dialog never came up, which the other fields cannot tell from a dialog that
    // proposed nothing.
    int times = 0;
    wxString title;
    wxString directory;
    wxString fileName;
    wxString wildcard;
    long style = 0;
    wxWindow* parent = nullptr;
    // Read while the dialog is being answered, so a test can see a change of folder that is undone
    // again by the time the click returns.
    wxString workingDirectory;
};

// Notes what the file dialog proposes and answers it: OK with the path
// chosen in it, or Cancel. Something to do just before the answer can be given.
class AnswerFileDialog : public wxExpectModal<wxFileDialog>
{
public:
    // Only a pointer to seen is kept, so the record must outlive the expectation. The path matters
    // for the file chooser only when the answer is wxID_OK.
    AnswerFileDialog(FileDialogSeen& seen, const wxString& path, int answer = wxID_OK,
                     std::function<void()> beforeAnswer = {})
        : wxExpectModal<wxFileDialog>(path, answer), m_seen(&seen),
          m_beforeAnswer(std::move(beforeAnswer))
    {
    }

protected:
    // The proposal is noted before the chooser is touched. Were the path chosen first, the
    // directory and file name could be those of the test's own choice. The method is const, as the
    // base declares it, so results leave through the pointer.
    int OnInvoked(wxFileDialog* dialog) const override
    {
        ++m_seen->times;
        // The toolkit's file dialog carries its title as its message.
        m_seen->title = dialog->GetMessage();
        m_seen->directory = dialog->GetDirectory();
        m_seen->fileName = dialog->GetFilename();
        m_seen->wildcard = dialog->GetWildcard();
        m_seen->style = dialog->GetWindowStyle();
        m_seen->parent = dialog->GetParent();
        m_seen->workingDirectory = wxGetCwd();
        // A cancelled dialog needs no choice, so for wxID_CANCEL the path given by the test is
        // never used.
        if (m_id == wxID_OK)
        {
            EXPECT_TRUE(vrxtest::ChooseInFileChooser(dialog, m_path)) << Utf8(m_path);
        }
        // Runs after the path is chosen and before the program gets its answer, which is the
        // moment for a test to change the disk behind the program's back.
        if (m_beforeAnswer)
        {
            m_beforeAnswer();
        }
        return m_id;
    }

private:
    // Not owned: it points at a local of the helper or test that runs the dialog.
    FileDialogSeen* m_seen;
    std::function<void()> m_beforeAnswer;
};

struct MessageSeen
{
    int times = 0;
    wxString message;
    wxString caption;
    long style = 0;
    // The labels of Yes, No and Cancel.
    wxString buttons;
};

// Accepts whatever text the message box carries and just records it, so a wrong message shows up
// in the checks of the test and not here.
class AnswerMessage : public wxExpectModal<wxMessageDialog>
{
public:
    AnswerMessage(MessageSeen& seen, int answer)
        : wxExpectModal<wxMessageDialog>(answer), m_seen(&seen), m_answer(answer)
    {
    }

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        ++m_seen->times;
        m_seen->message = dialog->GetMessage();
        m_seen->caption = dialog->GetTitle();
        m_seen->style = dialog->GetMessageDialogStyle();
        // Joined with '|' so that one comparison covers the three labels, for example
        // "Save|Discard|Cancel".
        m_seen->buttons =
            dialog->GetYesLabel() + "|" + dialog->GetNoLabel() + "|" + dialog->GetCancelLabel();
        return m_answer;
    }

private:
    MessageSeen* m_seen;
    int m_answer;
};

using vrxtest::FailOnUnexpectedDialog;

using vrxtest::CapturedLog;

// While it lives the process can open no further file: the open of a file
// that plainly exists fails, whoever the process runs as.
class NoFileCanBeOpened
{
public:
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may raise
    // the soft one again without privileges.
    NoFileCanBeOpened()
    {
        if (getrlimit(RLIMIT_NOFILE, &m_saved) == 0)
        {
            rlimit none = m_saved;
            // New descriptors must be numbered below the soft limit, so with 0 none can be handed
            // out. Descriptors already open go on working.
            none.rlim_cur = 0;
            m_inForce = setrlimit(RLIMIT_NOFILE, &none) == 0;
        }
    }
    ~NoFileCanBeOpened()
    {
        // If reading or setting the limit failed, nothing was changed and m_saved may still be all
        // zero, so it must not be written back.
        if (m_inForce)
        {
            setrlimit(RLIMIT_NOFILE, &m_saved);
        }
    }
    // A copy would lift the limit when it is destroyed, while the original still claims to hold
    // it.
    NoFileCanBeOpened(const NoFileCanBeOpened&) = delete;
    NoFileCanBeOpened& operator=(const NoFileCanBeOpened&) = delete;

    // Tests must assert this first: without the limit in force the file would simply open and the
    // test would check something else.
    bool InForce() const { return m_inForce; }

private:
    rlimit m_saved{};
    bool m_inForce = false;
};

// Gives each test a fresh folder and a main window, and turns the user's actions (browse, save,
// choose, type and enter) into calls that also answer the dialogs they raise.
class ScriptFileTest : public MainWindowTest
{
protected:
    // The guard is registered before the base set-up runs, so a dialog raised while the window is
    // being made is caught too. The working directory is noted first because it belongs to the
    // whole process and tests may change it.
    void SetUp() override
    {
        m_startDirectory = wxGetCwd();
        // mkdtemp replaces the six X characters in place, which is why the pattern is a writable
        // string and is read back as the folder's name.
        std::string pattern = Utf8(wxFileName::GetTempDir()) + "/vrxterm-script-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = wxString::FromUTF8(pattern.c_str());
        m_guard.Register();
        // The ASSERT above can leave this method early, and TearDown runs even then; the flag
        // tells it whether there is a guard to unregister.
        m_guardRegistered = true;
        MainWindowTest::SetUp();
    }

    void TearDown() override
    {
        // The base goes first, while the guard is still registered, so a dialog raised during its
        // clean-up still counts as unexpected.
        MainWindowTest::TearDown();
        if (m_guardRegistered)
        {
            m_guard.Unregister();
        }
        // A test may have made m_dir the working directory, so the process leaves that folder
        // before it is deleted.
        wxSetWorkingDirectory(m_startDirectory);
        // Recursive, because tests leave files and subfolders behind. The file stripped of its
        // permissions goes too, as deleting depends on the folder's permissions and not on the
        // file's.
        wxFileName::Rmdir(m_dir, wxPATH_RMDIR_RECURSIVE);
    }

    // Only joins the names. A name may contain a subfolder, as in "sub/chosen.txt", but nothing is
    // created here.
    wxString Path(const wxString& name) const { return m_dir + "/" + name; }

    // An existing file of that name is overwritten. The path is returned even if writing failed;
    // that failure is already recorded by then.
    wxString MakeFile(const wxString& name, const std::string& bytes)
    {
        const wxString path = Path(name);
        WriteBytes(path, bytes);
        return path;
    }

    wxComboBox* Box() const { return m_frame->m_comboBoxScriptFile; }
    wxTextCtrl* Script() const { return m_frame->m_textCtrlScript; }
    std::string ScriptText() const { return Utf8(Script()->GetValue()); }

    // Text typed into the script at its cursor: the text view's own
    // insertion, as a key press makes it, so the control counts it as an edit.
    void TypeIntoScript(const wxString& text)
    {
        // The handle of a multi-line text control in wxGTK is the scrolled window around the text
        // view, so the view is its child. The next check guards this assumption.
        GtkWidget* view = gtk_bin_get_child(GTK_BIN(Script()->GetHandle()));
        ASSERT_TRUE(GTK_IS_TEXT_VIEW(view));
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
        // The length -1 means up to the final NUL, and TRUE lets text without tags of its own be
        // edited. The result is false when the insertion is refused.
        ASSERT_TRUE(
            gtk_text_buffer_insert_interactive_at_cursor(buffer, text.utf8_str(), -1, TRUE));
        // SetValue, in contrast, leaves the control unmodified. Tests that put "edited" there with
        // SetValue therefore get no question about unsaved changes; those that want the question
        // must come through here.
        ASSERT_TRUE(Script()->IsModified());
    }

    // In list order, as UTF-8 strings, so a whole list can be compared at once and is readable
    // when the comparison fails.
    std::vector<std::string> Items() const
    {
        std::vector<std::string> items;
        for (unsigned item = 0; item < Box()->GetCount(); ++item)
        {
            items.push_back(Utf8(Box()->GetString(item)));
        }
        return items;
    }

    // "..." answered with the path: the file is loaded and remembered.
    FileDialogSeen Browse(const wxString& path)
    {
        FileDialogSeen seen;
        // The open dialog is the only one expected here, so a question about unsaved edits or an
        // error would fail the test. It is answered with OK; tests that cancel it click the button
        // themselves.
        wxTEST_DIALOG(Click(m_frame->m_buttonBrowseScript), AnswerFileDialog(seen, path));
        EXPECT_EQ(seen.times, 1);
        return seen;
    }

    // "Save" answered with the path (or cancelled).
    FileDialogSeen Save(const wxString& path, int answer = wxID_OK,
                        std::function<void()> beforeAnswer = {})
    {
        FileDialogSeen seen;
        // The hook answers in place of showing the dialog, so the toolkit's overwrite prompt does
        // not come up even when the path exists.
        wxTEST_DIALOG(Click(m_frame->m_buttonSaveScript),
                      AnswerFileDialog(seen, path, answer, std::move(beforeAnswer)));
        EXPECT_EQ(seen.times, 1);
        return seen;
    }

    // A remembered item chosen from the list's popup: the toolkit's own
    // selection, which raises the box's wxEVT_COMBOBOX with the item's text.
    void Choose(unsigned item)
    {
        GtkComboBox* combo = GTK_COMBO_BOX(Box()->GetHandle());
        // GTK signals nothing when the active item is set again. Deselecting first makes the next
        // call a change even for the selected item, such as the file opened last.
        gtk_combo_box_set_active(combo, -1);
        gtk_combo_box_set_active(combo, static_cast<gint>(item));
    }

    // The name typed into the box, then Enter: wxEVT_TEXT_ENTER with the
    // box's text, as the toolkit sends it.
    void Type(const wxString& name) { Box()->ChangeValue(name); }
    void PressEnter()
    {
        // The event is built by hand and handled before ProcessEvent returns, so a dialog raised
        // by the handler falls inside the wxTEST_DIALOG around this call.
        wxCommandEvent enter(wxEVT_TEXT_ENTER, Box()->GetId());
        enter.SetEventObject(Box());
        enter.SetString(Box()->GetValue());
        Box()->GetEventHandler()->ProcessEvent(enter);
    }

    // Enter on a name that does not exist: the question, answered.
    MessageSeen EnterMissing(const wxString& name, int answer)
    {
        // ChangeValue sends no text event, so typing the name has no effect on the program until
        // Enter is sent.
        Type(name);
        MessageSeen seen;
        wxTEST_DIALOG(PressEnter(), AnswerMessage(seen, answer));
        EXPECT_EQ(seen.times, 1);
        return seen;
    }

    wxString m_dir;
    wxString m_startDirectory;
    FailOnUnexpectedDialog m_guard;
    bool m_guardRegistered = false;
};

// --- Reading -------------------------------------------------------------

struct LoadCase
{
    // Labels the case in failure output and, reduced to letters and digits, becomes part of the
    // test's name. It must stay unique after that reduction.
    const char* what;
    std::string bytes;
    wxString text; // the script text after the load
};

// GoogleTest finds this overload through the namespace of LoadCase and prints the label instead of
// the raw bytes.
void PrintTo(const LoadCase& c, std::ostream* out)
{
    *out << c.what;
}

// The rule behind the texts: CRLF, CR and LF each end a line, and after loading each line is
// followed by one LF. So "*cls\n*ese 1\n\n*ese 2" gains a final LF, while an empty file has no
// line and stays empty. Where "e" follows \x9f or \xdf in one literal it is written \x65, since a
// hex escape would swallow the letter as another digit.
const LoadCase kLoadCases[] = {
    {"LF", "*cls\n*ese 1\n\n*ese 2\n", "*cls\n*ese 1\n\n*ese 2\n"},
    {"CRLF", "*cls\r\n*ese 1\r\n\r\n*ese 2\r\n", "*cls\n*ese 1\n\n*ese 2\n"},
    {"CR", "*cls\r*ese 1\r\r*ese 2\r", "*cls\n*ese 1\n\n*ese 2\n"},
    {"no final line end", "*cls\n*ese 1\n\n*ese 2", "*cls\n*ese 1\n\n*ese 2\n"},
    {"mixed line ends", "*cls\r\n*ese 1\r\n*ese 2", "*cls\n*ese 1\n*ese 2\n"},
    {"empty file", "", ""},
    {"one line end only", "\n", "\n"},
    {"empty lines at the end", "*cls\n\n\n", "*cls\n\n\n"},
    {"blanks after the last line end", "*cls\n \t", "*cls\n \t\n"},
    {"UTF-8", "gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac\n\xce\xbc", L"gr\u00fc\u00dfe \u20ac\n\u03bc\n"},
    {"UTF-8 with BOM", "\xef\xbb\xbfgr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac\n",
     L"gr\u00fc\u00dfe \u20ac\n"},
    {"UTF-16 LE with BOM",
     Bytes("\xff\xfe"
           "g\0r\0\xfc\0\xdf\0"
           "e\0 \0\xac\x20\r\0\n\0\xbc\x03"),
     L"gr\u00fc\u00dfe \u20ac\n\u03bc\n"},
    {"UTF-16 BE with BOM",
     Bytes("\xfe\xff"
           "\0g\0r\0\xfc\0\xdf"
           "\0e\0 \x20\xac\0\n\x03\xbc"),
     L"gr\u00fc\u00dfe \u20ac\n\u03bc\n"},
    {"Latin-1", "gr\xfc\xdf\x65 \xb5\r\n\xe9t\xe9", L"gr\u00fc\u00dfe \u00b5\n\u00e9t\u00e9\n"},
};

class ScriptFileLoadTest : public ScriptFileTest, public testing::WithParamInterface<LoadCase>
{
};

TEST_P(ScriptFileLoadTest, LoadsTheLinesEachFollowedByALineEnd)
{
    const LoadCase& c = GetParam();
    const wxString path = MakeFile("script.txt", c.bytes);
    // Proves that loading replaces the text, above all for the empty file, where a load that did
    // nothing would otherwise look right.
    Script()->SetValue("old text");

    Browse(path);

    EXPECT_EQ(Script()->GetValue(), c.text);
    EXPECT_EQ(m_frame->m_scriptFile, path);
    // The braces build a list of one item, so this also checks that the file was added once.
    EXPECT_EQ(Items(), std::vector<std::string>{Utf8(path)});
    EXPECT_EQ(Box()->GetSelection(), 0);
    EXPECT_EQ(Box()->GetValue(), path);
}

// Saved, the loaded lines are written with LF ends in UTF-8: a file already
// in that form comes back byte for byte, any other is written in it by its
// first save. Either stays the same however often it is loaded and saved.
TEST_P(ScriptFileLoadTest, LoadAndSaveRoundsKeepTheLoadedLines)
{
    const LoadCase& c = GetParam();
    const wxString path = MakeFile("script.txt", c.bytes);
    Browse(path);
    // True for the empty file alone. There is nothing to write then, so the test checks the
    // message and that the file on disk is untouched, and skips the rounds.
    if (Script()->GetValue().empty())
    {
        MessageSeen seen;
        wxTEST_DIALOG(Click(m_frame->m_buttonSaveScript), AnswerMessage(seen, wxID_OK));
        EXPECT_EQ(seen.message, "Nothing to save");
        EXPECT_EQ(ReadBytes(path), c.bytes);
        return;
    }

    // A second file keeps the original out of the way, so what is compared below can only come
    // from the save.
    const wxString copy = Path("copy.txt");
    Save(copy);

    // The expected bytes come from the expected text. For the CRLF case they are "*cls\n*ese
    // 1\n\n*ese 2\n", shorter than the original by four CR bytes.
    EXPECT_EQ(ReadBytes(copy), Utf8(c.text));
    EXPECT_EQ(m_frame->m_scriptFile, copy);
    // The script text is not reloaded.
    EXPECT_EQ(Script()->GetValue(), c.text);
    // Round 1 was the load and save above. Two more would show a line end or byte order mark being
    // added each time.
    for (int round = 2; round <= 3; ++round)
    {
        SCOPED_TRACE(round);
        Browse(copy);
        Save(copy);
        EXPECT_EQ(ReadBytes(copy), Utf8(c.text));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ScriptFileLoadTest, testing::ValuesIn(kLoadCases),
                         [](const testing::TestParamInfo<LoadCase>& info)
                         {
                             // GoogleTest does not accept blanks or hyphens in these names, so
                             // they are dropped: "UTF-8 with BOM" becomes "UTF8withBOM".
                             std::string name;
                             for (const char* p = info.param.what; *p != '\0'; ++p)
                             {
                                 // The cast is needed because isalnum is undefined for the
                                 // negative values a plain char may have.
                                 if (isalnum(static_cast<unsigned char>(*p)))
                                 {
                                     name += *p;
                                 }
                             }
                             return name;
                         });

TEST_F(ScriptFileTest, LoadedTextCountsOneLineMoreThanTheFile)
{
    // The three lines become "a\nb\nc\n". The LF after "c" opens a fourth, empty line, which has
    // index 3 because lines count from 0.
    Browse(MakeFile("three.txt", "a\r\nb\r\nc"));
    EXPECT_EQ(Script()->GetNumberOfLines(), 4);
    EXPECT_EQ(Script()->GetLineText(3), "");
}

// --- Writing -------------------------------------------------------------

TEST_F(ScriptFileTest, SaveWritesEveryLineWithLfInUtf8WithoutBom)
{
    // One text for several rules: an empty line, characters of two, three and four bytes in UTF-8,
    // a leading tab, and trailing blanks that must survive. The last line has no end here and gets
    // one in the file.
    Script()->SetValue(L"*idn?\n\ngr\u00fc\u00dfe \u20ac \U0001F600\n\t.loop 2  ");
    const wxString path = Path("saved.txt");

    Save(path);

    // The literal is broken after \x9f so that the following "e" is not read as part of the hex
    // escape.
    EXPECT_EQ(ReadBytes(path), "*idn?\n\ngr\xc3\xbc\xc3\x9f"
                               "e \xe2\x82\xac \xf0\x9f\x98\x80\n\t.loop 2  \n");
    EXPECT_EQ(m_frame->m_scriptFile, path);
    EXPECT_EQ(Items(), std::vector<std::string>{Utf8(path)});
    EXPECT_EQ(Box()->GetSelection(), 0);
    EXPECT_EQ(Box()->GetValue(), path);
}

// The old content is longer than the four new bytes, so a write that did not truncate the file
// would leave a tail of it behind.
TEST_F(ScriptFileTest, SaveReplacesAnExistingFileWhole)
{
    const wxString path =
        MakeFile("old.txt", "a much longer old content\r\nwith\r\nmore lines\r\n");
    Script()->SetValue("new");

    Save(path);

    EXPECT_EQ(ReadBytes(path), "new\n");
}

TEST_F(ScriptFileTest, SaveThatCannotWriteIsLoggedAndStillRemembersThePath)
{
    // The folder has to exist while the path is being chosen in the dialog; it is removed just
    // before the answer is given.
    ASSERT_TRUE(wxMkdir(Path("gone")));
    const wxString path = Path("gone/lost.txt");
    Script()->SetValue("*cls");

    CapturedLog log;
    // The folder disappears between the choice and the writing.
    Save(path, wxID_OK, [&] { EXPECT_TRUE(wxRmdir(Path("gone"))); });

    EXPECT_FALSE(wxFileName::Exists(path));
    EXPECT_NE(log.Text().find("can't write buffer '" + Utf8(path) + "' to disk."),
              std::string::npos)
        << log.Text();
    // The failed write does not undo the choice: the path becomes current, joins the list and is
    // selected as after a good save.
    EXPECT_EQ(m_frame->m_scriptFile, path);
    EXPECT_EQ(Items(), std::vector<std::string>{Utf8(path)});
    EXPECT_EQ(Box()->GetSelection(), 0);
}

// --- The save dialog and the working directory ---------------------------

TEST_F(ScriptFileTest, SaveDialogProposesTheBoxsFolderAndNameAndRunsInThatFolder)
{
    ASSERT_TRUE(wxMkdir(Path("sub")));
    // The proposed and the chosen name differ, so the checks can tell what the dialog offered from
    // what was written.
    Box()->ChangeValue(Path("sub/proposed.txt"));
    Script()->SetValue("*cls");
    const wxString before = wxGetCwd();

    const FileDialogSeen seen = Save(Path("sub/chosen.txt"));

    EXPECT_EQ(seen.title, "Save Command List");
    EXPECT_EQ(seen.directory, Path("sub"));
    EXPECT_EQ(seen.fileName, "proposed.txt");
    EXPECT_EQ(seen.wildcard, kWildcard);
    // The flags are tested bit by bit because the window style may carry others as well.
    EXPECT_TRUE(seen.style & wxFD_SAVE);
    EXPECT_TRUE(seen.style & wxFD_OVERWRITE_PROMPT);
    EXPECT_EQ(seen.parent, m_frame);
    // The save enters the proposed folder for as long as the dialog runs, and the next check shows
    // that it comes back afterwards.
    EXPECT_EQ(seen.workingDirectory, Path("sub"));
    EXPECT_EQ(wxGetCwd(), before);
    EXPECT_EQ(ReadBytes(Path("sub/chosen.txt")), "*cls\n");
}

TEST_F(ScriptFileTest, RelativeFolderInTheBoxIsTakenFromTheWorkingDirectory)
{
    ASSERT_TRUE(wxMkdir(Path("rel")));
    // Makes "rel/name.txt" resolve inside the test's folder. TearDown restores the old working
    // directory.
    ASSERT_TRUE(wxSetWorkingDirectory(m_dir));
    Box()->ChangeValue("rel/name.txt");
    Script()->SetValue("*cls");

    const FileDialogSeen seen = Save(Path("rel/name.txt"));

    // The folder is proposed just as the box gives it, still relative, while the working directory
    // seen in the dialog is the full path it leads to.
    EXPECT_EQ(seen.directory, "rel");
    EXPECT_EQ(seen.fileName, "name.txt");
    EXPECT_EQ(seen.workingDirectory, Path("rel"));
    EXPECT_EQ(wxGetCwd(), m_dir);
    EXPECT_EQ(ReadBytes(Path("rel/name.txt")), "*cls\n");
    EXPECT_EQ(Items(), std::vector<std::string>{Utf8(Path("rel/name.txt"))});
}

TEST_F(ScriptFileTest, CancelledSaveWritesNothingEmptiesTheCurrentFileAndRestoresTheFolder)
{
    const wxString current = MakeFile("current.txt", "*cls\n");
    Browse(current);
    ASSERT_EQ(m_frame->m_scriptFile, current);
    ASSERT_TRUE(wxMkdir(Path("sub")));
    Box()->ChangeValue(Path("sub/proposed.txt"));
    const wxString before = wxGetCwd();

    const FileDialogSeen seen = Save(Path("sub/proposed.txt"), wxID_CANCEL);

    EXPECT_EQ(seen.workingDirectory, Path("sub"));
    EXPECT_EQ(wxGetCwd(), before);
    EXPECT_FALSE(wxFileName::Exists(Path("sub/proposed.txt")));
    // Cancelling clears the current file, while text, list and box stay as they are. The cancelled
    // save dialog in the question about unsaved edits behaves differently: there the current file
    // is kept.
    EXPECT_EQ(m_frame->m_scriptFile, "");
    EXPECT_EQ(Items(), std::vector<std::string>{Utf8(current)});
    EXPECT_EQ(ScriptText(), "*cls\n");
    EXPECT_EQ(Box()->GetValue(), Path("sub/proposed.txt"));

    // SaveScript itself tells the cancel by an empty path.
    FileDialogSeen again;
    // Starts non-empty so that the empty result below must come from the call.
    wxString written = "unset";
    wxTEST_DIALOG(written = m_frame->SaveScript(Path("sub/proposed.txt")),
                  AnswerFileDialog(again, Path("sub/proposed.txt"), wxID_CANCEL));
    EXPECT_EQ(written, "");
}

TEST_F(ScriptFileTest, SaveScriptReturnsTheWrittenPath)
{
    Script()->SetValue("*cls");
    FileDialogSeen seen;
    wxString written;
    // The argument is only the proposal; the path returned is the one chosen in the dialog, and
    // here the two differ.
    wxTEST_DIALOG(written = m_frame->SaveScript(Path("proposed.txt")),
                  AnswerFileDialog(seen, Path("direct.txt")));
    EXPECT_EQ(written, Path("direct.txt"));
    EXPECT_EQ(m_frame->m_scriptFile, Path("direct.txt"));
    // Only the handler remembers it.
    EXPECT_TRUE(Items().empty());
}

TEST_F(ScriptFileTest, FolderThatCannotBeEnteredIsLoggedAndTheSaveGoesOn)
{
    Box()->ChangeValue(Path("missing-folder/name.txt"));
    Script()->SetValue("*cls");
    const wxString before = wxGetCwd();

    CapturedLog log;
    const FileDialogSeen seen = Save(Path("written.txt"));

    EXPECT_NE(log.Text().find("Could not set current working directory"), std::string::npos)
        << log.Text();
    // The folder is proposed even though it does not exist. Only entering it fails, so the dialog
    // runs in the unchanged working directory.
    EXPECT_EQ(seen.directory, Path("missing-folder"));
    EXPECT_EQ(seen.fileName, "name.txt");
    EXPECT_EQ(seen.workingDirectory, before);
    EXPECT_EQ(wxGetCwd(), before);
    EXPECT_EQ(ReadBytes(Path("written.txt")), "*cls\n");
}

// A box without a folder part proposes none and leaves the working
// directory alone, without an error for the user.
TEST_F(ScriptFileTest, BoxWithoutFolderSavesWithoutChangingTheWorkingDirectory)
{
    Box()->ChangeValue("");
    Script()->SetValue("*cls");
    const wxString before = wxGetCwd();

    CapturedLog log;
    const FileDialogSeen seen = Save(Path("plain.txt"));

    // An empty folder must not be handed on as one to enter, since the failure to enter it would
    // be logged as in the test before.
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(seen.directory, "");
    EXPECT_EQ(seen.fileName, "");
    EXPECT_EQ(seen.workingDirectory, before);
    EXPECT_EQ(wxGetCwd(), before);
    EXPECT_EQ(ReadBytes(Path("plain.txt")), "*cls\n");
}

// An empty script text: the toolkit counts it as one line, so the text
// itself tells that there is nothing to save.
TEST_F(ScriptFileTest, EmptyScriptTextHasNothingToSave)
{
    const wxString current = MakeFile("current.txt", "*cls\n");
    Browse(current);
    Script()->Clear();
    // Holds the toolkit to the assumption above: were an empty text counted as zero lines, this
    // would tell.
    ASSERT_EQ(Script()->GetNumberOfLines(), 1);

    MessageSeen seen;
    wxTEST_DIALOG(Click(m_frame->m_buttonSaveScript), AnswerMessage(seen, wxID_OK));

    EXPECT_EQ(seen.times, 1);
    EXPECT_EQ(seen.message, "Nothing to save");
    EXPECT_EQ(seen.caption, "Info");
    EXPECT_TRUE(seen.style & wxOK);
    EXPECT_TRUE(seen.style & wxCENTRE);
    EXPECT_FALSE(seen.style & (wxYES | wxNO | wxCANCEL));
    // The current file is cleared here just as after a cancelled save, though the file itself and
    // its place in the list remain.
    EXPECT_EQ(m_frame->m_scriptFile, "");
    EXPECT_EQ(Items(), std::vector<std::string>{Utf8(current)});
    EXPECT_EQ(ReadBytes(current), "*cls\n");
}

TEST_F(ScriptFileTest, ScriptOfOneEmptyLineEndIsSaved)
{
    // The text is not empty and already ends in a line end, so it is written as a single byte and
    // gains no second one.
    Script()->SetValue("\n");
    Save(Path("blank.txt"));
    EXPECT_EQ(ReadBytes(Path("blank.txt")), "\n");
}

// --- The open dialog -------------------------------------------------------

TEST_F(ScriptFileTest, OpenDialogProposesTheBoxsFolderAndNameAndLeavesTheWorkingDirectory)
{
    const wxString path = MakeFile("open.txt", "*cls\n");
    Box()->ChangeValue(Path("proposed.txt"));
    const wxString before = wxGetCwd();

    const FileDialogSeen seen = Browse(path);

    EXPECT_EQ(seen.title, "Open Command List");
    EXPECT_EQ(seen.directory, m_dir);
    EXPECT_EQ(seen.fileName, "proposed.txt");
    EXPECT_EQ(seen.wildcard, kWildcard);
    EXPECT_TRUE(seen.style & wxFD_OPEN);
    EXPECT_TRUE(seen.style & wxFD_FILE_MUST_EXIST);
    EXPECT_EQ(seen.parent, m_frame);
    // The open dialog is given the folder to start in but, unlike the save dialog, does not make
    // it the working directory.
    EXPECT_EQ(seen.workingDirectory, before);
    EXPECT_EQ(ScriptText(), "*cls\n");
}

TEST_F(ScriptFileTest, CancelledOpenChangesNothing)
{
    const wxString current = MakeFile("current.txt", "*cls\n");
    Browse(current);
    Script()->SetValue("edited");
    Box()->ChangeValue(Path("other.txt"));

    FileDialogSeen seen;
    // Not done through Browse, which always answers OK.
    wxTEST_DIALOG(Click(m_frame->m_buttonBrowseScript),
                  AnswerFileDialog(seen, current, wxID_CANCEL));

    EXPECT_EQ(seen.times, 1);
    EXPECT_EQ(ScriptText(), "edited");
    EXPECT_EQ(m_frame->m_scriptFile, current);
    EXPECT_EQ(Items(), std::vector<std::string>{Utf8(current)});
    EXPECT_EQ(Box()->GetValue(), Path("other.txt"));
}

// --- The remembered file list ----------------------------------------------

TEST_F(ScriptFileTest, SaveToAPathDifferingInCaseAppendsItButSelectsTheFirstMatch)
{
    // The two names differ only in case and are two separate files, so the file system must
    // distinguish case.
    const wxString upper = MakeFile("Script.txt", "upper\n");
    Browse(upper);
    Script()->SetValue("lower");
    const wxString lower = Path("script.txt");

    Save(lower);

    // Two different matches are at work. An exact comparison finds no "script.txt" and appends it;
    // the selection ignores case and stops at "Script.txt", item 0. The box therefore shows one
    // file while the other is current.
    EXPECT_EQ(Items(), (std::vector<std::string>{Utf8(upper), Utf8(lower)}));
    EXPECT_EQ(Box()->GetSelection(), 0);
    EXPECT_EQ(Box()->GetValue(), upper);
    EXPECT_EQ(m_frame->m_scriptFile, lower);
    EXPECT_EQ(ReadBytes(lower), "lower\n");
    EXPECT_EQ(ReadBytes(upper), "upper\n");
}

TEST_F(ScriptFileTest, ChoosingARememberedItemLoadsItsFile)
{
    const wxString first = MakeFile("first.txt", "one\r\n");
    const wxString second = MakeFile("second.txt", "two\n");
    Browse(first);
    Browse(second);
    Script()->SetValue("edited");

    // The second file is selected at this point, so this is a real change of item.
    Choose(0);

    EXPECT_EQ(ScriptText(), "one\n");
    EXPECT_EQ(m_frame->m_scriptFile, first);
    EXPECT_EQ(Box()->GetValue(), first);
}

TEST_F(ScriptFileTest, ChoosingAnItemWhoseFileWasDeletedClearsTextAndCurrentFileSilently)
{
    const wxString first = MakeFile("first.txt", "one\n");
    const wxString second = MakeFile("second.txt", "two\n");
    Browse(first);
    Browse(second);
    ASSERT_TRUE(wxRemoveFile(first));

    Choose(0); // the guard fails the test on any message

    EXPECT_EQ(ScriptText(), "");
    EXPECT_EQ(m_frame->m_scriptFile, "");
    // The item of the deleted file is kept, so it can be chosen again should the file return.
    EXPECT_EQ(Items(), (std::vector<std::string>{Utf8(first), Utf8(second)}));
}

// --- Typed names -------------------------------------------------------------

TEST_F(ScriptFileTest, MissingNameQuestionAnsweredNoWithoutCurrentFileChangesNothing)
{
    Script()->SetValue("typed script");
    const wxString name = Path("nowhere.txt");

    const MessageSeen seen = EnterMissing(name, wxID_NO);

    EXPECT_EQ(seen.message, "'" + name +
                                "'\n\nFile does not exist.\n\n"
                                "Do you want to continue and clear the list\nof commands?\n");
    EXPECT_EQ(seen.caption, "Non existing file");
    EXPECT_TRUE(seen.style & wxYES_NO);
    EXPECT_TRUE(seen.style & wxNO_DEFAULT);
    EXPECT_FALSE(seen.style & wxCANCEL);
    EXPECT_FALSE(seen.style & wxCENTRE);
    EXPECT_EQ(ScriptText(), "typed script");
    EXPECT_EQ(m_frame->m_scriptFile, "");
    EXPECT_TRUE(Items().empty());
    // With no current file to go back to, the typed name stays in the box.
    EXPECT_EQ(Box()->GetValue(), name);
}

TEST_F(ScriptFileTest, MissingNameQuestionAnsweredNoReloadsTheCurrentFile)
{
    // With another file listed first, the current one is item 1, so a selection that merely fell
    // back to the first item would be noticed.
    const wxString other = MakeFile("other.txt", "other\n");
    const wxString current = MakeFile("current.txt", "*cls\r\n*ese 1");
    Browse(other);
    Browse(current);
    Script()->SetValue("edited");
    // The file changed on disk meanwhile: the reload shows what it holds now.
    WriteBytes(current, "*cls\n*ese 2\n");

    // The text was replaced by SetValue and does not count as edited, so "No" may load the file
    // again. Typed edits would be kept.
    EnterMissing(Path("nowhere.txt"), wxID_NO);

    EXPECT_EQ(ScriptText(), "*cls\n*ese 2\n");
    EXPECT_EQ(m_frame->m_scriptFile, current);
    EXPECT_EQ(Items(), (std::vector<std::string>{Utf8(other), Utf8(current)}));
    EXPECT_EQ(Box()->GetSelection(), 1);
    EXPECT_EQ(Box()->GetValue(), current);
}

TEST_F(ScriptFileTest, MissingNewNameAnsweredYesIsRememberedAndClearsTheText)
{
    const wxString current = MakeFile("current.txt", "*cls\n");
    Browse(current);
    const wxString name = Path("new.txt");

    EnterMissing(name, wxID_YES);

    // "Yes" adds the name to the list although no file is created; the first save makes it.
    EXPECT_EQ(Items(), (std::vector<std::string>{Utf8(current), Utf8(name)}));
    EXPECT_EQ(ScriptText(), "");
    // The previous file stays current; the box shows the typed name.
    EXPECT_EQ(m_frame->m_scriptFile, current);
    EXPECT_EQ(Box()->GetValue(), name);
    EXPECT_FALSE(wxFileName::Exists(name));

    // A later "Save" proposes the typed name.
    Script()->SetValue("*ese 1");
    const FileDialogSeen seen = Save(name);
    EXPECT_EQ(seen.directory, m_dir);
    EXPECT_EQ(seen.fileName, "new.txt");
    EXPECT_EQ(ReadBytes(name), "*ese 1\n");
    EXPECT_EQ(m_frame->m_scriptFile, name);
    // The name was listed when the question was answered, so saving under it adds no second item.
    EXPECT_EQ(Items(), (std::vector<std::string>{Utf8(current), Utf8(name)}));
    EXPECT_EQ(Box()->GetSelection(), 1);
}

TEST_F(ScriptFileTest, MissingNewNameAnsweredYesWithoutCurrentFile)
{
    Script()->SetValue("typed script");
    const wxString name = Path("new.txt");

    EnterMissing(name, wxID_YES);

    EXPECT_EQ(Items(), std::vector<std::string>{Utf8(name)});
    EXPECT_EQ(ScriptText(), "");
    EXPECT_EQ(m_frame->m_scriptFile, "");
    EXPECT_EQ(Box()->GetValue(), name);
}

TEST_F(ScriptFileTest, MissingRememberedNameAnsweredYesEmptiesTextAndCurrentFile)
{
    const wxString gone = MakeFile("gone.txt", "gone\n");
    const wxString current = MakeFile("current.txt", "*cls\n");
    Browse(gone);
    Browse(current);
    ASSERT_TRUE(wxRemoveFile(gone));

    Type(gone);
    // Read between typing and Enter, which is why EnterMissing is not used here: the answer must
    // leave the selection as the typing left it.
    const int selection = Box()->GetSelection();
    MessageSeen seen;
    wxTEST_DIALOG(PressEnter(), AnswerMessage(seen, wxID_YES));

    EXPECT_EQ(seen.times, 1);
    EXPECT_EQ(ScriptText(), "");
    // A name that is already in the list clears the current file, whereas a new name leaves the
    // previous file current.
    EXPECT_EQ(m_frame->m_scriptFile, "");
    EXPECT_EQ(Items(), (std::vector<std::string>{Utf8(gone), Utf8(current)}));
    EXPECT_EQ(Box()->GetSelection(), selection);
    EXPECT_EQ(Box()->GetValue(), gone);
}

// An existing file, chosen in the dialog or typed and entered, is loaded and
// becomes the current file. The list gains it only when no item matches it
// exactly, and selects the first item that matches it in any case.
TEST_F(ScriptFileTest, NamingAnExistingFileLoadsItAndSelectsItsFirstMatch)
{
    struct Case
    {
        const char* what;
        // The file opened last is the current one when the named file is opened.
        std::vector<std::string> listed; // opened before, in this order
        std::string named;
        std::vector<std::string> items;
        // Index into items. In the last case it is 0 although the named file is item 1.
        int selection;
    };
    const Case cases[] = {
        {"file not in the list", {"current.txt"}, "named.txt", {"current.txt", "named.txt"}, 1},
        {"remembered file",
         {"first.txt", "second.txt"},
         "first.txt",
         {"first.txt", "second.txt"},
         0},
        {"file differing in case", {"Script.txt"}, "script.txt", {"Script.txt", "script.txt"}, 0},
    };
    struct Way
    {
        const char* what;
        std::function<void(const wxString&)> name;
    };
    const Way ways[] = {
        {"open dialog", [&](const wxString& path) { Browse(path); }},
        {"typed",
         [&](const wxString& path)
         {
             Type(path);
             PressEnter(); // no question: the guard fails the test on any dialog
         }},
    };
    for (const Way& way : ways)
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(way.what) + ", " + c.what);
            // One window serves all rounds, so list and current file are emptied before each.
            // Files of earlier rounds stay on disk and are written anew by MakeFile.
            Box()->Clear();
            m_frame->m_scriptFile.clear();
            // Each file holds its own name, with a CR LF line end and none at the end.
            for (const std::string& name : c.listed)
            {
                Browse(MakeFile(name, name + "\r\nend"));
            }
            const wxString named = MakeFile(c.named, c.named + "\r\nend");
            Script()->SetValue("edited");

            way.name(named);

            std::vector<std::string> items;
            for (const std::string& item : c.items)
            {
                items.push_back(Utf8(Path(item)));
            }
            EXPECT_EQ(Items(), items);
            EXPECT_EQ(Box()->GetSelection(), c.selection);
            // In the last case the box shows "Script.txt" although the current file, checked
            // below, is "script.txt".
            EXPECT_EQ(Box()->GetValue(), Path(c.items[c.selection]));
            // As each file holds its own name, the text tells which one was read:
            // "script.txt\r\nend" must load as "script.txt\nend\n", not as the content of
            // "Script.txt".
            EXPECT_EQ(ScriptText(), c.named + "\nend\n");
            EXPECT_EQ(m_frame->m_scriptFile, named);
        }
    }
}

TEST_F(ScriptFileTest, TypedNameIsTakenUntrimmed)
{
    const wxString path = MakeFile("spaced.txt", "*cls\n");
    // The file exists without the blank. If the name were trimmed, it would load and the question
    // that EnterMissing expects would not come.
    const wxString typed = path + " ";

    const MessageSeen seen = EnterMissing(typed, wxID_NO);

    // Quoted, the blank shows.
    EXPECT_TRUE(seen.message.StartsWith("'" + typed + "'\n\nFile does not exist.\n"))
        << Utf8(seen.message);
    EXPECT_EQ(m_frame->m_scriptFile, "");
    EXPECT_EQ(Box()->GetValue(), typed);
}

TEST_F(ScriptFileTest, TypedFolderNameIsToldToBeAFolder)
{
    // The folder exists but is no file to load, so the same question comes with "Is a directory."
    // in place of the usual reason.
    const MessageSeen seen = EnterMissing(m_dir, wxID_NO);

    EXPECT_TRUE(seen.message.StartsWith("'" + m_dir + "'\n\nIs a directory.\n\nDo you want"))
        << Utf8(seen.message);
    EXPECT_EQ(m_frame->m_scriptFile, "");
}

// --- Files that are not regular or cannot be read ---------------------------

TEST_F(ScriptFileTest, FolderNamedLikeAFileLoadsAsAMissingFile)
{
    const wxString current = MakeFile("current.txt", "*cls\n");
    const wxString folder = Path("folder.txt");
    Browse(current);
    ASSERT_TRUE(wxMkdir(folder));
    // Put straight into the list, because a load that fails would not add it.
    Box()->Append(folder);

    Choose(1);

    // Text and current file are cleared without a message, as for a deleted file. A file that
    // exists but cannot be read leaves both alone.
    EXPECT_EQ(ScriptText(), "");
    EXPECT_EQ(m_frame->m_scriptFile, "");
}

TEST_F(ScriptFileTest, FileWithoutReadPermissionChangesNothing)
{
    const wxString current = MakeFile("current.txt", "*cls\n");
    const wxString locked = MakeFile("locked.txt", "secret\n");
    Browse(current);
    Box()->Append(locked);
    ASSERT_EQ(chmod(locked.utf8_str(), 0), 0);
    Script()->SetValue("edited");

    // Declared outside the inner block so that the messages can still be read after it.
    CapturedLog log;
    {
        // Root reads such a file too, unless this thread gives that up.
        const vrxtest::WithoutOverride withoutOverride;
        ASSERT_TRUE(withoutOverride.Ready());
        Choose(1);
    }

    // The text must survive because a failed read says nothing about the file's content, unlike a
    // file known to be gone.
    EXPECT_EQ(ScriptText(), "edited");
    EXPECT_EQ(m_frame->m_scriptFile, current);
    EXPECT_NE(log.Text().find(Utf8(locked)), std::string::npos) << log.Text();
}

// The same without relying on permissions, which root passes by.
TEST_F(ScriptFileTest, FileThatCannotBeOpenedChangesNothing)
{
    const wxString current = MakeFile("current.txt", "*cls\n");
    const wxString other = MakeFile("other.txt", "other\n");
    Browse(current);
    Box()->Append(other);
    Script()->SetValue("edited");

    CapturedLog log;
    {
        // The block ends before the checks, so the limit is lifted again by the time anything
        // else, such as the removal of the folder, has to open something.
        const NoFileCanBeOpened noFiles;
        ASSERT_TRUE(noFiles.InForce());
        Choose(1);
    }

    EXPECT_EQ(ScriptText(), "edited");
    EXPECT_EQ(m_frame->m_scriptFile, current);
    EXPECT_NE(log.Text().find(Utf8(other)), std::string::npos) << log.Text();
}

// --- Unsaved edits ----------------------------------------------------------

// The answers to the question before edits would be lost.
enum class Unsaved
{
    // The values are the ids of the dialog's buttons, so a plain cast gives the answer: "Save" is
    // the Yes button and "Discard" the No button.
    SAVE = wxID_YES,
    DISCARD = wxID_NO,
    CANCEL = wxID_CANCEL
};

class UnsavedScriptTest : public ScriptFileTest
{
protected:
    // Two files opened, the second current.
    void SetUp() override
    {
        ScriptFileTest::SetUp();
        // A failed ASSERT in the base set-up returns from that method only. Without this check the
        // lines below would go on to use a window that may not exist.
        ASSERT_FALSE(HasFatalFailure());
        m_first = MakeFile("first.txt", "one\n");
        m_second = MakeFile("second.txt", "two\n");
        // The order matters: the tests count on the first file being item 0 and the second being
        // item 1 and current.
        Browse(m_first);
        Browse(m_second);
    }

    // The second file opened again and edited.
    void EditSecond()
    {
        // Must be called without unsaved edits, since Browse expects no question. Reloading also
        // makes each start the same.
        Browse(m_second);
        TypeIntoScript("*ese 1");
        // Read back rather than spelled out, so no test depends on where the cursor stands after a
        // load.
        m_edited = ScriptText();
    }

    // The question answered as the first file is chosen in one of the ways
    // a file is opened: chosen in the list, in the open dialog, or typed.
    MessageSeen OpenFirst(const std::string& way, Unsaved answer)
    {
        // The way is one of the names in kOpenWays; any name other than "list" and "dialog" is
        // handled as typed.
        MessageSeen seen;
        const int id = static_cast<int>(answer);
        if (way == "list")
        {
            wxTEST_DIALOG(Choose(0), AnswerMessage(seen, id));
        }
        else if (way == "dialog")
        {
            FileDialogSeen chosen;
            // The expectations are met in this order: the file is chosen first, and only then
            // comes the question, which names it.
            wxTEST_DIALOG(Click(m_frame->m_buttonBrowseScript), AnswerFileDialog(chosen, m_first),
                          AnswerMessage(seen, id));
        }
        else
        {
            Type(m_first);
            wxTEST_DIALOG(PressEnter(), AnswerMessage(seen, id));
        }
        EXPECT_EQ(seen.times, 1);
        return seen;
    }

    // A script of no file yet, typed after "Yes" cleared the text for a new
    // name; "..." opens the first file, the question is answered "Save", and
    // the save dialog with the answer given.
    FileDialogSeen OpenFirstSavingNewScript(const wxString& newName, int dialogAnswer)
    {
        // "Yes" clears the text but leaves the second file current, so a save that simply wrote to
        // the current file would put the new script into the wrong one.
        EnterMissing(newName, wxID_YES);
        TypeIntoScript("*rst");
        MessageSeen question;
        FileDialogSeen opened;
        FileDialogSeen where;
        // Three dialogs in a row: the file to open, the question answered with Save, and the place
        // to save to. The last answer decides whether the opening goes ahead.
        wxTEST_DIALOG(Click(m_frame->m_buttonBrowseScript), AnswerFileDialog(opened, m_first),
                      AnswerMessage(question, wxID_YES),
                      AnswerFileDialog(where, newName, dialogAnswer));
        EXPECT_EQ(where.times, 1);
        return where;
    }

    wxString m_first;
    wxString m_second;
    std::string m_edited;
};

const char* const kOpenWays[] = {"list", "dialog", "typed"};

TEST_F(UnsavedScriptTest, QuestionNamesTheFileAndOffersSaveDiscardAndCancel)
{
    EditSecond();

    const MessageSeen seen = OpenFirst("list", Unsaved::CANCEL);

    EXPECT_EQ(seen.message,
              "The script has unsaved changes. Save them before opening '" + m_first + "'?");
    EXPECT_EQ(seen.caption, "Unsaved script");
    EXPECT_EQ(seen.buttons, "Save|Discard|Cancel");
    EXPECT_TRUE(seen.style & wxCANCEL);
    EXPECT_TRUE(seen.style & wxYES_NO);
}

TEST_F(UnsavedScriptTest, DiscardOpensTheFileAndDropsTheEdits)
{
    for (const char* way : kOpenWays)
    {
        SCOPED_TRACE(way);
        EditSecond();

        OpenFirst(way, Unsaved::DISCARD);

        EXPECT_EQ(ScriptText(), "one\n");
        EXPECT_EQ(m_frame->m_scriptFile, m_first);
        // The discarded edits must not have reached the file they were made to.
        EXPECT_EQ(ReadBytes(m_second), "two\n");
        EXPECT_EQ(Items(), (std::vector<std::string>{Utf8(m_first), Utf8(m_second)}));
        EXPECT_EQ(Box()->GetSelection(), 0);
        // The loaded text counts as unmodified, which also lets the next round call EditSecond
        // without a question.
        EXPECT_FALSE(Script()->IsModified());
    }
}

TEST_F(UnsavedScriptTest, CancelKeepsTextFileAndListAsTheyWere)
{
    // Outside the loop, because a cancelled opening leaves the edits in place for the next way.
    EditSecond();
    for (const char* way : kOpenWays)
    {
        SCOPED_TRACE(way);
        const bool typed = std::string(way) == "typed";

        OpenFirst(way, Unsaved::CANCEL);

        EXPECT_EQ(ScriptText(), m_edited);
        EXPECT_TRUE(Script()->IsModified());
        EXPECT_EQ(m_frame->m_scriptFile, m_second);
        EXPECT_EQ(ReadBytes(m_second), "two\n");
        EXPECT_EQ(Items(), (std::vector<std::string>{Utf8(m_first), Utf8(m_second)}));
        // A typed name stays typed; a choice in the list is taken back.
        EXPECT_EQ(Box()->GetValue(), typed ? m_first : m_second);
        // For a typed name the selection is left unchecked. That way comes last, so the name it
        // leaves in the box affects no later round.
        if (!typed)
        {
            EXPECT_EQ(Box()->GetSelection(), 1);
        }
    }
}

// Back into the file the text came from, without a dialog.
TEST_F(UnsavedScriptTest, SaveWritesTheEditsToTheirFileThenOpens)
{
    for (const char* way : kOpenWays)
    {
        SCOPED_TRACE(way);
        EditSecond();

        // Depending on where the cursor was, the edited text is "*ese 1two\n", which is written
        // unchanged, or "two\n*ese 1", which gains a final LF. The check below allows for both.
        OpenFirst(way, Unsaved::SAVE);

        // Each line followed by a line end, as a save writes it.
        EXPECT_EQ(ReadBytes(m_second), m_edited.back() == '\n' ? m_edited : m_edited + "\n");
        EXPECT_EQ(ScriptText(), "one\n");
        EXPECT_EQ(m_frame->m_scriptFile, m_first);
        EXPECT_EQ(Items(), (std::vector<std::string>{Utf8(m_first), Utf8(m_second)}));
        // Puts the old content back so that the next way starts from the same file.
        WriteBytes(m_second, "two\n");
    }
}

TEST_F(UnsavedScriptTest, SaveOfAScriptWithoutFileAsksWhereProposingTheBoxsName)
{
    const wxString typed = Path("typed.txt");

    const FileDialogSeen where = OpenFirstSavingNewScript(typed, wxID_OK);

    EXPECT_EQ(where.title, "Save Command List");
    EXPECT_EQ(where.fileName, "typed.txt");
    EXPECT_EQ(ReadBytes(typed), "*rst\n");
    EXPECT_EQ(ScriptText(), "one\n");
    EXPECT_EQ(m_frame->m_scriptFile, m_first);
    // The new name joined the list with "Yes" to the missing file, so saving under it does not add
    // it twice.
    EXPECT_EQ(Items(), (std::vector<std::string>{Utf8(m_first), Utf8(m_second), Utf8(typed)}));
    EXPECT_EQ(Box()->GetSelection(), 0);
}

TEST_F(UnsavedScriptTest, CancelledSaveDialogCancelsTheOpening)
{
    const wxString typed = Path("typed.txt");

    OpenFirstSavingNewScript(typed, wxID_CANCEL);

    EXPECT_FALSE(wxFileName::Exists(typed));
    // Still without a final line end: nothing was saved or loaded, so the text is just what was
    // typed.
    EXPECT_EQ(ScriptText(), "*rst");
    EXPECT_TRUE(Script()->IsModified());
    // The cancelled dialog leaves the current file alone here, whereas cancelling after a click on
    // "Save" clears it.
    EXPECT_EQ(m_frame->m_scriptFile, m_second);
    EXPECT_EQ(Items(), (std::vector<std::string>{Utf8(m_first), Utf8(m_second), Utf8(typed)}));
    EXPECT_EQ(Box()->GetValue(), typed);
}

// No question where nothing is lost: the guard fails the test on any.
TEST_F(UnsavedScriptTest, NoQuestionWithoutEditsSinceTheLoadOrSave)
{
    // Loaded only.
    Choose(0);
    EXPECT_EQ(ScriptText(), "one\n");

    // Saved since the edit.
    EditSecond();
    // Saving to another file counts as well: the text is stored, so opening the first file next
    // asks nothing.
    Save(Path("saved.txt"));
    Choose(0);
    EXPECT_EQ(ScriptText(), "one\n");

    // Edited to nothing.
    TypeIntoScript("x");
    GtkTextBuffer* buffer =
        gtk_text_view_get_buffer(GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(Script()->GetHandle()))));
    GtkTextIter start;
    GtkTextIter end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    // Deletes as a user would, so the control still counts the text as edited. Setting an empty
    // value would clear that mark and prove nothing.
    ASSERT_TRUE(gtk_text_buffer_delete_interactive(buffer, &start, &end, TRUE));
    // The text is empty but marked as modified, so the missing question below must be due to the
    // emptiness.
    ASSERT_TRUE(Script()->IsModified());
    Choose(1);
    EXPECT_EQ(ScriptText(), "two\n");
}

// "No" to a name that does not exist brings the current file back into the
// box; edits made to it since stay.
TEST_F(UnsavedScriptTest, MissingNameAnsweredNoKeepsTheEdits)
{
    EditSecond();

    EnterMissing(Path("nowhere.txt"), wxID_NO);

    // The edits came from typing and are therefore not replaced by a reload, as they would be had
    // the text been unmodified.
    EXPECT_EQ(ScriptText(), m_edited);
    EXPECT_EQ(m_frame->m_scriptFile, m_second);
    EXPECT_EQ(Box()->GetValue(), m_second);
}

// A file that could not be loaded joins no list.
TEST_F(ScriptFileTest, FileThatCannotBeLoadedIsNotRemembered)
{
    const wxString current = MakeFile("current.txt", "*cls\n");
    Browse(current);
    // The length 7 is needed because of the NUL after "*cls": four letters and three control
    // bytes.
    const wxString binary = MakeFile("binary.txt", std::string("*cls\0\1\2", 7));
    const wxString error = "File '" + binary + "' is not a text file";

    FileDialogSeen chosen;
    // Two dialogs in order: the file is chosen, then the error is shown. The typed name below
    // raises the error alone, since the file exists and there is no question to ask.
    wxTEST_DIALOG(Click(m_frame->m_buttonBrowseScript), AnswerFileDialog(chosen, binary),
                  vrxtest::ExpectError(error));
    Type(binary);
    wxTEST_DIALOG(PressEnter(), vrxtest::ExpectError(error));

    EXPECT_EQ(Items(), std::vector<std::string>{Utf8(current)});
    EXPECT_EQ(ScriptText(), "*cls\n");
    EXPECT_EQ(m_frame->m_scriptFile, current);
}

} // namespace
