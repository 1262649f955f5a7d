// "Copy" and "Copy compact" put the result list on the real clipboard.
#include <wx/clipbrd.h>
#include <wx/ffile.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "support/clipboard.h"
#include "support/result_rows.h"

namespace
{

using vrxtest::MakeArray;
using vrxtest::MakeString;
using vrxtest::WithGroupParam;

// Goes through the shared clipboard helper and turns its UTF-8 text into a wxString, so texts with
// non-ASCII characters can be compared as characters.
wxString ReadClipboard()
{
    return wxString::FromUTF8(vrxtest::ReadClipboardText());
}

// When the clipboard cannot be opened, ASSERT_TRUE leaves only this helper; the failure is
// recorded and the calling test goes on.
void WriteClipboard(const wxString& text)
{
    ASSERT_TRUE(wxTheClipboard->Open());
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->Close();
}

wxString ReadExpected(const char* name)
{
    // Binary mode keeps the line ends as they are stored, which matters because the texts are
    // compared character by character.
    wxFFile file(wxString(VRX_TEST_DATA_DIR) + "/" + name, "rb");
    wxString text;
    // EXPECT_TRUE rather than ASSERT_TRUE, since the latter cannot be used in a function that
    // returns a value. A file that does not open gives an empty text, and the name in the message
    // tells which one it was.
    EXPECT_TRUE(file.IsOpened() && file.ReadAll(&text, wxConvUTF8)) << name;
    return text;
}

class ClipboardTest : public MainWindowTest
{
protected:
    void AddConnectRow(const char* text)
    {
        m_frame->SetResultNote(m_frame->AppendResultNote(), text);
    }

    // Records of every shape, shown through the real drain, between the rows
    // that connecting and disconnecting leave.
    void FillMixedList()
    {
        AddConnectRow("Sensor Connected");
        // The last number of a record built here is its time in milliseconds. 360000000 ms are 100
        // hours, so the hours outgrow two digits, and the long SENSe command has 57 characters,
        // more than the 45 that a compact copy pads its data to.
        std::vector<CSensorData*> records = {
            new CSensorCmdSend("*idn?", 1),
            WithGroupParam(new CSensorCmdAck(12), 11, 3),
            MakeString("Orvelan,VRX-100,100417,2.23.3.0", 30),
            MakeArray({0.001f, 0.002f}, false, 1500),
            WithGroupParam(MakeArray({1.0f}, true, 2000), 101, 10),
            MakeString("Type:VRX-100\nSerial:100417\n", 3000),
            new CSensorCmdSend("SENSe:TRACe:MEASurement:DEFine:TRANSition:LREFerence 10.5", 4000),
            WithGroupParam(new CSensorCmdAck(360000000), 255, 255),
        };
        vrxtest::PostRecords(*m_frame, records);
        // Eight records and the connect row make nine. Without this wait the disconnect row could
        // be appended while records are still queued, and would then not be the last row of the
        // expected text.
        ASSERT_TRUE(vrxtest::WaitFor(
            [&] { return vrxtest::TopLevelRowCount(*m_frame) == records.size() + 1; }));
        AddConnectRow("Sensor Disconnected");
    }
};

TEST_F(ClipboardTest, FullAndCompactCopiesGiveTheFixedWidthText)
{
    FillMixedList();
    const struct
    {
        wxButton* button;
        const char* expected;
    } copies[] = {
        {m_frame->m_buttonCopy, "copy_full.txt"},
        {m_frame->m_buttonCopyCompact, "copy_compact.txt"},
    };
    for (const auto& copy : copies)
    {
        SCOPED_TRACE(copy.expected);
        // Replaces what the previous pass copied, so a click that puts nothing on the clipboard
        // cannot pass on old text.
        WriteClipboard("before");
        Click(copy.button);
        EXPECT_EQ(ReadClipboard(), ReadExpected(copy.expected));
    }
}

TEST_F(ClipboardTest, FieldsCountCharactersNotBytes)
{
    // Four characters of two or three bytes each in a text of ten characters.
    const std::string data = "\xc2\xb5W Gr\xc3\xbc\xc3\x9f"
                             "e \xe2\x98\x83";
    vrxtest::PostRecords(*m_frame, {new CSensorCmdSend(wxString::FromUTF8(data), 7)});
    ASSERT_TRUE(vrxtest::WaitFor([&] { return vrxtest::TopLevelRowCount(*m_frame) == 1; }));
    Click(m_frame->m_buttonCopyCompact);
    // The time 7 shows as 007 in the milliseconds. The text has 10 characters but 15 bytes, so the
    // padding must be 35 spaces; counting bytes would give 30 and shift the columns after it.
    EXPECT_EQ(ReadClipboard(), wxString::FromUTF8("[00:00:00:007] <Send>    " + data +
                                                  std::string(45 - 10, ' ') + "   0/0  \n"));
}

// An empty list still replaces the clipboard's content: the text written before each click must be
// gone, not left in place.
TEST_F(ClipboardTest, EmptyListGivesEmptyText)
{
    for (wxButton* button : {m_frame->m_buttonCopy, m_frame->m_buttonCopyCompact})
    {
        WriteClipboard("before");
        Click(button);
        EXPECT_EQ(ReadClipboard(), "");
    }
}

// Answers the expected error box and checks what it says.
class ExpectClipboardError : public wxExpectModal<wxMessageDialog>
{
public:
    ExpectClipboardError() : wxExpectModal<wxMessageDialog>(wxID_OK) {}

protected:
    // Runs in place of showing the box. The returned wxID_OK is what the code that opened the box
    // gets as the user's answer.
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetMessage(), "Error opening the clipboard");
        EXPECT_EQ(dialog->GetTitle(), "Error");
        EXPECT_TRUE(dialog->GetMessageDialogStyle() & wxICON_ERROR);
        EXPECT_TRUE(dialog->GetMessageDialogStyle() & wxOK);
        return wxID_OK;
    }
};

int g_ignoredAsserts = 0;
// Returning normally lets the program go on after the assert, so the failed open reaches the
// window's own error handling instead of an assert dialog.
void CountAssert(const wxString&, int, const wxString&, const wxString&, const wxString&)
{
    ++g_ignoredAsserts;
}

TEST_F(ClipboardTest, ClipboardThatCannotBeOpenedShowsErrorAndKeepsItsContent)
{
    FillMixedList();
    // Must come before the clipboard is held below, because WriteClipboard opens it itself and
    // would fail on the second open.
    WriteClipboard("held by someone else");

    // Holding the clipboard open is how this process makes it unavailable; the
    // toolkit asserts on the second open, which is the point of this test.
    ASSERT_TRUE(wxTheClipboard->Open());
    g_ignoredAsserts = 0;
    // Installed for the two clicks only and put back right after them, so asserts elsewhere are
    // still reported as usual.
    wxAssertHandler_t previous = wxSetAssertHandler(CountAssert);
    for (wxButton* button : {m_frame->m_buttonCopy, m_frame->m_buttonCopyCompact})
    {
        // Fails also when the click shows no dialog, so each of the two buttons must report the
        // error by itself.
        wxTEST_DIALOG(Click(button), ExpectClipboardError());
    }
    wxSetAssertHandler(previous);
    wxTheClipboard->Close();

    EXPECT_EQ(ReadClipboard(), "held by someone else");
}

} // namespace
