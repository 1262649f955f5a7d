// What the window remembers of the plot between runs: whether it was open,
// where it sits beside the list and how much of the room it takes, and the
// seconds the stream view shows.
#pragma once

#include <wx/string.h>

class wxConfigBase;

struct PlotSettings
{
    bool shown = false;
    // "below" or "beside" the list.
    wxString place = "below";
    // The plot's share of the room it splits with the list.
    double share = 0.6;
    long seconds = 10;
};

bool operator==(const PlotSettings& a, const PlotSettings& b);

// "/Plot"; values out of range read as their defaults.
PlotSettings ReadPlotSettings(wxConfigBase* config);
void WritePlotSettings(wxConfigBase* config, const PlotSettings& settings);

constexpr long kLeastPlotSeconds = 1;
constexpr long kMostPlotSeconds = 86400;
constexpr double kLeastPlotShare = 0.1;
constexpr double kMostPlotShare = 0.9;
