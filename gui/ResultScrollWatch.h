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
    // list reaches; for keeping the user's place when lines above it go.
    void ShowLineAtTop(unsigned line);
    // While lines are taken out and the view is put back, its scrolls are
    // the program's, not the user's.
    void SetQuiet(bool quiet) { m_quiet = quiet; }

private:
    static void OnValueChanged(void* adjustment, void* self);
    static void OnRangeChanged(void* adjustment, void* self);

    wxDataViewCtrl* m_view;
    std::function<bool()> m_snapping;
    void* m_adjustment = nullptr;
    unsigned long m_valueHandler = 0;
    unsigned long m_rangeHandler = 0;
    bool m_quiet = false;
};
