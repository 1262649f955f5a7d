// The native side of the expander marker at the start of a result row's Time
// cell: its clicks, and its cell's padding.
#pragma once

#include <functional>

class wxDataViewCtrl;

// GTK's native list hands no mouse events to the toolkit, so on GTK the
// presses are taken from the native view itself; a primary press within the
// marker's width of the first column's cell reports that line. The press goes
// on to the list, which selects the row as usual. The marker's cell loses its
// padding, so that the time beside it keeps the room it had without marker.
class CResultMarker
{
public:
    CResultMarker(wxDataViewCtrl* view, int markerWidth,
                  std::function<void(unsigned line)> onMarkerClick);
    ~CResultMarker();

    CResultMarker(const CResultMarker&) = delete;
    CResultMarker& operator=(const CResultMarker&) = delete;

private:
    static int OnButtonPress(void* widget, void* event, void* self);

    wxDataViewCtrl* m_view;
    int m_markerWidth;
    std::function<void(unsigned line)> m_onMarkerClick;
    void* m_treeView = nullptr;
    unsigned long m_pressHandler = 0;
};
