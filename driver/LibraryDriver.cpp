#include "driver/LibraryDriver.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include <fstream>
#endif

#include "driver/DriverCall.h"
#include "platform/SharedLibrary.h"
#include "platform/Utf8Path.h"

namespace telk {
namespace {

#ifdef _WIN32
constexpr int kProgramBits = sizeof(void*) * 8;

// The bitness a Windows library file is built for (its PE header's machine), or 0 when the
// file is no library of this family.
int LibraryBits(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::array<unsigned char, 64> dosHeader{};
    if (!file.read(reinterpret_cast<char*>(dosHeader.data()), dosHeader.size()) ||
        dosHeader[0] != 'M' || dosHeader[1] != 'Z')
        return 0;
    const std::uint32_t peOffset = dosHeader[0x3C] | dosHeader[0x3D] << 8 | dosHeader[0x3E] << 16 |
                                   std::uint32_t{dosHeader[0x3F]} << 24;
    std::array<unsigned char, 6> peHeader{};
    if (!file.seekg(peOffset) ||
        !file.read(reinterpret_cast<char*>(peHeader.data()), peHeader.size()) ||
        peHeader[0] != 'P' || peHeader[1] != 'E' || peHeader[2] != 0 || peHeader[3] != 0)
        return 0;
    switch (peHeader[4] | peHeader[5] << 8) {
        case 0x014C:
            return 32;  // x86
        case 0x8664:
            return 64;  // x64
        default:
            return 0;
    }
}

// The system's own text for an error number, "%1" standing for the library's path.
std::string SystemMessage(DWORD error, const std::filesystem::path& path) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length ? WideToUtf8(std::wstring_view(buffer, length)) : std::string();
    LocalFree(buffer);
    while (!text.empty() && std::string_view(" .\r\n").find(text.back()) != std::string_view::npos)
        text.pop_back();
    if (text.empty()) return "Windows error " + std::to_string(error);
    for (std::size_t at; (at = text.find("%1")) != std::string::npos;)
        text.replace(at, 2, PathToUtf8(path));
    return text;
}

std::string SystemFolder() {
    std::array<wchar_t, MAX_PATH> folder{};
    const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (length == 0 || length >= folder.size()) return "the system folder";
    return WideToUtf8(std::wstring_view(folder.data(), length));
}

std::string LoadErrorText(DWORD error, const std::filesystem::path& path) {
    const int bits = LibraryBits(path);
    if (error == ERROR_BAD_EXE_FORMAT && bits != 0 && bits != kProgramBits) {
        return "it is a " + std::to_string(bits) + "-bit library and this is a " +
               std::to_string(kProgramBits) + "-bit program";
    }
    // The file is there (checked before loading), so what the loader did not find is a library
    // it depends on; the system's text ("The specified module could not be found") would send
    // the reader looking for the driver itself.
    if (error == ERROR_MOD_NOT_FOUND) {
        return "a library it depends on was not found. Its dependencies are looked for beside it "
               "(in " +
               PathToUtf8(path.parent_path()) + ") and in the system folders (" + SystemFolder() +
               "), never in the current folder or on PATH";
    }
    return SystemMessage(error, path);
}
#endif

void* OpenLibrary(const std::filesystem::path& path) {
    CheckDriverLibraryFile(path);
    // The library's own dependencies come from its folder and the system's, never from the
    // current folder or PATH, where anyone could have put a file of the same name. No error box
    // of the system's may stop the program either: the failure is reported here.
    const LoadedLibrary loaded = LoadSharedLibrary(path, LibrarySearch::LibraryFolderFirst);
    if (loaded.handle == nullptr) {
#ifdef _WIN32
        throw DriverLoadError("Driver library " + PathToUtf8(path) +
                              " cannot be loaded: " + LoadErrorText(loaded.windowsError, path));
#else
        throw DriverLoadError("Driver library " + PathToUtf8(path) +
                              " cannot be loaded: " + loaded.reason);
#endif
    }
    return loaded.handle;
}

void CloseLibrary(void* handle) { UnloadSharedLibrary(handle); }

template <typename Function>
Function Bind(void* handle, const char* name, const std::filesystem::path& path) {
    const LibraryFunction address = LibrarySymbol(handle, name);
    if (address == nullptr) {
        throw DriverLoadError("Driver library " + PathToUtf8(path) + " has no function " + name);
    }
    // Through the generic function pointer type, which compilers accept as a cast to any other.
    return reinterpret_cast<Function>(address);
}

}  // namespace

struct LibraryDriver::Symbols {
    InitFunction init;
    CloseFunction close;
    ImageFunction readNonvol;
    ImageFunction downloadNonvol;
    GetOdometersFunction getOdometers;
    ResetOdometersFunction resetOdometers;
    ErrorMessageFunction errorMessage;
};

void CheckDriverLibraryFile(const std::filesystem::path& path) {
    std::error_code error;
    // The file's status only: nothing is opened, so nothing here can block.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    const std::string name = "Driver library " + PathToUtf8(path);
    switch (status.type()) {
        case std::filesystem::file_type::regular:
            return;
        case std::filesystem::file_type::not_found:
            throw DriverLoadError(name + " not found");
        case std::filesystem::file_type::none:
            throw DriverLoadError(name + " cannot be opened: " + error.message());
        case std::filesystem::file_type::directory:
            throw DriverLoadError(name + " is a folder, not a library file");
        case std::filesystem::file_type::fifo:
            throw DriverLoadError(name + " is a FIFO, not a regular file");
        case std::filesystem::file_type::character:
        case std::filesystem::file_type::block:
            throw DriverLoadError(name + " is a device, not a regular file");
        default:
            throw DriverLoadError(name + " is not a regular file");
    }
}

LibraryDriver::LibraryDriver(const std::filesystem::path& path) {
    // A bare file name would make the loader search its folders (and a relative path does so
    // on Windows); the library is taken from exactly the path given.
    const std::filesystem::path fullPath = std::filesystem::absolute(path);
    m_handle = OpenLibrary(fullPath);
    try {
        m_symbols = std::make_unique<Symbols>(Symbols{
            Bind<InitFunction>(m_handle, "qdswTelk_init", fullPath),
            Bind<CloseFunction>(m_handle, "qdswTelk_close", fullPath),
            Bind<ImageFunction>(m_handle, "qdswTelk_ReadNonvol", fullPath),
            Bind<ImageFunction>(m_handle, "qdswTelk_DownloadNonvol", fullPath),
            Bind<GetOdometersFunction>(m_handle, "qdswTelk_getOdometers", fullPath),
            Bind<ResetOdometersFunction>(m_handle, "qdswTelk_resetOdometers", fullPath),
            Bind<ErrorMessageFunction>(m_handle, "qdswTelk_error_message", fullPath),
        });
    } catch (...) {
        CloseLibrary(m_handle);
        throw;
    }
}

LibraryDriver::~LibraryDriver() { CloseLibrary(m_handle); }

Status LibraryDriver::Init(const std::string& resource, std::int16_t idQuery, std::int16_t reset,
                           std::uint32_t& session) {
    return m_symbols->init(resource.c_str(), idQuery, reset, &session);
}

Status LibraryDriver::Close(std::uint32_t session) { return m_symbols->close(session); }

Status LibraryDriver::ReadNonvol(std::uint32_t session, std::int16_t slot, NonVolImage& image) {
    return m_symbols->readNonvol(session, slot, image.data());
}

Status LibraryDriver::DownloadNonvol(std::uint32_t session, std::int16_t slot, NonVolImage& image) {
    return m_symbols->downloadNonvol(session, slot, image.data());
}

Status LibraryDriver::GetOdometers(std::uint32_t session, std::int16_t slot, std::int32_t count,
                                   std::int32_t* counts, std::int32_t& countRef) {
    return m_symbols->getOdometers(session, slot, count, counts, &countRef);
}

Status LibraryDriver::ResetOdometers(std::uint32_t session, std::int16_t slot,
                                     std::int32_t& count) {
    return m_symbols->resetOdometers(session, slot, &count);
}

std::string LibraryDriver::ErrorMessage(std::uint32_t session, Status status) {
    std::array<char, kErrorMessageSize> message{};
    m_symbols->errorMessage(session, status, message.data());
    // A library that fills the whole buffer without a NUL still gives a bounded text.
    message.back() = '\0';
    return std::string(message.data());
}

}  // namespace telk
