// The transcript through the real window: "Save…" writes the list to a file
// in each format, "Record to file…" appends rows as they come, and the row
// limit lets the oldest rows go while the view stays where the user looks.
// Files are read back with Python's csv module.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/clipbrd.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/config.h>
#include <wx/tglbtn.h>

#include "gui/SaveProgressDialog.h"
#include "support/clipboard.h"
#include "support/connected_window.h"
#include "sensor/Sensor.h"
#include "support/file_chooser.h"
#include "support/program_run.h"
#include "support/result_rows.h"
#include "support/scratch_dir.h"

namespace
{

namespace fs = std::filesystem;

// The formats as the file dialogs list them.
enum FormatIndex
{
    // These numbers go straight to SetFilterIndex, so they must stay the zero-based order of the
    // filters in the file dialog.
    TEXT = 0,
    COMPACT = 1,
    CSV = 2
};

// Answers a transcript's file dialog with a path and a format.
class ChooseTranscriptFile : public wxExpectModal<wxFileDialog>
{
public:
    // The path doubles as the base class's default path, which OnInvoked reads back as m_path. It
    // is taken as UTF-8 whatever the locale.
    ChooseTranscriptFile(const std::string& path, int format)
        : wxExpectModal<wxFileDialog>(wxString::FromUTF8(path)), m_format(format)
    {
    }

protected:
    int OnInvoked(wxFileDialog* dialog) const override
    {
        dialog->SetFilterIndex(m_format);
        // A failed choice is only recorded here. The dialog is still answered with OK, so the test
        // goes on and shows what the window made of it.
        EXPECT_TRUE(vrxtest::ChooseInFileChooser(dialog, m_path));
        return wxID_OK;
    }

private:
    int m_format;
};

// Empty pieces are kept: "a::b" gives "a", "" and "b", a trailing separator gives a last empty
// piece, and an empty text gives one empty piece. CSV records need this, because their empty
// fields must still count towards the twelve.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
    {
        pieces.push_back(text.substr(start, end - start));
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// A CSV file as Python's csv module reads it: the header, then the records,
// each as Row, Element, milliseconds since 1970, Elapsed, Type, Group, Param,
// Command, the three values as "%e" of their float, Text.
std::vector<std::vector<std::string>> ReadCsv(const std::string& path)
{
    // The script's error output is joined to its normal output, so that a failing run prints its
    // reason through the status check below.
    const std::string command = std::string("/usr/bin/python3 ") + VRX_TEST_SOURCE_DIR +
                                "/gui/transcript_csv.py '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    size_t read;
    while (pipe != nullptr && (read = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    {
        output.append(buffer, read);
    }
    // If the pipe could not be opened, the read loop is skipped and the status of -1 fails the
    // check. The result is then an empty list, not even a header.
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    EXPECT_EQ(status, 0) << output;
    std::vector<std::vector<std::string>> records;
    // One output line is one record, so the script has to print fields without raw line feeds. The
    // line feed after the last record leaves an empty piece, which is skipped.
    for (const std::string& line : Split(output, '\n'))
    {
        if (!line.empty())
        {
            // Splitting at the unit separator leaves commas, quotes and semicolons inside a field
            // untouched.
            records.push_back(Split(line, '\x1f'));
        }
    }
    return records;
}

// Takes hours, minutes, seconds and milliseconds, all separated by colons: "00:01:02:345" gives
// ((0 * 60 + 1) * 60 + 2) * 1000 + 345 = 62345. A text with another number of parts fails the
// check and counts as 0, so no missing part is read.
int64_t ElapsedMilliseconds(const std::string& time)
{
    const std::vector<std::string> parts = Split(time, ':');
    EXPECT_EQ(parts.size(), 4u) << time;
    return parts.size() != 4 ? 0
                             : ((std::stoll(parts[0]) * 60 + std::stoll(parts[1])) * 60 +
                                std::stoll(parts[2])) * 1000 +
                                   std::stoll(parts[3]);
}

// A child of -1 asks for the row's own cell; 0 and up ask for one of the lines below it.
std::string Cell(const TestableVrxTermDlg& frame, size_t row, int64_t child, unsigned column)
{
    return std::string(frame.m_resultModel->GetStore().GetText(row, child, column).utf8_str());
}

// The values of a CSV record as the list's Data column shows them.
std::string ValuesText(const std::vector<std::string>& record)
{
    std::string text;
    // Indexes 8 to 10 are Value1 to Value3. Empty ones leave no separator behind: "1", "" and "2"
    // become "1; 2".
    for (size_t column = 8; column <= 10; ++column)
    {
        if (!record[column].empty())
        {
            text += (text.empty() ? "" : "; ") + record[column];
        }
    }
    return text;
}

// Each record of a CSV file against the list's rows from firstRow on, rows
// numbered from firstNumber; the clock starts of the rows' sessions lie
// between the two times.
void ExpectCsvEqualsRows(const TestableVrxTermDlg& frame,
                         const std::vector<std::vector<std::string>>& records, size_t firstRow,
                         int64_t earliest, int64_t latest)
{
    // ASSERT_ leaves only this function, not the test that called it, so a caller carries on after
    // a mismatch.
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0], (std::vector<std::string>{"Row", "Element", "Time", "Elapsed", "Type",
                                                    "Group", "Param", "Command", "Value1",
                                                    "Value2", "Value3", "Text"}));
    const CResultStore& store = frame.m_resultModel->GetStore();
    // Runs over the records independently of the row index, since a row takes one record plus one
    // for each child. It starts at 1 to pass the header.
    size_t next = 1;
    for (size_t row = firstRow; row < store.GetRowCount(); ++row)
    {
        SCOPED_TRACE("row " + std::to_string(row));
        ASSERT_LT(next, records.size());
        const std::vector<std::string>& own = records[next++];
        ASSERT_EQ(own.size(), 12u);
        // Numbers count from 1 at firstRow, not from the list's start: with firstRow 5, row 7 must
        // carry number 3.
        EXPECT_EQ(own[0], std::to_string(row - firstRow + 1));
        EXPECT_EQ(own[1], "");
        EXPECT_EQ(own[3], Cell(frame, row, -1, COLUMN_TIME));
        EXPECT_EQ(own[4], Cell(frame, row, -1, COLUMN_TYPE));
        const std::string groupParam = Cell(frame, row, -1, COLUMN_GROUP_PARAM);
        // The list shows both fields in one cell, so "1" and "2" must match "1/2". With an empty
        // group the cell has to be empty too, without a lone slash.
        EXPECT_EQ(own[5].empty() ? "" : own[5] + "/" + own[6], groupParam);
        EXPECT_EQ(own[7], Cell(frame, row, -1, COLUMN_COMMAND));
        const std::string data = Cell(frame, row, -1, COLUMN_DATA);
        // The Data cell holds either the numbers or the text. The text may stand in for it only
        // when Value1 is empty, so a record with numbers cannot pass by its text alone.
        EXPECT_TRUE(ValuesText(own) == data || (own[8].empty() && own[11] == data))
            << ValuesText(own) << " / " << own[11] << " vs " << data;
        if (!own[3].empty())
        {
            // Ties the two time columns together: the wall-clock time less the elapsed time is
            // when the session's clock started. A time of 1000062345 with 62345 elapsed gives
            // 1000000000, which must lie within the caller's bounds.
            const int64_t clockStart = std::stoll(own[2]) - ElapsedMilliseconds(own[3]);
            EXPECT_GE(clockStart, earliest);
            EXPECT_LE(clockStart, latest);
        }
        else
        {
            EXPECT_EQ(own[2], "");
        }
        // Child records directly follow their row, repeat its number and count Element from 0. Row
        // 3 with two children gives 3 with an empty Element, then 3 with 0 and 3 with 1.
        for (size_t child = 0; child < store.GetChildCount(row); ++child)
        {
            ASSERT_LT(next, records.size());
            const std::vector<std::string>& line = records[next++];
            EXPECT_EQ(line[0], own[0]);
            EXPECT_EQ(line[1], std::to_string(child));
            const std::string childData = Cell(frame, row, int64_t(child), COLUMN_DATA);
            EXPECT_TRUE(ValuesText(line) == childData || line[11] == childData) << childData;
        }
    }
    // Catches records left over after the last row, which the loop alone would not notice.
    EXPECT_EQ(next, records.size());
}

int64_t NowMilliseconds()
{
    // The system clock is needed here, not the steady one, because the file's Time column counts
    // from 1970.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class TranscriptTest : public ConnectedWindowTest
{
protected:
    // Runs the script to its end and shows every row it made.
    void RunScript(const char* script, int commands)
    {
        // Taken before the click, so that the wait counts only this script's commands. The
        // commands argument must match the number of commands in the script.
        const int64_t before = vrxtest::SimCommandCount(m_session);
        m_frame->m_textCtrlScript->SetValue(script);
        Click(m_frame->m_buttonSendScript);
        ASSERT_TRUE(vrxtest::WaitFor(
            [&] { return vrxtest::SimCommandCount(m_session) >= before + commands; }, 10000));
        SettleAndDrain();
        // Having received the last command does not mean the script is over in the window; the
        // hidden Cancel button does. Rows are drained again after it, so that callers compare
        // against a list that has come to rest.
        ASSERT_TRUE(vrxtest::WaitFor([&] { return !m_frame->m_buttonCancelScript->IsShown(); }));
        SettleAndDrain();
    }

    // Saves through the dialog and waits for the save to end.
    void Save(const std::string& path, int format)
    {
        wxTEST_DIALOG(Click(m_frame->m_buttonSaveResults), ChooseTranscriptFile(path, format));
        // m_save is set only while a save runs, and it is cleared after success, failure and
        // cancelling alike. Callers have to look at Status() to tell these apart.
        ASSERT_TRUE(vrxtest::WaitFor([&] { return m_frame->m_save == nullptr; }, 20000));
    }

    std::string Copy(wxButton* button)
    {
        Click(button);
        return vrxtest::ReadClipboardText();
    }

    // The toggle as a user's click leaves it: its value changed, then its event.
    void Toggle(bool on)
    {
        wxToggleButton* toggle = m_frame->m_toggleRecord;
        // SetValue raises no event of its own, so the handler runs only through the event sent
        // next. That handler reads the new state, hence this order.
        toggle->SetValue(on);
        vrxtest::SendCommand(toggle->GetEventHandler(), wxEVT_TOGGLEBUTTON, toggle->GetId(),
                             toggle);
    }

    void StartRecording(const std::string& path, int format)
    {
        wxTEST_DIALOG(Toggle(true), ChooseTranscriptFile(path, format));
        ASSERT_NE(m_frame->m_recorder, nullptr);
        EXPECT_TRUE(m_frame->m_toggleRecord->GetValue());
    }

    void StopRecording()
    {
        Toggle(false);
        // Checked without waiting: the recorder must be gone by the time the toggle's event has
        // been handled, so the file can be read right after this call.
        EXPECT_EQ(m_frame->m_recorder, nullptr);
        EXPECT_FALSE(m_frame->m_toggleRecord->GetValue());
    }

    std::string Status() const
    {
        return std::string(m_frame->m_staticTextRecording->GetLabel().utf8_str());
    }

    std::string PathOf(const char* name) const { return std::string((m_dir / name).utf8_str()); }

    vrxtest::ScratchDir m_dir{"transcript"};
};

TEST_F(TranscriptTest, ASaveInEachFormatReadsBackAsTheList)
{
    // The window is connected before the test body starts, so the session's clock may have begun
    // earlier than now; a minute is allowed for that.
    const int64_t earliest = NowMilliseconds() - 60000;
    RunScript("*idn?\ntrig:coun 3\ninit:imm\nsens:bwid:vid:list?\ntrig:lev?\ntrig:lev? lim\n"
              "cal:zero:auto?\n*esr?\nno:such:command\n",
              9);
    const int64_t latest = NowMilliseconds();
    // Guards against a comparison that passes because the list is nearly empty.
    ASSERT_GT(vrxtest::TopLevelRowCount(*m_frame), 18u);

    const std::string csv = PathOf("list.csv");
    Save(csv, CSV);
    EXPECT_NE(Status().find("Saved"), std::string::npos) << Status();
    ExpectCsvEqualsRows(*m_frame, ReadCsv(csv), 0, earliest, latest);

    // Text as the two copies make it, byte for byte.
    const std::string text = PathOf("list.txt");
    Save(text, TEXT);
    EXPECT_EQ(vrxtest::ReadText(text), Copy(m_frame->m_buttonCopy));
    // Written over the file of the previous save, so anything left of the old contents would show
    // in the comparison.
    Save(text, COMPACT);
    EXPECT_EQ(vrxtest::ReadText(text), Copy(m_frame->m_buttonCopyCompact));
}

TEST_F(TranscriptTest, AFailedSaveSaysWhyAndLeavesTheDeviceAlone)
{
    RunScript("*idn?\n", 1);
    // A full disk: the device is written, never replaced by a file.
    wxTEST_DIALOG(
        {
            Click(m_frame->m_buttonSaveResults);
            ASSERT_TRUE(vrxtest::WaitFor([&] { return m_frame->m_save == nullptr; }));
        },
        ChooseTranscriptFile("/dev/full", CSV),
        wxExpectModal<wxMessageDialog>(wxOK).Describe("the save's error"));
    struct stat device;
    ASSERT_EQ(stat("/dev/full", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));
    EXPECT_NE(Status().find("failed"), std::string::npos) << Status();
    // A failed save must release the button, or the user could not try again.
    EXPECT_TRUE(m_frame->m_buttonSaveResults->IsEnabled());
}

TEST_F(TranscriptTest, ALongSaveShowsItsProgressAndCancels)
{
    // The save writes into a pipe that the test reads only when it says so,
    // so it lasts past the second after which its progress shows.
    vrxtest::PostRecords(*m_frame, vrxtest::MakeNumberedResults(0, 20000));
    ASSERT_TRUE(vrxtest::WaitFor([&] { return vrxtest::TopLevelRowCount(*m_frame) >= 20000; }));

    const std::string pipePath = PathOf("pipe");
    ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
    // Opened before the save starts, so the pipe already has a reader when the save opens it.
    // Without O_NONBLOCK this open would itself wait for a writer, and later reads on an empty
    // pipe would hang the event loop.
    const int reader = open(pipePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // Save() cannot be used here: it waits for the end, which does not come while nobody reads the
    // pipe.
    wxTEST_DIALOG(Click(m_frame->m_buttonSaveResults), ChooseTranscriptFile(pipePath, TEXT));
    ASSERT_NE(m_frame->m_save, nullptr);
    ASSERT_TRUE(vrxtest::WaitFor([&] { return m_frame->m_saveProgress != nullptr; }, 10000));
    EXPECT_TRUE(m_frame->m_saveProgress->IsShown());
    EXPECT_FALSE(m_frame->m_buttonSaveResults->IsEnabled());

    // Cancelled before the first read, while the full pipe holds the save back. Draining
    // afterwards lets a write that is stuck come to its end.
    Click(m_frame->m_saveProgress->GetCancelButton());
    size_t bytes = 0;
    char buffer[65536];
    ASSERT_TRUE(vrxtest::WaitFor(
        [&]
        {
            ssize_t got;
            // Stops at -1 when the pipe is empty for now and at 0 when no writer has it open;
            // either way the wait goes on until m_save is cleared.
            while ((got = read(reader, buffer, sizeof(buffer))) > 0)
            {
                bytes += static_cast<size_t>(got);
            }
            return m_frame->m_save == nullptr;
        },
        10000));
    close(reader);
    EXPECT_EQ(m_frame->m_saveProgress, nullptr);
    EXPECT_NE(Status().find("cancelled"), std::string::npos) << Status();
    // Every row would take about 100 bytes.
    EXPECT_LT(bytes, 20000u * 90);
}

TEST_F(TranscriptTest, RecordingKeepsEveryRowAcrossClearDisconnectAndReconnect)
{
    // Starts list and recording from the same point, so that the copies taken later cover exactly
    // the rows in the file.
    Click(m_frame->m_buttonClearResults);
    const std::string text = PathOf("night.txt");
    StartRecording(text, TEXT);
    EXPECT_NE(Status().find("Recording to"), std::string::npos) << Status();

    RunScript("*idn?\nsens:bwid:vid:list?\n", 2);
    // Copied before the clear, which removes these rows from the list but must not remove them
    // from the file.
    const std::string first = Copy(m_frame->m_buttonCopy);
    Click(m_frame->m_buttonClearResults);

    RunScript("trig:coun 2\ninit:imm\n", 2);
    Click(m_frame->m_buttonConnect); // disconnects
    ASSERT_TRUE(vrxtest::WaitFor([&] { return m_frame->m_currentSensor == nullptr; }));
    Click(m_frame->m_buttonConnect); // connects again
    ASSERT_TRUE(vrxtest::WaitFor([&] { return m_frame->m_currentSensor != nullptr; }));
    // RunScript counts commands on m_session, so it has to follow the sensor made by the new
    // connection.
    m_session = m_frame->m_currentSensor->GetSession();
    RunScript("*idn?\n", 1);
    const std::string second = Copy(m_frame->m_buttonCopy);

    StopRecording();
    EXPECT_NE(Status().find("Recorded"), std::string::npos) << Status();
    // Equality with the two copies joined rules out rows lost or written twice around the clear
    // and the reconnect.
    EXPECT_EQ(vrxtest::ReadText(text), first + second);
}

TEST_F(TranscriptTest, ACsvRecordingNumbersItsRowsAcrossClear)
{
    const int64_t earliest = NowMilliseconds() - 60000;
    Click(m_frame->m_buttonClearResults);
    const std::string csv = PathOf("night.csv");
    StartRecording(csv, CSV);
    RunScript("*idn?\n", 1);
    const size_t before = vrxtest::TopLevelRowCount(*m_frame);
    Click(m_frame->m_buttonClearResults);
    RunScript("trig:lev?\nsens:bwid:vid:list?\n", 2);
    StopRecording();

    const std::vector<std::vector<std::string>> records = ReadCsv(csv);
    // The rows after Clear follow the rows before it, numbered on.
    std::vector<std::vector<std::string>> after = {records[0]};
    size_t beforeLines = 0;
    for (size_t index = 1; index < records.size(); ++index)
    {
        // Numbers up to before belong to the cleared rows. With before at 4, a record numbered 5
        // becomes 1, as the list counts it after the clear.
        if (std::stoul(records[index][0]) > before)
        {
            std::vector<std::string> renumbered = records[index];
            renumbered[0] = std::to_string(std::stoul(renumbered[0]) - before);
            after.push_back(renumbered);
        }
        else
        {
            ++beforeLines;
        }
    }
    // Not an exact count, because child lines repeat their row's number and add records.
    EXPECT_GE(beforeLines, before);
    ExpectCsvEqualsRows(*m_frame, after, 0, earliest, NowMilliseconds());
}

TEST_F(TranscriptTest, ARecordingThatCannotBeWrittenEndsAndSaysWhy)
{
    // Opening the device works and only writing to it fails, so the recording starts normally and
    // breaks once rows arrive.
    StartRecording("/dev/full", TEXT);
    RunScript("*idn?\n", 1);
    // Nobody releases the toggle here; the recorder has to end by itself and take the toggle back
    // with it.
    ASSERT_TRUE(vrxtest::WaitFor([&] { return m_frame->m_recorder == nullptr; }));
    EXPECT_FALSE(m_frame->m_toggleRecord->GetValue());
    EXPECT_NE(Status().find("Recording stopped: Cannot write /dev/full: No space left on device"),
              std::string::npos)
        << Status();
    // The reason must also stand in the list as its last row, not just in the status label.
    const std::vector<std::string> rows = vrxtest::TopLevelRecordRows(*m_frame);
    ASSERT_FALSE(rows.empty());
    EXPECT_NE(rows.back().find("Recording stopped"), std::string::npos) << rows.back();
}

TEST_F(TranscriptTest, ClosingTheWindowEndsTheRecordingWithEveryRow)
{
    const std::string csv = PathOf("closing.csv");
    StartRecording(csv, CSV);
    RunScript("*idn?\n", 1);
    // A row no tick has recorded yet.
    m_frame->SetResultNote(m_frame->AppendResultNote(), "the last row, \"quoted\"");
    // Counted before closing, since the frame is not to be used afterwards.
    const size_t rows = vrxtest::TopLevelRowCount(*m_frame);
    CloseWindow();

    const std::vector<std::vector<std::string>> records = ReadCsv(csv);
    // One header plus one record per row, which holds only as long as none of these rows has child
    // lines.
    ASSERT_EQ(records.size(), rows + 1);
    EXPECT_EQ(records.back()[0], std::to_string(rows));
    EXPECT_EQ(records.back()[11], "the last row, \"quoted\"");
    // Closing the window is not the same as switching recording off, so the stored setting stays
    // on. The default of false makes a missing entry fail.
    EXPECT_EQ(wxConfigBase::Get()->ReadBool("/Transcript/Recording", false), true);
}

} // namespace
