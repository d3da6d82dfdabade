// The JSON record reader on arbitrary text: a record or a RecordJsonError, nothing else. A
// record that reads is written, formatted and read back equal.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "json/RecordJson.h"
#include "nonvol/NonVolImage.h"

using telk::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    telk::NonVolRecord record;
    try {
        record = telk::ParseRecordJson(text);
    } catch (const telk::RecordJsonError&) {
        return 0;
    }
    Check(record.ID.size() == telk::kIdSize, "ID holds exactly its 39 bytes");

    const std::string written = telk::FormatJson(telk::RecordToJson(record));
    try {
        Check(telk::ParseRecordJson(written) == record, "a record reads back as written", written);
    } catch (const telk::RecordJsonError& error) {
        Check(false, "a written record reads back", error.what());
    }
    // Every field of a record that reads fits the board's image.
    Check(telk::FromImage(telk::ToImage(record)) == record, "the record survives its image");
    return 0;
}
