// Every label and button text shows whole at the window's default size,
// whatever the theme's font needs beyond the widths the layout asks for.
#include <functional>
#include <set>
#include <string>

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/stattext.h>

#include "support/main_window.h"

namespace
{

void ForEachTextControl(wxWindow* parent, const std::function<void(wxControl*)>& visit)
{
    for (wxWindow* child : parent->GetChildren())
    {
        if (dynamic_cast<wxButton*>(child) != nullptr || dynamic_cast<wxStaticText*>(child) != nullptr)
        {
            visit(static_cast<wxControl*>(child));
        }
        ForEachTextControl(child, visit);
    }
}

// The GTK label that draws a control's text: a static text's own widget, or
// the label inside a button.
GtkWidget* TextLabel(wxControl* control)
{
    auto* widget = static_cast<GtkWidget*>(control->GetHandle());
    while (widget != nullptr && !GTK_IS_LABEL(widget))
    {
        widget = GTK_IS_BIN(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : nullptr;
    }
    return widget;
}

// The label got at least the room its text needs.
void ExpectWhole(wxControl* control)
{
    SCOPED_TRACE(control->GetLabel().ToStdString());
    GtkWidget* label = TextLabel(control);
    ASSERT_NE(label, nullptr);
    int needed = 0;
    gtk_widget_get_preferred_width(label, nullptr, &needed);
    EXPECT_GE(gtk_widget_get_allocated_width(label), needed);
    // Nor is the control cut off at the side by a box or pane around it.
    const wxRect rect = control->GetScreenRect();
    for (wxWindow* outer = control->GetParent(); outer != nullptr; outer = outer->GetParent())
    {
        const wxRect outerRect = outer->GetScreenRect();
        EXPECT_GE(rect.GetLeft(), outerRect.GetLeft()) << outer->GetClassInfo()->GetClassName();
        EXPECT_LE(rect.GetRight(), outerRect.GetRight()) << outer->GetClassInfo()->GetClassName();
    }
}

using ReadableTest = MainWindowTest;

TEST_F(ReadableTest, EveryShownTextFitsItsControl)
{
    std::set<wxControl*> checked;
    ForEachTextControl(m_frame,
                       [&](wxControl* control)
                       {
                           // The firmware page is built but never shown.
                           if (control->IsShownOnScreen() && !control->GetLabel().empty() &&
                               !m_frame->m_panelFirmware->IsDescendant(control))
                           {
                               ExpectWhole(control);
                               checked.insert(control);
                           }
                       });
    // The walk reaches every box of the window.
    for (wxControl* control :
         {static_cast<wxControl*>(m_frame->m_staticTextTimeout),
          static_cast<wxControl*>(m_frame->m_buttonInitContOff),
          static_cast<wxControl*>(m_frame->m_buttonBrowseReadFile),
          static_cast<wxControl*>(m_frame->m_buttonCopyCompact)})
    {
        EXPECT_EQ(checked.count(control), 1u) << control->GetLabel();
    }

    // The Connect button's other label, and the script's "Cancel" once shown.
    m_frame->m_buttonConnect->SetLabel("Disconnect");
    m_frame->m_buttonCancelScript->Show();
    m_frame->Layout();
    m_frame->m_buttonCancelScript->GetParent()->Layout();
    vrxtest::WaitFor([&] { return gtk_widget_get_allocated_width(TextLabel(m_frame->m_buttonCancelScript)) > 1; }, 2000);
    ExpectWhole(m_frame->m_buttonConnect);
    ExpectWhole(m_frame->m_buttonCancelScript);

    // The find bar, once opened.
    m_frame->m_panelFind->Show();
    m_frame->m_panelResults->Layout();
    vrxtest::WaitFor([&] { return gtk_widget_get_allocated_width(TextLabel(m_frame->m_buttonFindNext)) > 1; }, 2000);
    for (wxControl* control :
         {static_cast<wxControl*>(m_frame->m_checkBoxFindCase),
          static_cast<wxControl*>(m_frame->m_buttonFindPrevious),
          static_cast<wxControl*>(m_frame->m_buttonFindNext),
          static_cast<wxControl*>(m_frame->m_buttonCloseFind)})
    {
        ExpectWhole(control);
    }
}

} // namespace
