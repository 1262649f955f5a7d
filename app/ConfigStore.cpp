#include "app/ConfigStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>

#include <wx/app.h>
#include <wx/convauto.h>
#include <wx/file.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

#include "gui/SettingsValues.h"

namespace
{

// Reads a store file in whatever encoding it comes (a byte order mark, else
// UTF-8, else Latin-1, as the toolkit does) but always writes UTF-8. The
// toolkit's own choice writes a file that began with a UTF-16 mark back as
// UTF-16 without the mark, which the next start reads as garbage. It notes
// whether the last text it read failed to convert: the store then keeps away
// from the file.
class CStoreConv : public wxMBConv
{
public:
    CStoreConv() : m_lastReadFailed(std::make_shared<bool>(false)) {}
    CStoreConv(const CStoreConv& other) : wxMBConv(), m_lastReadFailed(other.m_lastReadFailed) {}

    size_t ToWChar(wchar_t* dst, size_t dstLen, const char* src,
                   size_t srcLen = wxNO_LEN) const override
    {
        const size_t result = m_read.ToWChar(dst, dstLen, src, srcLen);
        *m_lastReadFailed = result == wxCONV_FAILED;
        // The reader lets through sequences that name no character (beyond
        // U+10FFFF, or a surrogate), which the writer then refuses: the whole
        // file would not be written. They become the replacement character.
        for (size_t i = 0; dst != nullptr && result != wxCONV_FAILED && i < result; ++i)
        {
            const auto code = static_cast<uint32_t>(dst[i]);
            if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            {
                dst[i] = 0xFFFD;
            }
        }
        return result;
    }
    size_t FromWChar(char* dst, size_t dstLen, const wchar_t* src,
                     size_t srcLen = wxNO_LEN) const override
    {
        return wxConvUTF8.FromWChar(dst, dstLen, src, srcLen);
    }
    size_t GetMBNulLen() const override { return 1; }
    wxMBConv* Clone() const override { return new CStoreConv(*this); }

    std::shared_ptr<bool> LastReadFailed() const { return m_lastReadFailed; }

private:
    wxConvAuto m_read;
    std::shared_ptr<bool> m_lastReadFailed;
};

// A name below a group ("" for the root), with the program's spelling where
// the name is the program's (see IsSettingsKey): "comm", "cmdlist" gives
// "Comm/CmdList".
wxString Spelled(const wxString& group, const wxString& name, bool isGroup)
{
    const wxString path = group.empty() ? name : group + "/" + name;
    wxString spelled;
    const bool ours = isGroup ? IsSettingsKey(path, wxEmptyString, &spelled)
                              : IsSettingsKey(group, name, &spelled);
    return ours ? spelled : path;
}

// Copies every entry under the current path of one store into another, by
// absolute key, under group: that path in the program's spelling, without
// its leading "/". The toolkit keeps a name as the file first spelled it
// and finds it in any letter case; the next start, though, reads only the
// program's spelling as the program's. Names that a path would misread are
// left out: no store the program wrote holds them.
void CopyEntries(wxConfigBase& from, wxConfigBase& to, const wxString& group)
{
    const wxString path = from.GetPath();
    const wxString prefix = path == "/" ? wxString("/") : path + "/";
    wxString name;
    long cookie = 0;
    for (bool more = from.GetFirstEntry(name, cookie); more; more = from.GetNextEntry(name, cookie))
    {
        wxString value;
        if (!name.empty() && name.Find('/') == wxNOT_FOUND && name != "." && name != ".." &&
            from.Read(name, &value))
        {
            to.Write("/" + Spelled(group, name, false), value);
        }
    }
    wxArrayString groups;
    for (bool more = from.GetFirstGroup(name, cookie); more; more = from.GetNextGroup(name, cookie))
    {
        groups.Add(name);
    }
    for (const wxString& below : groups)
    {
        if (below.empty() || below == "." || below == "..")
        {
            continue;
        }
        from.SetPath(prefix + below);
        CopyEntries(from, to, Spelled(group, below, true));
        from.SetPath(path);
    }
}

// A settings file's lines that are the program's, and whether it held others.
struct OwnLines
{
    std::string text; // each line followed by "\n"
    bool foreign = false;
    // Lines the toolkit reads other than they stand, whose entries are to be
    // written anew: a group or key that came twice, a control character, a
    // name of other letter case than the program's.
    bool rewrite = false;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string Trimmed(const std::string& line)
{
    size_t start = 0;
    size_t end = line.size();
    while (start < end && IsBlank(line[start]))
    {
        ++start;
    }
    while (end > start && IsBlank(line[end - 1]))
    {
        --end;
    }
    return line.substr(start, end - start);
}

// Names as the file holds them, byte for byte: the program's are ASCII.
wxString Bytes(const std::string& text)
{
    return wxString::From8BitData(text.data(), text.size());
}

// Whether the line is the program's, within the group of the last header;
// every header sets the group, one that is not the program's to none.
// respelled: whether the line spells a name of the program's otherwise.
bool IsOwnLine(const std::string& line, std::string& group, bool& respelled)
{
    respelled = false;
    wxString spelling;
    const std::string text = Trimmed(line);
    if (text.empty() || text[0] == ';' || text[0] == '#')
    {
        return true;
    }
    if (text[0] == '[')
    {
        group.clear();
        if (text.size() < 3 || text.back() != ']')
        {
            return false;
        }
        std::string name = text.substr(1, text.size() - 2);
        if (name[0] == '/')
        {
            name.erase(0, 1);
        }
        if (name.empty() || !IsSettingsKey(Bytes(name), wxEmptyString, &spelling))
        {
            return false;
        }
        group = name;
        respelled = spelling != Bytes(name);
        return true;
    }
    const size_t equals = text.find('=');
    if (equals == std::string::npos || group.empty())
    {
        return false;
    }
    const std::string key = Trimmed(text.substr(0, equals));
    if (key.empty() || !IsSettingsKey(Bytes(group), Bytes(key), &spelling))
    {
        return false;
    }
    respelled = spelling != Bytes(group + "/" + key);
    return true;
}

// What a line of the program's names, as the toolkit tells names apart
// (ignoring case): "[group" for a header, "group=key" for an entry, nothing
// for a blank line or a comment.
std::string LineName(const std::string& line, const std::string& group)
{
    const std::string text = Trimmed(line);
    if (text.empty() || text[0] == ';' || text[0] == '#')
    {
        return std::string();
    }
    std::string name =
        text[0] == '[' ? "[" + group : group + "=" + Trimmed(text.substr(0, text.find('=')));
    for (char& c : name)
    {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

// The whole file; false when it cannot be read.
bool ReadWholeFile(const wxString& path, std::string& bytes)
{
    std::FILE* file = std::fopen(path.fn_str(), "rb");
    if (file == nullptr)
    {
        return false;
    }
    char buffer[65536];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    {
        bytes.append(buffer, count);
    }
    const bool read = std::ferror(file) == 0;
    std::fclose(file);
    return read;
}

// Reads the file's lines as the toolkit does (LF, CR LF or a lone CR end a
// line) and keeps blank lines, comments, and the headers and entries of the
// program's groups and keys. False for a file that cannot be read, or one in
// UTF-16 or UTF-32, whose lines the toolkit's reader alone finds.
bool ReadOwnLines(const wxString& path, OwnLines& own)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
    {
        return false;
    }
    const std::string utf8Mark = "\xef\xbb\xbf";
    size_t start = bytes.compare(0, utf8Mark.size(), utf8Mark) == 0 ? utf8Mark.size() : 0;
    if (start == 0 && bytes.size() >= 2 &&
        (bytes.compare(0, 2, "\xff\xfe") == 0 || bytes.compare(0, 2, "\xfe\xff") == 0 ||
         bytes.compare(0, 2, std::string(2, '\0')) == 0))
    {
        return false;
    }
    own.text.reserve(bytes.size());
    std::string group;
    std::unordered_set<std::string> names;
    while (start < bytes.size())
    {
        size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string::npos)
        {
            end = bytes.size();
        }
        const std::string line = bytes.substr(start, end - start);
        bool respelled = false;
        if (IsOwnLine(line, group, respelled))
        {
            own.text += line;
            own.text += '\n';
            const std::string name = LineName(line, group);
            own.rewrite =
                own.rewrite || respelled || (!name.empty() && !names.insert(name).second) ||
                std::any_of(line.begin(), line.end(),
                            [](char c) { return (c >= 0 && c < ' ' && c != '\t') || c == '\x7f'; });
        }
        else
        {
            own.foreign = true;
        }
        start = end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return true;
}

// The program's store. It differs from the toolkit's in three ways, each
// after a file the program never writes:
// - A file that exists but could not be read is never written: the toolkit
//   then skips the write and still reports success, so the settings of the
//   run would be lost without a word. Its Flush fails instead.
// - The file is written from the entries, not from the lines that were read:
//   the toolkit keeps a line whose key came twice and writes it back, so the
//   next start read an old value in place of the one written.
// A failed write leaves the old file as it was (a temporary file renamed
// over it), and Flush returns false.
class CConfigStore : public wxFileConfig
{
public:
    CConfigStore(const wxString& appName, const wxString& localFile, long style,
                 const CStoreConv& conv)
        : wxFileConfig(appName, wxEmptyString, localFile, wxEmptyString, style, conv),
          m_path(localFile.empty() ? wxFileConfig::GetLocalFileName(appName, style) : localFile)
    {
        m_unreadable = wxFileName::FileExists(m_path) &&
                       (*conv.LastReadFailed() || !wxFile::Access(m_path, wxFile::read));
        // Entries of a system-wide file are not the user's: the toolkit's own
        // writer keeps them out of the user's file.
        m_ownWriter = (style & wxCONFIG_USE_GLOBAL_FILE) == 0 ||
                      !wxFileName::FileExists(wxFileConfig::GetGlobalFileName(appName));
        // The base's destructor would write with the toolkit's writer.
        DisableAutoSave();
    }

    // A damaged file: the store holds the program's lines of it, and writes
    // them over it, without the rest, once a copy of it is kept beside it.
    // Without a copy the file is never written.
    CConfigStore(const wxString& path, wxInputStream& ownLines, const CStoreConv& conv,
                 const wxString& copy)
        : wxFileConfig(ownLines, conv), m_path(path), m_unreadable(copy.empty()), m_dirty(true)
    {
        DisableAutoSave();
        m_notice = copy.empty()
                       ? "The settings file '" + path +
                             "' is damaged and no copy of it could be kept, so the program "
                             "starts with defaults for what could not be read and leaves the "
                             "file as it is."
                       : "The settings file '" + path +
                             "' was damaged: the program starts with defaults for what could not "
                             "be read, and a copy of the damaged file is kept as '" +
                             copy + "'.";
    }

    ~CConfigStore() override { Flush(); }

    const wxString& Notice() const { return m_notice; }

    // Whether every line read is one entry or header, each once, so that
    // the lines can be written as they are, without a copy of the entries.
    void SetLinesAreEntries(bool linesAreEntries) { m_linesAreEntries = linesAreEntries; }

    bool Flush(bool currentOnly = false) override
    {
        if (m_unreadable)
        {
            return false;
        }
        if (!m_ownWriter)
        {
            return wxFileConfig::Flush(currentOnly);
        }
        if (!m_dirty)
        {
            return true;
        }
        if (m_linesAreEntries)
        {
            // Copying 100,000 history entries would take a second.
            if (!WriteFile(*this))
            {
                return false;
            }
            m_dirty = false;
            return true;
        }
        wxMemoryInputStream nothing("", 0);
        wxFileConfig entries(nothing);
        entries.SetExpandEnvVars(false);
        const wxString path = GetPath();
        SetPath("/");
        CopyEntries(*this, entries, wxEmptyString);
        SetPath(path);
        if (!WriteFile(entries))
        {
            return false;
        }
        m_dirty = false;
        return true;
    }

    bool RenameEntry(const wxString& oldName, const wxString& newName) override
    {
        m_dirty = true;
        return wxFileConfig::RenameEntry(oldName, newName);
    }
    bool RenameGroup(const wxString& oldName, const wxString& newName) override
    {
        m_dirty = true;
        return wxFileConfig::RenameGroup(oldName, newName);
    }
    bool DeleteEntry(const wxString& key, bool groupIfEmptyAlso = true) override
    {
        m_dirty = true;
        return wxFileConfig::DeleteEntry(key, groupIfEmptyAlso);
    }
    bool DeleteGroup(const wxString& key) override
    {
        m_dirty = true;
        return wxFileConfig::DeleteGroup(key);
    }
    bool DeleteAll() override
    {
        m_dirty = false;
        return wxFileConfig::DeleteAll();
    }

protected:
    bool DoWriteString(const wxString& key, const wxString& value) override
    {
        m_dirty = true;
        return wxFileConfig::DoWriteString(key, value);
    }
    bool DoWriteLong(const wxString& key, long value) override
    {
        m_dirty = true;
        return wxFileConfig::DoWriteLong(key, value);
    }
#if wxUSE_BASE64
    bool DoWriteBinary(const wxString& key, const wxMemoryBuffer& buffer) override
    {
        m_dirty = true;
        return wxFileConfig::DoWriteBinary(key, buffer);
    }
#endif

private:
    // Writes a temporary file next to the store's and renames it over the
    // store's file. Whatever fails, the old file stays as it was and no
    // temporary file is left behind (the toolkit's own temporary file stays
    // when its rename fails).
    bool WriteFile(wxFileConfig& entries) const
    {
        wxFile temp;
        const wxString tempName = wxFileName::CreateTempFileName(m_path, &temp);
        if (tempName.empty())
        {
            return false;
        }
        // The file keeps the permissions it had; a new one gets the usual ones.
        struct stat old;
        if (stat(m_path.fn_str(), &old) == 0)
        {
            chmod(tempName.fn_str(), old.st_mode & 07777);
        }
        else
        {
            const mode_t mask = umask(0777);
            umask(mask);
            chmod(tempName.fn_str(), 0666 & ~mask);
        }
        bool written = false;
        {
            wxFileOutputStream stream(temp);
            written = entries.Save(stream, wxConvUTF8) && stream.IsOk();
        }
        // On the disk before it replaces the old file.
        written = temp.Flush() && written;
        written = temp.Close() && written;
        if (!written || wxRename(tempName, m_path) != 0)
        {
            wxRemoveFile(tempName);
            return false;
        }
        return true;
    }

    wxString m_path;
    wxString m_notice;
    bool m_unreadable = false;
    bool m_ownWriter = true;
    bool m_linesAreEntries = false;
    bool m_dirty = false;
};

} // namespace

wxFileConfig* CreateConfigStore(const wxString& localFile)
{
    const long style = localFile.empty() ? wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE
                                         : wxCONFIG_USE_LOCAL_FILE;
    // The console base of the application object: the store needs no window
    // toolkit (the settings fuzz target links the toolkit's base only).
    const wxAppConsole* app = wxAppConsole::GetInstance();
    const wxString appName = app != nullptr ? app->GetAppName() : wxString("VrxTerm");
    // The toolkit asserts on a line without a key ("=value"), which only a
    // damaged file holds; in the program an assertion is a dialog before the
    // window opens. The line is read as an entry without a name, which
    // nothing reads and the store's writer leaves out.
    const wxAssertHandler_t assertHandler = wxSetAssertHandler(nullptr);
    CConfigStore* config = nullptr;
    const wxString path =
        localFile.empty() ? wxFileConfig::GetLocalFileName(appName, style) : localFile;
    OwnLines own;
    const bool read = ReadOwnLines(path, own);
    if (read && own.foreign)
    {
        // A damaged file: the toolkit's reader would log a line for each
        // line of junk, and keep the junk for good.
        const wxLogNull quiet;
        const wxString copy = path + ".damaged";
        const bool copied = wxCopyFile(path, copy, true);
        wxMemoryInputStream ownLines(own.text.data(), own.text.size());
        config = new CConfigStore(path, ownLines, CStoreConv(), copied ? copy : wxString());
    }
    else
    {
        config = new CConfigStore(appName, localFile, style, CStoreConv());
    }
    config->SetLinesAreEntries(read ? !own.rewrite : !wxFileName::Exists(path));
    wxSetAssertHandler(assertHandler);
    // Every read of a missing key that supplies a default also stores it.
    config->SetRecordDefaults(true);
    // Stored script lines and commands may hold "$HOME" or "${X}": they must
    // come back as typed, not expanded.
    config->SetExpandEnvVars(false);
    return config;
}

wxString DamagedStoreNotice(const wxConfigBase* config)
{
    const auto* store = dynamic_cast<const CConfigStore*>(config);
    return store != nullptr ? store->Notice() : wxString();
}
