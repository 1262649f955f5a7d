/*
 * Loads and stores the plot's settings under one config group. Reading starts from the defaults
 * and takes over a stored place, share or seconds only if it is valid, so one bad entry does not
 * spoil the others. Both functions accept a null config and then do nothing.
 */
#include "gui/PlotSettings.h"

#include <cmath>

#include <wx/config.h>

namespace
{

const wxString kGroup = "/Plot/";

} // namespace

// Writing uses this to detect untouched settings, so a new field must be compared here too, or a
// change to it alone would not be saved.
bool operator==(const PlotSettings& a, const PlotSettings& b)
{
    return a.shown == b.shown && a.place == b.place && a.share == b.share &&
           a.seconds == b.seconds;
}

PlotSettings ReadPlotSettings(wxConfigBase* config)
{
    PlotSettings settings;
    if (config == nullptr)
    {
        return settings;
    }
    const bool recordDefaults = config->IsRecordingDefaults();
    // With recording on, reading a missing key could write its default into the config; the
    // caller's setting is put back at the end.
    config->SetRecordDefaults(false);
    config->Read(kGroup + "Shown", &settings.shown, settings.shown);
    wxString place;
    if (config->Read(kGroup + "Place", &place) && (place == "below" || place == "beside"))
    {
        settings.place = place;
    }
    double share = 0;
    if (config->Read(kGroup + "Share", &share) && std::isfinite(share) &&
        share >= kLeastPlotShare && share <= kMostPlotShare)
    {
        settings.share = share;
    }
    long seconds = 0;
    if (config->Read(kGroup + "Seconds", &seconds) && seconds >= kLeastPlotSeconds &&
        seconds <= kMostPlotSeconds)
    {
        settings.seconds = seconds;
    }
    config->SetRecordDefaults(recordDefaults);
    return settings;
}

void WritePlotSettings(wxConfigBase* config, const PlotSettings& settings)
{
    if (config == nullptr)
    {
        return;
    }
    // A user who never opened the plot keeps a settings file without it.
    if (settings == PlotSettings())
    {
        // This also clears values saved earlier, once the settings are back at their defaults.
        config->DeleteGroup("/Plot");
        return;
    }
    config->Write(kGroup + "Shown", settings.shown);
    config->Write(kGroup + "Place", settings.place);
    config->Write(kGroup + "Share", settings.share);
    config->Write(kGroup + "Seconds", settings.seconds);
}
