#include "gui/TranscriptSettings.h"

#include <wx/config.h>

namespace
{

const wxString kGroup = "/Transcript/";

} // namespace

bool operator==(const TranscriptSettings& a, const TranscriptSettings& b)
{
    return a.saveFormat == b.saveFormat && a.recordFile == b.recordFile &&
           a.recordFormat == b.recordFormat && a.recording == b.recording &&
           a.keepRowsOn == b.keepRowsOn && a.keepRows == b.keepRows;
}

TranscriptSettings ReadTranscriptSettings(wxConfigBase* config)
{
    TranscriptSettings settings;
    if (config == nullptr)
    {
        return settings;
    }
    // A store that records the defaults it is asked for gets none of these:
    // they are written only once they differ from them.
    const bool recordDefaults = config->IsRecordingDefaults();
    config->SetRecordDefaults(false);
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
    config->SetRecordDefaults(recordDefaults);
    return settings;
}

void WriteTranscriptSettings(wxConfigBase* config, const TranscriptSettings& settings)
{
    if (config == nullptr)
    {
        return;
    }
    // A user who never saved, recorded or limited the list keeps a settings
    // file without the group.
    if (settings == TranscriptSettings())
    {
        config->DeleteGroup("/Transcript");
        return;
    }
    config->Write(kGroup + "SaveFormat", settings.saveFormat);
    config->Write(kGroup + "RecordFile", settings.recordFile);
    config->Write(kGroup + "RecordFormat", settings.recordFormat);
    config->Write(kGroup + "Recording", settings.recording);
    config->Write(kGroup + "KeepRowsOn", settings.keepRowsOn);
    config->Write(kGroup + "KeepRows", settings.keepRows);
}
