// The station file's reader on arbitrary bytes, read as the system's file and then as a user's
// over it: each is either read or refused with one message that names the file, holds no
// control byte (a NUL would cut it where it is shown) and stays short.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "carrier/StationConfig.h"

namespace {

using telk::fuzz::Check;

void ReadAs(telk::StationConfig& config, std::string_view bytes, telk::StationLayer layer) {
    try {
        telk::LayStationFile(config, bytes, "station.ini", layer);
        Check(config.slot.value >= 0 && config.slot.value <= 5, "a slot from 0 to 5");
        Check(config.name.value.size() <= 4 * telk::kMaxNameCharacters, "a bounded name",
              config.name.value);
    } catch (const telk::StationConfigError& error) {
        const std::string message = error.what();
        Check(message.starts_with("station.ini:"), "a refusal names the file and line", message);
        for (const char c : message) {
            Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F,
                  "a refusal holds no control byte", message);
        }
        Check(message.size() < 1000, "a refusal stays short", message);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    telk::StationConfig config;
    ReadAs(config, bytes, telk::StationLayer::System);
    ReadAs(config, bytes, telk::StationLayer::User);
    return 0;
}
