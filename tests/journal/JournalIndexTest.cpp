#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "journal/History.h"
#include "journal/Journal.h"
#include "journal/JournalFixture.h"
#include "journal/JournalIndex.h"
#include "journal/SerialRegistry.h"
#include "support/TempFolder.h"

namespace telk {
namespace {

using testing::BeforeLine;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::PassLine;
using testing::ReadBytes;
using testing::RecordWithSerial;
using testing::TempFolder;
using testing::WriteBytes;

// A journal line written as a program killed before it reached the index leaves it: straight
// into the file, past the index.
void AppendRaw(const std::filesystem::path& journal, const std::string& line) {
    std::ofstream(journal, std::ios::binary | std::ios::app) << line << '\n';
}

std::string Text(const JournalEntry& entry) { return EntryJson(entry).dump(); }

// What a reading of the whole journal gives for `filter`: the truth the index must agree with.
std::vector<std::string> Scanned(const std::filesystem::path& journal,
                                 const HistoryFilter& filter) {
    std::vector<std::string> texts;
    ScanJournal(journal, [&](JournalEntry&& entry) {
        if (filter.Passes(entry)) texts.push_back(Text(entry));
        return true;
    });
    return texts;
}

std::vector<std::string> Indexed(const std::filesystem::path& journal,
                                 const HistoryFilter& filter) {
    std::vector<std::string> texts;
    VisitJournalEntries(journal, filter, [&](JournalEntry&& entry) {
        texts.push_back(Text(entry));
        return true;
    });
    return texts;
}

class JournalIndexFile : public ::testing::Test {
protected:
    // A write of `serial` over a board that held `before`, in `slot`, that passed.
    void Write(const std::string& id, int slot, std::optional<std::int32_t> before,
               std::int32_t serial, std::uint64_t rotate = 0) {
        const JournalBefore line = BeforeLine(id, slot, before, serial);
        AppendBefore(journal, line, rotate);
        AppendAfter(journal, PassLine(line), rotate);
    }

    std::optional<SerialUse> Given(std::int32_t serial) {
        return JournalSerialRegistry(journal).FindSerialUse(
            {serial, std::nullopt, SerialScope::Plant});
    }

    TempFolder folder;
    std::filesystem::path journal = folder / "journal.jsonl";
    std::filesystem::path index = JournalIndex::FileFor(journal);
};

TEST_F(JournalIndexFile, TheGuardFindsASerialGivenInTheOldestRotatedPart) {
    Given(1);  // the index is made while the journal is empty, and follows every append
    Write("oldest", 2, 100, 300, 3000);
    for (int n = 0; n < 12; ++n) Write("w" + std::to_string(n), 1, 0, 400 + n, 3000);
    ASSERT_GE(JournalParts(journal).size(), 3u);
    EXPECT_EQ(index.filename(), "journal.index.sqlite");
    ASSERT_TRUE(std::filesystem::exists(index));

    const std::optional<SerialUse> use = Given(300);
    ASSERT_TRUE(use);
    EXPECT_EQ(use->id, "oldest");
    EXPECT_EQ(use->slot, 2);
    EXPECT_EQ(use->resource, "VXI0::17::INSTR");
    EXPECT_FALSE(Given(100));  // only held before, never given
}

TEST_F(JournalIndexFile, WhatAProgramKilledBeforeTheIndexAppendedIsFoundByTheNext) {
    Write("first", 1, 0, 300);
    ASSERT_FALSE(Given(301));
    // Killed after its journal lines were synced, before the index heard of them; then its
    // before line alone, killed in the middle of the write.
    const JournalBefore killed = BeforeLine("killed", 2, 0, 301);
    AppendRaw(journal, BeforeLineJson(killed).dump());
    AppendRaw(journal, AfterLineJson(PassLine(killed)).dump());
    AppendRaw(journal, BeforeLineJson(BeforeLine("open", 3, 0, 302)).dump());

    const std::optional<SerialUse> use = Given(301);
    ASSERT_TRUE(use);
    EXPECT_EQ(use->id, "killed");
    JournalIndex opened(journal);
    const std::vector<IndexedEntry> open = opened.Find({.serial = 302});
    ASSERT_EQ(open.size(), 1u);
    EXPECT_TRUE(open[0].Open());
    EXPECT_FALSE(open[0].Gave(302));  // an interrupted write is no PASS

    // Its after line, late, ends it.
    AppendRaw(journal, AfterLineJson(PassLine(BeforeLine("open", 3, 0, 302))).dump());
    EXPECT_EQ(opened.Find({.serial = 302}).at(0).result, "PASS");
}

// The guard's lookup through the index against a reading of the whole journal, for every state
// an entry can leave a serial in, in both scopes.
TEST_F(JournalIndexFile, TheGuardAnswersAsAReadingOfTheWholeJournal) {
    const auto write = [this](const std::string& id, std::optional<std::int32_t> before,
                              std::int32_t serial, const char* result,
                              std::optional<std::int32_t> readBack,
                              std::optional<std::string> model = "LX520A") {
        JournalBefore line = BeforeLine(id, 1, before, serial);
        line.model = std::move(model);
        AppendBefore(journal, line);
        if (!result) return;  // left open
        JournalAfter after = PassLine(line);
        after.result = result;
        after.readBack =
            readBack ? std::optional(ToImage(RecordWithSerial(*readBack))) : std::nullopt;
        AppendAfter(journal, after);
    };
    Given(1);  // the index follows every append from here
    write("pass", 100, 400, journal_result::kPass, 400);
    write("fail-holding", 100, 401, journal_result::kFail, 401);
    write("fail-not-holding", 100, 402, journal_result::kFail, 100);
    write("fail-unread", 100, 402, journal_result::kFail, std::nullopt);
    write("open", 100, 403, nullptr, std::nullopt);
    write("other-model", 100, 404, journal_result::kPass, 404, "LX530B");
    write("held-already", 405, 405, journal_result::kPass, 405);
    write("given-then", 100, 406, journal_result::kPass, 406);
    write("open-later", 200, 406, nullptr, std::nullopt);
    write("no-model", std::nullopt, 407, journal_result::kPass, 407, std::nullopt);
    write("open-before", 100, 408, nullptr, std::nullopt);
    write("failed-later", 200, 408, journal_result::kFail, 200);
    {
        JournalBefore line = BeforeLine("later-failure", 2, 100, 409);
        AppendBefore(journal, line);
        JournalAfter after = PassLine(line);
        after.laterFailure = "EraseOdometers 0x80004005";
        AppendAfter(journal, after);
    }

    using Answer = std::optional<std::pair<std::string, SerialUse::State>>;
    const auto answer = [](const std::optional<SerialUse>& use) -> Answer {
        if (!use) return std::nullopt;
        return std::pair(use->id, use->state);
    };
    for (std::int32_t serial = 399; serial <= 410; ++serial) {
        for (const std::optional<std::string>& model :
             {std::optional<std::string>("LX520A"), std::optional<std::string>("LX530B"),
              std::optional<std::string>()}) {
            for (const SerialScope scope : {SerialScope::Plant, SerialScope::Model}) {
                const SerialLookup lookup{serial, model, scope};
                SCOPED_TRACE(std::to_string(serial) + " " + model.value_or("(none)") +
                             (scope == SerialScope::Plant ? " plant" : " model"));
                EXPECT_EQ(answer(JournalSerialRegistry(journal).FindSerialUse(lookup)),
                          answer(ScanForSerialUse(journal, lookup)));
            }
        }
    }
    // The scan is the truth only if it says what the rules say.
    const auto plant = [this](std::int32_t serial) {
        return JournalSerialRegistry(journal).FindSerialUse(
            {serial, std::nullopt, SerialScope::Plant});
    };
    EXPECT_EQ(answer(plant(401)), Answer(std::pair("fail-holding", SerialUse::State::Given)));
    EXPECT_FALSE(plant(402));
    EXPECT_EQ(answer(plant(403)), Answer(std::pair("open", SerialUse::State::Open)));
    EXPECT_FALSE(plant(405));
    EXPECT_EQ(answer(plant(406)), Answer(std::pair("open-later", SerialUse::State::Open)));
    EXPECT_EQ(answer(plant(408)), Answer(std::pair("open-before", SerialUse::State::Open)));
    EXPECT_EQ(answer(plant(409)), Answer(std::pair("later-failure", SerialUse::State::Given)));
    EXPECT_FALSE(JournalSerialRegistry(journal).FindSerialUse(
        {.serial = 404, .model = "LX520A", .scope = SerialScope::Model}));
    EXPECT_TRUE(JournalSerialRegistry(journal).FindSerialUse(
        {.serial = 407, .model = std::nullopt, .scope = SerialScope::Model}));
}

// The answers a damaged index must give again once it is built again.
TEST_F(JournalIndexFile, AMissingOrDamagedIndexIsBuiltAgainWithTheSameAnswers) {
    const auto fill = [this] {
        for (int n = 0; n < 30; ++n)
            Write("e" + std::to_string(n), 1 + n % 6, 0, 500 + n % 10, 4000);
        AppendRaw(journal, BeforeLineJson(BeforeLine("open", 4, 0, 999)).dump());
    };
    // The user_version field of an SQLite file's header.
    constexpr std::size_t kVersionOffset = 60;
    const struct {
        const char* name;
        void (*damage)(const std::filesystem::path& index);
        const char* said;
    } cases[] = {
        {"deleted", [](const std::filesystem::path& file) { std::filesystem::remove(file); },
         "it was missing"},
        {"overwritten",
         [](const std::filesystem::path& file) { WriteBytes(file, std::string(8192, 'x')); },
         "damaged"},
        {"cut short",
         [](const std::filesystem::path& file) {
             WriteBytes(file, ReadBytes(file).substr(0, 1000));
         },
         "damaged"},
        {"another version",
         [](const std::filesystem::path& file) {
             std::string bytes = ReadBytes(file);
             bytes[kVersionOffset + 3] = 99;
             WriteBytes(file, bytes);
         },
         "another version"},
    };
    for (const auto& damage : cases) {
        SCOPED_TRACE(damage.name);
        TempFolder caseFolder;
        journal = caseFolder / "journal.jsonl";
        index = JournalIndex::FileFor(journal);
        Given(1);
        fill();
        const std::vector<HistoryFilter> filters = {
            {}, {.serial = 503}, {.slot = 2}, {.serial = 999}};
        std::vector<std::vector<std::string>> before;
        for (const HistoryFilter& filter : filters) before.push_back(Indexed(journal, filter));
        ASSERT_EQ(before[0].size(), 31u);

        JournalIndex(journal).Rebuild();  // the index whole in its file, as after a reindex
        damage.damage(index);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Given(503)->id, "e23");
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_THAT(said, AllOf(HasSubstr("was built again"), HasSubstr(damage.said)));
        for (std::size_t f = 0; f < filters.size(); ++f)
            EXPECT_EQ(Indexed(journal, filters[f]), before[f]) << "filter " << f;
        // Said once: the index is whole again.
        ::testing::internal::CaptureStderr();
        Given(503);
        EXPECT_THAT(::testing::internal::GetCapturedStderr(), IsEmpty());
    }
}

TEST_F(JournalIndexFile, HistoryThroughTheIndexEqualsAReadingOfTheWholeJournal) {
    Given(1);
    const char* stations[] = {"bench-7", "bench-9"};
    const char* models[] = {"LX520A", "LX210"};
    for (int n = 0; n < 40; ++n) {
        JournalBefore line =
            BeforeLine("h" + std::to_string(n), 1 + n % 6, n % 3 ? 0 : 700, 700 + n % 5);
        line.station = stations[n % 2];
        line.model = models[n % 3 == 0 ? 1 : 0];
        line.time = "2026-12-" + std::to_string(10 + n / 10) + "T08:00:0" + std::to_string(n % 10) +
                    ".000Z";
        AppendBefore(journal, line, 5000);
        JournalAfter after = PassLine(line);
        if (n % 7 == 0) after.result = journal_result::kFail;
        if (n % 11 != 5) AppendAfter(journal, after, 5000);  // some stay open
    }
    // Lines no reader takes: not JSON, an end without a beginning, an entry begun twice, and a
    // last line cut short.
    AppendRaw(journal, "{not json");
    AppendRaw(journal, AfterLineJson(PassLine(BeforeLine("nobody", 1, 0, 1))).dump());
    AppendRaw(journal, BeforeLineJson(BeforeLine("h3", 1, 0, 703)).dump());
    std::ofstream(journal, std::ios::binary | std::ios::app) << "{\"phase\":\"bef";

    const struct {
        const char* name;
        HistoryFilter filter;
    } cases[] = {
        {"serial", {.serial = 702}},
        {"serial none", {.serial = 12345}},
        {"serial held before", {.serial = 700}},
        {"slot", {.slot = 3}},
        {"serial and slot", {.serial = 701, .slot = 6}},
        {"since", {.since = "2026-12-12T00:00:00.000Z"}},
        {"until", {.until = "2026-12-11T08:00:05.000Z"}},
        {"since and until", {.since = "2026-12-11", .until = "2026-12-12T08:00:03.000Z"}},
        {"station", {.station = "bench-9"}},
        {"model", {.model = "LX210"}},
        {"model unknown", {.model = "LX999"}},
        {"station and serial", {.serial = 704, .station = "bench-7"}},
    };
    for (const auto& filtered : cases) {
        SCOPED_TRACE(filtered.name);
        const std::vector<std::string> truth = Scanned(journal, filtered.filter);
        EXPECT_EQ(Indexed(journal, filtered.filter), truth);
    }
    EXPECT_EQ(Indexed(journal, {.slot = 1}).size(), Scanned(journal, {.slot = 1}).size());
    ASSERT_FALSE(Scanned(journal, {.serial = 702}).empty());

    // The lines skipped are said as a reading of the journal says them.
    const std::vector<std::string> scanned =
        ScanJournal(journal, [](JournalEntry&&) { return true; });
    std::vector<std::string> indexed;
    indexed = VisitJournalEntries(journal, {.serial = 1}, [](JournalEntry&&) { return true; });
    // The journal's last line, cut short, waits for its end: a reading of the whole journal
    // says it, the index not yet.
    ASSERT_EQ(scanned.size(), 4u);
    EXPECT_EQ(indexed, std::vector<std::string>(scanned.begin(), scanned.begin() + 3));
}

TEST_F(JournalIndexFile, AnEntryByIdIsReadWholeWhereverTheRotationMovedIt) {
    for (int n = 0; n < 10; ++n) Write("r" + std::to_string(n), 1, 0, 600 + n, 3000);
    const std::optional<JournalEntry> entry = FindJournalEntry(journal, "r0");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->before.written, BeforeLine("r0", 1, 0, 600).written);
    EXPECT_EQ(entry->Result(), "PASS");
    // Rotated on after it was indexed: its part was the journal itself then. The index follows
    // the renames; it is not built again.
    ::testing::internal::CaptureStderr();
    for (int n = 10; n < 20; ++n) Write("r" + std::to_string(n), 1, 0, 600 + n, 3000);
    EXPECT_EQ(FindJournalEntry(journal, "r9")->before.id, "r9");
    EXPECT_EQ(FindJournalEntry(journal, "r19")->Result(), "PASS");
    EXPECT_FALSE(FindJournalEntry(journal, "nothing"));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), IsEmpty());

    // A part removed by hand: the index no longer fits and is built again from what is left.
    std::filesystem::remove(JournalParts(journal).front());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(FindJournalEntry(journal, "r0"));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("was built again"));
    EXPECT_EQ(FindJournalEntry(journal, "r19")->before.id, "r19");
}

TEST_F(JournalIndexFile, ThePlantStoreIsOfferedOnlyWhatItLacks) {
    Write("s1", 1, 0, 801);
    AppendBefore(journal, BeforeLine("s2", 1, 0, 802));  // still open
    JournalIndex opened(journal);
    const auto ids = [](const std::vector<IndexedEntry>& entries) {
        std::vector<std::string> list;
        for (const IndexedEntry& entry : entries) list.push_back(entry.id);
        return list;
    };
    const std::vector<IndexedEntry> first = opened.Unsent("store A", 0, 100);
    ASSERT_THAT(ids(first), ElementsAre("s1", "s2"));
    EXPECT_THAT(ids(opened.Unsent("store A", first[0].order, 100)), ElementsAre("s2"));
    EXPECT_THAT(ids(opened.Unsent("store A", 0, 1)), ElementsAre("s1"));
    opened.MarkSent("store A", first);
    EXPECT_THAT(opened.Unsent("store A", 0, 100), IsEmpty());

    // The open entry sent without its end is offered again once it has one.
    AppendAfter(journal, PassLine(BeforeLine("s2", 1, 0, 802)));
    Write("s3", 2, 0, 803);
    EXPECT_THAT(ids(opened.Unsent("store A", 0, 100)), ElementsAre("s2", "s3"));
    // Another store has been sent nothing.
    EXPECT_THAT(ids(opened.Unsent("store B", 0, 100)), ElementsAre("s1", "s2", "s3"));
}

#ifndef _WIN32
TEST_F(JournalIndexFile, AJournalThatIsADeviceHasNoIndexBesideIt) {
    EXPECT_FALSE(
        JournalSerialRegistry("/dev/null").FindSerialUse({300, std::nullopt, SerialScope::Plant}));
    EXPECT_FALSE(std::filesystem::exists(JournalIndex::FileFor("/dev/null")));
}
#endif

TEST_F(JournalIndexFile, AJournalWhoseFolderIsNotThereYetHasNothingGiven) {
    EXPECT_FALSE(JournalSerialRegistry(folder / "new" / "journal.jsonl")
                     .FindSerialUse({300, std::nullopt, SerialScope::Plant}));
    EXPECT_FALSE(std::filesystem::exists(folder / "new"));
}

}  // namespace
}  // namespace telk
