/*
 * Checks the bench file's round trip between JSON text and a Bench value. LoadBench must read the
 * documented example and read back what SaveBench wrote. A missing file loads as DefaultBench and
 * is not created. Malformed text is refused with a BenchFileError that names the path and the
 * reason, and the file's bytes are left as they were. SaveBench must create parent folders, leave
 * only the target file behind and refuse a bench it could not load again, while AlterImage must
 * replace only the named record fields of an image.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "nonvol/NonVolRecord.h"
#include "simulator/BenchFile.h"
#include "simulator/Environment.h"
#include "support/TempFolder.h"

namespace telk {
namespace {

using ::testing::HasSubstr;
using testing::TempFolder;

TEST(BenchFileTest, ExampleFileReadsAsDocumented) {
    // The data folder can be moved with TELK_TEST_DATA; the expectations below follow the example
    // file slot by slot.
    const Bench bench = LoadBench(testing::BenchDataFolder() / "example.json");

    EXPECT_EQ(bench.address, "17");
    ASSERT_TRUE(bench.slots[0]);
    EXPECT_EQ(bench.slots[0]->image, ErasedImage()) << "a board without an image is erased";
    EXPECT_EQ(bench.slots[0]->odometers, (std::vector<std::int32_t>{5}));

    ASSERT_TRUE(bench.slots[1]);
    const NonVolRecord record = FromImage(bench.slots[1]->image);
    EXPECT_EQ(record.Model, 10520);
    EXPECT_EQ(record.MaxRelays, 3);
    EXPECT_EQ(record.SerialNumber, 12345);
    EXPECT_EQ(bench.slots[1]->odometers, (std::vector<std::int32_t>{12, 0, 7}));
    EXPECT_EQ(bench.slots[1]->faults.alterOnWrite,
              (std::map<std::string, std::int64_t>{{"SerialNumber", 99}}));

    // Slot 2 is listed with a null board and slot 3 is not listed at all, yet both load as an
    // empty optional.
    EXPECT_FALSE(bench.slots[2]) << "board null";
    EXPECT_FALSE(bench.slots[3]) << "slot not listed";
    ASSERT_TRUE(bench.slots[4]);
    // The file holds this status as an unsigned number; loading must give the same Status that the
    // cast produces.
    EXPECT_EQ(bench.slots[4]->faults.read, static_cast<Status>(0xBFFF0015u))
        << "a status written as its unsigned value";
    EXPECT_FALSE(bench.slots[5]);
}

TEST(BenchFileTest, SavedBenchLoadsBackEqual) {
    TempFolder folder;
    Bench bench = DefaultBench();
    bench.address = "5";
    bench.slots[0]->image[0] = 0x00;
    // Byte 131 is the last one: an image is 264 hexadecimal digits, which is 132 bytes, so bytes 0
    // and 131 test both ends.
    bench.slots[0]->image[131] = 0x5A;
    // The three odometers cover a negative value and INT32_MAX, the largest value the loader
    // accepts.
    bench.slots[0]->odometers = {1, -2, 2147483647};
    bench.slots[2].reset();
    BoardFaults& faults = bench.slots[3]->faults;
    // Each fault gets a value away from zero, including INT32_MIN, so a member dropped or swapped
    // by the text form shows up in the comparison.
    faults = {static_cast<Status>(0xBFFF0015u), -1, 7, INT32_MIN, true, {{"HwRev", 255}}};
    faults.alterOnWrite["SerialNumber"] = -5;

    SaveBench(folder / "bench.json", bench);
    // Loading what was saved must give an equal bench, so every edit above must survive the text
    // form.
    EXPECT_EQ(LoadBench(folder / "bench.json"), bench);
}

TEST(BenchFileTest, MissingFileIsTheDefaultBenchAndIsNotCreatedByReading) {
    TempFolder folder;
    const Bench bench = LoadBench(folder / "bench.json");

    EXPECT_EQ(bench.address, "17");
    for (const auto& board : bench.slots) {
        ASSERT_TRUE(board);
        EXPECT_EQ(board->image, ErasedImage());
        EXPECT_TRUE(board->odometers.empty());
    }
    // Reading must not write: the temporary folder is still empty after loading the missing path.
    EXPECT_TRUE(folder.Entries().empty());
}

TEST(BenchFileTest, RefusedFileNamesItsPathAndWhyAndIsLeftUntouched) {
    // The erased image's hex supplies a full-length image, so in "image not hex" its first 262
    // digits cover bytes 0 to 130 and "GG" falls on byte 131.
    const std::string erased = ImageHex(ErasedImage());
    // Wraps a board object into slot 1 of an otherwise minimal file, so each case differs from an
    // accepted file only in the part it names.
    const auto board = [](const std::string& json) {
        return "{\"slots\": [{\"slot\": 1, \"board\": " + json + "}]}";
    };
    const struct {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"empty file", "", "is empty; remove it to start from the default bench"},
        {"cut short", "{\"address\": \"17\", \"slots\": [", "not valid JSON"},
        {"number beyond a double", board("{\"odometers\": [1E400]}"), "not valid JSON"},
        {"not an object", "[]", "expected an object"},
        {"address a number", "{\"address\": 17}", "address"},
        {"unknown top key", "{\"adress\": \"17\"}", "adress"},
        {"slot 6", "{\"slots\": [{\"slot\": 6, \"board\": null}]}", "slots[0].slot"},
        {"slot twice",
         "{\"slots\": [{\"slot\": 1, \"board\": null}, {\"slot\": 1, \"board\": null}]}",
         "listed twice"},
        {"image short", board("{\"image\": \"FFFF\"}"), "264 hexadecimal digits"},
        {"image not hex", board("{\"image\": \"" + erased.substr(0, 262) + "GG\"}"), "byte 131"},
        {"odometer text", board("{\"odometers\": [1, \"2\"]}"), "odometers[1]"},
        {"odometer too big", board("{\"odometers\": [2147483648]}"), "odometers[0]"},
        {"status beyond 32 bits", board("{\"faults\": {\"read\": 4294967296}}"), "faults.read"},
        {"ignoreWrites a number", board("{\"faults\": {\"ignoreWrites\": 1}}"), "ignoreWrites"},
        {"misspelt fault", board("{\"faults\": {\"ignoreWrite\": true}}"), "ignoreWrite"},
        {"unknown field", board("{\"faults\": {\"alterOnWrite\": {\"Serial\": 1}}}"), "'Serial'"},
        {"text field", board("{\"faults\": {\"alterOnWrite\": {\"ID\": 1}}}"), "'ID'"},
        {"field out of range", board("{\"faults\": {\"alterOnWrite\": {\"BoardType\": 256}}}"),
         "BoardType 256 is out of range"},
    };
    // Each case also covers a limit: 1E400 is beyond a double, 2147483648 is INT32_MAX + 1 and
    // 4294967296 is 2^32, one past any 32-bit status. If a case is accepted, ADD_FAILURE records
    // it and the loop goes on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder / "bench.json";
        testing::WriteBytes(path, c.text);
        try {
            LoadBench(path);
            ADD_FAILURE() << "accepted";
        } catch (const BenchFileError& error) {
            // The message must carry both the full path and the case's reason, each matched as a
            // substring.
            EXPECT_THAT(error.what(), HasSubstr(path.string()));
            EXPECT_THAT(error.what(), HasSubstr(c.reason));
        }
        // A refused load must leave the file byte for byte as written, neither rewritten nor
        // removed.
        EXPECT_EQ(testing::ReadBytes(path), c.text);
    }
}

TEST(BenchFileTest, SaveCreatesTheFolderAndLeavesNoTemporaryFile) {
    TempFolder folder;
    // The folder "deeper" does not exist yet, so SaveBench must create it.
    const auto path = folder.Path() / "deeper" / "bench.json";
    Bench bench = DefaultBench();
    SaveBench(path, bench);
    bench.slots[4]->odometers = {9};
    // This second save replaces an existing file; afterwards the folder must still hold bench.json
    // alone.
    SaveBench(path, bench);

    EXPECT_EQ(LoadBench(path), bench);
    EXPECT_EQ(testing::FolderEntries(path.parent_path()), std::set<std::string>{"bench.json"});
}

TEST(BenchFileTest, SaveRefusesABenchItCouldNotReadBackAndKeepsTheOldFile) {
    TempFolder folder;
    const auto path = folder / "bench.json";
    SaveBench(path, DefaultBench());
    const std::string before = testing::ReadBytes(path);

    Bench bench = DefaultBench();
    // LoadBench would refuse this field name, so SaveBench must refuse it too, before it touches
    // the file.
    bench.slots[1]->faults.alterOnWrite["NoSuchField"] = 1;
    try {
        SaveBench(path, bench);
        FAIL() << "saved an unknown alterOnWrite field";
    } catch (const BenchFileError& error) {
        EXPECT_THAT(error.what(), HasSubstr("NoSuchField"));
        EXPECT_THAT(error.what(), HasSubstr(path.string()));
    }
    // The bytes of the earlier save and the folder's single entry show that nothing was written or
    // left behind.
    EXPECT_EQ(testing::ReadBytes(path), before);
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"bench.json"});
}

TEST(BenchFileTest, AlterImageReplacesOnlyTheNamedFields) {
    NonVolRecord record;
    record.Model = 10520;
    record.SerialNumber = 5;
    record.OdMax = 1000;
    NonVolImage image = ToImage(record);

    // Only these two fields may change; Model and OdMax, set above, must come out of the image as
    // they went in.
    AlterImage({{"SerialNumber", 99}, {"MaxRelays", -1}}, image);

    record.SerialNumber = 99;
    record.MaxRelays = -1;
    EXPECT_EQ(FromImage(image), record);
}

}  // namespace
}  // namespace telk
