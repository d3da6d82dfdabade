#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "platform/Utf8Path.h"

namespace telk::testing {

/// Names of the entries directly in a folder.
inline std::set<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(PathToUtf8(entry.path().filename()));
    }
    return names;
}

/// Names of the entries directly in a folder but the lock files (".lock") that guard a bench
/// there: they stay once made, by design.
inline std::set<std::string> FilesBesideLocks(const std::filesystem::path& folder) {
    std::set<std::string> names = FolderEntries(folder);
    std::erase_if(names, [](const std::string& name) { return name.ends_with(".lock"); });
    return names;
}

/// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TempFolder {
public:
    TempFolder() {
        std::random_device random;
        std::ostringstream name;
        name << "telk-test-" << std::hex << random() << random();
        m_path = std::filesystem::temp_directory_path() / name.str();
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    /// A name (UTF-8) inside the folder.
    std::filesystem::path operator/(const std::string& name) const {
        return m_path / PathFromUtf8(name);
    }

    /// Names of the entries directly in the folder.
    std::set<std::string> Entries() const { return FolderEntries(m_path); }
    /// The same, but the lock files.
    std::set<std::string> EntriesBesideLocks() const { return FilesBesideLocks(m_path); }

private:
    std::filesystem::path m_path;
};

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace telk::testing
