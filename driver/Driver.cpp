/*
 * Small text helpers for driver statuses, VXI resource names and read-failure messages.
 */
#include "driver/Driver.h"

#include <cstdio>

namespace telk {

std::string StatusHex(Status status) {
    // Nine bytes fit the eight hexadecimal digits of any 32-bit value plus the terminating NUL.
    char text[9];
    std::snprintf(text, sizeof text, "%X",
                  static_cast<unsigned>(static_cast<std::uint32_t>(status)));
    return text;
}

std::string ResourceName(std::string_view address) {
    return "VXI0::" + std::string(address) + "::INSTR";
}

std::string ErrorText(const std::string& caption) { return caption + "\n"; }

}  // namespace telk
