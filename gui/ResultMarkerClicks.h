// Clicks on the expander marker at the start of a result row's Time cell.
#pragma once

#include <functional>

class wxDataViewCtrl;

// GTK's native list hands no mouse events to the toolkit, so on GTK the watch
// takes the presses from the native view itself; a primary press within the
// marker's width of the first column's cell reports that line. The press goes
// on to the list, which selects the row as usual.
class CResultMarkerClicks
{
public:
    CResultMarkerClicks(wxDataViewCtrl* view, int markerWidth,
                        std::function<void(unsigned line)> onMarkerClick);
    ~CResultMarkerClicks();

    CResultMarkerClicks(const CResultMarkerClicks&) = delete;
    CResultMarkerClicks& operator=(const CResultMarkerClicks&) = delete;

private:
    static int OnButtonPress(void* widget, void* event, void* self);

    wxDataViewCtrl* m_view;
    int m_markerWidth;
    std::function<void(unsigned line)> m_onMarkerClick;
    void* m_treeView = nullptr;
    unsigned long m_pressHandler = 0;
};
