#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal/History.h"
#include "journal/JournalFixture.h"
#include "simulator/BenchFile.h"

namespace telk {
namespace {

using testing::BeforeLine;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::PassLine;

// Three slots' worth of writes: serial 300 written twice (slots 1 and 2), an interrupted write
// of 400, and an odometer erase that wrote no record.
std::vector<JournalEntry> Entries() {
    const JournalBefore first = BeforeLine("e1", 1, 100, 300);
    const JournalBefore second = BeforeLine("e2", 2, 0, 300);
    JournalBefore erase = BeforeLine("e3", 1, 300, std::nullopt);
    erase.action = "erase-odometers";
    erase.model.reset();
    const JournalBefore interrupted = BeforeLine("e4", 1, 300, 400);
    JournalAfter secondAfter = PassLine(second);
    secondAfter.result = journal_result::kFail;
    return {{first, PassLine(first)},
            {second, secondAfter},
            {erase, PassLine(erase)},
            {interrupted, std::nullopt}};
}

std::vector<std::string> Ids(const std::vector<JournalEntry>& entries) {
    std::vector<std::string> ids;
    for (const JournalEntry& entry : entries) ids.push_back(entry.before.id);
    return ids;
}

TEST(History, FilterBySerialWrittenAndSlot) {
    const struct {
        HistoryFilter filter;
        std::vector<std::string> ids;
    } cases[] = {
        {{}, {"e1", "e2", "e3", "e4"}},
        {{300, std::nullopt}, {"e1", "e2"}},
        {{std::nullopt, 1}, {"e1", "e3", "e4"}},
        {{300, 2}, {"e2"}},
        {{100, std::nullopt}, {}},  // the serial the board held before is not the one written
        {{std::nullopt, 5}, {}},
    };
    for (const auto& filtered : cases) {
        EXPECT_EQ(Ids(FilterHistory(Entries(), filtered.filter)), filtered.ids)
            << "serial " << filtered.filter.serial.value_or(-1) << " slot "
            << filtered.filter.slot.value_or(-1);
    }
}

TEST(History, TableHasOneAlignedRowPerEntry) {
    const std::string table = HistoryTable(Entries());
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = table.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(table.substr(start, end - start));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_THAT(lines[0], ::testing::StartsWith("time "));
    EXPECT_THAT(lines[0], HasSubstr("serial written"));
    EXPECT_THAT(lines[1],
                ::testing::MatchesRegex(
                    "2026-12-17T03:24:04.123Z +e1 +bench-7 +1 +program +LX520A +300 +PASS"));
    EXPECT_THAT(lines[2], ::testing::EndsWith("FAIL"));
    EXPECT_THAT(lines[3], ::testing::MatchesRegex(".* erase-odometers +- +- +PASS"));
    EXPECT_THAT(lines[4], ::testing::MatchesRegex(".* 400 +interrupted"));
    // Every row puts its result in the same column.
    const std::size_t column = lines[0].find("result");
    for (std::size_t row = 1; row < lines.size(); ++row) EXPECT_NE(lines[row][column], ' ') << row;
}

TEST(History, JsonHasTheMergedKeysOfEachEntry) {
    const auto json = HistoryJson(Entries());
    ASSERT_EQ(json.size(), 4u);
    std::vector<std::string> keys;
    for (const auto& item : json[0].items()) keys.push_back(item.key());
    EXPECT_THAT(keys, ElementsAre("id", "time", "station", "user", "program", "action", "resource",
                                  "slot", "driver", "model", "before", "beforeStatus", "written",
                                  "finished", "readBack", "result", "differences", "calls"));
    EXPECT_EQ(json[0]["written"], ImageHex(*Entries()[0].before.written));
    EXPECT_EQ(json[0]["driver"]["kind"], "simulator");
    EXPECT_EQ(json[0]["calls"][1]["call"], "DownloadNonvol");
    EXPECT_TRUE(json[2]["written"].is_null());
    EXPECT_TRUE(json[2]["model"].is_null());
    EXPECT_EQ(json[3]["result"], "interrupted");
    EXPECT_TRUE(json[3]["readBack"].is_null());
    EXPECT_TRUE(json[3]["finished"].is_null());
}

TEST(History, FindEntryById) {
    const std::vector<JournalEntry> entries = Entries();
    ASSERT_NE(FindEntry(entries, "e3"), nullptr);
    EXPECT_EQ(FindEntry(entries, "e3")->before.action, "erase-odometers");
    EXPECT_EQ(FindEntry(entries, "e"), nullptr);
}

}  // namespace
}  // namespace telk
