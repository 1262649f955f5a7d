// The settings store with arbitrary bytes as its file: the bytes are written
// to a scratch file, which the program's own CreateConfigStore opens; the
// window's values are read from it as the window reads them
// (gui/SettingsValues), written back, flushed, and read again from a store
// opened anew on the written file.
//
// What must hold:
// - reading never fails: geometry is positive, commands are trimmed and not
//   empty, script files exist and no list entry is the end marker;
// - a flush that reports success has written the file; one that fails has
//   left it as it was;
// - the values read back after the round trip are those that were written.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>

#include "app/ConfigStore.h"
#include "gui/SettingsValues.h"

namespace
{

std::string g_storeFile;

void Check(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

void WriteBytes(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    Check(file != nullptr, "the scratch file can be written");
    Check(size == 0 || std::fwrite(data, 1, size, file) == size, "the scratch file takes the bytes");
    std::fclose(file);
}

std::string ReadBytes(const std::string& path)
{
    std::string bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
    {
        return bytes;
    }
    char buffer[65536];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
    {
        bytes.append(buffer, count);
    }
    std::fclose(file);
    return bytes;
}

bool IsTrimmed(const wxString& text)
{
    wxString trimmed = text;
    trimmed.Trim(true).Trim(false);
    return trimmed == text;
}

void CheckValues(const SettingsValues& values)
{
    Check(values.x > 0 && values.y > 0, "the position read is positive");
    Check(values.width > 0 && values.height > 0, "the size read is positive");
    for (const wxString& command : values.commands)
    {
        Check(!command.empty() && IsTrimmed(command), "commands are trimmed and not empty");
    }
    for (const wxString& path : values.scriptFiles)
    {
        Check(path != "undefined", "the end marker ends the script file list");
        Check(wxFileName::Exists(path, wxFILE_EXISTS_REGULAR), "listed script files exist");
    }
}

// Says which values differ, for the report of a finding.
void PrintDifferences(const SettingsValues& a, const SettingsValues& b)
{
    auto text = [](const wxString& value) { return std::string(value.utf8_str()); };
    auto list = [&](const wxArrayString& items)
    {
        std::string joined;
        for (const wxString& item : items)
        {
            joined += "[" + text(item) + "]";
        }
        return joined;
    };
    const std::pair<std::string, std::string> fields[] = {
        {std::to_string(a.x) + "," + std::to_string(a.y) + " " + std::to_string(a.width) + "x" +
             std::to_string(a.height) + " page " + std::to_string(a.page),
         std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.width) + "x" +
             std::to_string(b.height) + " page " + std::to_string(b.page)},
        {text(a.lastSelectedScript), text(b.lastSelectedScript)},
        {list(a.scriptFiles), list(b.scriptFiles)},
        {text(a.scriptText), text(b.scriptText)},
        {list(a.commands), list(b.commands)},
        {text(a.sendHeader), text(b.sendHeader)},
        {text(a.readHeader), text(b.readHeader)},
        {text(a.sendFile), text(b.sendFile)},
        {text(a.readFile), text(b.readFile)},
        {list(a.firmwareFiles), list(b.firmwareFiles)},
    };
    for (const auto& field : fields)
    {
        if (field.first != field.second)
        {
            std::fprintf(stderr, "written: <%s>\nread:    <%s>\n", field.first.c_str(),
                         field.second.c_str());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static wxInitializer initializer;
    // A failed assertion of the toolkit is a finding: the program shows a
    // dialog for it.
    wxSetAssertHandler(
        [](const wxString& file, int line, const wxString& func, const wxString& cond,
           const wxString& msg)
        {
            std::fprintf(stderr, "toolkit assertion %s failed in %s (%s:%d) %s\n",
                         static_cast<const char*>(cond.utf8_str()),
                         static_cast<const char*>(func.utf8_str()),
                         static_cast<const char*>(file.utf8_str()), line,
                         static_cast<const char*>(msg.utf8_str()));
            std::abort();
        });
    // The store complains about every bad line; the fuzzer's output stays readable.
    wxLog::EnableLogging(false);
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                         "/vrx-fuzz-settings-XXXXXX";
    Check(mkdtemp(&folder[0]) != nullptr, "a scratch folder can be made");
    g_storeFile = folder + "/VrxTerm.ini";
    // Left behind when the fuzzer stops at a finding: it shows what was written.
    std::atexit(
        []
        {
            std::remove(g_storeFile.c_str());
            // Where the store puts aside the lines of a damaged file.
            std::remove((g_storeFile + ".damaged").c_str());
            rmdir(g_storeFile.substr(0, g_storeFile.rfind('/')).c_str());
        });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WriteBytes(g_storeFile, data, size);
    const wxString path = wxString::FromUTF8(g_storeFile.c_str());

    SettingsValues written;
    {
        std::unique_ptr<wxFileConfig> store(CreateConfigStore(path));
        written = ReadSettingsValues(store.get());
        CheckValues(written);
        WriteSettingsValues(store.get(), written);
        if (!FlushSettings(store.get()))
        {
            // The store keeps away from a file it could not read.
            Check(ReadBytes(g_storeFile) == std::string(reinterpret_cast<const char*>(data), size),
                  "a failed write leaves the file as it was");
            return 0;
        }
    }

    std::unique_ptr<wxFileConfig> reopened(CreateConfigStore(path));
    // Written for certain: a flush that reports success has written the file.
    Check(reopened->Exists("/MainFrame/x") && reopened->Exists("/BinData/BinDataReadFile"),
          "a flush that reports success wrote the store to its file");
    const SettingsValues read = ReadSettingsValues(reopened.get());
    CheckValues(read);
    if (read != written)
    {
        PrintDifferences(written, read);
    }
    Check(read == written, "the values written are read back unchanged");
    return 0;
}
