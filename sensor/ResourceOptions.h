// Hands an added instrument's options to the driver library.
#pragma once

#include <cstdint>

#include <wx/string.h>

// VrxSetResourceOptions of the library; VRX_ERR_NOT_SUPPORTED from a library
// built without real instruments, which lacks the call.
int64_t SetResourceOptions(const wxString& resource, const wxString& options);
