#include "app/ConfigStore.h"

#include <sys/stat.h>

#include <cstdint>
#include <memory>

#include <wx/app.h>
#include <wx/convauto.h>
#include <wx/file.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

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

// Copies every entry under the current path of one store into another, by
// absolute key. Names that a path would misread are left out: no store
// the program wrote holds them.
void CopyEntries(wxConfigBase& from, wxConfigBase& to)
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
            to.Write(prefix + name, value);
        }
    }
    wxArrayString groups;
    for (bool more = from.GetFirstGroup(name, cookie); more; more = from.GetNextGroup(name, cookie))
    {
        groups.Add(name);
    }
    for (const wxString& group : groups)
    {
        if (group.empty() || group == "." || group == "..")
        {
            continue;
        }
        from.SetPath(prefix + group);
        to.SetPath(prefix + group);
        CopyEntries(from, to);
        from.SetPath(path);
    }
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

    ~CConfigStore() override { Flush(); }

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
        wxMemoryInputStream nothing("", 0);
        wxFileConfig entries(nothing);
        entries.SetExpandEnvVars(false);
        const wxString path = GetPath();
        SetPath("/");
        CopyEntries(*this, entries);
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
    bool m_unreadable = false;
    bool m_ownWriter = true;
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
    auto* config = new CConfigStore(appName, localFile, style, CStoreConv());
    wxSetAssertHandler(assertHandler);
    // Every read of a missing key that supplies a default also stores it.
    config->SetRecordDefaults(true);
    // Stored script lines and commands may hold "$HOME" or "${X}": they must
    // come back as typed, not expanded.
    config->SetExpandEnvVars(false);
    return config;
}
