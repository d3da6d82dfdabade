// verify: the board compared with a record file or with what program would write; it never
// writes, and its exit status is 0 only when every field compared is equal.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CliRun.h"
#include "json/RecordJson.h"
#include "nonvol/NonVolImage.h"
#include "nonvol/PackedDate.h"
#include "simulator/BenchFile.h"
#include "support/TempFolder.h"

namespace telk {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing::CliResult;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ReadBytes;
using testing::RunCommandLine;

class Verify : public ::testing::Test {
protected:
    // As in the other command-line tests, the bench and the journal are kept in this test's own
    // folder and put in front of the command.
    CliResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--bench", Path("bench.json").string(), "--journal",
                                   Path("journal.jsonl").string()});
        return RunCommandLine(std::move(args));
    }

    fs::path Path(const std::string& name) const { return m_folder / name; }
    // Saves a default bench with the record's image in slot 1. slots[1] is dereferenced, so this
    // relies on DefaultBench having a board in slot 1, which every verify below reports as "slot
    // 1".
    void StoreBoard(const NonVolRecord& record) {
        Bench bench = DefaultBench();
        bench.slots[1]->image = ToImage(record);
        SaveBench(Path("bench.json"), bench);
    }
    // Reads the record back from the bench file rather than from memory, so it sees what a
    // command-line run stored.
    NonVolRecord Board() const {
        return FromImage(LoadBench(Path("bench.json")).slots[1].value().image);
    }
    // Returns the path as a string so it can be passed as verify's target and matched in messages.
    std::string WriteRecord(const std::string& name, const NonVolRecord& record) {
        testing::WriteBytes(Path(name), FormatJson(RecordToJson(record)));
        return Path(name).string();
    }

    /// Runs `args`, which must leave the bench as it was and journal nothing.
    CliResult Unwritten(const std::vector<std::string>& args) {
        // Comparing the bench bytes before and after catches any write that changes the file. The
        // journal check assumes no earlier step left a journal, which is why the date test removes
        // it after its program run.
        const std::string bench = ReadBytes(Path("bench.json"));
        CliResult result = Run(args);
        EXPECT_EQ(ReadBytes(Path("bench.json")), bench) << "verify wrote the board";
        EXPECT_FALSE(fs::exists(Path("journal.jsonl"))) << "verify journaled";
        return result;
    }

private:
    testing::TempFolder m_folder;
};

// A catalogue LX520A record with only the serial number set, so two records made here differ in
// SerialNumber alone.
NonVolRecord Lx520a(std::int32_t serial) {
    NonVolRecord record = testing::CatalogueRecord("LX520A");
    record.SerialNumber = serial;
    return record;
}

TEST_F(Verify, ComparesEveryFieldOfARecordFileNamingBothValues) {
    StoreBoard(Lx520a(4711));
    const std::string same = WriteRecord("same.json", Lx520a(4711));
    const CliResult equal = Unwritten({"verify", same});
    EXPECT_EQ(equal.status, 0) << equal.err;
    EXPECT_EQ(equal.out, "The board in slot 1 matches " + same + " in every field compared.\n");

    NonVolRecord other = Lx520a(300);
    // Four fields are made to differ. The expected text lists them as SerialNumber, ID, MaintDate,
    // RelayMap[19], which is not the order they are changed in here.
    other.RelayMap[19] = 5;
    other.ID = std::string(39, 'Q');
    other.MaintDate = static_cast<std::int16_t>(other.MaintDate + 1);  // a file's dates count
    const std::string file = WriteRecord("other.json", other);
    const CliResult different = Unwritten({"verify", file});
    EXPECT_EQ(different.status, 1);
    const std::string has = ", " + file + " has ";
    EXPECT_EQ(different.out,
              "The board in slot 1 differs from " + file + ":\n" +
                  "SerialNumber: the board holds 4711" + has + "300\n" + "ID: the board holds \"" +
                  std::string(Lx520a(0).ID.view()) + "\"" + has + "\"" + std::string(39, 'Q') +
                  "\"\n" + "MaintDate: the board holds " + std::to_string(Lx520a(0).MaintDate) +
                  has + std::to_string(other.MaintDate) + "\n" + "RelayMap[19]: the board holds 0" +
                  has + "5\n");

    // In JSON the status is repeated next to the result, and notCompared is empty for a record
    // file. record holds the board's values, so SerialNumber is 4711 rather than the file's 300.
    const Json json = Json::parse(Unwritten({"verify", file, "--json"}).out);
    EXPECT_EQ(json.at("status"), 1);
    EXPECT_EQ(json.at("result"), "different");
    EXPECT_EQ(json.at("notCompared"), Json::array());
    EXPECT_EQ(json.at("differences").at(0),
              Json({{"field", "SerialNumber"}, {"board", 4711}, {"expected", 300}}));
    EXPECT_EQ(json.at("record").at("SerialNumber"), 4711);
}

// What program would write carries the day's date; a board programmed on another day holds
// its own, and that is no difference.
TEST_F(Verify, ComparesWithWhatProgramWouldWriteButTheDates) {
    StoreBoard(Lx520a(1));
    // The same model and options are used for the program run and for verify, so apart from the
    // dates the board holds exactly what verify expects.
    const std::vector<std::string> lx412l{"LX412L", "--serial", "5", "--revision",
                                          "1",      "--relays", "3"};
    std::vector<std::string> program{"program"};
    program.insert(program.end(), lx412l.begin(), lx412l.end());
    ASSERT_EQ(Run(program).status, 0);
    // Removing the journal entry made by program lets Unwritten's check that verify journals
    // nothing hold.
    fs::remove(Path("journal.jsonl"));
    NonVolRecord programmed = Board();
    // Saved with the dates program wrote, before they are changed. Verifying against this file
    // later therefore finds the dates different.
    const std::string programmedFile = WriteRecord("programmed.json", programmed);
    // Moving both dates to 2019 means the board no longer holds the day's dates. A comparison with
    // what program would write must still match.
    programmed.MfgDate = PackDate(2019, 1, 2);
    programmed.MaintDate = PackDate(2019, 6, 7);
    StoreBoard(programmed);

    std::vector<std::string> verify{"verify"};
    verify.insert(verify.end(), lx412l.begin(), lx412l.end());
    const CliResult equal = Unwritten(verify);
    EXPECT_EQ(equal.status, 0) << equal.err;
    EXPECT_EQ(equal.out,
              "Not compared: MfgDate and MaintDate (program writes the day's date).\n"
              "The board in slot 1 matches what program LX412L would write in every field "
              "compared.\n");
    EXPECT_EQ(Json::parse(Unwritten({"verify", "LX412L", "--serial", "5", "--revision", "1",
                                     "--relays", "3", "--json"})
                              .out)
                  .at("notCompared"),
              Json({"MfgDate", "MaintDate"}));

    // A record file's dates are compared.
    const CliResult dated = Unwritten({"verify", programmedFile});
    EXPECT_EQ(dated.status, 1);
    EXPECT_THAT(dated.out, HasSubstr("\nMfgDate: the board holds "));

    const CliResult other =
        Unwritten({"verify", "LX412L", "--serial", "6", "--revision", "1", "--relays", "3"});
    EXPECT_EQ(other.status, 1);
    EXPECT_THAT(other.out,
                HasSubstr("\nSerialNumber: the board holds 5, program LX412L would write 6\n"));
    // With a model as the target, dates are neither compared nor reported.
    EXPECT_THAT(other.out, Not(HasSubstr("Date: the board")));
    // The board was programmed with --relays 3, so verifying with --relays 2 is a difference and
    // gives status 1.
    EXPECT_EQ(
        Unwritten({"verify", "LX412L", "--serial", "5", "--revision", "1", "--relays", "2"}).status,
        1);
}

TEST_F(Verify, RefusesWhatItCannotCompareBeforeTheBoardIsRead) {
    StoreBoard(Lx520a(1));
    // Each case pairs arguments that verify must refuse with a part of the expected refusal
    // message.
    const struct {
        std::vector<std::string> args;
        const char* refusal;
    } cases[] = {
        {{"verify", "LX520A"}, "'LX520A' is a model name"},
        {{"verify", "LX520A", "--serial", "5"}, "needs --serial and --revision"},
        {{"verify", "LX520A", "--serial", "5", "--revision", "1", "--prisms", "1"},
         "--prisms does not apply to LX520A"},
        {{"verify", "LX999", "--serial", "5", "--revision", "1"}, "'LX999' is not a model name"},
        {{"verify", Path("none.json").string()}, "none.json: cannot be read"},
        {{"verify"}, "TARGET is required"},
    };
    for (const auto& c : cases) {
        // Each refusal goes through Unwritten, so it may neither change the bench nor create a
        // journal.
        const CliResult result = Unwritten(c.args);
        EXPECT_EQ(result.status, kExitInput) << ::testing::PrintToString(c.args);
        EXPECT_THAT(result.err, HasSubstr(c.refusal)) << ::testing::PrintToString(c.args);
    }
}

}  // namespace
}  // namespace telk
