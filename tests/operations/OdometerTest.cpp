/*
 * Tests the relay odometer operations: listing the counts in the form's odometer box and in the
 * report, and erasing them after a yes/no question. Some tests use ReadStation, a simulated bench
 * where a board is put in a slot and opened, and then run ReadBoardRecord, which ends with the
 * odometer read. Others use MockStation, whose strict mock driver fixes the arguments and results
 * of each call and fails on any call not expected. A count above 256 is refused, and a count of
 * zero or less makes no driver call. A failed driver call is reported with the driver's own
 * message text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ReadStation.h"
#include "operations/ReadBoardRecord.h"
#include "operations/RelayOdometers.h"
#include "support/MockDriver.h"
#include "support/MockStation.h"

namespace telk::testing {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::Invoke;
using ::testing::Return;
using ::testing::StrictMock;

// Only Model and MaxRelays are set, so the relay count decides how many odometer lines appear.
// Every other field keeps the NonVolRecord default.
NonVolRecord BoardWithRelays(std::int16_t relays) {
    NonVolRecord record;
    record.Model = 10520;
    record.MaxRelays = relays;
    return record;
}

// Counts '\n' characters, so text ending in "\r\n" counts one line per newline. A last line with
// no newline is not counted.
std::size_t CountLines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// 256 is the largest count accepted. PutBoard gives only relay 1 a count (5), so relays 2 to 256
// read 0.
TEST(RelayOdometers, TwoHundredFiftySixRelaysAreAllListed) {
    ReadStation s;
    s.PutBoard(1, BoardWithRelays(256), {5});
    s.Open();

    ReadBoardRecord(s.station);

    const std::string& box = s.station.form.OdometerText();
    // 257 lines = one line for the driver's status text plus 256 relay lines.
    EXPECT_EQ(CountLines(box), 257u) << "the driver's message, then one line per relay";
    EXPECT_NE(box.find("\r\nRelay: 1 | Count: 5\r\nRelay: 2 | Count: 0\r\n"), std::string::npos);
    EXPECT_TRUE(box.ends_with("\r\nRelay: 256 | Count: 0\r\n"));
    // In the report, the odometer section follows the CHECK SUM line after a blank line: a "RELAY
    // ODOM" heading, a column line, then one "relay,count" row per relay.
    EXPECT_NE(s.station.ReportText.find("CHECK SUM:0\r\n\r\nRELAY ODOM\r\nRelay, Count\r\n1,5\r\n"),
              std::string::npos);
    EXPECT_TRUE(s.station.ReportText.ends_with("\r\n255,0\r\n256,0\r\n"));
    EXPECT_TRUE(s.dialogs.Shown().empty());
}

TEST(RelayOdometers, MoreThan256RelaysAreRefused) {
    ReadStation s;
    s.PutBoard(1, BoardWithRelays(257), {5});
    s.Open();
    // The box is filled first to show that a refused read clears it rather than leaving the old
    // text.
    s.station.form.SetOdometerText("from an earlier read\r\n");

    ReadBoardRecord(s.station);

    const auto& shown = s.dialogs.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Max relays > 256. Cannot read odometers!");
    EXPECT_EQ(shown[0].title, "ERROR");
    EXPECT_EQ(s.station.form.OdometerText(), "");
    // The report stops at the checksum line, with no odometer section at all.
    EXPECT_TRUE(s.station.ReportText.ends_with("CHECK SUM:0\r\n"));
}

// Counts the driver could not read are never shown as zeros, in the box or the report.
TEST(RelayOdometers, FailedCallSaysTheCountsWereNotReadWithTheDriversText) {
    ReadStation s;
    constexpr auto kFault = static_cast<Status>(0xBFFF0015u);
    BoardFaults faults;
    faults.getOdometers = kFault;
    s.PutBoard(1, BoardWithRelays(2), {12, 7}, faults);
    s.Open();

    ReadBoardRecord(s.station);

    EXPECT_EQ(s.station.LastStatus, kFault);
    // The message comes from the same simulated carrier for the same session and status, so the
    // test does not hard-code its text.
    const std::string message = s.carrier.ErrorMessage(s.station.DriverSession, kFault);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(s.station.form.OdometerText(), "Odometers: not read (" + message + ")\r\n");
    EXPECT_TRUE(s.station.ReportText.ends_with(
        "CHECK SUM:0\r\n\r\nRELAY ODOM\r\nOdometers: not read (" + message + ")\r\n"))
        << s.station.ReportText;
}

// Exact calls: the mock states what the driver gets and hands back.
class RelayOdometersCalls : public ::testing::Test, protected MockStation {
protected:
    // A fixed session and slot let each EXPECT_CALL match exact argument values.
    RelayOdometersCalls() {
        station.DriverSession = 42;
        station.BoardSlot = 3;
    }
};

// The driver gets the session, the slot and the count (3), plus an array of count + 1 elements and
// the count again by reference.
TEST_F(RelayOdometersCalls, GivesTheDriverTheCountAndAZeroedArrayOfOneMore) {
    station.ReadRecord.MaxRelays = 3;
    station.ReportText = "CHECK SUM:0\r\n";
    EXPECT_CALL(driver, GetOdometers(42u, 3, 3, _, _))
        .WillOnce(Invoke([](std::uint32_t, std::int16_t, std::int32_t count, std::int32_t* counts,
                            std::int32_t& countRef) {
            EXPECT_EQ(countRef, count);
            // Every element is checked for zero before the driver writes, including the spare one
            // at index count.
            for (std::int32_t i = 0; i <= count; ++i) EXPECT_EQ(counts[i], 0) << i;
            counts[0] = -1;  // all 32 bits set
            counts[2] = 2147483647;
            counts[3] = 99;  // the spare element is never shown
            countRef = 0;    // what the driver leaves here is not used
            return 0;
        }));
    // The driver's text for status 0 becomes the first line of the box.
    EXPECT_CALL(driver, ErrorMessage(42u, 0)).WillOnce(Return("Success"));

    ShowRelayOdometers(station);

    // Only elements 0 to 2 are listed. -1 and 2147483647 print as signed decimals.
    EXPECT_EQ(station.form.OdometerText(),
              "Success\r\nRelay: 1 | Count: -1\r\nRelay: 2 | Count: 0\r\n"
              "Relay: 3 | Count: 2147483647\r\n");
    EXPECT_EQ(station.ReportText,
              "CHECK SUM:0\r\n\r\nRELAY ODOM\r\nRelay, Count\r\n1,-1\r\n2,0\r\n3,2147483647\r\n");
}

class NoRelays : public RelayOdometersCalls, public ::testing::WithParamInterface<std::int16_t> {};

// A count of zero or less empties the box, leaves the report as it was and shows no dialog.
TEST_P(NoRelays, EmptyTheBoxAndCallNothing) {
    station.ReadRecord.MaxRelays = GetParam();
    station.ReportText = "CHECK SUM:0\r\n";
    station.form.SetOdometerText("from an earlier read\r\n");

    ShowRelayOdometers(station);  // the strict mock fails on any driver call

    EXPECT_EQ(station.form.OdometerText(), "");
    EXPECT_EQ(station.ReportText, "CHECK SUM:0\r\n");
    EXPECT_TRUE(dialogs.Shown().empty());
}

// Covers zero, minus one and the smallest int16 value.
INSTANTIATE_TEST_SUITE_P(ZeroAndNegative, NoRelays,
                         ::testing::Values(std::int16_t{0}, std::int16_t{-1},
                                           std::int16_t{-32768}));

// After a "No", only the question is shown. The strict mock fails if ResetOdometers is called.
TEST_F(RelayOdometersCalls, EraseAnsweredNoCallsNothing) {
    station.ReadRecord.MaxRelays = 8;
    dialogs.No();

    EraseAllOdometers(station);

    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].kind, ShownBox::Kind::YesNo);
    EXPECT_EQ(dialogs.Shown()[0].text, "Do you want to erase the Relay Odometer?");
    EXPECT_EQ(dialogs.Shown()[0].title, "Load NonVol");
}

// After a "Yes", ResetOdometers gets the session, the slot and MaxRelays (8). A success shows no
// message.
TEST_F(RelayOdometersCalls, EraseAnsweredYesResetsWithTheRelayCount) {
    station.ReadRecord.MaxRelays = 8;
    dialogs.Yes();
    EXPECT_CALL(driver, ResetOdometers(42u, 3, Eq(8))).WillOnce(Return(0));

    EraseAllOdometers(station);

    EXPECT_EQ(station.LastStatus, 0);
    EXPECT_TRUE(dialogs.Messages().empty());
}

// The answer is given in a modal box while the window lives, so the count is taken after it.
class AnswerThen final : public Dialogs {
public:
    // Runs the callback inside AskYesNo and then answers yes. The other dialog methods return
    // empty results.
    explicit AnswerThen(std::function<void()> whileAsking)
        : m_whileAsking(std::move(whileAsking)) {}
    std::string InputBox(const InputQuestion&) override { return {}; }
    void MessageBox(std::string_view, std::string_view, MessageKind) override {}
    bool AskYesNo(const YesNoQuestion&) override {
        m_whileAsking();
        return true;
    }
    std::optional<std::string> SaveFileName(std::string_view, std::string_view,
                                            std::string_view) override {
        return std::nullopt;
    }

private:
    std::function<void()> m_whileAsking;
};

// The callback changes MaxRelays from 8 to 5 while the question is open. The expectation of 5
// proves the count is read after the answer.
TEST(RelayOdometersErase, TakesTheRelayCountAfterTheAnswer) {
    StrictMock<MockDriver> driver;
    // The station needs the dialogs to be built first, so the lambda reaches it through a pointer
    // that is set once the station exists.
    Station* asked = nullptr;
    AnswerThen dialogs([&] { asked->ReadRecord.MaxRelays = 5; });
    CountingWaiter waiter;
    FixedClock clock;
    Station station{driver, dialogs, waiter, clock};
    asked = &station;
    station.ReadRecord.MaxRelays = 8;
    EXPECT_CALL(driver, ResetOdometers(_, _, Eq(5))).WillOnce(Return(0));

    EraseAllOdometers(station);
}

TEST_F(RelayOdometersCalls, FailedEraseIsShownWithStatusAndDriverText) {
    station.ReadRecord.MaxRelays = 8;
    dialogs.Yes();
    EXPECT_CALL(driver, ResetOdometers(42u, 3, Eq(8))).WillOnce(Return(-2));
    EXPECT_CALL(driver, ErrorMessage(42u, -2)).WillOnce(Return("Board does not answer"));

    EraseAllOdometers(station);

    EXPECT_EQ(station.LastStatus, -2);
    // The status prints as the eight hex digits of its 32-bit value, so -2 becomes FFFFFFFE. The
    // driver's text follows on the next line.
    EXPECT_THAT(dialogs.Messages(),
                ElementsAre("Failed erasing the relay odometers, Error = FFFFFFFE\r\n"
                            "Board does not answer"));
}

// Round trip on the simulated bench: counts 12 and 7 are read, erased after a "Yes", and then read
// back as 0.
TEST(RelayOdometers, EraseClearsTheBoardsCounts) {
    ReadStation s;
    s.PutBoard(1, BoardWithRelays(2), {12, 7});
    s.Open();
    ReadBoardRecord(s.station);
    s.dialogs.Yes();

    EraseAllOdometers(s.station);
    ReadBoardRecord(s.station);

    EXPECT_EQ(s.station.LastStatus, 0);
    EXPECT_TRUE(s.station.ReportText.ends_with("Relay, Count\r\n1,0\r\n2,0\r\n"));
}

}  // namespace
}  // namespace telk::testing
