// The plot through the real window: the simulated sensor's results and arrays
// reach the list, and the plot's picture holds exactly the rows' values.
#include <array>
#include <cstdio>
#include <set>

#include <OrvVrxSim.h>
#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/testing.h>
#include <wx/tglbtn.h>

#include "data/SensorData.h"
#include "gui/PlotPanel.h"
#include "support/connected_window.h"
#include "support/file_chooser.h"
#include "support/scratch_dir.h"
#include "support/settings_store.h"

namespace
{

// Drives the plot pane through the window's own controls and compares its picture with the rows in
// the result store. Values come from the simulator, as a running stream or injected with known
// numbers; SettleAndDrain brings them into the store before a test reads it. The picture is remade
// by a refresh timer, so tests either wait for further frames or call Tick() themselves before
// comparing. Other tests cover the pause, the array view, the row limit and the exported files.
// The last one closes and reopens the window to see that the plot's settings return.
constexpr int64_t kResultType = 7;

class PlotTest : public ConnectedWindowTest
{
protected:
    CPlotPanel* Plot() const { return m_frame->m_plotPanel; }
    // A reference to the canvas's current picture: a value to be compared with a later frame must
    // be copied out first, as the pause test does with `last`.
    const PlotPicture& Picture() const { return Plot()->GetCanvas()->GetPicture(); }

    void TogglePlot(bool on)
    {
        wxToggleButton* toggle = m_frame->m_togglePlot;
        // SetValue changes the button without sending an event, so the handler runs only through
        // the command sent next.
        toggle->SetValue(on);
        vrxtest::SendCommand(toggle->GetEventHandler(), wxEVT_TOGGLEBUTTON, toggle->GetId(),
                             toggle);
    }

    // The refresh timer has made `frames` more pictures since now.
    bool WaitForFrames(unsigned long frames)
    {
        // The goal is relative to the frames already made: at 12 frames, a wait for 3 ends at 15.
        // This rules out passing on a picture that was there before the call.
        const unsigned long until = Plot()->GetCanvas()->GetFrameCount() + frames;
        return vrxtest::WaitFor([&] { return Plot()->GetCanvas()->GetFrameCount() >= until; });
    }

    void Inject(float value1, float value2, float value3)
    {
        ASSERT_EQ(VrxSimInjectFloatAnswer(m_session, kResultType, 0, 0, value1, value2, value3), VRX_SUCCESS);
    }

    // The values of the list's result rows, as the store holds them.
    std::vector<std::array<float, 3>> ResultValues() const
    {
        const CResultStore& store = m_frame->m_resultModel->GetStore();
        std::vector<std::array<float, 3>> results;
        for (size_t row = 0; row < store.GetRowCount(); ++row)
        {
            float values[3];
            // Only rows that yield exactly three values are results here; other rows are passed
            // over, so the returned list can be shorter than the store's row count.
            if (store.GetResultValues(row, values) == 3)
            {
                results.push_back({values[0], values[1], values[2]});
            }
        }
        return results;
    }

    // Each curve's columns hold the rows' values and nothing else: every
    // column's lowest and highest value is a row's, every row's value lies
    // in a column, and the curve spans exactly the rows' range.
    void ExpectCurvesHold(const std::vector<std::array<float, 3>>& results)
    {
        // Without results the set below would be empty, and dereferencing its begin() undefined.
        ASSERT_FALSE(results.empty());
        const PlotPicture& picture = Picture();
        for (unsigned channel = 0; channel < 3; ++channel)
        {
            SCOPED_TRACE("Value " + std::to_string(channel + 1));
            // The set is sorted, so its first and last entries are the lowest and highest value.
            // Exact float comparison is intended: the plot must carry the values through
            // unchanged.
            std::set<float> values;
            for (const auto& result : results)
            {
                values.insert(result[channel]);
            }
            for (const PlotSpan& column : picture.columns.columns)
            {
                const PlotRange& range = column.channels[channel];
                // A column that no point falls into has an empty range, whose bounds are no row's
                // values.
                if (!range.IsEmpty())
                {
                    EXPECT_EQ(values.count(range.low), 1u) << range.low;
                    EXPECT_EQ(values.count(range.high), 1u) << range.high;
                }
            }
            for (float value : values)
            {
                // Several rows can share a column, which keeps only their extremes. With 0, 1000
                // and 2000 in one column, 1000 is found between low 0 and high 2000, though it is
                // neither bound.
                EXPECT_TRUE(std::any_of(picture.columns.columns.begin(),
                                        picture.columns.columns.end(),
                                        [&](const PlotSpan& column)
                                        {
                                            const PlotRange& range = column.channels[channel];
                                            return range.low <= value && value <= range.high;
                                        }))
                    << value;
            }
            const PlotRange total = picture.columns.Total().channels[channel];
            EXPECT_EQ(total.low, *values.begin());
            EXPECT_EQ(total.high, *values.rbegin());
        }
    }

    void SelectRow(size_t row)
    {
        wxDataViewCtrl* list = m_frame->m_treeListResults;
        // A store row is not a list position: GetLine turns the row into its line, and GetItem the
        // line into the item that the control knows.
        const wxDataViewItem item = m_frame->m_resultModel->GetItem(m_frame->m_resultModel->GetLine(row));
        list->Select(item);
        wxDataViewEvent event(wxEVT_DATAVIEW_SELECTION_CHANGED, list, item);
        // Processed synchronously, so callers can check the picture right after SelectRow returns.
        list->ProcessWindowEvent(event);
    }

    void ChooseView(int view)
    {
        Plot()->m_choiceView->SetSelection(view);
        vrxtest::SendCommand(Plot()->m_choiceView->GetEventHandler(), wxEVT_CHOICE,
                             Plot()->m_choiceView->GetId(), Plot()->m_choiceView);
    }

    void Press(wxWindow* button)
    {
        if (auto* toggle = dynamic_cast<wxToggleButton*>(button))
        {
            // The state is flipped before the event goes out, as with a real click, so the handler
            // sees the new value.
            toggle->SetValue(!toggle->GetValue());
            vrxtest::SendCommand(toggle->GetEventHandler(), wxEVT_TOGGLEBUTTON, toggle->GetId(),
                                 toggle);
            return;
        }
        Click(button);
    }

    size_t FindRow(uint8_t type) const
    {
        const CResultStore& store = m_frame->m_resultModel->GetStore();
        for (size_t row = 0; row < store.GetRowCount(); ++row)
        {
            const uint8_t* floats = nullptr;
            size_t elements = 0;
            unsigned perElement = 0;
            // Rows are told apart by the shape of their array, not by a stored type: three floats
            // per element for SDT_AUX_RESULT_ARRAY, one for anything else passed in. The first row
            // that fits is returned.
            if (store.GetArrayFloats(row, floats, elements, perElement) &&
                perElement == (type == SDT_AUX_RESULT_ARRAY ? 3u : 1u))
            {
                return row;
            }
        }
        // No row has this index; it means that no array of the wanted shape is in the store.
        return SIZE_MAX;
    }
};

TEST_F(PlotTest, TheStreamPlotsTheResultsAsTheyComeAndClearEmptiesIt)
{
    EXPECT_FALSE(m_frame->m_splitterResults->IsSplit());
    TogglePlot(true);
    ASSERT_TRUE(m_frame->m_splitterResults->IsSplit());
    EXPECT_EQ(m_frame->m_splitterResults->GetWindow2(), Plot());
    EXPECT_FALSE(m_frame->m_buttonPlotArray->IsShown());
    // A span of ten minutes keeps every row of this test in view; ExpectCurvesHold would fail if
    // older points had scrolled out.
    Plot()->SetSpanSeconds(600);
    ASSERT_TRUE(WaitForFrames(1));
    EXPECT_TRUE(Picture().IsEmpty());

    // The sensor's own stream: points appear while it runs.
    VrxSimSetStreamRate(200);
    Click(m_frame->m_buttonInitContOn);
    ASSERT_TRUE(vrxtest::WaitFor([&] { return !Picture().columns.Total().IsEmpty(); }, 10000));
    Click(m_frame->m_buttonInitContOff);
    // The stream must be stopped and its remaining rows taken in first, so that no late result
    // arrives between the injected ones and the comparison.
    SettleAndDrain();
    // And injected results of known values among them.
    for (int result = 0; result < 25; ++result)
    {
        // The curves get different courses, so swapped channels would show: the first rises to
        // 24000, the second falls to -24, the third stays at 0.5.
        Inject(static_cast<float>(result) * 1000, -static_cast<float>(result), 0.5f);
    }
    SettleAndDrain();
    // What the refresh timer does next.
    Plot()->Tick();
    ExpectCurvesHold(ResultValues());
    EXPECT_EQ(Picture().curveNames, (std::vector<std::string>{"Value 1", "Value 2", "Value 3"}));

    Click(m_frame->m_buttonClearResults);
    ASSERT_TRUE(vrxtest::WaitFor([&] { return Picture().IsEmpty(); }));
    EXPECT_TRUE(Picture().columns.Total().IsEmpty());

    // "Close" in the pane closes it, and "Plot" says so.
    Click(Plot()->m_buttonClose);
    EXPECT_FALSE(m_frame->m_splitterResults->IsSplit());
    EXPECT_FALSE(m_frame->m_togglePlot->GetValue());
    EXPECT_FALSE(m_frame->m_buttonPlotArray->IsShown());
}

TEST_F(PlotTest, APauseHoldsTheViewWhileRowsComeAndFollowReturns)
{
    TogglePlot(true);
    VrxSimSetStreamRate(500);
    Click(m_frame->m_buttonInitContOn);
    ASSERT_TRUE(vrxtest::WaitFor([&] { return !Picture().columns.Total().IsEmpty(); }, 10000));

    Press(Plot()->m_togglePause);
    ASSERT_TRUE(Plot()->GetModel().View().IsPaused());
    // Copied as the reference for all later checks: equal while paused, smaller after panning
    // back, larger once the view follows again.
    const double last = Picture().columns.last;
    const size_t rows = m_frame->m_resultModel->GetStore().GetRowCount();
    ASSERT_TRUE(WaitForRows(rows + 100, 10000));
    // Rows alone do not prove that the pause holds; the canvas must also have redrawn since they
    // came.
    ASSERT_TRUE(WaitForFrames(3));
    EXPECT_EQ(Picture().columns.last, last);

    int64_t newest = 0;
    size_t newestRow = 0;
    ASSERT_TRUE(NewestClock(*m_frame->m_plotRows, newest, newestRow));
    // Shows that data newer than the held edge really exists, so the unchanged view above is due
    // to the pause and not to a stalled stream.
    EXPECT_GT(static_cast<double>(newest), last);

    // Keys after the pause: pan to earlier, zoom in; the view moves, the
    // data stays.
    wxKeyEvent left(wxEVT_KEY_DOWN);
    left.m_keyCode = WXK_LEFT;
    Plot()->GetCanvas()->ProcessWindowEvent(left);
    EXPECT_LT(Picture().columns.last, last);
    const double width = Picture().columns.last - Picture().columns.first;
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = 120;
    wheel.m_x = Plot()->GetCanvas()->GetPlotArea().GetLeft() + 10;
    Plot()->GetCanvas()->ProcessWindowEvent(wheel);
    // Only the width is compared, since zooming around the pointer may move both edges.
    EXPECT_LT(Picture().columns.last - Picture().columns.first, width);
    EXPECT_TRUE(Plot()->GetModel().View().IsPaused());

    Click(Plot()->m_buttonFollow);
    EXPECT_FALSE(Plot()->m_togglePause->GetValue());
    ASSERT_TRUE(WaitForFrames(2));
    ASSERT_TRUE(NewestClock(*m_frame->m_plotRows, newest, newestRow));
    EXPECT_GT(Picture().columns.last, last);
    // Following also drops the zoom: the view is 10000 clock units wide again, not the narrower
    // width the wheel left.
    EXPECT_DOUBLE_EQ(Picture().columns.last - Picture().columns.first, 10000);
    Click(m_frame->m_buttonInitContOff);
    SettleAndDrain();
}

TEST_F(PlotTest, TheTraceIsTheSelectedArrayAndTheReadoutItsElement)
{
    const float plain[] = {3, 1, 4, 1, 5, 9, 2, 6};
    const float aux1[] = {1, 2, 3};
    const float aux2[] = {-1, -2, -3};
    const float aux3[] = {10, 20, 30};
    ASSERT_EQ(VrxSimInjectArrayAnswer(m_session, 3, 4, plain, 8), VRX_SUCCESS);
    ASSERT_EQ(VrxSimInjectAuxArrayAnswer(m_session, 3, 4, aux1, aux2, aux3, 3), VRX_SUCCESS);
    SettleAndDrain();
    TogglePlot(true);
    ChooseView(1);
    // The array view has nothing to draw until a row is selected, even though both arrays are
    // already in the store.
    EXPECT_TRUE(Picture().IsEmpty());

    auto curve = [&](unsigned channel)
    {
        std::vector<float> values;
        for (const PlotSpan& column : Picture().columns.columns)
        {
            if (!column.channels[channel].IsEmpty())
            {
                // Equal bounds mean that the column holds a single value. Two different elements
                // sharing a column would fail here, so the curve read back is the array element by
                // element, in order, with the empty columns between them left out.
                EXPECT_EQ(column.channels[channel].low, column.channels[channel].high);
                values.push_back(column.channels[channel].low);
            }
        }
        return values;
    };
    SelectRow(FindRow(SDT_RESULT_ARRAY));
    ASSERT_FALSE(Picture().IsEmpty());
    EXPECT_EQ(curve(0), std::vector<float>(std::begin(plain), std::end(plain)));
    EXPECT_EQ(Picture().curveNames, std::vector<std::string>{"Element value"});

    // The readout of the point under the pointer: the last element.
    const wxRect area = Plot()->GetCanvas()->GetPlotArea();
    wxMouseEvent motion(wxEVT_MOTION);
    // The right edge of the plot area belongs to the last of the eight elements. Indices count
    // from 0 and its value is 6, hence "7: 6.000000e+00".
    motion.m_x = area.GetRight();
    motion.m_y = area.GetTop() + area.GetHeight() / 2;
    Plot()->GetCanvas()->ProcessWindowEvent(motion);
    EXPECT_EQ(Plot()->m_staticTextReadout->GetLabel(), "7: 6.000000e+00");

    SelectRow(FindRow(SDT_AUX_RESULT_ARRAY));
    EXPECT_EQ(curve(0), std::vector<float>(std::begin(aux1), std::end(aux1)));
    EXPECT_EQ(curve(1), std::vector<float>(std::begin(aux2), std::end(aux2)));
    EXPECT_EQ(curve(2), std::vector<float>(std::begin(aux3), std::end(aux3)));
}

TEST_F(PlotTest, TheRowLimitBoundsThePlotsData)
{
    m_frame->m_checkBoxKeepRows->SetValue(true);
    // Set before the checkbox event is sent, so the handler finds both the switch and the number
    // in place.
    m_frame->m_spinCtrlKeepRows->SetValue(static_cast<int>(kLeastKeptRows));
    vrxtest::SendCommand(m_frame->m_checkBoxKeepRows->GetEventHandler(), wxEVT_CHECKBOX,
                         m_frame->m_checkBoxKeepRows->GetId(), m_frame->m_checkBoxKeepRows);
    TogglePlot(true);
    Plot()->SetSpanSeconds(600);
    for (int result = 0; result < 3000; ++result)
    {
        // The first value counts up from 0, so the oldest rows hold the smallest values and the
        // curve's minimum tells which rows are left.
        Inject(static_cast<float>(result), 0, 0);
    }
    SettleAndDrain();
    DrainResults();
    ASSERT_TRUE(vrxtest::WaitFor(
        [&] { return m_frame->m_resultModel->GetStore().GetRowCount() <= kLeastKeptRows; }));
    // Brings the picture up to the trimmed store; without it, the comparison could meet a picture
    // that still holds dropped rows.
    Plot()->Tick();
    const std::vector<std::array<float, 3>> kept = ResultValues();
    ASSERT_LT(kept.size(), 3000u);
    ExpectCurvesHold(kept);
    // The row with value 0 came first and is the first to go, so a minimum above 0 shows that the
    // plot let go of it too.
    EXPECT_GT(Picture().columns.Total().channels[0].low, 0);
}

// A reader that no one here wrote says what an exported file is.
std::string RunReader(const std::string& command)
{
    std::string output;
    // If the pipe cannot be opened, the result stays empty and matches neither expected text. The
    // command runs through the shell, so callers put file names in quotes.
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[256];
        while (fgets(buffer, sizeof(buffer), pipe) != nullptr)
        {
            output += buffer;
        }
        // A reader that ends with an error spoils the text on purpose: the comparison then fails
        // even if the output before it was right.
        if (pclose(pipe) != 0)
        {
            output += "(failed)";
        }
    }
    return output;
}

TEST_F(PlotTest, ExportWritesAValidPngAndSvgOfTheView)
{
    for (int result = 0; result < 50; ++result)
    {
        Inject(static_cast<float>(result % 7), 1, 2);
    }
    SettleAndDrain();
    TogglePlot(true);
    ASSERT_TRUE(vrxtest::WaitFor([&] { return !Picture().IsEmpty(); }));
    // Taken before the export, because the picture file must have the same pixel size as the
    // canvas on screen.
    const wxSize size = Plot()->GetCanvas()->GetClientSize();

    vrxtest::ScratchDir dir("plot-export");
    const std::string png = std::string((dir / "view.png").utf8_str());
    // wxTEST_DIALOG answers the modal file dialog with the given path; without it the click would
    // block in the dialog. Both exports use the same button and differ here only in the file's
    // ending.
    wxTEST_DIALOG(Click(Plot()->m_buttonExport), vrxtest::ChooseFile(wxString::FromUTF8(png)));
    EXPECT_EQ(RunReader("identify -format '%m %wx%h' '" + png + "'"),
              wxString::Format("PNG %dx%d", size.GetWidth(), size.GetHeight()).ToStdString());

    const std::string svg = std::string((dir / "view.svg").utf8_str());
    wxTEST_DIALOG(Click(Plot()->m_buttonExport), vrxtest::ChooseFile(wxString::FromUTF8(svg)));
    // Well-formed XML whose root is an SVG drawing with the curves' lines
    // and the axis title in it.
    EXPECT_EQ(RunReader("python3 -c \"import sys, xml.etree.ElementTree as x; r = x.parse(sys.argv[1]).getroot(); "
                  "print(r.tag, any('Time' in (t.text or '') for t in r.iter()), "
                  "sum(1 for e in r.iter() if e.tag.endswith(('path', 'polyline', 'line'))) > 3)\" '" +
                  svg + "'"),
              "{http://www.w3.org/2000/svg}svg True True\n");
}

class PlotSettingsTest : public MainWindowTest
{
};

TEST_F(PlotSettingsTest, ThePlotsPlaceShareAndSecondsComeBack)
{
    EXPECT_FALSE(m_frame->m_splitterResults->IsSplit());
    m_frame->m_togglePlot->SetValue(true);
    vrxtest::SendCommand(m_frame->m_togglePlot->GetEventHandler(), wxEVT_TOGGLEBUTTON,
                         m_frame->m_togglePlot->GetId(), m_frame->m_togglePlot);
    CPlotPanel* plot = m_frame->m_plotPanel;
    plot->m_choicePlace->SetSelection(1);
    vrxtest::SendCommand(plot->m_choicePlace->GetEventHandler(), wxEVT_CHOICE,
                         plot->m_choicePlace->GetId(), plot->m_choicePlace);
    ASSERT_EQ(m_frame->m_splitterResults->GetSplitMode(), wxSPLIT_VERTICAL);
    const int width = m_frame->m_splitterResults->GetClientSize().GetWidth();
    // The sash is put at three tenths of the width, away from the middle, so that a default
    // half-and-half split could not pass for the restored one.
    m_frame->m_splitterResults->SetSashPosition(width * 3 / 10);
    plot->SetSpanSeconds(30);

    // The order matters: the window closes first, then the store is opened afresh, and only then
    // does a new window read it. `plot` belongs to the closed window, so the checks below fetch
    // the panel from m_frame again.
    CloseWindow();
    vrxtest::ReopenSettingsStore();
    OpenWindow();
    ASSERT_TRUE(vrxtest::WaitFor([&] { return m_frame->m_splitterResults->IsSplit(); }));
    EXPECT_EQ(m_frame->m_splitterResults->GetSplitMode(), wxSPLIT_VERTICAL);
    EXPECT_TRUE(m_frame->m_togglePlot->GetValue());
    EXPECT_EQ(m_frame->m_plotPanel->GetSpanSeconds(), 30);
    EXPECT_EQ(m_frame->m_plotPanel->m_choicePlace->GetSelection(), 1);
    // A twentieth of the width is allowed as deviation: with 600 the sash was set to 180 and may
    // return anywhere from 150 to 210.
    EXPECT_NEAR(m_frame->m_splitterResults->GetSashPosition(), width * 3 / 10, width / 20);

    // Closed, it stays closed.
    m_frame->m_togglePlot->SetValue(false);
    vrxtest::SendCommand(m_frame->m_togglePlot->GetEventHandler(), wxEVT_TOGGLEBUTTON,
                         m_frame->m_togglePlot->GetId(), m_frame->m_togglePlot);
    CloseWindow();
    vrxtest::ReopenSettingsStore();
    OpenWindow();
    // Lets a delayed opening of the pane happen before the check; otherwise a plot that reopens a
    // little later would go unnoticed.
    vrxtest::ProcessPendingEvents();
    EXPECT_FALSE(m_frame->m_splitterResults->IsSplit());
    // Closing the plot must not lose its place: the setting still says where it will open next
    // time.
    EXPECT_EQ(wxConfigBase::Get()->Read("/Plot/Place", ""), "beside");
}

} // namespace
