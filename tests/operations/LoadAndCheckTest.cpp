#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "nonvol/NonVolImage.h"
#include "operations/BoxText.h"
#include "operations/LoadAndCheck.h"
#include "operations/ReadBoardRecord.h"
#include "simulator/BenchFile.h"
#include "support/MockStation.h"
#include "support/Records.h"
#include "support/ScriptedPorts.h"
#include "support/SimulatedStation.h"

namespace telk {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::Return;
using testing::SampleRecord;
using testing::ShownBox;
using ::testing::StartsWith;

constexpr std::int16_t kSlot = testing::kBenchSlot;  // the slot the bench fixture fills

// A record with every field away from its default, so a field that is dropped or moved on the
// way to the board shows up.
BoardState BoardHolding(const NonVolRecord& record, BoardFaults faults = {}) {
    BoardState board;
    board.image = ToImage(record);
    board.faults = std::move(faults);
    return board;
}

// The station against a simulated carrier with an open session on slot 1.
class LoadOnBench : public ::testing::Test, protected testing::SimulatedStation {
protected:
    LoadOnBench() : SimulatedStation(CivilDate{2020, 3, 15}) { OpenSlot(kSlot); }

    // Puts the board with its faults; a read fault starts only once the load has written it,
    // since a board that cannot be read first is never written.
    void PutBoardFailingAfterWrite(BoardState board) {
        const Status read = std::exchange(board.faults.read, 0);
        bench.PutBoard(board);
        if (read == 0) return;
        board.faults.read = read;
        waiter.onWait = [this, board] {
            BoardState written = bench.Board();
            written.faults.read = board.faults.read;
            bench.PutBoard(written);
        };
    }
};

TEST_F(LoadOnBench, LoadRightAfterAReadWritesBackTheWholeRecordAndPasses) {
    const NonVolImage original = ToImage(SampleRecord());
    BoardState board;
    board.image = original;
    bench.PutBoard(board);
    ReadBoardRecord(station);
    dialogs.Clear();

    EXPECT_EQ(LoadAndCheck(station).verdict, Verdict::Pass);

    EXPECT_EQ(bench.Board().image, original);
    EXPECT_EQ(station.LoadRecord, SampleRecord());
    EXPECT_EQ(waiter.waits, std::vector<std::int32_t>{10});
    ASSERT_FALSE(dialogs.Shown().empty());
    EXPECT_EQ(dialogs.Shown().front().text, "Do you want to erase the Relay Odometer?");
    EXPECT_EQ(dialogs.Messages().back(), "NonVol Load/Check Complete-PASS");
    EXPECT_EQ(dialogs.Shown().back().title, "");
}

TEST_F(LoadOnBench, TheStationIsBusyDuringTheWaitAndFreeAfterwardsWhateverHappened) {
    struct BusyWatcher final : Waiter {
        void WaitTicks(std::int32_t) override { busyDuringWait = watched->busy; }
        const Station* watched = nullptr;
        bool busyDuringWait = false;
    } watcher;
    Station probe(carrier, dialogs, watcher, clock);
    watcher.watched = &probe;
    probe.DriverSession = station.DriverSession;
    probe.BoardSlot = kSlot;
    bench.PutBoard(BoardHolding(SampleRecord()));
    ShowRecordInBoxes(probe.form, SampleRecord());

    LoadAndCheck(probe);
    EXPECT_TRUE(watcher.busyDuringWait);
    EXPECT_FALSE(probe.busy);

    probe.form.SetText(Field::SerialNumber, "abc");
    EXPECT_EQ(LoadAndCheck(probe).verdict, Verdict::Refused);
    EXPECT_FALSE(probe.busy);
}

// What the board returns after the download, and the box that reports it.
struct ReadBackCase {
    const char* name;
    BoardFaults faults;
    std::string expected;
    bool more = false;  // the lines of further fields follow
};
void PrintTo(const ReadBackCase& testCase, std::ostream* out) { *out << testCase.name; }

BoardFaults AlteringOnWrite(std::map<std::string, std::int64_t> fields) {
    BoardFaults faults;
    faults.alterOnWrite = std::move(fields);
    return faults;
}
BoardFaults FailingReads(Status status) {
    BoardFaults faults;
    faults.read = status;
    return faults;
}
BoardFaults IgnoringWrites() {
    BoardFaults faults;
    faults.ignoreWrites = true;
    return faults;
}

class ReadBack : public LoadOnBench, public ::testing::WithParamInterface<ReadBackCase> {};

TEST_P(ReadBack, ComparesEveryFieldTheThreeInTheirOwnWords) {
    PutBoardFailingAfterWrite(BoardHolding(NonVolRecord{}, GetParam().faults));
    ShowRecordInBoxes(station.form, SampleRecord());

    const bool pass = LoadAndCheck(station).verdict == Verdict::Pass;

    const std::string shown = dialogs.Messages().back();
    EXPECT_EQ(GetParam().more ? shown.substr(0, GetParam().expected.size()) : shown,
              GetParam().expected);
    EXPECT_EQ(pass, GetParam().expected == "NonVol Load/Check Complete-PASS");
}

INSTANTIATE_TEST_SUITE_P(
    LoadAndCheck, ReadBack,
    ::testing::Values(
        ReadBackCase{"KeepsWhatItWasGiven", {}, "NonVol Load/Check Complete-PASS"},
        ReadBackCase{"AltersOtherFieldsOnly",
                     AlteringOnWrite({{"OdMax", 7}, {"CheckSum", 1}, {"HwRev", 9}}),
                     "NonVol Load/Check Complete-FAIL\r\n"
                     "HwRev: 3 -> 9\r\n"
                     "OdMax: 100000 -> 7\r\n"
                     "CheckSum: 0 -> 1\r\n"},
        ReadBackCase{"AltersTheSerialAndAnotherField",
                     AlteringOnWrite({{"SerialNumber", 99}, {"MaxVolts", 12}}),
                     "NonVol Load/Check Complete-FAIL\r\n"
                     "Serial No Loaded: 5, Serial No Read: 99\r\n"
                     "MaxVolts: 250 -> 12\r\n"},
        ReadBackCase{"AltersTheSerialNumber", AlteringOnWrite({{"SerialNumber", 99}}),
                     "NonVol Load/Check Complete-FAIL\r\n"
                     "Serial No Loaded: 5, Serial No Read: 99\r\n"},
        ReadBackCase{"AltersAllThree",
                     AlteringOnWrite({{"SerialNumber", -7}, {"Model", 10521}, {"MaxRelays", 4}}),
                     "NonVol Load/Check Complete-FAIL\r\n"
                     "Model No Loaded: 10520, Model No Read: 10521\r\n"
                     "Max Relays Loaded: 3, Max Relays Read: 4\r\n"
                     "Serial No Loaded: 5, Serial No Read: -7\r\n"},
        // Nothing is known of the board: no value "read" is made up.
        ReadBackCase{"FailsTheReadBack", FailingReads(kStatusEmptySlot),
                     "NonVol Load/Check NOT complete: the board could not be read back after the "
                     "load, so what it holds is not known.\r\n"
                     "Failed reading NonVol, Error = BFFC0002\r\nNo board in this slot"},
        ReadBackCase{"IgnoresWrites", IgnoringWrites(),
                     "NonVol Load/Check Complete-FAIL\r\n"
                     "Model No Loaded: 10520, Model No Read: 0\r\n"
                     "Max Relays Loaded: 3, Max Relays Read: 0\r\n"
                     "Serial No Loaded: 5, Serial No Read: 0\r\n"
                     "Operate: 20000 -> 0\r\n",
                     true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// What the result of a load and check says, beside the boxes: the calls with their statuses,
// the verdict, and how the closing box and the erase question are shown.
struct ResultCase {
    const char* name;
    BoardFaults faults;
    bool erase;  // the answer to the odometer question
    Verdict verdict;
    std::vector<DriverFunction> calls;
    std::optional<DriverFunction> failed;  // the first failed call
    std::size_t differences;
};
void PrintTo(const ResultCase& testCase, std::ostream* out) { *out << testCase.name; }

BoardFaults Failing(Status BoardFaults::*call) {
    BoardFaults faults;
    faults.*call = static_cast<Status>(0xBFFF0021u);
    return faults;
}

class LoadResult : public LoadOnBench, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(LoadResult, SaysWhatHappened) {
    const ResultCase& c = GetParam();
    BoardState board = BoardHolding(NonVolRecord{}, c.faults);
    board.odometers = {1, 2, 3};
    PutBoardFailingAfterWrite(board);
    ShowRecordInBoxes(station.form, SampleRecord());
    if (c.erase) dialogs.Yes();

    const OperationResult result = LoadAndCheck(station);

    EXPECT_EQ(result.verdict, c.verdict);
    std::vector<DriverFunction> calls;
    for (const DriverCallStatus& call : result.calls) calls.push_back(call.function);
    EXPECT_EQ(calls, c.calls);
    const auto failed = result.FirstFailure();
    EXPECT_EQ(failed ? std::optional(failed->function) : std::nullopt, c.failed);
    if (failed) {
        EXPECT_EQ(failed->status, static_cast<Status>(0xBFFF0021u));
    }
    NonVolRecord written = SampleRecord();
    written.UserDataArea[15] = 0;  // no box feeds these two: they are the board's own
    written.CheckSum = 0;
    EXPECT_EQ(result.written, written);
    EXPECT_EQ(result.differences.size(), c.differences);
    if (result.readBack) {
        EXPECT_EQ(CheckText(result.differences), dialogs.Messages().back());
    } else {
        EXPECT_THAT(dialogs.Messages().back(), ::testing::StartsWith(kNotReadBack));
    }
    // The record read back is there only when the read succeeded.
    EXPECT_EQ(result.readBack.has_value(), c.failed != DriverFunction::ReadNonvol);
    if (result.readBack) {
        EXPECT_EQ(*result.readBack, station.ReadRecord);
    }

    // Erasing is never what Enter chooses, and it is asked before anything reaches the board;
    // a driver failure shows the critical icon, and a FAIL needs a deliberate answer.
    const ShownBox& question = dialogs.Shown().at(0);
    EXPECT_EQ(question.id, QuestionId::EraseOdometers);
    EXPECT_FALSE(question.defaultYes);
    for (const ShownBox& box : dialogs.Shown()) {
        if (box.kind != ShownBox::Kind::Message) continue;
        const bool pass = box.text == "NonVol Load/Check Complete-PASS";
        const bool fail = box.text.starts_with("NonVol Load/Check Complete-FAIL");
        EXPECT_EQ(box.messageKind, pass   ? MessageKind::Information
                                   : fail ? MessageKind::CheckFailed
                                          : MessageKind::Critical)
            << box.text;
    }
}

using F = DriverFunction;
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    LoadAndCheck, LoadResult,
    ::testing::Values(
        ResultCase{"Pass", {}, false, Verdict::Pass,
                   {F::DownloadNonvol, F::ReadNonvol, F::GetOdometers}, std::nullopt, 0},
        ResultCase{"PassErasing", {}, true, Verdict::Pass,
                   {F::DownloadNonvol, F::ResetOdometers, F::ReadNonvol, F::GetOdometers},
                   std::nullopt, 0},
        ResultCase{"Fail", AlteringOnWrite({{"SerialNumber", 99}, {"Model", 1}}), false,
                   Verdict::Fail, {F::DownloadNonvol, F::ReadNonvol, F::GetOdometers},
                   std::nullopt, 2},
        // No erase is offered after a failed download. The board kept its own record: every element the sample sets differs.
        ResultCase{"DownloadFails", Failing(&BoardFaults::download), true,
                   Verdict::DriverFailure, {F::DownloadNonvol, F::ReadNonvol},
                   F::DownloadNonvol, 63},
        ResultCase{"EraseFails", Failing(&BoardFaults::resetOdometers), true,
                   Verdict::DriverFailure,
                   {F::DownloadNonvol, F::ResetOdometers, F::ReadNonvol, F::GetOdometers},
                   F::ResetOdometers, 0},
        ResultCase{"ReadBackFails", Failing(&BoardFaults::read), false, Verdict::DriverFailure,
                   {F::DownloadNonvol, F::ReadNonvol}, F::ReadNonvol, 0},
        // The odometer list beside the read-back decides nothing: the record was checked.
        ResultCase{"OdometerReadFails", Failing(&BoardFaults::getOdometers), false, Verdict::Pass,
                   {F::DownloadNonvol, F::ReadNonvol, F::GetOdometers}, F::GetOdometers, 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

// A record given whole reaches the board exactly, with no box read on the way: fields no box
// feeds and bytes no box shows are written as given.
TEST_F(LoadOnBench, ARecordGivenWholeIsWrittenAsItIs) {
    NonVolRecord record = SampleRecord();
    record.ID = std::string("Caf\xE9\0\0", 6);
    record.UserDataArea[3] = 0;
    bench.PutBoard(BoardHolding(NonVolRecord{}));
    ASSERT_EQ(station.form.Text(Field::Model), "Model") << "the boxes still hold their captions";

    const OperationResult result = LoadAndCheck(station, record);

    EXPECT_EQ(result.verdict, Verdict::Pass);
    EXPECT_EQ(bench.Board().image, ToImage(record));
    EXPECT_EQ(result.readBack, record);
    EXPECT_EQ(station.LoadRecord, record);
}

// One box changed from the sample record, and what the board then holds.
struct BoxCase {
    const char* name;
    Box box;
    std::string text;
    std::function<void(NonVolRecord&)> expect;  // the sample record as it should be stored
};
void PrintTo(const BoxCase& testCase, std::ostream* out) { *out << testCase.name; }

class BoxConversion : public LoadOnBench, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BoxConversion, StoresTheFieldTheBoxDescribes) {
    bench.PutBoard(BoardHolding(SampleRecord()));
    station.ReadRecord = SampleRecord();
    ShowRecordInBoxes(station.form, SampleRecord());
    station.form.SetText(GetParam().box, GetParam().text);

    EXPECT_EQ(LoadBoardRecord(station).StatusOf(DriverFunction::DownloadNonvol), 0);

    NonVolRecord expected = SampleRecord();
    GetParam().expect(expected);
    EXPECT_EQ(station.LoadRecord, expected);
    EXPECT_EQ(bench.Board().image, ToImage(expected));
}

// One row a case reads better than clang-format's one field a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    LoadBoardRecord, BoxConversion,
    ::testing::Values(
        BoxCase{"DateText", {Field::MfgDate}, "03-15-2020", [](auto& r) { r.MfgDate = 11375; }},
        BoxCase{"MaintenanceDate", {Field::MaintDate}, "01-02-1998",
                [](auto& r) { r.MaintDate = 34; }},
        BoxCase{"EmptyRelayMap", {Field::RelayMap, 0}, "", [](auto& r) { r.RelayMap[0] = 0; }},
        BoxCase{"FullRelayMap", {Field::RelayMap, 1}, "255", [](auto& r) { r.RelayMap[1] = 255; }},
        BoxCase{"HalfRelayMapToEven", {Field::RelayMap, 2}, "12.5",
                [](auto& r) { r.RelayMap[2] = 12; }},
        BoxCase{"RelayMapLeadingNumber", {Field::RelayMap, 19}, "13.5 relays",
                [](auto& r) { r.RelayMap[19] = 14; }},
        BoxCase{"RelayMapWithoutNumber", {Field::RelayMap, 3}, "none",
                [](auto& r) { r.RelayMap[3] = 0; }},
        BoxCase{"UserDataFirstCharacter", {Field::UserDataArea, 0}, "USER",
                [](auto& r) { r.UserDataArea[0] = 85; }},
        BoxCase{"EmptyUserData", {Field::UserDataArea, 14}, "",
                [](auto& r) { r.UserDataArea[14] = 0; }},
        BoxCase{"LongIdIsCut", {Field::ID}, std::string(45, 'x'),
                [](auto& r) { r.ID = std::string(39, 'x'); }},
        BoxCase{"ShortIdIsFilled", {Field::ID}, "LX520A",
                [](auto& r) { r.ID = "LX520A" + std::string(33, ' '); }},
        BoxCase{"SerialWithBlanksAndSign", {Field::SerialNumber}, " -3 ",
                [](auto& r) { r.SerialNumber = -3; }},
        BoxCase{"MicroStatusRoundsHalfToEven", {Field::MicroStatus, 1}, "-2.5",
                [](auto& r) { r.MicroStatus[1] = -2; }},
        BoxCase{"LastExpandByte", {Field::Exp, 2}, "200", [](auto& r) { r.Exp[2] = 200; }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

// The same, with a driver that must not be called at all.
class LoadRefused : public ::testing::Test, protected testing::MockStation {
protected:
    LoadRefused() {
        station.DriverSession = 3;
        station.BoardSlot = kSlot;
        station.ReadRecord = SampleRecord();
        ShowRecordInBoxes(station.form, SampleRecord());
    }

    // The read a write begins with finds `record` on the board.
    void ReadsBoard(const NonVolRecord& record) {
        EXPECT_CALL(driver, ReadNonvol(3, kSlot, _))
            .WillOnce([record](auto, auto, NonVolImage& image) {
                image = ToImage(record);
                return 0;
            });
    }
};

struct RefusedCase {
    const char* name;
    Box box;
    std::string text;
    std::string error;
};
void PrintTo(const RefusedCase& testCase, std::ostream* out) { *out << testCase.name; }

class RefusedBox : public LoadRefused, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedBox, WritesNothingAndLeavesTheWorkingRecordAlone) {
    const NonVolRecord working;  // differs from the boxes in every field they feed
    station.ReadRecord = working;
    station.LoadRecord.SerialNumber = 77;
    station.form.SetText(GetParam().box, GetParam().text);

    const OperationResult result = LoadAndCheck(station);
    EXPECT_EQ(result.verdict, Verdict::Refused);
    EXPECT_EQ(result.refusal, GetParam().error);

    EXPECT_EQ(station.ReadRecord, working);
    EXPECT_EQ(station.LoadRecord.SerialNumber, 77);
    EXPECT_TRUE(dialogs.Shown().empty());
    EXPECT_TRUE(waiter.waits.empty());
}

INSTANTIATE_TEST_SUITE_P(
    LoadAndCheck, RefusedBox,
    ::testing::Values(
        RefusedCase{"DateBeyond2061",
                    {Field::MfgDate},
                    "01-01-2062",
                    "Mfg Date: '01-01-2062' does not fit a packed date: the year 2062 is outside "
                    "1934 to 2061"},
        RefusedCase{"RelayMapAboveAByte",
                    {Field::RelayMap, 3},
                    "300",
                    "Relay Map (3): '300' is out of range 0 to 255"},
        RefusedCase{"SerialNotANumber",
                    {Field::SerialNumber},
                    "abc",
                    "Serial Number: 'abc' is not a whole number"},
        RefusedCase{"RevisionAboveAByte",
                    {Field::HwRev},
                    "300",
                    "Hardware Rev: '300' is out of range 0 to 255"},
        RefusedCase{"LastBoxEmpty", {Field::Exp, 2}, "", "Expand (2): '' is empty"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(LoadRefused, TheMenuNamesTheBoxWhenTheBoxesStillHoldTheirCaptions) {
    Station fresh(driver, dialogs, waiter, clock);

    MenuLoadNV(fresh);

    ASSERT_EQ(dialogs.Messages().size(), 1u);
    const std::string message = dialogs.Messages().front();
    EXPECT_THAT(message, StartsWith("Nothing was written to the board"));
    // Boxes are converted in record order: the first caption named is the model's, although
    // the date captions do not convert either.
    EXPECT_THAT(message, HasSubstr("\r\nModel: 'Model' is not a whole number"));
    EXPECT_FALSE(fresh.busy);
}

// The erase question comes before the download (and the board's lock); after a download that
// failed the board may not hold the record the counts were meant to start with, so a Yes
// erases nothing.
TEST_F(LoadRefused, AFailedDownloadIsShownAndErasesNothing) {
    constexpr Status kRefused = static_cast<Status>(0xBFFC0002u);
    ReadsBoard(SampleRecord());
    EXPECT_CALL(driver, DownloadNonvol(3, kSlot, _)).WillOnce(Return(kRefused));
    EXPECT_CALL(driver, ErrorMessage(3, kRefused)).WillOnce(Return("No board in the slot"));
    EXPECT_CALL(driver, ResetOdometers(_, _, _)).Times(0);
    // Asked first, a Yes has the counts read for the journal.
    EXPECT_CALL(driver, GetOdometers(_, _, _, _, _)).WillRepeatedly(Return(0));
    dialogs.Yes();

    EXPECT_EQ(LoadBoardRecord(station).StatusOf(DriverFunction::DownloadNonvol), kRefused);

    EXPECT_EQ(station.LastStatus, kRefused);
    EXPECT_EQ(station.LoadRecord, SampleRecord());
    ASSERT_EQ(dialogs.Shown().size(), 2u);
    EXPECT_EQ(dialogs.Shown()[0].id, QuestionId::EraseOdometers);
    EXPECT_EQ(dialogs.Shown()[1].text,
              "Failed loading NonVol, Error = BFFC0002\r\n"
              "No board in the slot");
    EXPECT_EQ(dialogs.Shown()[1].title, "");
}

TEST_F(LoadRefused, WhatTheDriverLeavesInTheImageBecomesTheWorkingRecord) {
    ReadsBoard(SampleRecord());
    EXPECT_CALL(driver, DownloadNonvol(3, kSlot, _)).WillOnce([](auto, auto, NonVolImage& image) {
        EXPECT_EQ(FromImage(image).SerialNumber, 5);
        image[0] = 0x11;  // the low byte of Model
        return 0;
    });

    LoadBoardRecord(station);

    EXPECT_EQ(station.LoadRecord.Model, 10520);
    EXPECT_EQ(station.ReadRecord.Model, (10520 & 0xFF00) | 0x11);
}

// The read a write begins with goes through the guarded read: a library that answers success
// and leaves the buffer as it was has read nothing, and a board whose record cannot be read
// is not written, unless forced.
TEST_F(LoadRefused, ABoardWhoseRecordCannotBeReadFirstIsNotWritten) {
    constexpr Status kFault = static_cast<Status>(0xBFFF0015u);
    const struct {
        const char* name;
        Status status;
        std::string said;
    } reads[] = {
        {"nothing read", 0, kNothingRead},
        {"read fails", kFault, "Failed reading NonVol, Error = BFFF0015\r\nSimulated fault"},
    };
    for (const auto& read : reads) {
        SCOPED_TRACE(read.name);
        dialogs.Clear();
        // A read that reports success into an unfilled buffer is tried with both patterns.
        EXPECT_CALL(driver, ReadNonvol(3, kSlot, _))
            .Times(read.status == 0 ? 2 : 1)
            .WillRepeatedly(Return(read.status));
        if (read.status != 0)
            EXPECT_CALL(driver, ErrorMessage(3, kFault)).WillOnce(Return("Simulated fault"));

        dialogs.Yes();  // the load's own question
        MenuLoadNV(station);

        ASSERT_EQ(dialogs.Messages().size(), 1u);
        EXPECT_EQ(dialogs.Messages()[0],
                  "Nothing was written to the board: the board's present record could not be "
                  "read, so it could not be kept in the journal.\r\n" +
                      read.said);
        EXPECT_TRUE(waiter.waits.empty());
        ::testing::Mock::VerifyAndClearExpectations(&driver);
    }
}

TEST_F(LoadRefused, AForcedWriteGoesOnWithoutTheBoardsRecord) {
    EXPECT_CALL(driver, ReadNonvol(3, kSlot, _)).Times(2).WillRepeatedly(Return(0));
    EXPECT_CALL(driver, DownloadNonvol(3, kSlot, _)).WillOnce(Return(0));
    LoadOptions options;
    options.force = true;

    const OperationResult result = LoadBoardRecord(station, options);

    EXPECT_EQ(result.StatusOf(DriverFunction::DownloadNonvol), 0);
    EXPECT_EQ(result.written, SampleRecord()) << "the working record's own check sum and byte";
}

// A read-back that reports success and leaves its buffer unfilled has checked nothing: with
// Model, MaxRelays and SerialNumber 0 in the record, the three fields the failed read leaves at
// 0 agreed with it, and a library that stores and reads nothing passed.
TEST_F(LoadRefused, AReadBackThatFilledNothingIsADriverFailureNeverPass) {
    NonVolRecord record = SampleRecord();
    record.Model = 0;
    record.MaxRelays = 0;
    record.SerialNumber = 0;
    {
        const ::testing::InSequence inOrder;
        ReadsBoard(SampleRecord());
        EXPECT_CALL(driver, DownloadNonvol(3, kSlot, _)).WillOnce(Return(0));
        EXPECT_CALL(driver, ReadNonvol(3, kSlot, _)).Times(2).WillRepeatedly(Return(0));
    }

    const OperationResult result = LoadAndCheck(station, record);

    EXPECT_EQ(result.verdict, Verdict::DriverFailure);
    EXPECT_FALSE(result.readBack);
    EXPECT_THAT(dialogs.Messages(),
                ElementsAre(kNothingRead, std::string(kNotReadBack) + "\r\n" + kNothingRead));
}

// The whole image is compared: a library that zeroes the bytes no field holds fails a restore
// of a board that kept its own there, each byte named.
TEST_F(LoadRefused, TheBytesNoFieldHoldsAreComparedToo) {
    NonVolRecord record = SampleRecord();
    record.MaxRelays = 0;  // no odometers to read
    NonVolImage image = ToImage(record);
    for (const std::size_t byte : {59u, 113u, 127u, 130u, 131u})
        image[byte] = static_cast<std::uint8_t>(byte);
    {
        const ::testing::InSequence inOrder;
        ReadsBoard(record);
        EXPECT_CALL(driver, DownloadNonvol(3, kSlot, Eq(image))).WillOnce(Return(0));
        EXPECT_CALL(driver, ReadNonvol(3, kSlot, _))
            .WillOnce([image](auto, auto, NonVolImage& read) {
                read = ToImage(FromImage(image));  // every field kept, the padding 0
                return 0;
            });
    }
    LoadOptions options;
    options.action = WriteAction::Restore;
    options.image = image;

    const OperationResult result = LoadAndCheck(station, FromImage(image), options);

    EXPECT_EQ(result.verdict, Verdict::Fail);
    EXPECT_THAT(result.differences,
                ElementsAre("Image byte 59: 59 -> 0", "Image byte 113: 113 -> 0",
                            "Image byte 127: 127 -> 0", "Image byte 130: 130 -> 0",
                            "Image byte 131: 131 -> 0"));
}

// The two fields no box feeds are the target board's own, as the write read it: never what a
// read of another board left in the working record (after Change Board Number).
TEST_F(LoadOnBench, TheCheckSumAndLastUserByteAreTheTargetBoardsOwn) {
    NonVolRecord other = SampleRecord();
    other.CheckSum = 111;
    other.UserDataArea[15] = 0x11;
    NonVolRecord target = SampleRecord();
    target.CheckSum = 222;
    target.UserDataArea[15] = 0x22;
    bench.PutBoard(BoardHolding(other));
    ReadBoardRecord(station);
    bench.PutBoard(BoardHolding(target));
    dialogs.Clear();

    EXPECT_EQ(LoadAndCheck(station).verdict, Verdict::Pass);
    EXPECT_EQ(bench.Board().image, ToImage(target));
    EXPECT_EQ(AssembleBoxRecord(station, ToImage(other)).CheckSum, 111);
}

}  // namespace
}  // namespace telk
