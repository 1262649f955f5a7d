// Hands an added instrument's options to the driver library.
#pragma once

#include <cstdint>

#include <wx/string.h>

// VrxSetResourceOptions of the library, with the names converted as an open
// converts them.
int64_t SetResourceOptions(const wxString& resource, const wxString& options);
