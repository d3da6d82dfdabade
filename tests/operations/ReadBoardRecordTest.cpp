/*
 * Tests reading a board's nonvolatile record through ReadBoardRecord and the MenuReadNV menu
 * action. The read fills each form box, builds the report text, reads the relay odometers, and
 * returns an OperationResult holding the verdict, each driver call with its status, and the record
 * and counts read back. DistinctRecord and kDistinctReport pin the order and format of every
 * field. The failure tests cover a driver fault on the record or on the odometers, and a "success"
 * that left the buffer untouched. That last case is caught by reading twice into two different
 * fill patterns. A failed read restores the box captions and empties the report, so MenuSaveToFile
 * has nothing to save.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ReadStation.h"
#include "nonvol/NonVolImage.h"
#include "operations/ReadBoardRecord.h"
#include "operations/SaveReport.h"
#include "support/MockStation.h"
#include "support/TempFolder.h"

namespace telk::testing {
namespace {

using namespace std::string_literals;
using ::testing::_;
using ::testing::DoAll;
using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::Return;
using ::testing::SetArgReferee;

// Every field a different value, so a field shown or reported in another's place shows up.
NonVolRecord DistinctRecord() {
    // Signed fields get negative values and the serial number is the largest int32, so any sign or
    // width slip changes the shown text.
    NonVolRecord r;
    r.Model = 20340;
    r.MaxRelays = 2;
    r.Operate = -123;
    r.BoardType = 7;
    r.RelayType = 200;
    r.SerialNumber = 2147483647;
    r.MaxCurrent = 1500;
    r.MaxVolts = -300;
    r.MaxPowerDigit = 255;
    r.PowerExponent = 3;
    r.HwRev = 11;
    r.IdLength = 4;  // shorter than the text: every character is shown all the same
    r.ID = "Quillon Devices Co." + std::string(20, ' ');
    r.MfgDate = 11375;   // 03-15-2020
    r.MaintDate = 6307;  // 05-03-2010
    r.BoardOd = 123456;
    r.OdMax = -5;
    // Each RelayMap entry is 13 * i, giving 0, 13, 26 and so on up to 247 at index 19.
    for (std::size_t i = 0; i < r.RelayMap.size(); ++i)
        r.RelayMap[i] = static_cast<std::uint8_t>(13 * i);
    // The s suffix keeps the embedded '\0'. The report lists 15 user bytes, so the trailing '#' is
    // never copied.
    const std::string userData = "User\0 data\xE9!xyz#"s;
    for (std::size_t i = 0; i < r.UserDataArea.size(); ++i)
        r.UserDataArea[i] = static_cast<std::uint8_t>(userData[i]);
    r.NonVolOD = 77;
    r.CtrlFlag = 1;
    r.MicroStatus = {-2, 300};
    r.Expand = {1, 2, 3, 4, 5, 6};
    r.Exp = {7, 8, 9};
    r.CheckSum = -4242;
    return r;
}

// Each field is written as "CAPTION:value\r\n". Arrays are written as comma-terminated lists. The
// odometer section follows, with counts 12 and -1.
const std::string kDistinctReport =
    "MODEL:20340\r\n"
    "MAX RELAYS:2\r\n"
    "OPERATE:-123\r\n"
    "BOARD TYPE:7\r\n"
    "RELAY TYPE:200\r\n"
    "SERIAL NO.:2147483647\r\n"
    "MAX CURRENT:1500\r\n"
    "MAX VOLTS:-300\r\n"
    "MAX POWER DIG:255\r\n"
    "MAX POWER EXP:3\r\n"
    "HW REV.11\r\n"
    "ID LEN:4\r\n"
    "ID:Quillon Devices Co.                    \r\n"
    "MFG DATE:03-15-2020\r\n"
    "MAINT DATE:05-03-2010\r\n"
    "BOARD ODOM:123456\r\n"
    "BOARD ODOM MAX:-5\r\n"
    "MAP SIZE:0,13,26,39,52,65,78,91,104,117,130,143,156,169,182,195,208,221,234,247,\r\n"
    "USER SIZE:U,s,e,r,\0, ,d,a,t,a,\xE9,!,x,y,z,\r\n"
    "NV ODOM:77\r\n"
    "CTL FLAG:1\r\n"
    "MIRCO STATUS:-2,300,\r\n"
    "EXPAND SIZE:1,2,3,4,5,6,\r\n"
    "EXP SIZE:7,8,9,\r\n"
    "CHECK SUM:-4242\r\n"
    "\r\n"
    "RELAY ODOM\r\n"
    "Relay, Count\r\n"
    "1,12\r\n"
    "2,-1\r\n"s;

// Every test starts with a bench holding DistinctRecord in slot 1, with odometer counts 12 and -1,
// already opened.
class ReadBoardRecordJourney : public ::testing::Test {
protected:
    void SetUp() override {
        s.PutBoard(1, DistinctRecord(), {12, -1});
        s.Open();
    }
    ReadStation s;
    // This is a reference into s, which is declared first and so is built before it.
    Form& form = s.station.form;
};

TEST_F(ReadBoardRecordJourney, ShowsEveryFieldAndBuildsTheReport) {
    // Box 15 of the user data lies past the 15 bytes read (indices 0 to 14), so the read leaves
    // "kept" untouched.
    form.SetText(Field::UserDataArea, 15, "kept");

    MenuReadNV(s.station);

    EXPECT_EQ(s.station.LastStatus, 0);
    EXPECT_EQ(s.station.ReadRecord, DistinctRecord());
    EXPECT_EQ(s.station.ReportText, kDistinctReport);
    EXPECT_THAT(s.dialogs.Messages(), ElementsAre("Read Data Complete!"));

    const std::vector<std::pair<Box, std::string>> expected{
        {{Field::Model}, "20340"},
        {{Field::MaxRelays}, "2"},
        {{Field::Operate}, "-123"},
        {{Field::BoardType}, "7"},
        {{Field::RelayType}, "200"},
        {{Field::SerialNumber}, "2147483647"},
        {{Field::MaxCurrent}, "1500"},
        {{Field::MaxVolts}, "-300"},
        {{Field::MaxPowerDigit}, "255"},
        {{Field::PowerExponent}, "3"},
        {{Field::HwRev}, "11"},
        {{Field::IdLength}, "4"},
        {{Field::ID}, "Quillon Devices Co." + std::string(20, ' ')},
        {{Field::MfgDate}, "03-15-2020"},
        {{Field::MaintDate}, "05-03-2010"},
        {{Field::BoardOd}, "123456"},
        {{Field::OdMax}, "-5"},
        {{Field::RelayMap, 0}, "0"},
        {{Field::RelayMap, 1}, "13"},
        {{Field::RelayMap, 19}, "247"},
        {{Field::UserDataArea, 0}, "U"},
        {{Field::UserDataArea, 4}, ""},  // a 0 byte shows as an empty box
        {{Field::UserDataArea, 5}, " "},
        {{Field::UserDataArea, 10}, "\xE9"},
        {{Field::UserDataArea, 14}, "z"},
        {{Field::UserDataArea, 15}, "kept"},
        {{Field::NonVolOD}, "77"},
        {{Field::CtrlFlag}, "1"},
        {{Field::MicroStatus, 0}, "-2"},
        {{Field::MicroStatus, 1}, "300"},
        {{Field::Expand, 0}, "1"},
        {{Field::Expand, 5}, "6"},
        {{Field::Exp, 0}, "7"},
        {{Field::Exp, 2}, "9"},
        {{Field::CheckSum}, "-4242"},
    };
    // BoxTitle names the failing box in the failure output.
    for (const auto& [box, text] : expected) EXPECT_EQ(form.Text(box), text) << BoxTitle(box);

    // The driver's text for status 0 heads the odometer box.
    const std::string message = s.station.driver.ErrorMessage(s.station.DriverSession, 0);
    EXPECT_EQ(form.OdometerText(),
              message + "\r\nRelay: 1 | Count: 12\r\nRelay: 2 | Count: -1\r\n");
}

// Three reads run in turn on the same bench, with the faults changed between them.
TEST_F(ReadBoardRecordJourney, TheResultHoldsTheRecordAndCountsOnlyWhenTheReadSucceeded) {
    const OperationResult read = ReadBoardRecord(s.station);
    EXPECT_EQ(read.verdict, Verdict::Done);
    // calls lists each driver function with its status, in call order.
    EXPECT_EQ(read.calls, (std::vector<DriverCallStatus>{{DriverFunction::ReadNonvol, 0},
                                                         {DriverFunction::GetOdometers, 0}}));
    EXPECT_EQ(read.readBack, DistinctRecord());
    EXPECT_EQ(read.odometers, (std::vector<std::int32_t>{12, -1}));

    BoardFaults faults;
    // With a record fault, ReadNonvol is the only call. The odometers are never asked for, and the
    // error is shown as Critical.
    faults.read = static_cast<Status>(0xBFFF0015u);
    s.SetFaults(1, faults);
    const OperationResult failed = ReadBoardRecord(s.station);
    EXPECT_EQ(failed.verdict, Verdict::DriverFailure);
    EXPECT_EQ(failed.calls,
              (std::vector<DriverCallStatus>{{DriverFunction::ReadNonvol, faults.read}}));
    EXPECT_EQ(failed.readBack, std::nullopt);
    EXPECT_EQ(failed.odometers, std::nullopt);
    EXPECT_EQ(s.dialogs.Shown().back().messageKind, MessageKind::Critical);

    // faults is reset, so only the odometer call fails. The record is still returned, but the
    // verdict is a failure.
    faults = {};
    faults.getOdometers = static_cast<Status>(0xBFFF0016u);
    s.SetFaults(1, faults);
    const OperationResult uncounted = ReadBoardRecord(s.station);
    EXPECT_EQ(uncounted.verdict, Verdict::DriverFailure);
    EXPECT_EQ(uncounted.readBack, DistinctRecord()) << "the record itself was read";
    EXPECT_EQ(uncounted.odometers, std::nullopt) << "no count was read";
}

// A failed read shows no record: not the previous board's, not one made up from defaults and
// today's date. Every box shows its caption again, nothing is called complete, and there is
// no report left to save.
TEST_F(ReadBoardRecordJourney, AFailedReadAfterASuccessfulOneShowsTheCaptionsAndNoReport) {
    // A first read succeeds, so there is an earlier record and report for the failed read to wipe.
    ReadBoardRecord(s.station);
    constexpr auto kFault = static_cast<Status>(0xBFFF0015u);
    BoardFaults faults;
    faults.read = kFault;
    s.SetFaults(1, faults);
    // The dialogs are cleared so only the failed read's messages are checked.
    s.dialogs.Clear();

    const OperationResult result = MenuReadNV(s.station);

    EXPECT_EQ(result.verdict, Verdict::DriverFailure);
    EXPECT_EQ(s.station.LastStatus, kFault);
    EXPECT_THAT(s.dialogs.Messages(),
                ElementsAre("Failed reading NonVol, Error = BFFF0015\r\nSimulated fault (status "
                            "BFFF0015)"));
    EXPECT_EQ(s.station.ReportText, "");
    // Model, MaxRelays and SerialNumber are reset to 0, while Operate keeps the earlier value.
    EXPECT_EQ(s.station.ReadRecord.Model, 0);
    EXPECT_EQ(s.station.ReadRecord.MaxRelays, 0);
    EXPECT_EQ(s.station.ReadRecord.SerialNumber, 0);
    EXPECT_EQ(s.station.ReadRecord.Operate, -123) << "the other fields keep what the image held";
    EXPECT_EQ(form.OdometerText(), "");
    for (const Box& box : AllBoxes())
        EXPECT_EQ(form.Text(box), InitialBoxText(box)) << BoxTitle(box);

    s.dialogs.Clear();
    // A save file name is offered, yet MenuSaveToFile answers NothingRead and no file is written.
    s.dialogs.SaveAs((s.folder.Path() / "report.txt").string());
    EXPECT_EQ(MenuSaveToFile(s.station), SaveOutcome::NothingRead);
    EXPECT_THAT(s.dialogs.Messages(), ElementsAre(kNothingToSave));
    EXPECT_FALSE(std::filesystem::exists(s.folder.Path() / "report.txt"));
}

// On an erased board, signed fields show -1, byte fields show 255 and each ID character shows
// '\xFF'.
TEST(ReadBoardRecord, ErasedBoardShowsAllOnesAndListsNoOdometers) {
    ReadStation s;  // the default bench: every board erased
    s.Open();

    MenuReadNV(s.station);

    const Form& form = s.station.form;
    EXPECT_EQ(form.Text(Field::Model), "-1");
    EXPECT_EQ(form.Text(Field::MaxRelays), "-1");
    EXPECT_EQ(form.Text(Field::BoardType), "255");
    EXPECT_EQ(form.Text(Field::SerialNumber), "-1");
    EXPECT_EQ(form.Text(Field::ID), std::string(39, '\xFF'));
    EXPECT_EQ(form.Text(Field::MfgDate), "15-31-1997");
    EXPECT_EQ(form.Text(Field::UserDataArea, 0), "\xFF");
    // MaxRelays reads -1, so no odometers are listed and the report ends at the checksum line.
    EXPECT_EQ(form.OdometerText(), "");
    EXPECT_TRUE(s.station.ReportText.starts_with("MODEL:-1\r\nMAX RELAYS:-1\r\n"));
    EXPECT_TRUE(s.station.ReportText.ends_with("EXP SIZE:255,255,255,\r\nCHECK SUM:-1\r\n"));
    EXPECT_THAT(s.dialogs.Messages(), ElementsAre("Read Data Complete!"));
}

TEST(ReadBoardRecord, PassesSessionSlotAndAnUnreadImageToTheDriver) {
    MockStation s;
    s.station.BoardSlot = 4;  // no Init: the session is still 0
    // The previous record is preset to show that the driver still gets UnreadImage rather than
    // that record's image.
    s.station.ReadRecord = DistinctRecord();
    NonVolRecord board;
    board.Model = 410;
    // SetArgReferee<2> writes the board's image into the third argument, the buffer the driver
    // fills.
    EXPECT_CALL(s.driver, ReadNonvol(0u, 4, Eq(UnreadImage())))
        .WillOnce(DoAll(SetArgReferee<2>(ToImage(board)), Return(0)));

    EXPECT_EQ(ReadBoardRecord(s.station).readBack, board);

    EXPECT_EQ(s.station.ReadRecord, board);
    EXPECT_TRUE(s.station.ReportText.starts_with("MODEL:410\r\n"));
    EXPECT_TRUE(s.station.ReportText.ends_with("CHECK SUM:0\r\n")) << "no relays, no odometers";
}

// A library that says "done" and reads nothing must not show the record of the last read or
// load as the board's: that is how a board that keeps nothing would pass its check.
TEST(ReadBoardRecord, ASuccessThatReadNothingIsAFailedRead) {
    MockStation s;
    s.station.ReadRecord = DistinctRecord();
    s.station.ReportText = "earlier report";
    // Left as it was into both patterns: never filled.
    const ::testing::InSequence inOrder;
    EXPECT_CALL(s.driver, ReadNonvol(_, _, Eq(UnreadImage()))).WillOnce(Return(0));
    EXPECT_CALL(s.driver, ReadNonvol(_, _, Eq(SecondUnreadImage()))).WillOnce(Return(0));

    const OperationResult result = ReadBoardRecord(s.station);
    EXPECT_EQ(result.verdict, Verdict::DriverFailure);
    EXPECT_FALSE(result.readBack);

    EXPECT_THAT(s.dialogs.Messages(), ElementsAre(kNothingRead));
    // The earlier report is dropped, not kept beside a failed read.
    EXPECT_EQ(s.station.ReportText, "");
    EXPECT_EQ(s.station.form.Text(Field::Model), "Model") << "the caption is shown";
    NonVolRecord expected = DistinctRecord();
    expected.Model = 0;
    expected.MaxRelays = 0;
    expected.SerialNumber = 0;
    EXPECT_EQ(s.station.ReadRecord, expected) << "the fields no box feeds are kept for a load";
}

// A board may hold any 132 bytes, the first pattern too: a read that returns it is made again
// into the second, and the board that gives the first pattern back again is read as it is.
TEST(ReadBoardRecord, ABoardHoldingTheFirstPatternIsReadAsItIs) {
    MockStation s;
    const NonVolImage held = UnreadImage();
    const ::testing::InSequence inOrder;
    EXPECT_CALL(s.driver, ReadNonvol(_, _, Eq(UnreadImage()))).WillOnce(Return(0));
    EXPECT_CALL(s.driver, ReadNonvol(_, _, Eq(SecondUnreadImage())))
        .WillOnce(DoAll(SetArgReferee<2>(held), Return(0)));

    const OperationResult result = ReadBoardRecord(s.station);

    EXPECT_EQ(result.readBackImage, held);
    EXPECT_EQ(result.calls.size(), 2u) << "the second read only";
    // An accepted read shows no message here.
    EXPECT_THAT(s.dialogs.Messages(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace telk::testing
