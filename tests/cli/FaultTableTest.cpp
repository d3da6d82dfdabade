// Every fault the bench can inject, against every command of the command line: the exit status,
// the message naming the failed call with its status, and nothing lost on the bench or beside it.
// Each case runs twice: on the built-in simulated carrier, and on the same carrier built as a
// driver library and held in a driver host; the two must end alike.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "CliRun.h"
#include "catalogue/ModelCatalogue.h"
#include "json/RecordJson.h"
#include "nonvol/NonVolImage.h"
#include "simulator/BenchFile.h"
#include "support/ScopedProcess.h"
#include "support/TempFolder.h"

namespace telk {
namespace {

namespace fs = std::filesystem;
using testing::Catalogue;
using testing::FilesBesideLocks;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::ReadBytes;
using testing::RunCommandLine;
using testing::WriteBytes;

// ---------------------------------------------------------------------------------------------
// The commands, one column each. "{dir}" stands for the case's own folder.

struct Command {
    const char* name;
    std::vector<std::string> args;
};

constexpr std::size_t kCommandCount = 10;

const std::array<Command, kCommandCount>& Commands() {
    static const std::array<Command, kCommandCount> commands{{
        {"Read", {"read"}},
        {"ReadJson", {"read", "--json"}},
        {"ReadReport", {"read", "--report", "{dir}/report.txt"}},
        {"Program", {"program", "LX520A", "--serial", "5", "--revision", "1"}},
        {"Write", {"write", "{dir}/record.json"}},
        {"WriteErasing", {"write", "{dir}/record.json", "--erase-odometers"}},
        {"EraseOdometers", {"erase-odometers"}},
        {"Image", {"image", "{dir}/record.json"}},
        {"Models", {"models"}},
        {"Model", {"model", "LX520A"}},
    }};
    return commands;
}

// ---------------------------------------------------------------------------------------------
// What a case must end with.

/// The memory of the board in slot 1 afterwards.
enum class Stored {
    Kept,               ///< as it was: serial number 7
    Programmed,         ///< the LX520A record with serial number 5 and revision 1
    ProgrammedAltered,  ///< the same, serial number 99 as the board alters it
    Written,            ///< the record file, serial number 8
    WrittenAltered,     ///< the same, serial number 99
};

/// The relay odometers of the board in slot 1 afterwards.
enum class Counts { Kept, Cleared };

struct Outcome {
    int exit = 0;
    /// Texts standard output holds; none means it stays empty.
    std::vector<std::string> out;
    /// The caption and status standard error holds (with the driver's text of the row); empty
    /// means standard error stays empty.
    std::string err;
    Stored image = Stored::Kept;
    Counts odometers = Counts::Kept;
    /// Whether a report file is left in the folder.
    bool report = false;
};

std::vector<std::string> PassOut() { return {"NonVol Load/Check Complete-PASS\n"}; }

Outcome Done(std::vector<std::string> out, Stored image = Stored::Kept,
             Counts odometers = Counts::Kept) {
    Outcome outcome;
    outcome.out = std::move(out);
    outcome.image = image;
    outcome.odometers = odometers;
    return outcome;
}

Outcome Reported(std::vector<std::string> out) {
    Outcome outcome = Done(std::move(out));
    outcome.report = true;
    return outcome;
}

Outcome Failed(std::string differences, Stored image, Counts odometers = Counts::Kept) {
    Outcome outcome =
        Done({"NonVol Load/Check Complete-FAIL\n" + differences + "\n"}, image, odometers);
    outcome.exit = 1;
    return outcome;
}

Outcome DriverFailure(std::string err, Stored image = Stored::Kept,
                      Counts odometers = Counts::Kept) {
    Outcome outcome;
    outcome.exit = 3;
    outcome.err = std::move(err);
    outcome.image = image;
    outcome.odometers = odometers;
    return outcome;
}

/// Written, read back and passed, then a call beside the check failed: the verdict is printed,
/// the failure follows, and the exit status says both.
Outcome PassedThenFailed(Stored image, Counts odometers, std::string err) {
    Outcome outcome = Done(PassOut(), image, odometers);
    outcome.exit = 5;
    outcome.err = std::move(err);
    return outcome;
}

// Standard output of the commands that succeed.
const std::vector<std::string> kReport{"MODEL:10520\n", "SERIAL NO.:7\n",
                                       "\nRELAY ODOM\nRelay, Count\n1,3\n2,0\n3,9\n4,0\n"};
const std::vector<std::string> kReportJson{"\"status\": 0", "\"SerialNumber\": 7,",
                                           "\"odometers\": [3, 0, 9, 0, 0,"};
const std::vector<std::string> kPass = PassOut();
const std::vector<std::string> kErased{"Relay odometers erased: 27 relays\n"};
// The record file's image: model 10520, 27 relays, operate 20000, little-endian.
const std::vector<std::string> kImage{"18291B00204E"};
const std::vector<std::string> kModels{"\nLX520A\t10520\n"};
const std::vector<std::string> kModel{"\"Model\": 10520,"};

// The driver's texts of the statuses the rows provoke.
constexpr const char* kFaultText = "Simulated fault (status ";
constexpr const char* kEmptySlotText = "No board in this slot";
constexpr const char* kNoCarrierText = "Resource not found: no carrier at this address";

// ---------------------------------------------------------------------------------------------
// The faults, one row each: how the bench is set up, and the outcome under every command.

struct FaultRow {
    const char* name;
    void (*inject)(Bench& bench);
    const char* driverText;
    std::array<Outcome, kCommandCount> outcomes;
};

BoardState& Slot1(Bench& bench) { return bench.slots[1].value(); }

const std::vector<FaultRow>& Rows() {
    // Unaffected commands, the same in every row.
    const Outcome image = Done(kImage);
    const Outcome models = Done(kModels);
    const Outcome model = Done(kModel);

    static const std::vector<FaultRow> rows{
        {"NoFault",
         +[](Bench&) {},
         "",
         {Done(kReport), Done(kReportJson), Reported(kReport), Done(kPass, Stored::Programmed),
          Done(kPass, Stored::Written), Done(kPass, Stored::Written, Counts::Cleared),
          Done(kErased, Stored::Kept, Counts::Cleared), image, models, model}},

        {"ReadFails",
         +[](Bench& bench) { Slot1(bench).faults.read = static_cast<Status>(0xBFFF0021u); },
         kFaultText,
         {DriverFailure("Failed reading NonVol, Error = BFFF0021"),
          DriverFailure("Failed reading NonVol, Error = BFFF0021"),
          DriverFailure("Failed reading NonVol, Error = BFFF0021"),
          // A board that cannot be read first is not written: its record could not be kept.
          DriverFailure("Failed reading NonVol, Error = BFFF0021"),
          DriverFailure("Failed reading NonVol, Error = BFFF0021"),
          DriverFailure("Failed reading NonVol, Error = BFFF0021"),
          // The relay count comes from the read, so nothing is reset without it.
          DriverFailure("Failed reading NonVol, Error = BFFF0021"), image, models, model}},

        {"DownloadFails",
         +[](Bench& bench) { Slot1(bench).faults.download = static_cast<Status>(0xBFFF0022u); },
         kFaultText,
         {Done(kReport), Done(kReportJson), Reported(kReport),
          DriverFailure("Failed loading NonVol, Error = BFFF0022"),
          DriverFailure("Failed loading NonVol, Error = BFFF0022"),
          // The odometer question follows a refused load too, but the counts of a board that
          // may not hold the new record are kept whatever the flag says.
          DriverFailure("Failed loading NonVol, Error = BFFF0022", Stored::Kept, Counts::Kept),
          Done(kErased, Stored::Kept, Counts::Cleared), image, models, model}},

        {"GetOdometersFails",
         +[](Bench& bench) { Slot1(bench).faults.getOdometers = static_cast<Status>(0xBFFF0023u); },
         kFaultText,
         {DriverFailure("Failed reading the relay odometers, Error = BFFF0023"),
          DriverFailure("Failed reading the relay odometers, Error = BFFF0023"),
          DriverFailure("Failed reading the relay odometers, Error = BFFF0023"),
          // The record was loaded and checked; the odometer read beside it failed after.
          PassedThenFailed(Stored::Programmed, Counts::Kept,
                           "Failed reading the relay odometers, Error = BFFF0023"),
          PassedThenFailed(Stored::Written, Counts::Kept,
                           "Failed reading the relay odometers, Error = BFFF0023"),
          // Counts that cannot be read first are not erased, nor is the record written.
          DriverFailure("Failed reading the relay odometers, Error = BFFF0023"),
          DriverFailure("Failed reading the relay odometers, Error = BFFF0023"), image, models,
          model}},

        {"ResetOdometersFails",
         +[](Bench& bench) {
             Slot1(bench).faults.resetOdometers = static_cast<Status>(0xBFFF0024u);
         },
         kFaultText,
         {Done(kReport), Done(kReportJson), Reported(kReport), Done(kPass, Stored::Programmed),
          Done(kPass, Stored::Written),
          PassedThenFailed(Stored::Written, Counts::Kept,
                           "Failed erasing the relay odometers, Error = BFFF0024"),
          DriverFailure("Failed erasing the relay odometers, Error = BFFF0024"), image, models,
          model}},

        {"IgnoresWrites",
         +[](Bench& bench) { Slot1(bench).faults.ignoreWrites = true; },
         "",
         {Done(kReport), Done(kReportJson), Reported(kReport),
          Failed("Serial No Loaded: 5, Serial No Read: 7", Stored::Kept),
          Failed("Serial No Loaded: 8, Serial No Read: 7", Stored::Kept),
          Failed("Serial No Loaded: 8, Serial No Read: 7", Stored::Kept, Counts::Cleared),
          Done(kErased, Stored::Kept, Counts::Cleared), image, models, model}},

        {"AltersOnWrite",
         +[](Bench& bench) {
             Slot1(bench).faults.alterOnWrite = {{"SerialNumber", 99}};
         },
         "",
         {Done(kReport), Done(kReportJson), Reported(kReport),
          Failed("Serial No Loaded: 5, Serial No Read: 99", Stored::ProgrammedAltered),
          Failed("Serial No Loaded: 8, Serial No Read: 99", Stored::WrittenAltered),
          Failed("Serial No Loaded: 8, Serial No Read: 99", Stored::WrittenAltered,
                 Counts::Cleared),
          Done(kErased, Stored::Kept, Counts::Cleared), image, models, model}},

        {"EmptySlot",
         +[](Bench& bench) { bench.slots[1].reset(); },
         kEmptySlotText,
         {DriverFailure("Failed reading NonVol, Error = BFFC0002"),
          DriverFailure("Failed reading NonVol, Error = BFFC0002"),
          DriverFailure("Failed reading NonVol, Error = BFFC0002"),
          DriverFailure("Failed reading NonVol, Error = BFFC0002"),
          DriverFailure("Failed reading NonVol, Error = BFFC0002"),
          DriverFailure("Failed reading NonVol, Error = BFFC0002"),
          DriverFailure("Failed reading NonVol, Error = BFFC0002"), image, models, model}},

        {"WrongAddress",
         +[](Bench& bench) { bench.address = "18"; },
         kNoCarrierText,
         {DriverFailure("TELK Init Error = BFFF0011"), DriverFailure("TELK Init Error = BFFF0011"),
          DriverFailure("TELK Init Error = BFFF0011"), DriverFailure("TELK Init Error = BFFF0011"),
          DriverFailure("TELK Init Error = BFFF0011"), DriverFailure("TELK Init Error = BFFF0011"),
          DriverFailure("TELK Init Error = BFFF0011"), image, models, model}},
    };
    return rows;
}

// ---------------------------------------------------------------------------------------------
// The boards and records of the cases.

NonVolRecord Lx520a() { return testing::CatalogueRecord("LX520A"); }

/// The board every row starts from: a programmed LX520A (27 relays) with some counts.
BoardState KnownBoard() {
    NonVolRecord record = Lx520a();
    record.SerialNumber = 7;
    BoardState board;
    board.image = ToImage(record);
    board.odometers = {3, 0, 9};
    return board;
}

/// The record file of the write and image commands.
NonVolRecord RecordFile() {
    NonVolRecord record = Lx520a();
    record.SerialNumber = 8;
    record.HwRev = 3;
    record.UserDataArea[15] = 77;
    return record;
}

NonVolImage StoredImage(Stored stored) {
    NonVolRecord programmed = Lx520a();
    programmed.SerialNumber = 5;
    programmed.HwRev = 1;
    // No box feeds the check sum and the sixteenth user byte: they stay the board's own.
    const NonVolRecord board = FromImage(KnownBoard().image);
    programmed.CheckSum = board.CheckSum;
    programmed.UserDataArea[15] = board.UserDataArea[15];
    NonVolRecord written = RecordFile();
    switch (stored) {
        case Stored::Kept:
            return KnownBoard().image;
        case Stored::Programmed:
            return ToImage(programmed);
        case Stored::ProgrammedAltered:
            programmed.SerialNumber = 99;
            return ToImage(programmed);
        case Stored::Written:
            return ToImage(written);
        case Stored::WrittenAltered:
            written.SerialNumber = 99;
            return ToImage(written);
    }
    return {};
}

// ---------------------------------------------------------------------------------------------

/// Which carrier a case runs on.
enum class Carrier { BuiltIn, Hosted };

class FaultTable : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t, Carrier>> {
protected:
    testing::TempFolder m_folder;
};

TEST_P(FaultTable, ExitStatusMessageAndNothingLost) {
    const auto [rowIndex, commandIndex, carrier] = GetParam();
    const FaultRow& row = Rows().at(rowIndex);
    const Command& command = Commands().at(commandIndex);
    const Outcome& expected = row.outcomes.at(commandIndex);
    const fs::path& dir = m_folder.Path();

    Bench bench = DefaultBench();
    bench.slots[1] = KnownBoard();
    row.inject(bench);
    const fs::path benchPath = dir / "bench.json";
    SaveBench(benchPath, bench);
    const std::string benchBefore = ReadBytes(benchPath);
    WriteBytes(dir / "record.json", FormatJson(RecordToJson(RecordFile())));

    std::vector<std::string> args{"--bench", benchPath.string()};
    // The library reads its bench file's name from the environment, which its host inherits.
    testing::ScopedEnvironment libraryBench("TELK_BENCH", benchPath.string());
    if (carrier == Carrier::Hosted) args = {"--driver-library", TELK_SIMULATOR_LIBRARY};
    for (std::string arg : command.args) {
        if (const auto at = arg.find("{dir}"); at != std::string::npos)
            arg.replace(at, 5, dir.string());
        args.push_back(std::move(arg));
    }
    const auto [status, out, err] = RunCommandLine(args);

    EXPECT_EQ(status, expected.exit) << "stderr: " << err;
    const bool json =
        std::find(command.args.begin(), command.args.end(), "--json") != command.args.end();
    if (json && expected.exit != 0 && expected.out.empty()) {
        // A script that asked for JSON still gets one document, saying what standard error says.
        nlohmann::json document;
        ASSERT_NO_THROW(document = nlohmann::json::parse(out)) << out;
        EXPECT_EQ(document.at("status"), expected.exit);
        EXPECT_THAT(document.at("message").get<std::string>(), HasSubstr(expected.err));
    } else if (expected.out.empty()) {
        EXPECT_THAT(out, IsEmpty());
    }
    for (const std::string& text : expected.out) EXPECT_THAT(out, HasSubstr(text));
    if (expected.err.empty()) {
        EXPECT_THAT(err, IsEmpty());
    } else {
        EXPECT_THAT(err, HasSubstr(expected.err));
        EXPECT_THAT(err, HasSubstr(row.driverText));
    }

    // The bench is whole and holds what the board holds.
    Bench after;
    ASSERT_NO_THROW(after = LoadBench(benchPath));
    Bench wanted = bench;
    if (wanted.slots[1]) {
        wanted.slots[1]->image = StoredImage(expected.image);
        if (expected.odometers == Counts::Cleared) wanted.slots[1]->odometers = {0, 0, 0};
    }
    EXPECT_EQ(after, wanted) << "board holds:\n"
                             << ImageHex(after.slots[1] ? after.slots[1]->image : NonVolImage{});
    if (wanted == bench) {
        EXPECT_EQ(ReadBytes(benchPath), benchBefore) << "an unchanged bench was written";
    }

    // No temporary file is left beside the bench or the report, and a report only when whole.
    std::set<std::string> files{"bench.json", "record.json"};
    if (expected.report) files.insert("report.txt");
    EXPECT_EQ(FilesBesideLocks(dir), files);
    if (expected.report) {
        EXPECT_EQ(ReadBytes(dir / "report.txt"), testing::WithCrLf(out) + "\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTable,
                         ::testing::Combine(::testing::Range<std::size_t>(0, Rows().size()),
                                            ::testing::Range<std::size_t>(0, kCommandCount),
                                            ::testing::Values(Carrier::BuiltIn, Carrier::Hosted)),
                         [](const auto& testCase) {
                             return std::string(Rows().at(std::get<0>(testCase.param)).name) + "_" +
                                    Commands().at(std::get<1>(testCase.param)).name +
                                    (std::get<2>(testCase.param) == Carrier::Hosted ? "_Hosted"
                                                                                    : "");
                         });

}  // namespace
}  // namespace telk
