// The window's layout as its size changes: every control comes back to its
// place after a round trip, the script box has room at the first start and
// the sensor list follows the window's width.
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <wx/config.h>

#include "gui/TextFit.h"
#include "support/main_window.h"
#include "support/settings_store.h"

namespace
{

struct Place
{
    std::string control;
    std::string rect;
};

std::string Describe(const wxRect& rect)
{
    return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " +
           std::to_string(rect.width) + "x" + std::to_string(rect.height);
}

// Where every control below root stands on screen, in the order of the tree.
void CollectPlaces(wxWindow* root, std::vector<Place>& places)
{
    for (wxWindow* child : root->GetChildren())
    {
        places.push_back({wxString(child->GetClassInfo()->GetClassName()).utf8_string() + " \"" +
                              child->GetLabel().utf8_string() + "\"",
                          Describe(child->GetScreenRect())});
        CollectPlaces(child, places);
    }
}

class LayoutResizeTest : public MainWindowTest
{
protected:
    // The notebook's page is placed when the toolkit allocates it, a turn of
    // the event loop after the window's own sizers have run.
    bool PagePlaced() const
    {
        wxNotebook* book = m_frame->m_notebook;
        return book->GetCurrentPage()->GetSize() + book->CalcSizeFromPage(wxSize()) ==
               book->GetSize();
    }

    void ResizeClient(const wxSize& client)
    {
        m_frame->SetClientSize(client);
        ASSERT_TRUE(
            vrxtest::WaitFor([&] { return m_frame->GetClientSize() == client && PagePlaced(); }));
    }

    std::vector<Place> Places() const
    {
        std::vector<Place> places;
        CollectPlaces(m_frame, places);
        return places;
    }
};

// Growing the window and shrinking it back to the size it opened at puts
// every control back as it stood: at the first start's size, and at the
// smallest size, which a remembered size too small for the controls gives.
TEST_F(LayoutResizeTest, EveryControlComesBackAfterTheWindowGrewAndShrankBack)
{
    struct Opening
    {
        const char* name;
        long rememberedSide; // 0: nothing remembered
    };
    const Opening openings[] = {{"first start", 0}, {"remembered as too small", 1}};
    for (const Opening& opening : openings)
    {
        SCOPED_TRACE(opening.name);
        CloseWindow();
        wxConfigBase* store = vrxtest::ResetSettingsStore();
        if (opening.rememberedSide > 0)
        {
            store->Write("/MainFrame/w", opening.rememberedSide);
            store->Write("/MainFrame/h", opening.rememberedSide);
        }
        OpenWindow();
        ASSERT_TRUE(vrxtest::WaitFor([&] { return PagePlaced(); }));
        const wxSize opened = m_frame->GetClientSize();
        if (opening.rememberedSide > 0)
        {
            EXPECT_EQ(opened, m_frame->GetMinClientSize());
        }
        const std::vector<Place> before = Places();

        ResizeClient(opened + wxSize(400, 300));
        ResizeClient(opened);
        const std::vector<Place> after = Places();
        ASSERT_EQ(after.size(), before.size());
        for (size_t index = 0; index < before.size(); ++index)
        {
            SCOPED_TRACE(before[index].control);
            EXPECT_EQ(after[index].rect, before[index].rect);
        }
    }
}

TEST_F(LayoutResizeTest, AtTheFirstStartTheScriptBoxShowsTenLines)
{
    GtkTextView* view =
        GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(m_frame->m_textCtrlScript->GetHandle())));
    const int tenLines = 10 * m_frame->m_textCtrlScript->GetCharHeight();
    GdkRectangle visible = {};
    EXPECT_TRUE(vrxtest::WaitFor(
        [&]
        {
            gtk_text_view_get_visible_rect(view, &visible);
            return PagePlaced() && visible.height >= tenLines;
        }))
        << "visible height " << visible.height << ", ten lines " << tenLines;
}

// A long resource name shows whole once the window is wide enough.
TEST_F(LayoutResizeTest, SensorListGrowsWithTheWindow)
{
    wxChoice* list = m_frame->m_choiceSensor;
    list->Append("TCPIP0::measurement-bench-07.lab.example.org::hislip0::INSTR");
    list->SetSelection(0);
    const wxSize minimum = m_frame->GetMinClientSize();
    ResizeClient(minimum);
    const int narrow = list->GetSize().GetWidth();

    ResizeClient(minimum + wxSize(600, 0));
    EXPECT_GT(list->GetSize().GetWidth(), narrow);
    EXPECT_GE(list->GetSize().GetWidth(), NaturalTextWidth(list));
}

} // namespace
