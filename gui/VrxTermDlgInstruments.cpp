// The "Add…" button of the "Channel Assignment" box: the Instruments dialog,
// whose list the sensor list shows once it closes.
#include <wx/config.h>

#include "gui/InstrumentsDialog.h"
#include "gui/VrxTermDlg.h"
#include "sensor/ChannelAssign.h"

void VrxTermDlg::OnButtonAddInstrument(wxCommandEvent&)
{
    CInstrumentsDialog dialog(this, m_channelAssign, m_channelAssign->GetInstruments());
    dialog.ShowModal();
    m_channelAssign->SetInstruments(dialog.GetInstruments());
    // Into the store, which the window writes to the file as it closes.
    dialog.GetInstruments().Save(wxConfigBase::Get());
    // The selection stays; a connected window stays connected.
    m_channelAssign->ShowInstruments();
}
