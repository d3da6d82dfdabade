/*
 * Checks the journal history views over four fixed entries built by Entries(): filtering by
 * written serial, slot and time window, the aligned text table, the JSON and CSV forms, naming of
 * the driver, parsing of ISO 8601 times and lookup by id. Each test builds its entries afresh from
 * the fixture's BeforeLine and PassLine, so a change made in one test reaches no other. The time
 * parser feeds the filter: since and until take the UTC strings that HistoryTime returns.
 */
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
    // Slot 2 with the same written serial 300, so a filter on that serial must return more than
    // one entry.
    const JournalBefore second = BeforeLine("e2", 2, 0, 300);
    JournalBefore erase = BeforeLine("e3", 1, 300, std::nullopt);
    erase.action = "erase-odometers";
    // The erase has neither a model nor a written record, which the table, JSON and CSV each show
    // as empty, a dash or null.
    erase.model.reset();
    const JournalBefore interrupted = BeforeLine("e4", 1, 300, 400);
    JournalAfter secondAfter = PassLine(second);
    // The failed write still matches the serial filter below: serial 300 returns e2 despite its
    // FAIL.
    secondAfter.result = journal_result::kFail;
    // The interrupted write has no after line, so its result reads as interrupted in every view.
    return {{first, PassLine(first)},
            {second, secondAfter},
            {erase, PassLine(erase)},
            {interrupted, std::nullopt}};
}

std::vector<std::string> Ids(const std::vector<JournalEntry>& entries) {
    std::vector<std::string> ids;
    // Only before.id is kept, so comparisons check which entries came back and in what order,
    // nothing else.
    for (const JournalEntry& entry : entries) ids.push_back(entry.before.id);
    return ids;
}

TEST(History, FilterBySerialWrittenAndSlot) {
    const struct {
        HistoryFilter filter;
        std::vector<std::string> ids;
    } cases[] = {
        {{}, {"e1", "e2", "e3", "e4"}},
        {{.serial = 300}, {"e1", "e2"}},
        {{.slot = 1}, {"e1", "e3", "e4"}},
        {{.serial = 300, .slot = 2}, {"e2"}},
        // the serial the board held before is not the one written
        {{.serial = 100}, {}},
        {{.slot = 5}, {}},
    };
    for (const auto& filtered : cases) {
        // value_or(-1) only marks an unset field in the failure message.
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
    // One heading and four rows, each ended by a line feed; text after the last line feed would
    // not be split out here.
    ASSERT_EQ(lines.size(), 5u);
    // The heading splits on whitespace into as many words as every row.
    EXPECT_THAT(lines[0], ::testing::MatchesRegex("time +id +station +driver +slot +action +model "
                                                  "+serial-written +result"));
    EXPECT_THAT(lines[1],
                ::testing::MatchesRegex("2026-12-17T03:24:04.123Z +e1 +bench-7 +simulator "
                                        "+1 +program +LX520A +300 +PASS"));
    EXPECT_THAT(lines[2], ::testing::EndsWith("FAIL"));
    // The erase row shows a dash for both model and serial written, as it wrote no record.
    EXPECT_THAT(lines[3], ::testing::MatchesRegex(".* erase-odometers +- +- +PASS"));
    EXPECT_THAT(lines[4], ::testing::MatchesRegex(".* 400 +interrupted"));
    // Every row puts its result in the same column.
    const std::size_t column = lines[0].find("result");
    // column is the offset of result in the heading; a space there in any row means that row's
    // columns drifted.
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
    // written holds the before line's image as ImageHex encodes it; calls keeps the order of
    // PassLine's three calls, so index 1 is the download.
    EXPECT_EQ(json[0]["written"], ImageHex(*Entries()[0].before.written));
    EXPECT_EQ(json[0]["driver"]["kind"], "simulator");
    EXPECT_EQ(json[0]["calls"][1]["call"], "DownloadNonvol");
    EXPECT_TRUE(json[2]["written"].is_null());
    EXPECT_TRUE(json[2]["model"].is_null());
    // An entry with no after line gets the result interrupted and nulls for the after line's
    // fields, not missing keys.
    EXPECT_EQ(json[3]["result"], "interrupted");
    EXPECT_TRUE(json[3]["readBack"].is_null());
    EXPECT_TRUE(json[3]["finished"].is_null());
}

TEST(History, DriverIsTheSimulatorOrTheLibrarysFileName) {
    JournalDriver driver;
    EXPECT_EQ(DriverName(driver), "simulator");
    // A default JournalDriver counts as the simulator; once simulator is off, only the last
    // component of the library path is shown, split at either kind of separator.
    driver.simulator = false;
    driver.path = "/opt/carrier/libcarrier.so";
    EXPECT_EQ(DriverName(driver), "libcarrier.so");
    driver.path = "C:\\Carrier\\bin\\carrier_32.dll";  // journaled on another system
    EXPECT_EQ(DriverName(driver), "carrier_32.dll");
}

TEST(History, CsvHasAHeadingAndQuotesWhatNeedsIt) {
    std::vector<JournalEntry> entries = Entries();
    entries[1].before.station = "line 3, \"east\"";
    // The station holds a comma and quotes and a difference holds a comma, so both fields must be
    // quoted.
    entries[1].after->differences = {"HwRev Loaded: 1, HwRev Read: 9", "Serial No Loaded: 300"};
    EXPECT_EQ(HistoryCsvHeading(),
              "time,id,station,user,driver,resource,slot,action,model,serial before,"
              "serial written,result,differences\r\n");
    // Fields follow the heading's order and lines end in CRLF; e1's empty last field is its lack
    // of differences.
    EXPECT_EQ(HistoryCsvLine(entries[0]),
              "2026-12-17T03:24:04.123Z,e1,bench-7,tech,simulator,VXI0::17::INSTR,1,program,"
              "LX520A,100,300,PASS,\r\n");
    // Quotes inside a field are doubled, and the differences are joined with a semicolon and space
    // into one field.
    EXPECT_EQ(HistoryCsvLine(entries[1]),
              "2026-12-17T03:24:04.123Z,e2,\"line 3, \"\"east\"\"\",tech,simulator,"
              "VXI0::17::INSTR,2,program,LX520A,0,300,FAIL,"
              "\"HwRev Loaded: 1, HwRev Read: 9; Serial No Loaded: 300\"\r\n");
    // No record written, and no end: empty fields, not made-up ones.
    EXPECT_THAT(HistoryCsvLine(entries[2]), HasSubstr(",erase-odometers,,300,,PASS,\r\n"));
    EXPECT_THAT(HistoryCsvLine(entries[3]), HasSubstr(",300,400,interrupted,\r\n"));
}

TEST(History, TimesInIso8601BecomeTheJournalsUtcTimes) {
    const struct {
        const char* text;
        bool end;
        // end asks for the exclusive end of the moment given: one unit of its last written field
        // is added, so 03:24Z becomes 03:25:00.000 and 2024-02-29T23:59:59.999Z rolls into March
        // of a leap year.
        const char* utc;
    } cases[] = {
        {"2026-12-17T03:24:04.123Z", false, "2026-12-17T03:24:04.123Z"},
        {"2026-12-17T03:24:04Z", true, "2026-12-17T03:24:05.000Z"},
        {"2026-12-17T03:24Z", true, "2026-12-17T03:25:00.000Z"},
        {"2026-12-17T04:24:04.5+01:00", false, "2026-12-17T03:24:04.500Z"},
        {"2026-12-16T22:00:00-05:30", false, "2026-12-17T03:30:00.000Z"},
        {"2024-02-29T23:59:59.999Z", true, "2024-03-01T00:00:00.000Z"},
        {"2999-12-31T23:59Z", true, "3000-01-01T00:00:00.000Z"},  // past the clock's range
        {"1969-12-31T23:59:59.999Z", false, "1969-12-31T23:59:59.999Z"},
    };
    // Offsets are taken away: +01:00 loses an hour, and 22:00 at -05:30 gains five and a half
    // hours into the next day.
    for (const auto& time : cases)
        EXPECT_EQ(HistoryTime(time.text, time.end), time.utc) << time.text;
    // Rejected: empty text, words, month 13, 29 February in a non-leap year, hour 25, an offset
    // without its colon, a time with no minutes, and a day-first date.
    for (const char* bad : {"", "yesterday", "2026-13-01", "2026-02-29", "2026-12-17T25:00Z",
                            "2026-12-17T03:24:04+0100", "2026-12-17T03", "17.12.2026"})
        EXPECT_THROW(HistoryTime(bad, false), HistoryTimeError) << bad;
}

TEST(History, SinceAndUntilKeepTheEntriesBetween) {
    std::vector<JournalEntry> entries = Entries();
    entries[0].before.time = "2026-12-16T23:59:59.999Z";
    entries[1].before.time = "2026-12-17T00:00:00.000Z";
    entries[2].before.time = "2026-12-17T12:00:00.000Z";
    entries[3].before.time = "2026-12-18T00:00:00.000Z";
    HistoryFilter filter;
    filter.since = HistoryTime("2026-12-17T00:00Z", false);
    // By the end rounding, until becomes 2026-12-18T00:00:00.000Z; e4 at exactly that time is left
    // out while e2 at exactly since is kept, so the window is half-open.
    filter.until = HistoryTime("2026-12-17T23:59:59.999Z", true);
    EXPECT_EQ(Ids(FilterHistory(entries, filter)), (std::vector<std::string>{"e2", "e3"}));
}

TEST(History, FindEntryById) {
    const std::vector<JournalEntry> entries = Entries();
    ASSERT_NE(FindEntry(entries, "e3"), nullptr);
    EXPECT_EQ(FindEntry(entries, "e3")->before.action, "erase-odometers");
    // Ids match whole, not by prefix.
    EXPECT_EQ(FindEntry(entries, "e"), nullptr);
}

}  // namespace
}  // namespace telk
