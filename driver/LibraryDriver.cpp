#include "driver/LibraryDriver.h"

#include <array>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "driver/DriverCall.h"

namespace telk {
namespace {

std::string LastLoadError() {
#ifdef _WIN32
    return std::system_category().message(static_cast<int>(GetLastError()));
#else
    const char* text = dlerror();
    return text ? text : "unknown error";
#endif
}

void* OpenLibrary(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        throw DriverLoadError("Driver library " + path.string() + " not found");
    }
#ifdef _WIN32
    void* handle = reinterpret_cast<void*>(LoadLibraryW(path.c_str()));
#else
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    if (handle == nullptr) {
        throw DriverLoadError("Driver library " + path.string() +
                              " cannot be loaded: " + LastLoadError());
    }
    return handle;
}

void CloseLibrary(void* handle) {
#ifdef _WIN32
    FreeLibrary(reinterpret_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

template <typename Function>
Function Bind(void* handle, const char* name, const std::filesystem::path& path) {
#ifdef _WIN32
    FARPROC address = GetProcAddress(reinterpret_cast<HMODULE>(handle), name);
#else
    void* address = dlsym(handle, name);
#endif
    if (address == nullptr) {
        throw DriverLoadError(std::string("Driver library ") + path.string() + " has no function " +
                              name);
    }
#ifdef _WIN32
    // Through the generic function pointer type, which compilers accept as a cast to any other.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
#else
    return reinterpret_cast<Function>(address);
#endif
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
