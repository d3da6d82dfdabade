// Stand-ins for driver libraries. Built as: one that lacks most of the seven functions
// (TELK_FAKE_PARTIAL); one with all seven whose message call fills the whole buffer without a
// terminating NUL; on Windows, one whose message call says which copy of its own dependency
// was loaded (TELK_FAKE_DEPENDENT), and one of the other bitness.

#include <cstdint>
#include <cstring>

#include "driver/DriverCall.h"

TELK_DRIVER_EXPORT std::int32_t TELK_DRIVER_CALL qdswTelk_init(const char*, std::int16_t,
                                                               std::int16_t,
                                                               std::uint32_t* session) {
    *session = 7;
    return 0;
}

TELK_DRIVER_EXPORT std::int32_t TELK_DRIVER_CALL qdswTelk_close(std::uint32_t) { return 0; }

#ifndef TELK_FAKE_PARTIAL

TELK_DRIVER_EXPORT std::int32_t TELK_DRIVER_CALL qdswTelk_ReadNonvol(std::uint32_t, std::int16_t,
                                                                     std::uint8_t*) {
    return 0;
}

TELK_DRIVER_EXPORT std::int32_t TELK_DRIVER_CALL qdswTelk_DownloadNonvol(std::uint32_t,
                                                                         std::int16_t,
                                                                         std::uint8_t*) {
    return 0;
}

TELK_DRIVER_EXPORT std::int32_t TELK_DRIVER_CALL qdswTelk_getOdometers(std::uint32_t, std::int16_t,
                                                                       std::int32_t, std::int32_t*,
                                                                       std::int32_t*) {
    return 0;
}

TELK_DRIVER_EXPORT std::int32_t TELK_DRIVER_CALL qdswTelk_resetOdometers(std::uint32_t,
                                                                         std::int16_t,
                                                                         std::int32_t*) {
    return 0;
}

#ifdef TELK_FAKE_DEPENDENT
extern "C" __declspec(dllimport) const char* DependencyOrigin();

TELK_DRIVER_EXPORT std::int32_t TELK_DRIVER_CALL qdswTelk_error_message(std::uint32_t, std::int32_t,
                                                                        char* message) {
    std::strcpy(message, DependencyOrigin());
    return 0;
}
#else
TELK_DRIVER_EXPORT std::int32_t TELK_DRIVER_CALL qdswTelk_error_message(std::uint32_t, std::int32_t,
                                                                        char* message) {
    std::memset(message, 'A', 1024);
    return 0;
}
#endif

#endif
