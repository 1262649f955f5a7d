// What the window remembers of the list's filter between runs: the kinds of
// rows it hides, by their groups' keys, and whether copies and saves leave
// them out too.
#pragma once

#include <wx/string.h>

#include "gui/RowTypes.h"

class wxConfigBase;

struct RowFilterSettings
{
    RowKindSet hidden;
    // Copies and saves are of every row unless the user asks for the view.
    bool copiesFiltered = false;
};

// "/Filter": "Hidden" lists the hidden groups' keys, comma-separated; keys
// it does not know are passed over.
RowFilterSettings ReadRowFilterSettings(wxConfigBase* config);
void WriteRowFilterSettings(wxConfigBase* config, const RowFilterSettings& settings);

// The names of the hidden groups, for the status beside the filter.
wxString HiddenGroupNames(const RowKindSet& hidden);
