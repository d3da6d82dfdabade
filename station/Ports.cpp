/*
 * Reads the wall clock as the machine's local calendar date.
 */
#include "station/Ports.h"

#include <ctime>

namespace telk {

CivilDate SystemClock::Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // tm_mon 0 is January, returned as month 1.
    return CivilDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace telk
