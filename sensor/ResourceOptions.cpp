#include "sensor/ResourceOptions.h"

#include <OrvVrxLib.h>

#include "sensor/LibraryText.h"

// Bound at load time when the library has it: the program also runs on a
// library of simulated sensors only.
#pragma weak VrxSetResourceOptions

int64_t SetResourceOptions(const wxString& resource, const wxString& options)
{
    if (&VrxSetResourceOptions == nullptr)
    {
        return VRX_ERR_NOT_SUPPORTED;
    }
    // The name as the open passes it, so that both name the same resource.
    const wxCharBuffer name = resource.mb_str(wxConvLibc);
    return VrxSetResourceOptions(name.data() != nullptr ? name.data() : "",
                                 ToLibraryText(options).data());
}
