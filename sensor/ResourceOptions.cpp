#include "sensor/ResourceOptions.h"

#include <OrvVrxLib.h>

#include "sensor/LibraryText.h"

int64_t SetResourceOptions(const wxString& resource, const wxString& options)
{
    // The name as the open passes it, so that both name the same resource.
    const wxCharBuffer name = resource.mb_str(wxConvLibc);
    return VrxSetResourceOptions(name.data() != nullptr ? name.data() : "",
                                 ToLibraryText(options).data());
}
