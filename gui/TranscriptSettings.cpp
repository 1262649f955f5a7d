#include "gui/TranscriptSettings.h"

#include <wx/config.h>

namespace
{

const wxString kGroup = "/Transcript/";

} // namespace

TranscriptSettings ReadTranscriptSettings(wxConfigBase* config)
{
    TranscriptSettings settings;
    if (config == nullptr)
    {
        return settings;
    }
    config->Read(kGroup + "SaveFormat", &settings.saveFormat, settings.saveFormat);
    config->Read(kGroup + "RecordFile", &settings.recordFile, settings.recordFile);
    config->Read(kGroup + "RecordFormat", &settings.recordFormat, settings.recordFormat);
    config->Read(kGroup + "Recording", &settings.recording, settings.recording);
    config->Read(kGroup + "KeepRowsOn", &settings.keepRowsOn, settings.keepRowsOn);
    long keepRows = settings.keepRows;
    if (config->Read(kGroup + "KeepRows", &keepRows) && keepRows >= kLeastKeptRows &&
        keepRows <= kMostKeptRows)
    {
        settings.keepRows = keepRows;
    }
    return settings;
}

void WriteTranscriptSettings(wxConfigBase* config, const TranscriptSettings& settings)
{
    if (config == nullptr)
    {
        return;
    }
    config->Write(kGroup + "SaveFormat", settings.saveFormat);
    config->Write(kGroup + "RecordFile", settings.recordFile);
    config->Write(kGroup + "RecordFormat", settings.recordFormat);
    config->Write(kGroup + "Recording", settings.recording);
    config->Write(kGroup + "KeepRowsOn", settings.keepRowsOn);
    config->Write(kGroup + "KeepRows", settings.keepRows);
}
