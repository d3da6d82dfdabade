// What journaling one board write costs: its before and after lines, each appended under the
// journal's lock, synced to the disk and noted in the journal's index. The journal is kept in
// TELK_JOURNAL_FOLDER (a folder on the disk a real journal would use; scripts/bench gives its build
// folder), else in the temporary folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "journal/Journal.h"
#include "journal/JournalIndex.h"
#include "nonvol/NonVolImage.h"

namespace {

std::filesystem::path JournalFolder() {
    if (const char* folder = std::getenv("TELK_JOURNAL_FOLDER"); folder && *folder) return folder;
    return std::filesystem::temp_directory_path();
}

void BM_JournalEntry(benchmark::State& state) {
    const std::filesystem::path journal =
        JournalFolder() / ("bench-journal-" + std::to_string(std::random_device{}()) + ".jsonl");
    telk::NonVolRecord record;
    record.Model = 10520;
    record.SerialNumber = 123456;
    const telk::NonVolImage image = telk::ToImage(record);
    // As at a station: the journal's index is beside it, and each line is noted in it too.
    telk::JournalIndex(journal).CatchUp();

    for (auto _ : state) {
        telk::JournalBefore before = telk::NewJournalBefore("telk-nonvol-cli 1.49.01", "program");
        before.resource = "VXI0::17::INSTR";
        before.slot = 1;
        before.driver.path = "/home/tech/.local/share/telk-nonvol/bench.json";
        before.model = "LX520A";
        before.before = image;
        before.written = image;
        telk::AppendBefore(journal, before);

        telk::JournalAfter after = telk::NewJournalAfter(before.id);
        after.readBack = image;
        after.result = telk::journal_result::kPass;
        after.calls = {{"ReadNonvol", 0}, {"DownloadNonvol", 0}, {"ReadNonvol", 0}};
        telk::AppendAfter(journal, after);
    }
    std::filesystem::remove(journal);
    std::filesystem::remove(telk::JournalIndex::FileFor(journal));
}
BENCHMARK(BM_JournalEntry)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
