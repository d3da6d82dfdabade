/*
 * Runs the command-line program end to end through RunCommandLine. It covers the commands that
 * need no board (models, model, image, help, version), reading a board, programming a model,
 * writing a record file and erasing odometers. Each test owns a temporary folder. OnBench points
 * --bench at a file in it, so the simulated carrier's board state persists from run to run;
 * StoreBoard seeds that state and StoredBoard inspects it. Exit status separates the outcomes: 0
 * success, 1 a failed read-back check, 2 a usage or input error, 3 a driver failure. Many tests
 * also assert that the bench file was never created, as proof that refused input never reached the
 * board.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "CliRun.h"
#include "catalogue/ModelCatalogue.h"
#include "cli/Cli.h"
#include "json/RecordJson.h"
#include "nonvol/NonVolImage.h"
#include "nonvol/PackedDate.h"
#include "simulator/BenchFile.h"
#include "simulator/SimulatedCarrier.h"
#include "support/TempFolder.h"

namespace telk {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using ::testing::AllOf;
using testing::Catalogue;
using testing::CatalogueRecord;
using testing::CliResult;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::ReadBytes;
using testing::RunCommandLine;
using ::testing::StartsWith;
using testing::WriteBytes;

// Each test gets its own folder for the bench file and any record or report files.
class CliTest : public ::testing::Test {
protected:
    /// Runs against the bench file of this test.
    CliResult OnBench(std::vector<std::string> args) {
        // --bench goes first so it comes before the command and any options the test passes.
        // RunCommandLine then puts --journal ahead of it.
        args.insert(args.begin(), {"--bench", BenchPath().string()});
        return RunCommandLine(std::move(args));
    }

    // The file does not exist until StoreBoard or a command writes it, and the fs::exists checks
    // below depend on that.
    fs::path BenchPath() const { return m_folder / "bench.json"; }
    fs::path File(const std::string& name) const { return m_folder / name; }

    /// Stores a default bench whose slot 1 holds `board`.
    void StoreBoard(const BoardState& board) {
        // The default bench's other slots are kept. Only slot 1 is replaced, and it is the slot
        // the runs without --slot read, as the read tests below show.
        Bench bench = DefaultBench();
        bench.slots[1] = board;
        SaveBench(BenchPath(), bench);
    }
    // value() throws if slot 1 was emptied, which fails the test at this call.
    BoardState StoredBoard() const { return LoadBench(BenchPath()).slots[1].value(); }

    std::string DriverText(Status status) const {
        // The text comes from a simulated carrier on the same bench, so the expectation uses the
        // driver's own wording instead of a copy of it.
        return SimulatedCarrier(BenchPath()).ErrorMessage(0, status);
    }

private:
    testing::TempFolder m_folder;
};

// A programmed three-relay board: the record a read reports in full.
BoardState ThreeRelayBoard(std::vector<std::int32_t> odometers = {12, 0, 7}) {
    // One odometer count per relay; the default {12, 0, 7} is the one the JSON read test expects.
    BoardState board;
    board.image = ToImage(testing::ThreeRelayRecord());
    board.odometers = std::move(odometers);
    return board;
}

// ---------------------------------------------------------------------------------------------
// Commands that need no board.

TEST_F(CliTest, ModelsListsTheHundredNamesWithTheirModelCodes) {
    // The models command prints one name per line, a tab, then the model code.
    const CliResult result = RunCommandLine({"models"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> lines;
    std::istringstream text(result.out);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    // 100 lines are expected, while the catalogue has fewer entries: the listing is of names.
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines.front(), "LXP210-S-20340-1\t20340");
    EXPECT_EQ(lines.back(), "DW862\t862");
    // Names without an entry of their own show the code of the entry they select.
    EXPECT_THAT(result.out, HasSubstr("\nLX412L\t430\n"));
}

TEST_F(CliTest, ModelsAsJson) {
    const CliResult result = RunCommandLine({"models", "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Json document = Json::parse(result.out);
    EXPECT_EQ(document.at("status"), 0);
    const Json& list = document.at("models");
    ASSERT_EQ(list.size(), 100u);
    // ordered_json keeps the key order, so the compact dump can be compared as text.
    EXPECT_EQ(list.front().dump(), R"({"name":"LXP210-S-20340-1","Model":20340})");
    EXPECT_EQ(list.back().dump(), R"({"name":"DW862","Model":862})");
}

TEST_F(CliTest, ModelPrintsTheCatalogueRecordWithTodaysDates) {
    const CliResult result = RunCommandLine({"model", "LX520A"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The output parses back as a record file. Its MfgDate is FixedClock's day, 15 March 2020, and
    // not the build day used in the catalogue tests.
    const NonVolRecord record = ParseRecordJson(result.out);
    EXPECT_EQ(record, CatalogueRecord("LX520A"));
    EXPECT_EQ(record.Model, 10520);
    EXPECT_EQ(record.MfgDate, PackDate(2020, 3, 15));
    // With --json the record comes in a document, which is a record file too.
    const CliResult json = RunCommandLine({"model", "LX520A", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(Json::parse(json.out).at("status"), 0);
    // The --json document also parses as a record file, so a script can feed it back to write.
    EXPECT_EQ(ParseRecordFileJson(json.out), record);
}

TEST_F(CliTest, ModelNamesMustMatchExactly) {
    // Changed case, a trailing blank and a code with no name all exit 2 with nothing on standard
    // output.
    for (const char* name : {"lx520a", "LX520A ", "LX430"}) {
        const CliResult result = RunCommandLine({"model", name});
        EXPECT_EQ(result.status, 2) << name;
        EXPECT_THAT(result.err, HasSubstr("is not a model name")) << name;
        EXPECT_THAT(result.out, IsEmpty());
    }
}

TEST_F(CliTest, ImagePrintsTheRecordImageInUpperCaseHexadecimal) {
    NonVolRecord record = CatalogueRecord("LX520A");
    // A serial with four different bytes shows their order in the image.
    record.SerialNumber = 0x0ABCDEF1;
    WriteBytes(File("record.json"), RecordToJson(record).dump());

    const CliResult result = RunCommandLine({"image", File("record.json").string()});

    ASSERT_EQ(result.status, 0) << result.err;
    std::string expected;
    // The expected output is built independently: two upper-case digits per byte, high nibble
    // first, then one newline.
    for (const std::uint8_t byte : ToImage(record)) {
        constexpr char kDigits[] = "0123456789ABCDEF";
        expected += kDigits[byte >> 4];
        expected += kDigits[byte & 0x0F];
    }
    EXPECT_EQ(result.out, expected + "\n");
    EXPECT_THAT(result.out, HasSubstr("F1DEBC0A"));  // the serial number, little-endian
}

TEST_F(CliTest, ARefusedRecordFileIsAnInputErrorNamingTheKey) {
    Json json = RecordToJson(CatalogueRecord("LX520A"));
    // One past a byte's range, at an index the message must name.
    json["RelayMap"][3] = 256;
    WriteBytes(File("record.json"), json.dump());

    const CliResult image = RunCommandLine({"image", File("record.json").string()});
    EXPECT_EQ(image.status, 2);
    EXPECT_THAT(image.err, HasSubstr("RelayMap[3]: 256 is out of range 0 to 255"));
    EXPECT_THAT(image.out, IsEmpty());

    // The same refusal from write happens before any board access, so the bench file is never
    // created.
    const CliResult write = OnBench({"write", File("record.json").string()});
    EXPECT_EQ(write.status, 2);
    EXPECT_THAT(write.err, HasSubstr("RelayMap[3]"));
    EXPECT_FALSE(fs::exists(BenchPath()));

    // A missing record file is an input error too, not a driver failure.
    EXPECT_EQ(RunCommandLine({"image", File("missing.json").string()}).status, 2);
}

TEST_F(CliTest, UsageErrors) {
    // In order: no command, an unknown option, an unknown command, --bench together with
    // --driver-library, slots 6 and -1, a slot that is not a number, model with no name, and
    // program without --revision.
    const std::vector<std::vector<std::string>> cases{
        {},
        {"models", "--colour"},
        {"frobnicate"},
        {"--bench", "a.json", "--driver-library", "lib.so", "read"},
        {"--slot", "6", "read"},
        {"--slot", "-1", "read"},
        {"--slot", "x", "read"},
        {"model"},
        {"program", "LX520A", "--serial", "5"},
    };
    for (const auto& args : cases) {
        const CliResult result = OnBench(args);
        EXPECT_EQ(result.status, 2) << ::testing::PrintToString(args);
        EXPECT_THAT(result.err, Not(IsEmpty())) << ::testing::PrintToString(args);
    }
    // None of these runs created the bench file.
    EXPECT_FALSE(fs::exists(BenchPath()));
}

TEST_F(CliTest, HelpIsNoError) {
    const CliResult result = RunCommandLine({"--help"});
    EXPECT_EQ(result.status, 0);
    // The help text mentions the commands, checked here through one of them.
    EXPECT_THAT(result.out, HasSubstr("erase-odometers"));
}

TEST_F(CliTest, VersionPrintsNameAndRevisionAndRunsNoCommand) {
    // --version takes effect before, after or without a command, and the command it accompanies
    // never runs.
    const std::vector<std::vector<std::string>> cases{
        {"--version"},
        {"--version", "erase-odometers"},
        {"erase-odometers", "--version"},
    };
    for (const auto& args : cases) {
        const CliResult result = OnBench(args);
        EXPECT_EQ(result.status, 0) << ::testing::PrintToString(args);
        EXPECT_EQ(result.out, "telk-nonvol-cli 1.49.01\n") << ::testing::PrintToString(args);
        EXPECT_EQ(result.err, "");
    }
    EXPECT_FALSE(fs::exists(BenchPath())) << "no board was touched";
}

// ---------------------------------------------------------------------------------------------
// Reading a board.

TEST_F(CliTest, ReadOfAnErasedBoardPrintsItsReport) {
    // With no bench file the board reads as erased, and the numeric fields come out as -1.
    const CliResult result = OnBench({"read"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Standard output ends its lines as the system does; the report file keeps CR LF.
    EXPECT_THAT(result.out, StartsWith("MODEL:-1\nMAX RELAYS:-1\n"));
    // The erased ID is 39 characters of byte FF, printed in UTF-8.
    EXPECT_THAT(result.out, HasSubstr("\nMFG DATE:15-31-1997\n"));
    EXPECT_THAT(result.out, HasSubstr("ID:\xC3\xBF\xC3\xBF"));
    EXPECT_THAT(result.out, ::testing::EndsWith("CHECK SUM:-1\n"));
    // Standard output carries no CR; WithCrLf adds it only for the report file.
    EXPECT_THAT(result.out, Not(HasSubstr("\r")));
    EXPECT_FALSE(fs::exists(BenchPath())) << "a read changes nothing";
}

TEST_F(CliTest, ReadAsJsonGivesTheRecordAndOneCountPerRelay) {
    StoreBoard(ThreeRelayBoard({12, 0, 7}));
    const CliResult result = OnBench({"read", "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Json json = Json::parse(result.out);
    EXPECT_EQ(json["status"], 0);
    // The JSON record must match the decoded image, and the odometers come in relay order.
    EXPECT_EQ(RecordFromJson(json["record"]), FromImage(ThreeRelayBoard().image));
    EXPECT_EQ(json["odometers"], Json::array({12, 0, 7}));

    // A bench path with no file gives an erased board, whose odometer list is empty.
    const CliResult erased =
        RunCommandLine({"--bench", File("other.json").string(), "read", "--json"});
    EXPECT_EQ(Json::parse(erased.out)["odometers"], Json::array());
}

TEST_F(CliTest, ReadWritesTheReportFileAsSaveToFileDoes) {
    StoreBoard(ThreeRelayBoard({12, 0, 7}));
    const CliResult result = OnBench({"read", "--report", File("report.txt").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    // The report ends with an odometer table, one "relay,count" row per relay, numbered from 1.
    EXPECT_THAT(result.out, ::testing::EndsWith("\nRELAY ODOM\nRelay, Count\n1,12\n2,0\n3,7\n"));
    // The file is standard output with each LF turned into CR LF, plus one more CR LF at the end.
    EXPECT_EQ(ReadBytes(File("report.txt")), testing::WithCrLf(result.out) + "\r\n");
}

TEST_F(CliTest, AReportFileThatCannotBeWrittenIsAnInputErrorNamingIt) {
    StoreBoard(ThreeRelayBoard());
    // The parent folder does not exist, so the report cannot be saved.
    const fs::path unwritable = File("missing") / "report.txt";

    const CliResult result = OnBench({"read", "--report", unwritable.string()});

    // The report failure is status 2, and nothing is printed even though the read itself
    // succeeded.
    EXPECT_EQ(result.status, 2);
    EXPECT_THAT(result.err, HasSubstr("Could not save the report to " + unwritable.string()));
    EXPECT_THAT(result.out, IsEmpty());
}

TEST_F(CliTest, AFailedReadIsADriverFailureWithTheStatusAndTheDriversText) {
    BoardState board = ThreeRelayBoard();
    // The stored board fails its read with this status, which the message must print in upper-case
    // hexadecimal.
    board.faults.read = static_cast<Status>(0xBFFF0015u);
    StoreBoard(board);

    const CliResult result = OnBench({"read", "--report", File("report.txt").string()});

    EXPECT_EQ(result.status, 3);
    EXPECT_THAT(result.err, AllOf(HasSubstr("Failed reading NonVol, Error = BFFF0015"),
                                  HasSubstr(DriverText(board.faults.read))));
    EXPECT_THAT(result.out, IsEmpty());
    // A failed read writes no report file.
    EXPECT_FALSE(fs::exists(File("report.txt")));
}

TEST_F(CliTest, DriverFailuresOfTheSessionAndTheSlot) {
    // Slot 2 is emptied so that a read of it reaches the empty-slot status.
    Bench bench = DefaultBench();
    bench.slots[2].reset();
    SaveBench(BenchPath(), bench);

    // 18 is a well-formed address with no carrier on the default bench, so opening the session
    // fails.
    const CliResult wrongAddress = OnBench({"--address", "18", "read"});
    EXPECT_EQ(wrongAddress.status, 3);
    EXPECT_THAT(wrongAddress.err, AllOf(HasSubstr("TELK Init Error = BFFF0011"),
                                        HasSubstr(DriverText(kStatusResourceNotFound))));

    const CliResult emptySlot = OnBench({"--slot", "2", "read"});
    EXPECT_EQ(emptySlot.status, 3);
    EXPECT_THAT(emptySlot.err,
                AllOf(HasSubstr("Error = BFFC0002"), HasSubstr(DriverText(kStatusEmptySlot))));

    // A bench file that does not parse is a driver failure naming the path, and the file is left
    // as it was.
    WriteBytes(BenchPath(), "{ not a bench");
    const CliResult badBench = OnBench({"read"});
    EXPECT_EQ(badBench.status, 3);
    EXPECT_THAT(badBench.err, HasSubstr(BenchPath().string()));
    EXPECT_EQ(ReadBytes(BenchPath()), "{ not a bench");
}

// An address that no carrier can have is the caller's mistake, refused before anything is
// opened: a usage error naming the option, never a driver failure.
TEST_F(CliTest, AnAddressThatIsNoCarriersIsAUsageError) {
    SaveBench(BenchPath(), DefaultBench());
    const std::string bench = ReadBytes(BenchPath());
    // An empty value, surrounding blanks, 256, hexadecimal and a resource-string form are all
    // refused by the address check.
    for (const std::string address : {"", " 17", "17 ", "256", "0x11", "17::INSTR"}) {
        SCOPED_TRACE("'" + address + "'");
        const CliResult result = OnBench(
            {"--address", address, "program", "LX520A", "--serial", "5", "--revision", "1"});
        EXPECT_EQ(result.status, 2);
        EXPECT_THAT(result.err, HasSubstr("--address: '" + address +
                                          "' is not a carrier address (a VXI logical address, 0 "
                                          "to 255)"));
        EXPECT_THAT(result.out, IsEmpty());
        // The bench is byte for byte what it was before the run.
        EXPECT_EQ(ReadBytes(BenchPath()), bench);
    }
    // 255 passes the address check, so with no carrier there the run fails as a driver failure
    // instead.
    EXPECT_EQ(OnBench({"--address", "255", "read"}).status, 3) << "an address, of no carrier here";
}

TEST_F(CliTest, AMissingDriverLibraryIsADriverFailureNamingItsPath) {
    const fs::path missing = File("libcarrier.so");
    // The library file does not exist, and the failure is status 3 naming its path.
    const CliResult result = RunCommandLine({"--driver-library", missing.string(), "read"});
    EXPECT_EQ(result.status, 3);
    EXPECT_THAT(result.err, HasSubstr(missing.string()));
    EXPECT_THAT(result.out, IsEmpty());
}

// ---------------------------------------------------------------------------------------------
// Programming a model.

TEST_F(CliTest, ProgramLoadsTheModelAndPassesTheCheck) {
    // --serial and --revision answer the two questions the model's selection asks.
    const CliResult result = OnBench({"program", "LX520A", "--serial", "5", "--revision", "1"});

    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "NonVol Load/Check Complete-PASS\n");
    const NonVolRecord stored = FromImage(StoredBoard().image);
    NonVolRecord expected = CatalogueRecord("LX520A");
    expected.SerialNumber = 5;
    expected.HwRev = 1;
    // No box feeds the check sum and the sixteenth user byte: they stay the board's own, here
    // an erased board's.
    expected.CheckSum = -1;
    expected.UserDataArea[15] = 0xFF;
    EXPECT_EQ(stored, expected);
}

TEST_F(CliTest, ABoardThatChangesTheRecordFailsTheCheck) {
    BoardState board;
    // The simulated board stores 99 in SerialNumber whatever is written, so the read-back check
    // finds one difference.
    board.faults.alterOnWrite = {{"SerialNumber", 99}};
    StoreBoard(board);

    const CliResult text = OnBench({"program", "LX520A", "--serial", "5", "--revision", "1"});
    EXPECT_EQ(text.status, 1) << text.err;
    // The text message names the loaded and the read values of the differing field.
    EXPECT_EQ(text.out,
              "NonVol Load/Check Complete-FAIL\nSerial No Loaded: 5, Serial No Read: 99\n");

    const CliResult json =
        OnBench({"program", "LX520A", "--serial", "5", "--revision", "1", "--json"});
    EXPECT_EQ(json.status, 1) << json.err;
    const Json result = Json::parse(json.out);
    EXPECT_EQ(result["result"], "FAIL");
    // Each difference gives the field name, the board's value and the value loaded.
    EXPECT_EQ(result["differences"],
              Json::parse(R"([{"field": "SerialNumber", "board": 99, "expected": 5}])"));
    EXPECT_EQ(result["message"],
              "NonVol Load/Check Complete-FAIL\nSerial No Loaded: 5, Serial No Read: 99");
    // The record in the document is what the board holds, not what was loaded.
    EXPECT_EQ(result["record"]["SerialNumber"], 99);
}

TEST_F(CliTest, ModelsWithFittedOptionsAreReadBackAndCheckedToo) {
    // The three prism types fill the first relay map bytes, and the pinned values are checked
    // after a passing read-back.
    const CliResult prisms = OnBench(
        {"program", "LX714", "--serial", "7", "--revision", "2", "--prisms", "1,2,3", "--json"});
    ASSERT_EQ(prisms.status, 0) << prisms.err;
    EXPECT_EQ(Json::parse(prisms.out)["result"], "PASS");
    const NonVolRecord stored = FromImage(StoredBoard().image);
    EXPECT_EQ(stored.RelayMap[0], 18);
    EXPECT_EQ(stored.RelayMap[1], 48);
    EXPECT_EQ(stored.RelayMap[2], 0);

    BoardState altering;
    // The second board alters MaxRelays on write, so the check fails, while the relay map and
    // expansion bytes still hold what the answers produced.
    altering.faults.alterOnWrite = {{"MaxRelays", 3}};
    StoreBoard(altering);
    const CliResult relays =
        OnBench({"program", "LX412L", "--serial", "7", "--revision", "2", "--relays", "2"});
    EXPECT_EQ(relays.status, 1) << relays.err;
    EXPECT_EQ(relays.out,
              "NonVol Load/Check Complete-FAIL\nMax Relays Loaded: 32, Max Relays Read: 3\n");
    const NonVolRecord written = FromImage(StoredBoard().image);
    EXPECT_EQ(written.RelayMap[1], 191);
    EXPECT_EQ(written.RelayMap[2], 0);
    EXPECT_EQ(written.Expand[1], 22);
}

TEST_F(CliTest, OpticalSwitchAnswersDefaultToTheDialogsDefaults) {
    // Only switch 1 is given outputs; switch 2 takes the dialog default of one output.
    const CliResult two = OnBench({"program", "LX710", "--serial", "1", "--revision", "0",
                                   "--two-switches", "--outputs", "16"});
    ASSERT_EQ(two.status, 0) << two.err;
    const NonVolRecord stored = FromImage(StoredBoard().image);
    EXPECT_EQ(stored.RelayMap[0], 48);
    EXPECT_EQ(stored.RelayMap[1], 33);  // switch 2 takes the default of one output

    // A one-switch LX710 answered with two inputs and three outputs.
    const CliResult one = OnBench({"program", "LX710", "--serial", "1", "--revision", "0",
                                   "--inputs", "2", "--outputs", "3"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(FromImage(StoredBoard().image).RelayMap[0], 35);
}

struct ProgramInputError {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

// The fixture comes from CliTest, so each table case gets its own folder and bench path.
class CliProgramInput : public CliTest, public ::testing::WithParamInterface<ProgramInputError> {};

TEST_P(CliProgramInput, IsRefusedBeforeTheBoardIsTouched) {
    const CliResult result = OnBench(GetParam().args);
    EXPECT_EQ(result.status, 2);
    EXPECT_THAT(result.err, HasSubstr(GetParam().message));
    EXPECT_THAT(result.out, IsEmpty());
    // Every case must be refused before the bench file is created.
    EXPECT_FALSE(fs::exists(BenchPath())) << "the bench was written";
}

// A program command line with a valid serial and revision; `more` appends the options under test.
std::vector<std::string> Program(const char* name, std::vector<std::string> more = {}) {
    std::vector<std::string> args{"program", name, "--serial", "5", "--revision", "1"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Each case gives a test name, the arguments, and a fragment the error must contain. The last
// lambda uses `name` as the gtest case name, so names must stay unique and consist only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, CliProgramInput,
    ::testing::Values(
        ProgramInputError{"UnknownName", Program("LX999"), "'LX999' is not a model name"},
        ProgramInputError{"Serial",
                          {"program", "LX520A", "--serial", "abc", "--revision", "1"},
                          "--serial: 'abc' is not a whole number"},
        ProgramInputError{"SerialTooLarge",
                          {"program", "LX520A", "--serial", "2147483648", "--revision", "1"},
                          "--serial"},
        ProgramInputError{"RevisionNotAByte",
                          {"program", "LX520A", "--serial", "5", "--revision", "256"},
                          "--revision"},
        ProgramInputError{"RelaysTooMany", Program("LX412L", {"--relays", "5"}),
                          "--relays: 5 is out of range 1 to 4"},
        ProgramInputError{"RelaysNone", Program("LX412L", {"--relays", "0"}),
                          "--relays: 0 is out of range 1 to 4"},
        ProgramInputError{"RelaysNotANumber", Program("LX412L", {"--relays", "2.5"}),
                          "--relays: '2.5' is not a whole number"},
        ProgramInputError{"OptionOfAnotherModel", Program("LX520A", {"--relays", "2"}),
                          "--relays does not apply to LX520A"},
        ProgramInputError{"TwoSwitchesOnlyForLX710", Program("LX712", {"--two-switches"}),
                          "--two-switches does not apply to LX712"},
        ProgramInputError{"Inputs", Program("LX710", {"--inputs", "3"}),
                          "--inputs: 3 is out of range 1 to 2"},
        ProgramInputError{"Outputs", Program("LX712", {"--outputs", "1,17"}),
                          "--outputs: 17 is out of range 1 to 16"},
        ProgramInputError{"SecondSwitchOfAOneSwitchBoard", Program("LX710", {"--outputs", "1,2"}),
                          "--outputs: LX710"},
        ProgramInputError{"PrismType", Program("LX714", {"--prisms", "1,5"}),
                          "--prisms: 5 is out of range 1 to 4"},
        ProgramInputError{"PrismCount", Program("LX714", {"--prisms", "1,1,1,1,1,1,1"}),
                          "--prisms: LX714"},
        ProgramInputError{"PrismEmpty", Program("LX714", {"--prisms", "1,,2"}),
                          "--prisms: '' is not a whole number"},
        // A script's number is taken as written or not at all: nothing is rounded.
        ProgramInputError{"SerialFraction",
                          {"program", "LX520A", "--serial", "12.5", "--revision", "1"},
                          "--serial: '12.5' is not a whole number"},
        ProgramInputError{"SerialWithPlus",
                          {"program", "LX520A", "--serial", "+5", "--revision", "1"},
                          "--serial: '+5' is not a whole number"},
        ProgramInputError{"SerialWithBlanks",
                          {"program", "LX520A", "--serial", " 5", "--revision", "1"},
                          "--serial: ' 5' is not a whole number"},
        ProgramInputError{"RevisionFraction",
                          {"program", "LX520A", "--serial", "5", "--revision", "1.5"},
                          "--revision: '1.5' is not a whole number"},
        ProgramInputError{
            "SlotInHexadecimal",
            {"--slot", "0x1", "program", "LX520A", "--serial", "5", "--revision", "1"},
            "--slot: '0x1' is not a whole number"},
        ProgramInputError{"SlotWithPlus",
                          {"--slot", "+1", "program", "LX520A", "--serial", "5", "--revision", "1"},
                          "--slot: '+1' is not a whole number"},
        ProgramInputError{"OutputsFraction", Program("LX712", {"--outputs", "1,2.0"}),
                          "--outputs: '2.0' is not a whole number"},
        ProgramInputError{"PrismTrailingComma", Program("LX714", {"--prisms=1,2,"}),
                          "--prisms: '' is not a whole number"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(CliTest, AFailedDownloadIsADriverFailure) {
    BoardState board;
    // The stored board fails the download with this status.
    board.faults.download = static_cast<Status>(0xBFFF0016u);
    StoreBoard(board);

    const CliResult result = OnBench(Program("LX520A"));

    EXPECT_EQ(result.status, 3);
    EXPECT_THAT(result.err, AllOf(HasSubstr("Failed loading NonVol, Error = BFFF0016"),
                                  HasSubstr(DriverText(board.faults.download))));
}

TEST_F(CliTest, AHugeValueIsRefusedWithoutBeingEchoedWhole) {
    // 100000 digits overflow the serial, and with an "x" in front the value is not a number at
    // all. Both must be refused without the message echoing the value whole.
    const std::string huge(100000, '7');
    for (const std::string& value : {huge, "x" + huge}) {
        const CliResult result =
            OnBench({"program", "LX520A", "--serial", value, "--revision", "1"});
        EXPECT_EQ(result.status, 2);
        EXPECT_THAT(result.err, HasSubstr("--serial: "));
        EXPECT_THAT(result.err, HasSubstr("(100"));  // the count of characters left out
        EXPECT_LT(result.err.size(), 300u);
    }
    // An enormous word in the command's place is shortened in the message too.
    const CliResult command = OnBench({huge});
    EXPECT_EQ(command.status, 2);
    EXPECT_LT(command.err.size(), 300u);
    EXPECT_FALSE(fs::exists(BenchPath()));
}

TEST_F(CliTest, AWordThatIsNoCommandIsNamed) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"frobnicate"}, {"--slot", "2", "frobnicate", "--json"}}) {
        const CliResult result = OnBench(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_THAT(result.err, HasSubstr("unknown command 'frobnicate'"));
        // A script that asked for JSON gets the same message as a JSON document.
        if (args.back() == "--json") {
            EXPECT_THAT(Json::parse(result.out).at("message").get<std::string>(),
                        HasSubstr("unknown command 'frobnicate'"));
        } else {
            EXPECT_THAT(result.out, IsEmpty());
        }
    }
}

TEST_F(CliTest, TheWholeRangeOfASerialNumberIsTaken) {
    // The lowest 32-bit serial and the highest byte revision are both taken. The = form keeps the
    // leading minus within one argument.
    const CliResult result =
        OnBench({"program", "LX520A", "--serial=-2147483648", "--revision", "255"});
    ASSERT_EQ(result.status, 0) << result.err;
    const NonVolRecord stored = FromImage(StoredBoard().image);
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit an int before
    // negation.
    EXPECT_EQ(stored.SerialNumber, -2147483647 - 1);
    EXPECT_EQ(stored.HwRev, 255);
}

TEST_F(CliTest, AFailedDownloadKeepsTheOdometersAndSaysSo) {
    BoardState board = ThreeRelayBoard({5, 6, 7});
    board.faults.download = static_cast<Status>(0xBFFF0016u);
    StoreBoard(board);
    // The record file repeats the board's own record, so only the download fault can make the
    // write fail.
    const NonVolRecord record = FromImage(ThreeRelayBoard().image);
    WriteBytes(File("record.json"), RecordToJson(record).dump());

    // An erase was asked for, but the download failed, so the counts stay and the message says
    // they were kept.
    const CliResult erasing = OnBench({"write", File("record.json").string(), "--erase-odometers"});
    EXPECT_EQ(erasing.status, 3);
    EXPECT_THAT(erasing.err, AllOf(HasSubstr("Failed loading NonVol, Error = BFFF0016"),
                                   HasSubstr("relay odometers were kept")));
    EXPECT_EQ(StoredBoard().odometers, (std::vector<std::int32_t>{5, 6, 7}));

    const CliResult keeping = OnBench({"write", File("record.json").string()});
    EXPECT_EQ(keeping.status, 3);
    // Without --erase-odometers the message stays silent about the counts.
    EXPECT_THAT(keeping.err, Not(HasSubstr("odometers were kept"))) << "nothing was asked for";
}

// ---------------------------------------------------------------------------------------------
// Writing a record file, and the odometers.

TEST_F(CliTest, WriteLoadsEveryFieldOfTheRecordFile) {
    // Fields are set to edge values a record file must carry unchanged: a negative serial, extreme
    // dates, a non-ASCII ID, zero and unshown user bytes, and a check sum.
    NonVolRecord record = CatalogueRecord("LX520A");
    record.SerialNumber = -5;
    record.MfgDate = -1;  // an erased date survives the boxes' date text
    record.MaintDate = 32767;
    record.ID = "Caf\xE9";  // the rest NUL characters, carried, not padded to spaces
    record.UserDataArea[3] = 0;
    record.UserDataArea[15] = 77;  // no box shows it
    record.MicroStatus = {-2, 300};
    record.CheckSum = 1234;  // no box feeds it
    // FormatJson writes the indented form, while other tests use the compact dump; write reads
    // both.
    WriteBytes(File("record.json"), FormatJson(RecordToJson(record)));

    const CliResult result = OnBench({"write", File("record.json").string()});

    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "NonVol Load/Check Complete-PASS\n");
    // The stored image decodes to exactly the file's record, with no field recomputed.
    EXPECT_EQ(FromImage(StoredBoard().image), record);
}

TEST_F(CliTest, WriteErasesTheOdometersOnlyWhenAsked) {
    StoreBoard(ThreeRelayBoard({5, 6, 7}));
    const NonVolRecord record = FromImage(ThreeRelayBoard().image);
    WriteBytes(File("record.json"), RecordToJson(record).dump());

    // A plain write leaves the relay odometers as they were.
    ASSERT_EQ(OnBench({"write", File("record.json").string()}).status, 0);
    EXPECT_EQ(StoredBoard().odometers, (std::vector<std::int32_t>{5, 6, 7}));

    ASSERT_EQ(OnBench({"write", File("record.json").string(), "--erase-odometers"}).status, 0);
    // With the flag, every relay's count becomes zero, and the count of relays is kept.
    EXPECT_EQ(StoredBoard().odometers, (std::vector<std::int32_t>{0, 0, 0}));
}

TEST_F(CliTest, EraseOdometersResetsEveryRelay) {
    StoreBoard(ThreeRelayBoard({5, 6, 7}));

    // erase-odometers needs no record: only the counts change, and the image stays the board's
    // own.
    const CliResult result = OnBench({"erase-odometers"});

    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(StoredBoard().odometers, (std::vector<std::int32_t>{0, 0, 0}));
    EXPECT_EQ(FromImage(StoredBoard().image), FromImage(ThreeRelayBoard().image));
}

TEST_F(CliTest, ARefusedOdometerResetIsADriverFailure) {
    BoardState board = ThreeRelayBoard({5, 6, 7});
    // The board refuses the odometer reset with this status, so the counts must stay unchanged.
    board.faults.resetOdometers = static_cast<Status>(0xBFFF0017u);
    StoreBoard(board);

    const CliResult result = OnBench({"erase-odometers"});

    EXPECT_EQ(result.status, 3);
    EXPECT_THAT(result.err, HasSubstr("BFFF0017"));
    EXPECT_EQ(StoredBoard().odometers, (std::vector<std::int32_t>{5, 6, 7}));
}

}  // namespace
}  // namespace telk
