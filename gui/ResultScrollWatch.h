// Keeps the result list at its newest row while snapping, and makes scrolls of
// the user visible to the toolkit as scroll-window events.
#pragma once

#include <functional>

class wxDataViewCtrl;
class wxDataViewItem;

// GTK's native list scrolls without telling the toolkit, so a scroll of the
// user would never end snap-to-bottom. On GTK the watch sends a
// wxEVT_SCROLLWIN_THUMBTRACK from the view for each scroll that leaves the end
// of the list, which reaches the application's event filter like any other
// scroll; and it keeps the view at the end while the list grows and snapping
// is on, so that following the newest row is never taken for a user's scroll.
class CResultScrollWatch
{
public:
    CResultScrollWatch(wxDataViewCtrl* view, std::function<bool()> snapping);
    ~CResultScrollWatch();

    CResultScrollWatch(const CResultScrollWatch&) = delete;
    CResultScrollWatch& operator=(const CResultScrollWatch&) = delete;

    void ShowNewestRow(const wxDataViewItem& newest);
    // Scrolls so that this line is the first the view shows, as far as the
    // list reaches.
    void ShowLineAtTop(unsigned line);
    // Lines were taken out above the view. The toolkit moves the view for
    // them later, as it lays the list out again, in steps: while snapping, a
    // move away from the end in the next two ticks of the result timer is
    // the program's, and the view goes back to the end rather than the
    // snapping ending.
    void LinesTakenOut() { m_settlingTicks = 2; }
    void Tick()
    {
        if (m_settlingTicks > 0)
        {
            --m_settlingTicks;
        }
    }

private:
    static void OnValueChanged(void* adjustment, void* self);
    static void OnRangeChanged(void* adjustment, void* self);

    wxDataViewCtrl* m_view;
    std::function<bool()> m_snapping;
    void* m_adjustment = nullptr;
    unsigned long m_valueHandler = 0;
    unsigned long m_rangeHandler = 0;
    int m_settlingTicks = 0;
};
