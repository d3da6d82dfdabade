// Linked into every test program: the program takes its boards' locks in a folder of its own,
// made at its start and named to every program it starts through TELK_LOCK_FOLDER, so that
// tests running side by side, and a real station on this machine, never wait on each other's
// boards. A folder the caller already named is used as it is.

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <system_error>

namespace {

constexpr const char* kVariable = "TELK_LOCK_FOLDER";

class OwnLockFolder {
public:
    OwnLockFolder() {
        if (const char* named = std::getenv(kVariable); named != nullptr && *named != '\0') return;
        std::random_device random;
        std::ostringstream name;
        name << "telk-test-locks-" << std::hex << random() << random();
        std::error_code error;
        m_folder = std::filesystem::temp_directory_path(error) / name.str();
        std::filesystem::create_directories(m_folder, error);
        // Open to every user, as the machine's folder is: a test may run a program as another.
        std::filesystem::permissions(
            m_folder, std::filesystem::perms::all | std::filesystem::perms::sticky_bit, error);
#ifdef _WIN32
        _wputenv_s(L"TELK_LOCK_FOLDER", m_folder.c_str());
#else
        setenv(kVariable, m_folder.c_str(), 1);
#endif
    }
    ~OwnLockFolder() {
        std::error_code ignored;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
    }
    OwnLockFolder(const OwnLockFolder&) = delete;
    OwnLockFolder& operator=(const OwnLockFolder&) = delete;

private:
    std::filesystem::path m_folder;
};

const OwnLockFolder g_ownLockFolder;

}  // namespace
