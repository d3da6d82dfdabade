/*
 * Tests how the journal reads lines that are too long, names and orders its rotated part files,
 * and streams entries to a visitor. Each test gets a fresh temporary folder with a journal.jsonl
 * path in it. Entries are written with the fixture's append helpers, sometimes with raw bytes for
 * damaged cases. They are then read back through ReadJournal, JournalParts or ScanJournal. The
 * checks cover entry order, results, part counts and the exact warnings.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "journal/Journal.h"
#include "journal/JournalFixture.h"
#include "support/TempFolder.h"

namespace telk {
namespace {

using testing::BeforeLine;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::PassLine;
using testing::TempFolder;

class JournalPartsFile : public ::testing::Test {
protected:
    // Rereads the journal on each call, parts included, and returns each entry's before id in
    // reading order.
    std::vector<std::string> Ids() {
        std::vector<std::string> ids;
        for (const JournalEntry& entry : ReadJournal(journal).entries)
            ids.push_back(entry.before.id);
        return ids;
    }

    TempFolder folder;
    // Declared after folder so that folder is built first, because members are initialised in
    // declaration order.
    std::filesystem::path journal = folder / "journal.jsonl";
};

TEST_F(JournalPartsFile, OverlongLineIsSkippedWithOneWarningAndTheRestIsRead) {
    const JournalBefore first = BeforeLine("a1", 1, 100, 300);
    AppendBefore(journal, first);
    AppendAfter(journal, PassLine(first));
    // Over 1 MiB, as a line of a journal gone wrong could be; read in chunks, never whole.
    AppendJournalLine(journal, std::string(kMaxJournalLineBytes + 10, 'x'));
    // The second entry comes after the overlong line, so reading it shows that the reader picks up
    // again past the skipped bytes.
    const JournalBefore second = BeforeLine("a2", 2, 0, 301);
    AppendBefore(journal, second);
    AppendAfter(journal, PassLine(second));

    const JournalReading reading = ReadJournal(journal);
    ASSERT_EQ(reading.entries.size(), 2u);
    EXPECT_EQ(reading.entries[1].Result(), "PASS");
    EXPECT_THAT(reading.warnings,
                ElementsAre(HasSubstr("line 3 skipped: it is longer than 1 MiB")));
}

TEST_F(JournalPartsFile, AnOverlongLastLineWithoutItsEndIsSkippedToo) {
    AppendBefore(journal, BeforeLine("b1", 1, 100, 300));
    testing::WriteBytes(journal,
                        testing::ReadBytes(journal) + std::string(kMaxJournalLineBytes + 1, 'y'));
    const JournalReading reading = ReadJournal(journal);
    EXPECT_EQ(reading.entries.size(), 1u);
    EXPECT_THAT(reading.warnings, ElementsAre(HasSubstr("line 2 skipped: it is longer")));
}

TEST_F(JournalPartsFile, PartNamesSortByTimeThenCounter) {
    using namespace std::chrono;
    // 2026-12-17 08:01:02 UTC gives the stamp 20261217T080102Z used in the names below.
    const auto time = sys_days{year{2026} / 12 / 17} + hours{8} + minutes{1} + seconds{2};
    EXPECT_EQ(JournalPartName(journal, time).filename(), "journal-20261217T080102Z.jsonl");
    // A counter of 2 adds the suffix -2 ahead of the extension.
    EXPECT_EQ(JournalPartName(journal, time, 2).filename(), "journal-20261217T080102Z-2.jsonl");
    // Only names of the form journal-<stamp>[-n].jsonl are expected back. A non-time stamp, a
    // .json extension and another prefix are all left out.
    for (const char* name : {"journal-20261217T080102Z-2.jsonl", "journal-20261217T080102Z.jsonl",
                             "journal-20251231T235959Z.jsonl", "journal-20261217T080102Z-10.jsonl",
                             "journal-notatime.jsonl", "journal-20261217T080102Z.json",
                             "other-20261217T080102Z.jsonl"})
        testing::WriteBytes(folder / name, "");
    std::vector<std::string> names;
    for (const auto& part : JournalParts(journal)) names.push_back(part.filename().string());
    // The order is not the names' byte order: "-10" sorts before "-2" as text, and '-' sorts
    // before '.'. So this list shows a sort on the time, then on the counter as a number.
    EXPECT_THAT(
        names,
        ElementsAre("journal-20251231T235959Z.jsonl", "journal-20261217T080102Z.jsonl",
                    "journal-20261217T080102Z-2.jsonl", "journal-20261217T080102Z-10.jsonl"));
}

TEST_F(JournalPartsFile, RotationRenamesThePartAndReadingTakesEveryPartInOrder) {
    const JournalBefore first = BeforeLine("r1", 1, 100, 300);
    // Passing 1 asks for rotation. The trace of part counts below is 0 here, 1 after r1's after
    // line, 2 after r2's before line and 3 after r2's after line. Each append made with 1 turns a
    // non-empty journal into a new part first.
    AppendBefore(journal, first, 1);  // the journal is empty: nothing to rotate yet
    EXPECT_TRUE(JournalParts(journal).empty());
    // The entry's after line begins the new journal; the two are still one entry.
    AppendAfter(journal, PassLine(first), 1);
    ASSERT_EQ(JournalParts(journal).size(), 1u);
    const JournalBefore second = BeforeLine("r2", 2, 0, 301);
    AppendBefore(journal, second, 1);
    AppendAfter(journal, PassLine(second), 1);
    const JournalBefore third = BeforeLine("r3", 3, 0, 302);
    // Appending r2's after line before this rotated, so this journal holds r2's after line and
    // r3's before line.
    AppendBefore(journal, third);  // no rotation asked for

    EXPECT_EQ(JournalParts(journal).size(), 3u);
    const JournalReading reading = ReadJournal(journal);
    EXPECT_TRUE(reading.warnings.empty()) << reading.warnings.front();
    // r1 and r2 each have their before and after lines in different files, yet each reads back as
    // one entry.
    EXPECT_EQ(Ids(), (std::vector<std::string>{"r1", "r2", "r3"}));
    EXPECT_EQ(reading.entries[0].Result(), "PASS");
    EXPECT_EQ(reading.entries[1].Result(), "PASS");
    // r3 has only its before line, so it reads as interrupted.
    EXPECT_EQ(reading.entries[2].Result(), "interrupted");
    // The size is given in MiB: 64 becomes 64 << 20 = 67108864 bytes, and 0 stays 0.
    EXPECT_EQ(RotationBytes(64), 64u << 20);
    EXPECT_EQ(RotationBytes(0), 0u);
}

TEST_F(JournalPartsFile, AnEntryNeverEndedDoesNotHoldBackTheOnesAfterIt) {
    // One entry whose after line never comes, followed by 5000 complete entries. The visitor below
    // checks it is not held until the end of the file.
    std::string text = BeforeLineJson(BeforeLine("lost", 1, 100, 300)).dump() + "\n";
    std::vector<std::string> expected = {"lost"};
    for (int i = 0; i < 5000; ++i) {
        const JournalBefore line = BeforeLine("m" + std::to_string(i), 1, 300, 300);
        text += BeforeLineJson(line).dump() + "\n" + AfterLineJson(PassLine(line)).dump() + "\n";
        expected.push_back(line.id);
    }
    testing::WriteBytes(journal, text);
    std::vector<std::string> ids;
    std::string lostResult;
    // The visitor sees entries in file order, so expected is "lost" followed by m0 to m4999.
    ScanJournal(journal, [&](JournalEntry&& entry) {
        if (entry.before.id == "lost") {
            lostResult = entry.Result();
            // Handed on once its after line could no longer be waited for, still first.
            EXPECT_TRUE(ids.empty());
        }
        ids.push_back(entry.before.id);
        // Returning true asks the scan to go on.
        return true;
    });
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(lostResult, "interrupted");
}

TEST_F(JournalPartsFile, AVisitorThatStopsEndsTheReading) {
    // Three before-only entries, so the scan has three to offer.
    for (const char* id : {"s1", "s2", "s3"}) AppendBefore(journal, BeforeLine(id, 1, 0, 1));
    int seen = 0;
    // On the second call seen becomes 2, and 2 < 2 is false, so the scan stops and s3 is never
    // visited.
    ScanJournal(journal, [&seen](JournalEntry&&) { return ++seen < 2; });
    EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace telk
