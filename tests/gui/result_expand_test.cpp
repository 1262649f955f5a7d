// Rows with children (array elements, lines of a text) open beneath their row
// by the marker in the Time cell, by the keys of a tree and by activation,
// and close again; the copy is the same either way. The list's cells stay
// readable through the accessibility interfaces.
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <wx/clipbrd.h>
#include <wx/uiaction.h>

#include "support/result_rows.h"

namespace
{

using vrxtest::MakeArray;
using vrxtest::MakeString;

// The rows of the list, by line: 0 plain, 1 array of three, 2 text of two
// lines, 3 plain.
constexpr unsigned kArrayRow = 1;
constexpr unsigned kTextRow = 2;

class ResultExpandTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The second argument of the records is the time in milliseconds, so 1 to 4 become
        // 00:00:00:001 to 00:00:00:004 in the expected lines below.
        vrxtest::PostRecords(
            *m_frame, {new CSensorCmdSend("*idn?", 1), MakeArray({1.0f, 2.5f, -3.0f}, false, 2),
                       MakeString("first\nsecond", 3), new CSensorCmdSend("init:imm", 4)});
        // The posted rows reach the model while events are processed, so wait for them. Four lines
        // mean that the rows are there and still closed.
        ASSERT_TRUE(vrxtest::WaitFor([&] { return Model().GetLineCount() == 4; }));
    }

    CResultListModel& Model() const { return *m_frame->m_resultModel; }
    wxDataViewCtrl* List() const { return m_frame->m_treeListResults; }

    // Asks the model for the cell's value, marker and text together, so no drawing is needed to
    // check either.
    wxDataViewIconText TimeCell(unsigned line) const
    {
        wxVariant value;
        Model().GetValueByRow(value, line, COLUMN_TIME);
        wxDataViewIconText cell;
        cell << value;
        return cell;
    }

    // What the view shows, line by line: the Time and Data cells.
    std::vector<std::string> Lines() const
    {
        // Joins two cells with a bar so that a whole view compares as one list of strings, for
        // example "00:00:00:002|Array[3]".
        std::vector<std::string> lines;
        for (unsigned line = 0; line < Model().GetLineCount(); ++line)
        {
            wxVariant data;
            Model().GetValueByRow(data, line, COLUMN_DATA);
            lines.push_back(std::string(TimeCell(line).GetText().utf8_str()) + "|" +
                            std::string(data.GetString().utf8_str()));
        }
        return lines;
    }

    // Whether the Time cell draws a marker (any pixel not transparent).
    bool MarkerShown(unsigned line) const
    {
        // The default size lets the bundle choose its own size, so the check does not depend on
        // the display's scaling.
        const wxImage image =
            TimeCell(line).GetBitmapBundle().GetBitmap(wxDefaultSize).ConvertToImage();
        for (int y = 0; y < image.GetHeight(); ++y)
        {
            for (int x = 0; x < image.GetWidth(); ++x)
            {
                // An image without an alpha channel is opaque and counts as drawn. A row without
                // children therefore has to give an image that is transparent throughout.
                if (!image.HasAlpha() || image.GetAlpha(x, y) != wxALPHA_TRANSPARENT)
                {
                    return true;
                }
            }
        }
        return false;
    }

    // The line counts what is visible now, open children included, so it has to be worked out anew
    // after a row opens or closes above it.
    void SelectLine(unsigned line) { List()->Select(Model().GetItem(line)); }

    // Hands the key straight to the control's event handler, which runs before ProcessEvent
    // returns, so callers check the result without waiting. The key acts on the selection; call
    // SelectLine first.
    void PressKey(int keyCode)
    {
        wxKeyEvent key(wxEVT_CHAR);
        key.m_keyCode = keyCode;
        key.SetEventObject(List());
        List()->GetEventHandler()->ProcessEvent(key);
    }

    // The control's native widget is a container with the GtkTreeView as its one child. The tests
    // need that inner widget for paths, cell areas and accessibility.
    GtkTreeView* TreeView() const
    {
        return GTK_TREE_VIEW(
            gtk_bin_get_child(GTK_BIN(static_cast<GtkWidget*>(List()->GetHandle()))));
    }

    // Clicks the button and reads back what it left on the clipboard. The checks are EXPECT
    // because ASSERT cannot be used in a function that returns a value, and the clipboard is
    // closed even if reading fails.
    wxString Copy(wxButton* button)
    {
        Click(button);
        wxTextDataObject data;
        EXPECT_TRUE(wxTheClipboard->Open());
        EXPECT_TRUE(wxTheClipboard->GetData(data));
        wxTheClipboard->Close();
        return data.GetText();
    }

    const std::vector<std::string> m_closed = {"00:00:00:001|*idn?", "00:00:00:002|Array[3]",
                                               "00:00:00:003|first [...]", "00:00:00:004|init:imm"};
    // A child line shows its index, indented by four spaces, in the Time column and its value in
    // the Data column: element 1, 2.5f, reads "    1:|2.500000e+00".
    const std::vector<std::string> m_arrayOpen = {
        "00:00:00:001|*idn?",   "00:00:00:002|Array[3]", "    0:|1.000000e+00",
        "    1:|2.500000e+00",  "    2:|-3.000000e+00",  "00:00:00:003|first [...]",
        "00:00:00:004|init:imm"};
    const std::vector<std::string> m_bothOpen = {
        "00:00:00:001|*idn?",  "00:00:00:002|Array[3]", "    0:|1.000000e+00",
        "    1:|2.500000e+00", "    2:|-3.000000e+00",  "00:00:00:003|first [...]",
        "    0:|first",        "    1:|second",         "00:00:00:004|init:imm"};
};

TEST_F(ResultExpandTest, RowsWithChildrenCarryAMarkerAndStartClosed)
{
    EXPECT_EQ(Lines(), m_closed);
    const bool markers[] = {false, true, true, false};
    for (unsigned line = 0; line < 4; ++line)
    {
        EXPECT_EQ(MarkerShown(line), markers[line]) << "line " << line;
    }
    // Closed and open draw different markers.
    const wxImage closed =
        TimeCell(kArrayRow).GetBitmapBundle().GetBitmap(wxDefaultSize).ConvertToImage();
    // The closed image was taken before this call, since the cell is read anew each time and would
    // now give the open marker.
    ASSERT_TRUE(Model().Expand(kArrayRow));
    const wxImage open =
        TimeCell(kArrayRow).GetBitmapBundle().GetBitmap(wxDefaultSize).ConvertToImage();
    // The byte count comes from the closed image and is used for both, so the comparison relies on
    // the two markers having the same size and an alpha channel.
    const size_t pixels = static_cast<size_t>(closed.GetWidth() * closed.GetHeight());
    EXPECT_NE(std::string(reinterpret_cast<const char*>(closed.GetAlpha()), pixels),
              std::string(reinterpret_cast<const char*>(open.GetAlpha()), pixels));
}

TEST_F(ResultExpandTest, KeysOpenAndCloseAndTheCopyStaysTheSame)
{
    // Taken while both rows are closed, these two texts are the reference for every copy made
    // later in the test.
    const wxString full = Copy(m_frame->m_buttonCopy);
    const wxString compact = Copy(m_frame->m_buttonCopyCompact);
    ASSERT_NE(full.Find("    2:"), wxNOT_FOUND) << "children are copied while closed";

    const struct
    {
        const char* what;
        int open, close;
    } keys[] = {
        {"arrows", WXK_RIGHT, WXK_LEFT},
        {"plus and minus", '+', '-'},
        {"keypad", WXK_NUMPAD_ADD, WXK_NUMPAD_SUBTRACT},
    };
    for (const auto& key : keys)
    {
        SCOPED_TRACE(key.what);
        SelectLine(kArrayRow);
        PressKey(key.open);
        EXPECT_EQ(Lines(), m_arrayOpen);
        PressKey(key.open);
        EXPECT_EQ(Lines(), m_arrayOpen) << "opening twice changes nothing";

        SelectLine(5);
        PressKey(key.open);
        EXPECT_EQ(Lines(), m_bothOpen);
        EXPECT_EQ(Copy(m_frame->m_buttonCopy), full);
        EXPECT_EQ(Copy(m_frame->m_buttonCopyCompact), compact);

        // Closing from a child goes to its row and leaves it open.
        SelectLine(7);
        PressKey(key.close);
        EXPECT_EQ(List()->GetSelection(), Model().GetItem(5));
        EXPECT_EQ(Lines(), m_bothOpen);
        // The selection is on the text's own row now, so the same key closes it.
        PressKey(key.close);
        EXPECT_EQ(Lines(), m_arrayOpen);

        // The array's row lies above whatever opened, so its line number has not changed.
        SelectLine(kArrayRow);
        PressKey(key.close);
        EXPECT_EQ(Lines(), m_closed);
        EXPECT_EQ(Copy(m_frame->m_buttonCopy), full);
    }
    // A row without children and other keys change nothing.
    SelectLine(0);
    PressKey(WXK_RIGHT);
    SelectLine(kArrayRow);
    PressKey('x');
    EXPECT_EQ(Lines(), m_closed);
}

TEST_F(ResultExpandTest, ActivatingARowTogglesIt)
{
    GtkTreeViewColumn* time = GTK_TREE_VIEW_COLUMN(List()->GetColumn(COLUMN_TIME)->GetGtkHandle());
    // Emits the tree's row-activated signal directly, and its handlers run before the call
    // returns. The path is the caller's to free; -1 ends its list of indices.
    auto activate = [&](int line)
    {
        GtkTreePath* path = gtk_tree_path_new_from_indices(line, -1);
        gtk_tree_view_row_activated(TreeView(), path, time);
        gtk_tree_path_free(path);
    };
    activate(kTextRow);
    EXPECT_EQ(Lines()[kTextRow + 1], "    0:|first");
    // A child line is no row of its own.
    activate(kTextRow + 1);
    // Four rows and the two lines of the text: activating the child neither closed its parent nor
    // opened anything.
    EXPECT_EQ(Model().GetLineCount(), 6u);
    activate(kTextRow);
    EXPECT_EQ(Lines(), m_closed);
}

// The screen point of a line's Time cell, so far from its left edge.
wxPoint TimeCellPoint(GtkTreeView* tree, wxDataViewCtrl* list, unsigned line, int fromLeft)
{
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<int>(line), -1);
    GdkRectangle cell;
    // The area is given relative to the tree's bin window, so that window's screen origin is added
    // below. Half the height puts the point in the middle of the line.
    gtk_tree_view_get_cell_area(
        tree, path, GTK_TREE_VIEW_COLUMN(list->GetColumn(COLUMN_TIME)->GetGtkHandle()), &cell);
    gtk_tree_path_free(path);
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_tree_view_get_bin_window(tree), &x, &y);
    return wxPoint(x + cell.x + fromLeft, y + cell.y + cell.height / 2);
}

TEST_F(ResultExpandTest, AClickOnTheMarkerTogglesAndElsewhereOnlySelects)
{
    // Screen coordinates mean nothing until the window is shown, and the simulated mouse needs a
    // real target.
    ASSERT_TRUE(vrxtest::WaitFor([&] { return List()->IsShownOnScreen(); }));
    wxUIActionSimulator mouse;
    auto click = [&](unsigned line, int fromLeft)
    {
        mouse.MouseMove(TimeCellPoint(TreeView(), List(), line, fromLeft));
        mouse.MouseClick();
        // The press has arrived once the row is selected.
        return vrxtest::WaitFor([&] { return List()->GetSelection() == Model().GetItem(line); });
    };

    // Four pixels from the cell's left edge fall on the marker, while the 20 used further down
    // fall on the time text.
    ASSERT_TRUE(click(kArrayRow, 4));
    EXPECT_TRUE(vrxtest::WaitFor([&] { return Model().IsExpanded(kArrayRow); }));
    EXPECT_EQ(Lines(), m_arrayOpen);

    // On the time text, past the marker: selected, not opened.
    ASSERT_TRUE(click(5, 20));
    // That nothing happens cannot be waited for, so the events still pending are run before the
    // state is looked at.
    vrxtest::ProcessPendingEvents();
    EXPECT_FALSE(Model().IsExpanded(kTextRow));

    ASSERT_TRUE(click(kArrayRow, 4));
    EXPECT_TRUE(vrxtest::WaitFor([&] { return !Model().IsExpanded(kArrayRow); }));
    EXPECT_EQ(Lines(), m_closed);
}

// The text an accessible cell exposes; a cell of several parts (the Time
// cell's marker and text) exposes it through its text part.
std::string AccessibleText(AtkObject* cell)
{
    // The range 0 to -1 asks for the whole text. The string belongs to the caller and may be null,
    // which reads as empty here.
    if (ATK_IS_TEXT(cell))
    {
        gchar* text = atk_text_get_text(ATK_TEXT(cell), 0, -1);
        std::string result = text != nullptr ? text : "";
        g_free(text);
        return result;
    }
    std::string result;
    // Goes down through the parts and joins their texts in order; a part without text adds
    // nothing. Each child comes with a reference that has to be given back.
    for (int part = 0; part < atk_object_get_n_accessible_children(cell); ++part)
    {
        AtkObject* child = atk_object_ref_accessible_child(cell, part);
        result += AccessibleText(child);
        g_object_unref(child);
    }
    return result;
}

TEST_F(ResultExpandTest, CellsAreReadableThroughTheAccessibilityInterfaces)
{
    ASSERT_TRUE(Model().Expand(kArrayRow));
    // This object belongs to the widget and is not released here, unlike the cells from
    // atk_table_ref_at, which come with a reference of their own.
    AtkObject* table = gtk_widget_get_accessible(GTK_WIDGET(TreeView()));
    ASSERT_TRUE(ATK_IS_TABLE(table));
    const std::vector<std::vector<std::string>> expected = {
        {"00:00:00:001", "Send", "*idn?", "0/0"},
        {"00:00:00:002", "ResArr", "Array[3]", "0/0"},
        {"    0:", "", "1.000000e+00", ""},
    };
    for (unsigned line = 0; line < expected.size(); ++line)
    {
        for (unsigned column = 0; column < expected[line].size(); ++column)
        {
            AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), static_cast<gint>(line),
                                               static_cast<gint>(column));
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(AccessibleText(cell), expected[line][column])
                << "line " << line << ", column " << column;
            g_object_unref(cell);
        }
    }
}

} // namespace
