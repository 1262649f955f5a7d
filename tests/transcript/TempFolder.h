// A folder of one test's own, removed with all it holds.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace transcripttest
{

class CTempFolder
{
public:
    CTempFolder()
    {
        const char* base = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset; otherwise the folder would land in the root.
        std::string pattern =
            std::string(base != nullptr && *base ? base : "/tmp") + "/vrxterm-transcript-XXXXXX";
        // mkdtemp replaces the X's in place, so it needs a writable buffer with a closing null.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) != nullptr)
        {
            // If mkdtemp fails, the path stays empty and the destructor removes nothing.
            m_path = name.data();
        }
    }
    ~CTempFolder()
    {
        if (!m_path.empty())
        {
            // With an error code remove_all reports failure without throwing, which a destructor
            // must not do.
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }

    // The names it holds, hidden ones too, sorted.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
        {
            names.push_back(entry.path().filename().string());
        }
        // A directory iterator gives names in no fixed order, so tests could not compare them
        // unsorted.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string m_path;
};

} // namespace transcripttest
