#pragma once

#include <cstddef>
#include <cstdint>

/// The calling convention of the seven C functions of a driver library: stdcall on 32-bit
/// Windows, as the carrier's library uses; elsewhere the platform's C convention. The loader
/// and the simulator's exports both take it and the functions' types from here, so the two
/// sides cannot disagree.
#if defined(_WIN32) && !defined(_WIN64)
#define TELK_DRIVER_CALL __stdcall
#else
#define TELK_DRIVER_CALL
#endif

/// How a library built here exports one of the seven functions (the simulator, the tests'
/// stand-ins): undecorated C names, visible outside the library.
#ifdef _WIN32
#define TELK_DRIVER_EXPORT extern "C" __declspec(dllexport)
#else
#define TELK_DRIVER_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace telk {

// The C signatures of the seven functions, written from the library's documented arguments.
extern "C" {
using InitFunction = std::int32_t(TELK_DRIVER_CALL*)(const char* resource, std::int16_t idQuery,
                                                     std::int16_t reset, std::uint32_t* session);
using CloseFunction = std::int32_t(TELK_DRIVER_CALL*)(std::uint32_t session);
using ImageFunction = std::int32_t(TELK_DRIVER_CALL*)(std::uint32_t session, std::int16_t slot,
                                                      std::uint8_t* image);
using GetOdometersFunction = std::int32_t(TELK_DRIVER_CALL*)(std::uint32_t session,
                                                             std::int16_t slot, std::int32_t count,
                                                             std::int32_t* counts,
                                                             std::int32_t* countRef);
using ResetOdometersFunction = std::int32_t(TELK_DRIVER_CALL*)(std::uint32_t session,
                                                               std::int16_t slot,
                                                               std::int32_t* count);
using ErrorMessageFunction = std::int32_t(TELK_DRIVER_CALL*)(std::uint32_t session,
                                                             std::int32_t status, char* message);
}

/// The size of the buffer the error message function fills, its terminating NUL included.
inline constexpr std::size_t kErrorMessageSize = 1024;

}  // namespace telk
