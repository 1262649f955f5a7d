#include "gui/SettingsValues.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include <wx/config.h>
#include <wx/filename.h>

namespace
{

constexpr long kDefaultX = 50;
constexpr long kDefaultY = 50;
constexpr long kDefaultClientWidth = 950;
constexpr long kDefaultClientHeight = 513;
// A script file list entry of this text ends the list.
const wxString kListEnd = "undefined";

// Stored as long and used as int: a value that is not positive, or too large
// for an int (it would wrap to any number, 0 and negative ones included),
// gives the default.
int ReadPositive(wxConfigBase* config, const wxString& key, long fallback)
{
    const long value = config->Read(key, fallback);
    return static_cast<int>(value > 0 && value <= std::numeric_limits<int>::max() ? value
                                                                                  : fallback);
}

wxString IndexKey(size_t index)
{
    return wxString::Format("%zu", index);
}

// The list entries "0", "1", ... of the current path, up to the first gap.
wxArrayString ReadList(wxConfigBase* config)
{
    wxArrayString items;
    wxString item;
    while (config->Read(IndexKey(items.size()), &item))
    {
        items.Add(item);
    }
    return items;
}

// Writes the list's items as the group's entries "0", "1", ... A list that
// only grew at its end (a command history) writes just its new items: each
// write of the store costs, and a history can hold 100,000 of them. Any
// other change deletes the group and writes it anew, so a list that became
// shorter leaves nothing stale behind.
void WriteList(wxConfigBase* config, const wxString& group, const wxArrayString& items)
{
    const wxString path = config->GetPath();
    config->SetPath(group);
    const wxArrayString stored = ReadList(config);
    // Entries past a gap, or other keys, are stale: the group is written anew.
    const bool onlyTheList =
        config->GetNumberOfEntries() == stored.size() && config->GetNumberOfGroups() == 0;
    config->SetPath(path);
    size_t first = 0;
    if (onlyTheList && stored.size() <= items.size() &&
        std::equal(stored.begin(), stored.end(), items.begin()))
    {
        first = stored.size();
    }
    else
    {
        config->DeleteGroup(group);
    }
    for (size_t index = first; index < items.size(); ++index)
    {
        config->Write(group + "/" + IndexKey(index), items[index]);
    }
}

// The groups the program writes and their keys; an empty list: the items
// of a list, "0", "1", ... The sensor's group is CChannelAssign's, the
// instruments' CInstrumentList's.
struct SettingsGroup
{
    const char* name;
    std::vector<const char*> keys;
};
const SettingsGroup kSettingsGroups[] = {
    {"MainFrame", {"x", "y", "w", "h"}},
    {"Notebook", {"sel"}},
    {"ChannelAssign", {"SelectedSensor"}},
    {"Script", {"LastSelectedScript", "CmdList"}},
    {"Script/FileList", {}},
    {"Comm/CmdList", {}},
    {"BinData", {"BinDataSendHdr", "BinDataReadHdr", "BinDataSendFile", "BinDataReadFile"}},
    {"FWU/FileList", {}},
    {"Instruments", {}},
    {"Transcript",
     {"SaveFormat", "RecordFile", "RecordFormat", "Recording", "KeepRowsOn", "KeepRows"}},
    {"Plot", {"Shown", "Place", "Share", "Seconds"}},
    {"Filter", {"Hidden", "Copies"}},
};

bool IsListIndex(const wxString& key)
{
    return !key.empty() && key.find_first_not_of("0123456789") == wxString::npos;
}

// As the toolkit's store tells group and key names apart.
bool SameName(const wxString& a, const wxString& b)
{
    return a.CmpNoCase(b) == 0;
}

} // namespace

bool IsSettingsKey(const wxString& group, const wxString& key, wxString* spelling)
{
    for (const SettingsGroup& known : kSettingsGroups)
    {
        const wxString name = known.name;
        if (key.empty())
        {
            const size_t length = group.length();
            if (length > 0 && length <= name.length() && SameName(name.Left(length), group) &&
                (length == name.length() || name[length] == '/'))
            {
                if (spelling != nullptr)
                {
                    *spelling = name.Left(length);
                }
                return true;
            }
        }
        else if (SameName(group, name))
        {
            wxString spelled = key;
            if (known.keys.empty())
            {
                if (!IsListIndex(key))
                {
                    return false;
                }
            }
            else
            {
                const auto found =
                    std::find_if(known.keys.begin(), known.keys.end(),
                                 [&](const char* own) { return SameName(own, key); });
                if (found == known.keys.end())
                {
                    return false;
                }
                spelled = *found;
            }
            if (spelling != nullptr)
            {
                *spelling = name + "/" + spelled;
            }
            return true;
        }
    }
    return false;
}

bool operator==(const SettingsValues& a, const SettingsValues& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
           a.page == b.page && a.lastSelectedScript == b.lastSelectedScript &&
           a.scriptFiles == b.scriptFiles && a.scriptText == b.scriptText &&
           a.commands == b.commands && a.sendHeader == b.sendHeader &&
           a.readHeader == b.readHeader && a.sendFile == b.sendFile && a.readFile == b.readFile &&
           a.firmwareFiles == b.firmwareFiles;
}

void ReadPlacement(wxConfigBase* config, SettingsValues& values)
{
    config->SetPath("/MainFrame");
    values.x = ReadPositive(config, "x", kDefaultX);
    values.y = ReadPositive(config, "y", kDefaultY);
    values.width = ReadPositive(config, "w", kDefaultClientWidth);
    values.height = ReadPositive(config, "h", kDefaultClientHeight);
    values.page = config->Read("/Notebook/sel", 0L);
}

void ReadTexts(wxConfigBase* config, SettingsValues& values)
{
    config->SetPath("/Script");
    values.lastSelectedScript.clear();
    config->Read("LastSelectedScript", &values.lastSelectedScript);

    config->SetPath("/Script/FileList");
    values.scriptFiles.clear();
    for (const wxString& path : ReadList(config))
    {
        if (path == kListEnd)
        {
            break;
        }
        // Files deleted since the last run drop out of the list.
        if (wxFileName::Exists(path, wxFILE_EXISTS_REGULAR))
        {
            values.scriptFiles.Add(path);
        }
    }

    values.scriptText = config->Read("/Script/CmdList", wxEmptyString);

    config->SetPath("/Comm/CmdList");
    values.commands.clear();
    for (wxString command : ReadList(config))
    {
        command.Trim(true).Trim(false);
        if (!command.empty())
        {
            values.commands.Add(command);
        }
    }

    config->SetPath("/BinData");
    values.sendHeader = config->Read("BinDataSendHdr", wxEmptyString);
    values.readHeader = config->Read("BinDataReadHdr", wxEmptyString);
    values.sendFile = config->Read("BinDataSendFile", wxEmptyString);
    values.readFile = config->Read("BinDataReadFile", wxEmptyString);

    config->SetPath("/FWU/FileList");
    values.firmwareFiles = ReadList(config);
}

SettingsValues ReadSettingsValues(wxConfigBase* config)
{
    SettingsValues values;
    ReadPlacement(config, values);
    ReadTexts(config, values);
    return values;
}

void WritePlacement(wxConfigBase* config, const SettingsValues& values)
{
    config->Write("/MainFrame/x", static_cast<long>(values.x));
    config->Write("/MainFrame/y", static_cast<long>(values.y));
    config->Write("/MainFrame/w", static_cast<long>(values.width));
    config->Write("/MainFrame/h", static_cast<long>(values.height));
    config->Write("/Notebook/sel", values.page);
}

void WriteTexts(wxConfigBase* config, const SettingsValues& values)
{
    config->SetPath("/Script");
    config->Write("LastSelectedScript", values.lastSelectedScript);
    WriteList(config, "FileList", values.scriptFiles);
    config->Write("CmdList", values.scriptText);

    config->SetPath("/Comm");
    WriteList(config, "CmdList", values.commands);

    config->SetPath("/BinData");
    config->Write("BinDataSendHdr", values.sendHeader);
    config->Write("BinDataReadHdr", values.readHeader);
    config->Write("BinDataSendFile", values.sendFile);
    config->Write("BinDataReadFile", values.readFile);

    config->SetPath("/FWU");
    WriteList(config, "FileList", values.firmwareFiles);
}

void WriteSettingsValues(wxConfigBase* config, const SettingsValues& values)
{
    WritePlacement(config, values);
    WriteTexts(config, values);
}

bool FlushSettings(wxConfigBase* config)
{
    if (config->Flush())
    {
        return true;
    }
    std::fputs("VrxTerm: the settings could not be written; the settings file keeps "
               "those of an earlier run.\n",
               stderr);
    return false;
}
