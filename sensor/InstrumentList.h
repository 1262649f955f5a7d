// The instruments the user added to the sensor list by resource name (LAN
// and serial resources, which no search finds), each with the options the
// library opens it with. The stored ones live in the settings store; those
// of the VRXTERM_INSTRUMENTS variable, for scripts and test rigs, are listed
// after them and never stored.
#pragma once

#include <vector>

#include <wx/string.h>

class wxConfigBase;

struct InstrumentEntry
{
    wxString resource;
    // "key=value" pairs for VrxSetResourceOptions; empty for the defaults.
    wxString options;
    // From the variable: listed, not stored.
    bool fromEnvironment = false;
};

// The variable's entries, separated by ";": "RESOURCE" or "RESOURCE OPTIONS..."
// (the first blank separates). Empty entries are skipped.
std::vector<InstrumentEntry> ParseInstrumentEntries(const wxString& text);

class CInstrumentList
{
public:
    // The stored entries of the store ("/Instruments", "0", "1", ..., each
    // "RESOURCE OPTIONS", up to the first gap), replacing those held.
    void Load(wxConfigBase* config);
    // Writes the stored entries anew; the variable's stay out.
    void Save(wxConfigBase* config) const;
    // Takes the entries of the variable's text, replacing those taken before.
    void SetEnvironment(const wxString& text);
    // Reads VRXTERM_INSTRUMENTS.
    void ReadEnvironment();

    // A new stored entry, or new options of a listed one (a variable's entry
    // becomes stored); letter case of the resource aside.
    void Add(const wxString& resource, const wxString& options);
    // Removes the stored entry; false when there is none of that name.
    bool Remove(const wxString& resource);

    // Stored ones first, then the variable's; each resource once.
    std::vector<InstrumentEntry> Entries() const;

private:
    std::vector<InstrumentEntry> m_stored;
    std::vector<InstrumentEntry> m_environment;
};
