// Makes user scrolls of the result list visible as scroll-window events.
#pragma once

class wxDataViewCtrl;

// GTK's native list scrolls without telling the toolkit, so a scroll of the
// user (one that leaves the newest rows) would never end snap-to-bottom. The
// watch sends a wxEVT_SCROLLWIN_THUMBTRACK from the view for each such scroll,
// which reaches the application's event filter like any other scroll.
class CResultScrollWatch
{
public:
    explicit CResultScrollWatch(wxDataViewCtrl* view);
    ~CResultScrollWatch();

    CResultScrollWatch(const CResultScrollWatch&) = delete;
    CResultScrollWatch& operator=(const CResultScrollWatch&) = delete;

private:
    static void OnValueChanged(void* adjustment, void* self);

    wxDataViewCtrl* m_view;
    void* m_adjustment = nullptr;
    unsigned long m_handler = 0;
};
