#include "app/ModalDialogs.h"

#include <algorithm>
#include <iterator>

#include <gtk/gtk.h>
#include <wx/dialog.h>

void CancelModalDialog(wxDialog* dialog)
{
    if (dialog->IsModal())
    {
        dialog->EndModal(wxID_CANCEL);
        return;
    }
    // The native message dialog runs the widget's own loop, which only a
    // response ends; the toolkit reads Cancel's as wxID_CANCEL.
    auto* widget = static_cast<GtkWidget*>(dialog->GetHandle());
    if (widget != nullptr && GTK_IS_DIALOG(widget))
    {
        gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
    }
}

void ModalDialogs::EndAll(std::function<void()> whenNoneOpen)
{
    // A second call finds the dialogs already ending: each is ended once.
    const bool underWay = m_ending;
    m_ending = true;
    if (m_open.empty())
    {
        whenNoneOpen();
        return;
    }
    m_whenNoneOpen = std::move(whenNoneOpen);
    // The innermost only: ending an outer loop first would end the inner
    // one's. The next is ended as this one returns.
    if (!underWay)
    {
        CancelModalDialog(m_open.back());
    }
}

void ModalDialogs::Forget()
{
    m_ending = false;
    m_whenNoneOpen = nullptr;
}

int ModalDialogs::Enter(wxDialog* dialog)
{
    if (m_ending)
    {
        return wxID_CANCEL;
    }
    m_open.push_back(dialog);
    return wxID_NONE;
}

void ModalDialogs::Exit(wxDialog* dialog)
{
    const auto last = std::find(m_open.rbegin(), m_open.rend(), dialog);
    if (last != m_open.rend())
    {
        m_open.erase(std::next(last).base());
    }
    if (!m_ending)
    {
        return;
    }
    if (!m_open.empty())
    {
        // The same dialog still in its outer ShowModal returns by itself.
        if (m_open.back() != dialog)
        {
            CancelModalDialog(m_open.back());
        }
        return;
    }
    if (m_whenNoneOpen)
    {
        std::function<void()> whenNoneOpen;
        whenNoneOpen.swap(m_whenNoneOpen);
        whenNoneOpen();
    }
}
