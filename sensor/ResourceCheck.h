// Checks a resource name and an options text as the user types them, before
// anything is opened: what kind of instrument the name reaches, or what is
// wrong with it, in words the user can act on.
#pragma once

#include <wx/string.h>

struct ResourceCheck
{
    bool valid = false;
    // The kind of instrument ("raw SCPI socket") or the options' summary when
    // valid; else why not ("port missing").
    wxString text;
};

// TCPIP[n]::host::port::SOCKET, TCPIP[n]::host[::device][::INSTR],
// ASRL<device path>::INSTR, USB[n]::0xVVVV::0xPPPP::serial[::interface]::INSTR;
// keywords in any letter case.
ResourceCheck CheckResourceName(const wxString& name);

// The library's "key=value" pairs separated by blanks or commas: baud, data,
// parity, stop, flow, term, errors. Empty means every default.
ResourceCheck CheckResourceOptions(const wxString& options);
