// What the window remembers of the transcript between runs: the format a
// save proposes, the recording's file, format and state, and the row limit.
#pragma once

#include <wx/string.h>

class wxConfigBase;

struct TranscriptSettings
{
    // Format names as the format table gives them ("text", "compact", "csv").
    wxString saveFormat = "csv";
    wxString recordFile;
    wxString recordFormat = "csv";
    // Whether a recording ran when the window closed. Kept for the user to
    // see in the file; a new run never resumes recording by itself.
    bool recording = false;
    bool keepRowsOn = false;
    long keepRows = 1000000;
};

bool operator==(const TranscriptSettings& a, const TranscriptSettings& b);

// "/Transcript"; values out of range read as their defaults.
TranscriptSettings ReadTranscriptSettings(wxConfigBase* config);
void WriteTranscriptSettings(wxConfigBase* config, const TranscriptSettings& settings);

// The row limit's bounds, as the window's field takes them.
constexpr long kLeastKeptRows = 1000;
constexpr long kMostKeptRows = 100000000;
