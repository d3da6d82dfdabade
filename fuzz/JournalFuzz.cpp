// The journal reader on arbitrary file content: entries and warnings, never an error (the file
// is there and readable). Every entry read writes and reads back equal, and a whole entry
// appended afterwards is read after the others, which stay as they were: a torn or foreign last
// line never swallows the next append.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzCheck.h"
#include "journal/History.h"
#include "journal/Journal.h"

using telk::fuzz::Check;

namespace {

// A file of this process's own in the temporary folder, removed after each input.
const std::filesystem::path& JournalPath() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("telk-fuzz-journal-" + std::to_string(::getpid()) + ".jsonl");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path& journal = JournalPath();
    std::ofstream(journal, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    telk::JournalReading first;
    try {
        first = telk::ReadJournal(journal);
    } catch (const std::exception& error) {
        Check(false, "a readable journal reads", error.what());
    }
    for (const telk::JournalEntry& entry : first.entries) {
        const std::string before = telk::BeforeLineJson(entry.before).dump();
        Check(std::get<telk::JournalBefore>(telk::ParseJournalLine(before)) == entry.before,
              "a before line reads back as written", before);
        if (!entry.after) continue;
        const std::string after = telk::AfterLineJson(*entry.after).dump();
        Check(std::get<telk::JournalAfter>(telk::ParseJournalLine(after)) == *entry.after,
              "an after line reads back as written", after);
    }

    telk::JournalBefore appended = telk::NewJournalBefore("fuzz", "program");
    appended.id = "appended-by-the-fuzzer";  // no id the journal's own ids could be
    telk::AppendBefore(journal, appended);
    const telk::JournalReading second = telk::ReadJournal(journal);
    std::filesystem::remove(journal);
    if (telk::FindEntry(first.entries, appended.id) != nullptr) return 0;
    Check(second.entries.size() == first.entries.size() + 1, "an appended entry is read");
    for (std::size_t i = 0; i < first.entries.size(); ++i) {
        Check(second.entries[i].before == first.entries[i].before &&
                  second.entries[i].after == first.entries[i].after,
              "an append leaves the entries before it as they were");
    }
    Check(second.entries.back().before == appended, "the appended entry reads back whole");
    return 0;
}
