// Records that reach the result queue become rows of the result list at the
// next tick of the window's result timer.
#include <algorithm>
#include <chrono>
#include <functional>

#include <wx/dataview.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include "support/result_rows.h"

namespace
{

using vrxtest::Filled;
using vrxtest::MakeArray;
using vrxtest::MakeString;
using vrxtest::WithGroupParam;

// A label, a maker and the expected rows. The maker is a function because a posted record is
// handed over to the window, so a test that uses the table needs a fresh object.
struct RowCase
{
    const char* what;
    std::function<CSensorData*()> record;
    // The record's own row reads "time|type|data|group/parameter|command name". Children follow,
    // indented and numbered from 0, with just their data filled in.
    std::vector<std::string> rows;
};

const std::vector<RowCase>& RowCases()
{
    // Times are milliseconds, split into hours, minutes, seconds and the rest: 3723004 is 3600000
    // + 120000 + 3000 + 4, hence 01:02:03:004. Hours are padded to two digits but not limited to
    // them, so 360000000 shows as 100.
    static const std::vector<RowCase> cases = {
        {"typed command at time 0",
         [] { return new CSensorCmdSend("*rst", 0); },
         {"00:00:00:000|Send|*rst|0/0|"}},
        {"ack with command name, a minute short of a ms",
         [] { return WithGroupParam(new CSensorCmdAck(59999), 11, 3); },
         {"00:00:59:999|Ack||11/3|*IDN"}},
        {"one day is not wrapped",
         [] { return new CSensorState(1, 86400000); },
         {"24:00:00:000|State|unknown State|0/0|"}},
        {"hours, minutes, seconds, ms",
         [] { return new CSensorStillAlive(3, 3723004); },
         {"01:02:03:004|SA|State: Measuring|0/0|"}},
        {"a hundred hours",
         []
         {
             // The third value is left unset and still appears, as zero: the row has a fixed
             // number of values.
             return Filled<CSensorResult>(new CSensorResult(360000000),
                                          [](CSensorResult& r)
                                          {
                                              r.m_value1 = 1.5f;
                                              r.m_value2 = -2.0f;
                                          });
         },
         {"100:00:00:000|Res|1.500000e+00; -2.000000e+00; 0.000000e+00|0/0|"}},
        {"enumerated parameter",
         []
         {
             // Enumerated values appear in hexadecimal with at least eight digits, unlike the long
             // parameter below, which is decimal with its sign.
             return WithGroupParam(Filled<CSensorEnumParam>(new CSensorEnumParam(5),
                                                            [](CSensorEnumParam& r)
                                                            { r.m_value = 5; }),
                                   3, 10);
         },
         {"00:00:00:005|ParEn|0x00000005|3/10|SENSe:FUNCtion"}},
        {"long parameter",
         []
         {
             return WithGroupParam(Filled<CSensorLongParam>(new CSensorLongParam(6),
                                                            [](CSensorLongParam& r)
                                                            { r.m_value = -3; }),
                                   7, 7);
         },
         {"00:00:00:006|ParL|-3|7/7|SENSe:TRACe:AVERage:COUNt:AUTO"}},
        {"zero group has no command name",
         [] { return WithGroupParam(new CSensorFloatParam(7), 0, 5); },
         {"00:00:00:007|ParF|0.000000e+00|0/5|"}},
        {"zero parameter has no command name",
         []
         {
             return WithGroupParam(Filled<CSensorEnumLimit>(new CSensorEnumLimit(8),
                                                            [](CSensorEnumLimit& r)
                                                            {
                                                                r.m_value1 = 1;
                                                                // A negative value is printed from its 64-bit
                                                                // pattern, so -1 gives sixteen digits where 1 is
                                                                // padded to eight.
                                                                r.m_value2 = -1;
                                                            }),
                                   5, 0);
         },
         {"00:00:00:008|LimE|0x00000001; 0xffffffffffffffff|5/0|"}},
        {"name with a trailing blank",
         []
         {
             return WithGroupParam(Filled<CSensorLongLimit>(new CSensorLongLimit(9),
                                                            [](CSensorLongLimit& r)
                                                            {
                                                                // 10, 255 and 16 tell hexadecimal from decimal: they
                                                                // must show as a, ff and 10.
                                                                r.m_value1 = 10;
                                                                r.m_value2 = 255;
                                                                r.m_value3 = 16;
                                                            }),
                                   13, 7);
         },
         {"00:00:00:009|LimL|0x0000000a; 0x000000ff; 0x00000010|13/7|SERVice:ADDRess "}},
        {"numbers that name no command",
         [] { return WithGroupParam(new CSensorFloatLimit(10), 99, 99); },
         {"00:00:00:010|LimF|0.000000e+00; 0.000000e+00; 0.000000e+00|99/99|"}},
        {"binary block",
         [] { return WithGroupParam(new CSensorBinBlock(4, 11), 1, 1); },
         {"00:00:00:011|Bin|Binblock[4]|1/1|CALibration:DATA"}},
        {"feature bits",
         []
         {
             return WithGroupParam(Filled<CSensorFeature>(new CSensorFeature(12),
                                                          [](CSensorFeature& r)
                                                          { r.m_value = 15; }),
                                   8, 10);
         },
         {"00:00:00:012|Feat|0x0000000f|8/10|SYSTem:FEATures"}},
        {"misspelt name kept as it stands",
         [] { return WithGroupParam(new CSensorCmdAck(13), 15, 2); },
         {"00:00:00:013|Ack||15/2|SERVive:VTDPot"}},
        {"array of three",
         [] {
             // The false selects the plain array, whose children hold one value each.
             return MakeArray({1.0f, 2.5f, -3.0f}, false, 14);
         },
         {"00:00:00:014|ResArr|Array[3]|0/0|", "  0:||1.000000e+00||", "  1:||2.500000e+00||",
          "  2:||-3.000000e+00||"}},
        {"auxiliary array has no type tag",
         [] {
             // With true, each child has three values. The expected rows show that the helper
             // fills the second and third with two and three times the first: 2.0 gives 2, 4 and
             // 6.
             return MakeArray({1.0f, 2.0f}, true, 15);
         },
         {"00:00:00:015||Array[2]|0/0|", "  0:||1.000000e+00; 2.000000e+00; 3.000000e+00||",
          "  1:||2.000000e+00; 4.000000e+00; 6.000000e+00||"}},
        {"empty array",
         [] { return MakeArray({}, false, 16); },
         {"00:00:00:016|ResArr|Array[0]|0/0|"}},
        {"empty auxiliary array",
         [] { return MakeArray({}, true, 17); },
         {"00:00:00:017||Array[0]|0/0|"}},
        {"text without line feed",
         [] { return MakeString("abc", 18); },
         {"00:00:00:018|Txt|abc|0/0|"}},
        {"two lines",
         [] { return MakeString("a\nb", 19); },
         {"00:00:00:019|Txt|a [...]|0/0|", "  0:||a||", "  1:||b||"}},
        {"blanks and carriage return trimmed",
         [] { return MakeString(" x \r\n", 20); },
         {"00:00:00:020|Txt|x [...]|0/0|", "  0:||x||"}},
        {"line of blanks stays as an empty child",
         [] { return MakeString("first\n   \nthird\n\n", 21); },
         {"00:00:00:021|Txt|first [...]|0/0|", "  0:||first||", "  1:||||", "  2:||third||"}},
        {"line feeds only", [] { return MakeString("\n\n", 22); }, {"00:00:00:022|Txt||0/0|"}},
    };
    return cases;
}

// Fixture for tests that put records straight into the window's queue, without a sensor producing
// them.
class ResultDisplayTest : public MainWindowTest
{
protected:
    // Posts the records and lets the result timer drain them.
    void ShowRecords(const std::vector<CSensorData*>& records)
    {
        // Counted first, so that the helper also works when rows are already shown. Only top-level
        // rows count, since an array or a text of several lines adds children as well.
        const size_t before = vrxtest::TopLevelRowCount(*m_frame);
        vrxtest::PostRecords(*m_frame, records);
        ASSERT_TRUE(vrxtest::WaitFor(
            [&] { return vrxtest::TopLevelRowCount(*m_frame) == before + records.size(); }));
    }
};

TEST_F(ResultDisplayTest, EachRecordBecomesItsRowWithChildren)
{
    for (const RowCase& c : RowCases())
    {
        // Names the failing case, as the checks below are the same for all of them.
        SCOPED_TRACE(c.what);
        ShowRecords({c.record()});
        EXPECT_EQ(vrxtest::ResultRows(*m_frame), c.rows);
        // The next case compares the complete list, so the rows of this one must go.
        Click(m_frame->m_buttonClearResults);
    }
}

TEST_F(ResultDisplayTest, RowsKeepTheQueueOrderAcrossTicks)
{
    ShowRecords({new CSensorCmdSend("*idn?", 1), WithGroupParam(new CSensorCmdAck(2), 11, 3),
                 MakeString("Orvelan,VRX-100", 3)});
    // Posted after the first three rows have appeared, which puts this record in a later tick than
    // theirs.
    ShowRecords({new CSensorCmdSend("init:imm", 4)});
    EXPECT_EQ(vrxtest::ResultRows(*m_frame),
              (std::vector<std::string>{
                  "00:00:00:001|Send|*idn?|0/0|", "00:00:00:002|Ack||11/3|*IDN",
                  "00:00:00:003|Txt|Orvelan,VRX-100|0/0|", "00:00:00:004|Send|init:imm|0/0|"}));
}

TEST_F(ResultDisplayTest, ErrorRowShowsTheLibrarysText)
{
    auto* error = new CSensorError(-113, 5);
    // Read before the record is posted, because the object must not be used once the window has
    // it. The text comes from the library, so the test does not depend on its exact wording.
    const std::string text(error->GetDataString().utf8_str());
    // With an empty text the comparison below would prove nothing.
    ASSERT_FALSE(text.empty());
    ShowRecords({error});
    EXPECT_EQ(vrxtest::ResultRows(*m_frame),
              (std::vector<std::string>{"00:00:00:005|Err|" + text + "|0/0|"}));
}

TEST_F(ResultDisplayTest, CommandNamesByGroupAndParameter)
{
    // Covers ordinary names, names with odd spelling or a trailing blank that must stay unchanged,
    // and pairs without a name: a zero on either side, gaps between known numbers and values
    // beyond the table.
    const struct
    {
        int group, param;
        const char* name;
    } names[] = {
        {11, 3, "*IDN"},
        {3, 10, "SENSe:FUNCtion"},
        {7, 7, "SENSe:TRACe:AVERage:COUNt:AUTO"},
        {1, 1, "CALibration:DATA"},
        {13, 7, "SERVice:ADDRess "},
        {15, 2, "SERVive:VTDPot"},
        {20, 13, "SYSTem:COMMunication:NETWork:IPADdres:GATeway"},
        {20, 15, "SYSTem:COMMunication:NETWork:IPADdres:INFO"},
        {20, 29, "TRIGger:SYNC:PORT"},
        {101, 5, "SENSe[:POWer]:TGATe<[1]..16>[:EXCLude]:MID:TIME"},
        {0, 5, ""},
        {5, 0, ""},
        {2, 5, ""},
        {18, 1, ""},
        {255, 255, ""},
    };
    for (const auto& n : names)
    {
        EXPECT_EQ(TestableVrxTermDlg::GetCommandName(n.group, n.param), n.name)
            << n.group << "/" << n.param;
    }
}

TEST_F(ResultDisplayTest, ClearDropsShownRowsAndRecordsStillQueued)
{
    // With the timer stopped, a tick happens only where the test calls the handler, so it is
    // certain which records are still queued when the list is cleared.
    m_frame->m_resultTimer.Stop();
    vrxtest::PostRecords(*m_frame, {new CSensorCmdSend("shown", 1)});
    // Records are delivered through pending events, so these must be handled before a tick can
    // find the record.
    vrxtest::ProcessPendingEvents();
    wxTimerEvent tick(m_frame->m_resultTimer);
    m_frame->OnResultTimer(tick);
    ASSERT_EQ(vrxtest::TopLevelRowCount(*m_frame), 1u);

    vrxtest::PostRecords(*m_frame, {new CSensorCmdSend("queued", 2), new CSensorCmdAck(3)});
    vrxtest::ProcessPendingEvents();
    // No tick has run since the two records were posted, so they are queued but not shown.
    Click(m_frame->m_buttonClearResults);
    // If clearing had emptied the list alone, this tick would bring both records back.
    m_frame->OnResultTimer(tick);
    EXPECT_TRUE(vrxtest::ResultRows(*m_frame).empty());

    // Shows that clearing drops what was queued before it and does not block what comes later.
    vrxtest::PostRecords(*m_frame, {new CSensorCmdSend("later", 4)});
    vrxtest::ProcessPendingEvents();
    m_frame->OnResultTimer(tick);
    EXPECT_EQ(vrxtest::ResultRows(*m_frame),
              (std::vector<std::string>{"00:00:00:004|Send|later|0/0|"}));
}

// Adds a queue that drains by one record a tick, so that tests can act at an exact point in a
// backlog.
class ResultBacklogTest : public ResultDisplayTest
{
protected:
    // A queue of sends "0", "1", ... that ticks over after each record.
    void QueueBacklog(int records)
    {
        m_frame->m_resultTimer.Stop();
        // The slice is the time one tick may spend on draining. At zero it is used up after a
        // single record, which makes the number of rows equal the number of ticks.
        m_frame->m_drainSlice = std::chrono::steady_clock::duration::zero();
        std::vector<CSensorData*> backlog;
        for (int record = 0; record < records; ++record)
        {
            // The number serves as both text and time, so a lost, doubled or swapped row shows in
            // the comparison.
            backlog.push_back(new CSensorCmdSend(std::to_string(record), record));
        }
        vrxtest::PostRecords(*m_frame, backlog);
        vrxtest::ProcessPendingEvents();
    }

    // Calls the handler directly. This is exact only while the timer is stopped, as QueueBacklog
    // leaves it.
    void Tick()
    {
        wxTimerEvent tick(m_frame->m_resultTimer);
        m_frame->OnResultTimer(tick);
    }

    // The expected rows for a half-open range: Sends(0, 100) runs from "Send|0" to "Send|99".
    std::vector<std::string> Sends(int first, int end) const
    {
        std::vector<std::string> rows;
        for (int record = first; record < end; ++record)
        {
            rows.push_back("Send|" + std::to_string(record));
        }
        return rows;
    }

    std::vector<std::string> ShownSends() const
    {
        std::vector<std::string> rows;
        for (const std::string& row : vrxtest::TopLevelRecordRows(*m_frame))
        {
            // Cuts the row at its last separator, which leaves type and data, as in "Send|7", to
            // match what Sends builds.
            rows.push_back(row.substr(0, row.rfind('|')));
        }
        return rows;
    }
};

TEST_F(ResultBacklogTest, BacklogDrainsOverSeveralTicksEveryRowInOrder)
{
    QueueBacklog(250);
    for (int tick = 1; tick <= 250; ++tick)
    {
        Tick();
        // Checked after each tick, so that a tick which drains two records or none is caught where
        // it happens and not just in the final total.
        ASSERT_EQ(vrxtest::TopLevelRowCount(*m_frame), size_t(tick));
    }
    EXPECT_EQ(ShownSends(), Sends(0, 250));
    // A tick on an empty queue must add nothing.
    Tick();
    EXPECT_EQ(vrxtest::TopLevelRowCount(*m_frame), 250u);
}

TEST_F(ResultBacklogTest, ClearInTheMiddleOfABacklogDropsTheRest)
{
    QueueBacklog(250);
    // Shows 100 of the 250 records and leaves 150 waiting.
    for (int tick = 0; tick < 100; ++tick)
    {
        Tick();
    }
    ASSERT_EQ(ShownSends(), Sends(0, 100));
    Click(m_frame->m_buttonClearResults);
    // Ten more ticks would show ten more rows if the rest of the backlog had survived the
    // clearing.
    for (int tick = 0; tick < 10; ++tick)
    {
        Tick();
    }
    EXPECT_TRUE(vrxtest::ResultRows(*m_frame).empty());

    // The interrupted backlog must leave the queue usable: a new record still appears at the next
    // tick.
    vrxtest::PostRecords(*m_frame, {new CSensorCmdSend("later", 1)});
    vrxtest::ProcessPendingEvents();
    Tick();
    EXPECT_EQ(ShownSends(), std::vector<std::string>{"Send|later"});
}

TEST_F(ResultDisplayTest, SnapButtonAndEveryScrollKindToggleSnapping)
{
    // Snapping is on at the start. The button is enabled only while snapping is off, as there is
    // otherwise nothing for it to do.
    EXPECT_TRUE(m_frame->m_snapToBottom);
    EXPECT_FALSE(m_frame->m_buttonSnapToBottom->IsEnabled());
    wxWindow* view = m_frame->GetResultDataView();
    // Both directions, the jumps to either end and both thumb events are covered. Even a scroll to
    // the bottom turns snapping off; it comes back through the button.
    for (wxEventType type :
         {wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_LINEDOWN,
          wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_PAGEUP,
          wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
    {
        SCOPED_TRACE(type);
        wxScrollWinEvent scroll(type, 0, wxVERTICAL);
        scroll.SetEventObject(view);
        // ProcessEvent runs the handlers before it returns, so the state can be checked at once.
        view->GetEventHandler()->ProcessEvent(scroll);
        EXPECT_FALSE(m_frame->m_snapToBottom);
        EXPECT_TRUE(m_frame->m_buttonSnapToBottom->IsEnabled());

        // Also restores the starting state, so that the next event type is tested from snapping
        // on.
        Click(m_frame->m_buttonSnapToBottom);
        EXPECT_TRUE(m_frame->m_snapToBottom);
        EXPECT_FALSE(m_frame->m_buttonSnapToBottom->IsEnabled());
    }
}

#ifdef __WXGTK__
// The list's native scroll position, as the user sees and moves it.
class ScrollPosition
{
public:
    // The adjustment belongs to the scrolled window and no reference is taken, so this object must
    // not outlive the view.
    explicit ScrollPosition(wxWindow* view)
        : m_adjustment(gtk_scrolled_window_get_vadjustment(
              GTK_SCROLLED_WINDOW(static_cast<GtkWidget*>(view->GetHandle()))))
    {
    }
    double Value() const { return gtk_adjustment_get_value(m_adjustment); }
    // The largest scroll value is the content height less one page: with 3000 and 600 the end is
    // 2400, and 2399 is near enough. A list that does not overflow, or has no layout yet, has an
    // end of 0 or less and does not count as scrolled to the end.
    bool AtEnd() const
    {
        const double end =
            gtk_adjustment_get_upper(m_adjustment) - gtk_adjustment_get_page_size(m_adjustment);
        return end > 0 && Value() >= end - 1.0;
    }
    // GTK reports the change of value before this call returns, so the test can check the snapping
    // state right after it.
    void ScrollTo(double value) { gtk_adjustment_set_value(m_adjustment, value); }

private:
    GtkAdjustment* m_adjustment;
};

TEST_F(ResultDisplayTest, ListFollowsNewestRowUntilTheUserScrollsAway)
{
    // A fixed height, so that the 120 rows are more than fit and the list can scroll.
    m_frame->SetSize(1200, 700);
    std::vector<CSensorData*> many;
    for (int i = 0; i < 120; ++i)
    {
        many.push_back(new CSensorCmdSend("init:imm", i));
    }
    ShowRecords(many);
    ScrollPosition position(m_frame->GetResultDataView());
    // Waits because the scroll range grows only when GTK has laid out the new rows.
    ASSERT_TRUE(vrxtest::WaitFor([&] { return position.AtEnd(); })) << "newest rows not in view";
    // Following the newest row is no scroll by the user.
    EXPECT_TRUE(m_frame->m_snapToBottom);

    position.ScrollTo(0);
    EXPECT_FALSE(m_frame->m_snapToBottom);
    EXPECT_TRUE(m_frame->m_buttonSnapToBottom->IsEnabled());

    // Snapping off: new rows leave the list where the user put it.
    ShowRecords({new CSensorCmdSend("one more", 500)});
    // Gives a scroll that was queued along with the new row the chance to run. Without this, the
    // position could still be 0 merely because nothing had happened yet.
    vrxtest::ProcessPendingEvents();
    EXPECT_EQ(position.Value(), 0.0);

    // The button brings the newest row back into view at once.
    Click(m_frame->m_buttonSnapToBottom);
    EXPECT_TRUE(vrxtest::WaitFor([&] { return position.AtEnd(); }));
    EXPECT_TRUE(m_frame->m_snapToBottom);
}
#endif

// Wide enough that no column needs more than its share.
TEST_F(ResultDisplayTest, ColumnWidthsFollowTheListWidthByWeight)
{
    // The shares are 5 : 2 : 10 : 2 : 5, 24 parts in all. At 1200 a part is 50 pixels. At 1250 the
    // shares are rounded down, 260.4 to 260 and 520.8 to 520, which leaves 2 pixels unused.
    const struct
    {
        int width;
        int columns[5];
    } cases[] = {
        {1200, {250, 100, 500, 100, 250}},
        {1250, {260, 104, 520, 104, 260}},
        {1440, {300, 120, 600, 120, 300}},
    };
    wxDataViewCtrl* list = m_frame->m_treeListResults;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        // A width the user dragged is discarded at the next size event.
        list->GetColumn(2)->SetWidth(333);
        list->SetSize(c.width, 300);
        // Sent by hand, so that the handler runs for this width without waiting for the native
        // resize.
        wxSizeEvent size(wxSize(c.width, 300), list->GetId());
        size.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(size);
        auto widths = [&]
        {
            std::vector<int> shown;
            for (unsigned column = 0; column < 5; ++column)
            {
                shown.push_back(list->GetColumn(column)->GetWidth());
            }
            return shown;
        };
        const std::vector<int> expected(std::begin(c.columns), std::end(c.columns));
        // The outcome is ignored on purpose: the comparison after it reports the actual widths if
        // they never match.
        vrxtest::WaitFor([&] { return widths() == expected; }, 2000);
        EXPECT_EQ(widths(), expected);
    }
}

#ifdef __WXGTK__
// What GTK asks for the line's cell in the column: the renderer's text with
// its padding, as the row shows it, and the separator the tree view puts
// around every cell.
int CellRequest(GtkTreeView* tree, GtkTreeViewColumn* column, unsigned line)
{
    GtkTreeModel* model = gtk_tree_view_get_model(tree);
    // The list of indices ends with -1, so this path names a top-level row.
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<int>(line), -1);
    GtkTreeIter iter;
    const bool found = gtk_tree_model_get_iter(model, &iter, path);
    // Freed before the result is checked, so that neither way out leaks it.
    gtk_tree_path_free(path);
    if (!found)
    {
        // The function returns a value, which rules out ASSERT. The failure is recorded and 0
        // leaves the caller's maximum unchanged.
        ADD_FAILURE() << "no line " << line;
        return 0;
    }
    // Loads this row's values into the column's renderers. The size asked for next is measured
    // from what they hold, so without this call it could be that of another row.
    gtk_tree_view_column_cell_set_cell_data(column, model, &iter, FALSE, FALSE);
    int width = 0;
    gtk_tree_view_column_cell_get_size(column, nullptr, nullptr, nullptr, &width, nullptr);
    int separator = 0;
    gtk_widget_style_get(GTK_WIDGET(tree), "horizontal-separator", &separator, nullptr);
    return width + separator;
}

// What the header asks for its title: label, padding and border.
int TitleRequest(GtkTreeViewColumn* column)
{
    int natural = 0;
    // Asks for the natural width, at which the label is not shortened; the minimum is not needed
    // and is passed as null.
    gtk_widget_get_preferred_width(gtk_tree_view_column_get_button(column), nullptr, &natural);
    return natural;
}

// By weight alone, Type and Grp/Par get less than their titles and the
// longer tags ("ParEn", "ResArr") need at the window's first size.
TEST_F(ResultDisplayTest, ColumnsShowTheirTitlesAndTypeTagsWholeAtTheFirstSize)
{
    // The shared table has no error record, so one is added to have the "Err" tag measured too.
    std::vector<CSensorData*> records = {new CSensorError(-113, 0)};
    for (const RowCase& c : RowCases())
    {
        records.push_back(c.record());
    }
    ShowRecords(records);
    ASSERT_FALSE(HasFatalFailure());

    wxDataViewCtrl* list = m_frame->m_treeListResults;
    GtkTreeView* tree = GTK_TREE_VIEW(list->GtkGetTreeView());
    std::vector<int> needed;
    for (unsigned column = 0; column < RESULT_COLUMN_COUNT; ++column)
    {
        auto* gtkColumn = GTK_TREE_VIEW_COLUMN(list->GetColumn(column)->GetGtkHandle());
        int need = TitleRequest(gtkColumn);
        // Cells are measured in the type column alone. For the others the title sets the need,
        // since long data may be cut short.
        if (column == COLUMN_TYPE)
        {
            // One top-level row per record, so the record count is also the number of lines. The
            // records themselves belong to the window by now and are not touched.
            for (unsigned line = 0; line < records.size(); ++line)
            {
                need = std::max(need, CellRequest(tree, gtkColumn, line));
            }
        }
        needed.push_back(need);
    }
    // Used just for waiting. The checks below repeat the comparison by column, so that a failure
    // names the one that is too narrow.
    auto allFit = [&]
    {
        for (unsigned column = 0; column < RESULT_COLUMN_COUNT; ++column)
        {
            if (list->GetColumn(column)->GetWidth() < needed[column])
            {
                return false;
            }
        }
        return true;
    };
    // The list takes its width once the splitter has placed its sash.
    vrxtest::WaitFor(allFit, 2000);

    int total = 0;
    for (unsigned column = 0; column < RESULT_COLUMN_COUNT; ++column)
    {
        SCOPED_TRACE(std::string(list->GetColumn(column)->GetTitle().utf8_str()));
        EXPECT_GE(list->GetColumn(column)->GetWidth(), needed[column]);
        total += list->GetColumn(column)->GetWidth();
    }
    // The rest still goes by weight: Data, the widest, takes the most.
    EXPECT_GT(list->GetColumn(COLUMN_DATA)->GetWidth(), list->GetColumn(COLUMN_TIME)->GetWidth());
    // The columns together must not be wider than the list, or it would need to scroll sideways.
    EXPECT_LE(total, list->GetSize().GetWidth());
    // Rounding a share down loses less than one pixel per column, so the gap at the right edge may
    // be at most as many pixels as there are columns.
    EXPECT_GE(total, list->GetSize().GetWidth() - int(RESULT_COLUMN_COUNT));
}
#endif

} // namespace
