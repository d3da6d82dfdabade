// Writes a journal of COUNT entries as a station writes them over a year, fast, for the
// benchmarks of scripts/bench: two lines per entry (before and after, as the programs write
// them), a serial number of its own per entry, slots, models and times that change, and
// rotated parts of ROTATE_MB megabytes beside the journal (0: one file).
//   make-journal JOURNAL COUNT [ROTATE_MB]
// Prints the id of the last entry and the serial number it wrote.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "journal/Journal.h"
#include "nonvol/NonVolImage.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: make-journal JOURNAL COUNT [ROTATE_MB]\n";
        return 2;
    }
    const std::filesystem::path journal = argv[1];
    const long long count = std::atoll(argv[2]);
    const std::uint64_t rotate = telk::RotationBytes(argc == 4 ? std::atoi(argv[3]) : 64);
    const char* models[] = {"LX520A", "LX210-S-20340-1", "LX410", "LX820B"};
    const auto start = std::chrono::system_clock::time_point(std::chrono::seconds(1767225600));

    telk::NonVolRecord record;
    record.Model = 10520;
    record.MaxRelays = 16;
    record.ID = "LX520A";
    std::ofstream out;
    std::uint64_t size = 0;
    std::string lastId;
    std::int32_t lastSerial = 0;
    const auto open = [&] {
        out.close();
        out.open(journal, std::ios::binary | std::ios::trunc);
        size = 0;
    };
    open();
    for (long long n = 0; n < count; ++n) {
        const auto time = start + std::chrono::seconds(30 * n);
        if (rotate > 0 && size >= rotate) {
            out.close();
            std::filesystem::rename(journal, telk::JournalPartName(journal, time));
            open();
        }
        char id[17];
        std::snprintf(id, sizeof id, "%016llx",
                      0x5eed000000000000ULL + static_cast<unsigned long long>(n) * 0x9E3779B1ULL);
        telk::JournalBefore before;
        before.id = id;
        before.time = telk::UtcTimestamp(time);
        before.station = "bench-7";
        before.user = "tech";
        before.program = "telk-nonvol-cli 1.49.01";
        before.action = "program";
        before.resource = "VXI0::17::INSTR";
        before.slot = static_cast<int>(1 + n % 6);
        before.driver.path = "/home/tech/.local/share/telk-nonvol/bench.json";
        before.model = models[n % 4];
        record.SerialNumber = 0;
        before.before = telk::ToImage(record);
        record.SerialNumber = static_cast<std::int32_t>(1000000 + n);
        before.written = telk::ToImage(record);
        telk::JournalAfter after;
        after.id = before.id;
        after.time = telk::UtcTimestamp(time + std::chrono::milliseconds(180));
        after.readBack = before.written;
        after.result = n % 50 == 7 ? telk::journal_result::kFail : telk::journal_result::kPass;
        after.calls = {{"ReadNonvol", 0}, {"DownloadNonvol", 0}, {"ReadNonvol", 0}};
        const std::string lines =
            telk::BeforeLineJson(before).dump() + '\n' + telk::AfterLineJson(after).dump() + '\n';
        out << lines;
        size += lines.size();
        lastId = before.id;
        lastSerial = record.SerialNumber;
    }
    out.close();
    if (!out) {
        std::cerr << "make-journal: " << journal << " could not be written\n";
        return 1;
    }
    std::cout << lastId << ' ' << lastSerial << '\n';
    return 0;
}
