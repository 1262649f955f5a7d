/*
 * Keeps two lists of instruments, one from the settings store and one from an environment
 * variable, and merges them on request. Both sources pass through the same entry parser, and
 * resource names are compared without regard to letter case. Add and Remove change only the stored
 * list in memory; the store itself changes when Save is called.
 */
#include "sensor/InstrumentList.h"

#include <algorithm>

#include <wx/config.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

namespace
{

const wxString kGroup = "/Instruments";
const char* const kVariable = "VRXTERM_INSTRUMENTS";

// "RESOURCE OPTIONS...": the first blank separates; both trimmed.
InstrumentEntry ParseEntry(wxString text, bool fromEnvironment)
{
    text.Trim(true).Trim(false);
    InstrumentEntry entry;
    // Without a blank the search gives npos, and the substr below then takes the whole text as the
    // resource.
    const size_t blank = text.find_first_of(" \t");
    entry.resource = text.substr(0, blank);
    if (blank != wxString::npos)
    {
        entry.options = text.substr(blank + 1);
        entry.options.Trim(false);
    }
    entry.fromEnvironment = fromEnvironment;
    return entry;
}

wxString EntryText(const InstrumentEntry& entry)
{
    return entry.options.empty() ? entry.resource : entry.resource + " " + entry.options;
}

auto Named(const wxString& resource)
{
    return [resource](const InstrumentEntry& entry)
    { return entry.resource.IsSameAs(resource, false); };
}

} // namespace

std::vector<InstrumentEntry> ParseInstrumentEntries(const wxString& text)
{
    std::vector<InstrumentEntry> entries;
    wxStringTokenizer parts(text, ";", wxTOKEN_STRTOK);
    while (parts.HasMoreTokens())
    {
        InstrumentEntry entry = ParseEntry(parts.GetNextToken(), true);
        if (!entry.resource.empty())
        {
            entries.push_back(entry);
        }
    }
    return entries;
}

void CInstrumentList::Load(wxConfigBase* config)
{
    m_stored.clear();
    const wxString path = config->GetPath();
    config->SetPath(kGroup);
    wxString text;
    // The first missing number ends the loop; an empty or repeated entry is only skipped, and of
    // two equal names the first wins.
    for (size_t index = 0; config->Read(wxString::Format("%zu", index), &text); ++index)
    {
        InstrumentEntry entry = ParseEntry(text, false);
        if (!entry.resource.empty() && std::none_of(m_stored.begin(), m_stored.end(),
                                                     Named(entry.resource)))
        {
            m_stored.push_back(entry);
        }
    }
    // The current path is state shared by all users of the config object, so it is put back.
    config->SetPath(path);
}

void CInstrumentList::Save(wxConfigBase* config) const
{
    // Without this, a list that shrank from three entries to two would leave key 2 behind, and
    // Load would bring it back.
    config->DeleteGroup(kGroup);
    for (size_t index = 0; index < m_stored.size(); ++index)
    {
        config->Write(wxString::Format("%s/%zu", kGroup, index), EntryText(m_stored[index]));
    }
}

void CInstrumentList::SetEnvironment(const wxString& text)
{
    m_environment = ParseInstrumentEntries(text);
}

void CInstrumentList::ReadEnvironment()
{
    wxString text;
    wxGetEnv(kVariable, &text);
    SetEnvironment(text);
}

void CInstrumentList::Add(const wxString& resource, const wxString& options)
{
    // Joined and parsed again, so the trimming matches that of a loaded entry.
    InstrumentEntry entry = ParseEntry(resource + " " + options, false);
    const auto stored = std::find_if(m_stored.begin(), m_stored.end(), Named(entry.resource));
    if (stored != m_stored.end())
    {
        *stored = entry;
    }
    else
    {
        m_stored.push_back(entry);
    }
}

bool CInstrumentList::Remove(const wxString& resource)
{
    const auto stored = std::find_if(m_stored.begin(), m_stored.end(), Named(resource));
    if (stored == m_stored.end())
    {
        return false;
    }
    // An entry of the variable with this name, hidden by the stored one until now, shows again in
    // Entries.
    m_stored.erase(stored);
    return true;
}

std::vector<InstrumentEntry> CInstrumentList::Entries() const
{
    std::vector<InstrumentEntry> entries = m_stored;
    for (const InstrumentEntry& entry : m_environment)
    {
        // Tested against the growing result, so repeats within the variable are dropped too.
        if (std::none_of(entries.begin(), entries.end(), Named(entry.resource)))
        {
            entries.push_back(entry);
        }
    }
    return entries;
}
