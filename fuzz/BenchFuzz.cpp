// The bench file reader on arbitrary text: a bench or a BenchFileError, nothing else. A bench
// that reads is written and read back equal, and its alterations apply without complaint.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "simulator/BenchFile.h"

using telk::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    telk::Bench bench;
    try {
        bench = telk::ParseBench(text, "fuzz.json");
    } catch (const telk::BenchFileError& error) {
        Check(std::string(error.what()).find("fuzz.json") != std::string::npos,
              "a refusal names the file", error.what());
        return 0;
    }

    const std::string written = telk::BenchJson(bench);
    try {
        Check(telk::ParseBench(written, "written") == bench, "a bench reads back as written",
              written);
    } catch (const telk::BenchFileError& error) {
        Check(false, "a written bench reads back", error.what());
    }
    for (const auto& slot : bench.slots) {
        if (!slot) continue;
        telk::NonVolImage image = slot->image;
        try {
            telk::AlterImage(slot->faults.alterOnWrite, image);
        } catch (const telk::BenchFileError& error) {
            Check(false, "the alterations of a bench that reads apply", error.what());
        }
    }
    return 0;
}
