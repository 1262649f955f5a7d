// The plot's pane: opened and closed by "Plot" and by its own "Close", placed
// below or beside the list, its trace view fed by the list's selection.
#include <wx/config.h>

#include "gui/PlotPanel.h"
#include "gui/VrxTermDlg.h"

void VrxTermDlg::LoadPlotSettings()
{
    m_plotSettings = ReadPlotSettings(wxConfigBase::Get());
    m_plotRows = std::make_unique<CResultPlotRows>(m_resultModel->GetStore());
    m_plotPanel->SetRows(m_plotRows.get());
    m_plotPanel->SetPlace(m_plotSettings.place);
    m_plotPanel->SetSpanSeconds(m_plotSettings.seconds);
    m_plotPanel->onClose = [this] { ShowPlot(false); };
    m_plotPanel->onPlaceChanged = [this]
    {
        // The same share of the room, now on the other side.
        m_plotSettings.share = ReadPlotShare();
        m_splitterResults->Unsplit(m_plotPanel);
        ShowPlot(true);
    };
    m_treeListResults->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED,
                            &VrxTermDlg::OnResultSelectionChanged, this);
    if (m_plotSettings.shown)
    {
        // Once the window has its size, so that the share is of the real room.
        CallAfter([this] { ShowPlot(true); });
    }
}

void VrxTermDlg::SavePlotSettings()
{
    if (m_splitterResults->IsSplit())
    {
        m_plotSettings.share = ReadPlotShare();
    }
    m_plotSettings.shown = m_splitterResults->IsSplit();
    m_plotSettings.place = m_plotPanel->GetPlace();
    m_plotSettings.seconds = m_plotPanel->GetSpanSeconds();
    WritePlotSettings(wxConfigBase::Get(), m_plotSettings);
}

double VrxTermDlg::ReadPlotShare() const
{
    if (!m_splitterResults->IsSplit())
    {
        return m_plotSettings.share;
    }
    const wxSize size = m_splitterResults->GetClientSize();
    const int room = m_splitterResults->GetSplitMode() == wxSPLIT_VERTICAL ? size.GetWidth()
                                                                           : size.GetHeight();
    if (room <= 0)
    {
        return m_plotSettings.share;
    }
    const double share = 1.0 - static_cast<double>(m_splitterResults->GetSashPosition()) / room;
    return std::clamp(share, kLeastPlotShare, kMostPlotShare);
}

void VrxTermDlg::ShowPlot(bool show)
{
    m_togglePlot->SetValue(show);
    if (show == m_splitterResults->IsSplit())
    {
        return;
    }
    if (!show)
    {
        m_plotSettings.share = ReadPlotShare();
        m_splitterResults->Unsplit(m_plotPanel);
        return;
    }
    const bool beside = m_plotPanel->GetPlace() == "beside";
    const wxSize size = m_splitterResults->GetClientSize();
    const int room = beside ? size.GetWidth() : size.GetHeight();
    const int sash = static_cast<int>(room * (1.0 - m_plotSettings.share));
    // The list and the plot keep their shares as the window grows.
    m_splitterResults->SetSashGravity(1.0 - m_plotSettings.share);
    if (beside)
    {
        m_splitterResults->SplitVertically(m_treeListResults, m_plotPanel, sash);
    }
    else
    {
        m_splitterResults->SplitHorizontally(m_treeListResults, m_plotPanel, sash);
    }
}

void VrxTermDlg::OnTogglePlot(wxCommandEvent&)
{
    ShowPlot(m_togglePlot->GetValue());
}

void VrxTermDlg::OnResultSelectionChanged(wxDataViewEvent& event)
{
    event.Skip();
    const wxDataViewItem item = m_treeListResults->GetSelection();
    if (!item.IsOk())
    {
        return;
    }
    const size_t row = m_resultModel->Locate(m_resultModel->GetRow(item)).row;
    PlotArray array;
    // Another kind of row leaves the last array in the trace view.
    if (row < m_plotRows->GetRowCount() && m_plotRows->GetArray(row, array))
    {
        m_plotPanel->ShowTrace(row);
    }
}
