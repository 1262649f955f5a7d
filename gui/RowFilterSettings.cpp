/*
 * Saves the hidden row kinds in the config as a list of group keys and turns such a list back into
 * kinds. A group is written as soon as one of its kinds is hidden: SDT_LONG_PARAM alone saves
 * "Parameters", which reads back as all three kinds of that group.
 */
#include "gui/RowFilterSettings.h"

#include <wx/config.h>
#include <wx/tokenzr.h>

namespace
{

const wxString kGroup = "/Filter/";

} // namespace

RowFilterSettings ReadRowFilterSettings(wxConfigBase* config)
{
    RowFilterSettings settings;
    if (config == nullptr)
    {
        return settings;
    }
    // With recording on, reading a missing entry would write its default and so create the group
    // that WriteRowFilterSettings leaves out. The caller's setting is put back before returning.
    const bool recordDefaults = config->IsRecordingDefaults();
    config->SetRecordDefaults(false);
    wxString hidden;
    config->Read(kGroup + "Hidden", &hidden);
    wxStringTokenizer keys(hidden, ",");
    while (keys.HasMoreTokens())
    {
        // Spaces around a key are ignored, but its case matters in the comparison below.
        const wxString key = keys.GetNextToken().Trim(true).Trim(false);
        for (const RowTypeGroup& group : RowTypeGroups())
        {
            if (key == group.key)
            {
                settings.hidden |= KindsOf(group);
            }
        }
    }
    config->Read(kGroup + "Copies", &settings.copiesFiltered, settings.copiesFiltered);
    config->SetRecordDefaults(recordDefaults);
    return settings;
}

void WriteRowFilterSettings(wxConfigBase* config, const RowFilterSettings& settings)
{
    if (config == nullptr)
    {
        return;
    }
    // A user who never filtered keeps a settings file without it.
    if (settings.hidden.none() && !settings.copiesFiltered)
    {
        config->DeleteGroup("/Filter");
        return;
    }
    wxString hidden;
    for (const RowTypeGroup& group : RowTypeGroups())
    {
        if ((settings.hidden & KindsOf(group)).any())
        {
            hidden << (hidden.empty() ? "" : ",") << group.key;
        }
    }
    config->Write(kGroup + "Hidden", hidden);
    config->Write(kGroup + "Copies", settings.copiesFiltered);
}

// Gives display names rather than keys, in the order of RowTypeGroups, such as "Errors,
// Acknowledgements"; empty when nothing is hidden.
wxString HiddenGroupNames(const RowKindSet& hidden)
{
    wxString names;
    for (const RowTypeGroup& group : RowTypeGroups())
    {
        if ((hidden & KindsOf(group)).any())
        {
            names << (names.empty() ? "" : ", ") << group.name;
        }
    }
    return names;
}
