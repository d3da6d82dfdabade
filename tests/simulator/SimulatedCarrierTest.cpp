/*
 * Exercises SimulatedCarrier, which keeps its boards in a bench file on disk and answers Init,
 * Close, ReadNonvol, DownloadNonvol, GetOdometers, ResetOdometers and ErrorMessage from it. The
 * fixture saves a bench to a temporary path, constructs the carrier from that path and opens a
 * session. Tests then check the returned statuses, and they check the file itself through
 * LoadBench and its raw bytes. Refused calls and configured faults must leave the caller's buffers
 * and the file unchanged. Edits to the file are seen at the next call, and a corrupt or unwritable
 * file becomes kStatusBenchFile with a text that names the path.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "driver/LibraryDriver.h"
#include "nonvol/NonVolRecord.h"
#include "platform/Utf8Path.h"
#include "simulator/Environment.h"
#include "simulator/SimulatedCarrier.h"
#include "support/Records.h"
#include "support/TempFolder.h"

namespace telk {
namespace {

using ::testing::Each;
using ::testing::HasSubstr;
using testing::SampleRecord;
using testing::TempFolder;

// The default bench address is "17", so this is the resource a carrier of the fixture accepts; the
// match is exact, as OpensOnlyTheResourceOfTheBenchAddress shows.
constexpr const char* kResource = "VXI0::17::INSTR";

/// A bench with the sample record in slot 1 (odometers 3, 4, 5) and the other slots as the
/// default bench has them; a test changes it before it makes the carrier.
class SimulatedCarrierTest : public ::testing::Test {
protected:
    // Slot 1 is set before any test edits `bench`; later edits must come before Start, which saves
    // the bench that the carrier then reads.
    SimulatedCarrierTest() {
        bench.slots[1]->image = ToImage(SampleRecord());
        bench.slots[1]->odometers = {3, 4, 5};
    }

    /// Saves the bench and makes the carrier with a session open.
    SimulatedCarrier& Start() {
        // Saving first means the carrier is constructed against an existing file, not the
        // missing-file default.
        SaveBench(path, bench);
        carrier.emplace(path);
        // EXPECT rather than ASSERT: a failed Init still lets the test go on, with session as Init
        // left it.
        EXPECT_EQ(carrier->Init(kResource, 1, 0, session), 0);
        return *carrier;
    }

    // Reads the file afresh rather than asking the carrier, so it shows what was persisted; the
    // slot must hold a board because it is dereferenced.
    NonVolRecord BoardRecord(std::size_t slot) const {
        return FromImage(LoadBench(path).slots[slot]->image);
    }

    TempFolder folder;
    std::filesystem::path path = folder / "bench.json";
    Bench bench = DefaultBench();
    // Optional because the carrier can be built only after the bench is saved, and some tests
    // build their own instead.
    std::optional<SimulatedCarrier> carrier;
    std::uint32_t session = 0;
};

TEST_F(SimulatedCarrierTest, MissingFileIsTheDefaultBenchUntilTheFirstChangeCreatesIt) {
    SimulatedCarrier fresh(path);
    ASSERT_EQ(fresh.Init(kResource, 0, 0, session), 0);
    // All six slots of the default bench hold erased boards.
    for (std::int16_t slot = 0; slot < 6; ++slot) {
        NonVolImage image{};
        EXPECT_EQ(fresh.ReadNonvol(session, slot, image), 0);
        EXPECT_EQ(image, ErasedImage()) << "slot " << slot;
    }
    // The counts start at -1, so zeros prove the carrier wrote them; default boards list no
    // odometers, and relays that are not listed read as zero.
    std::array<std::int32_t, 2> counts{-1, -1};
    std::int32_t countRef = 0;
    EXPECT_EQ(fresh.GetOdometers(session, 0, 2, counts.data(), countRef), 0);
    EXPECT_THAT(counts, Each(0));
    // Opening a session, reading images and reading odometers must not create the file.
    EXPECT_TRUE(folder.Entries().empty()) << "reads change nothing";

    NonVolImage written = ToImage(SampleRecord());
    // The first change writes the whole bench: every other slot is saved as its default and only
    // slot 5 gets the new image.
    ASSERT_EQ(fresh.DownloadNonvol(session, 5, written), 0);
    Bench expected = DefaultBench();
    expected.slots[5]->image = written;
    EXPECT_EQ(LoadBench(path), expected);
}

TEST_F(SimulatedCarrierTest, OpensOnlyTheResourceOfTheBenchAddress) {
    bench.address = "5";
    SaveBench(path, bench);
    SimulatedCarrier sim(path);

    // Each resource differs from "VXI0::5::INSTR" in one way: the old address, a zero-padded
    // address, a trailing space, another interface, lower case, or nothing at all.
    for (const char* wrong : {"VXI0::17::INSTR", "VXI0::05::INSTR", "VXI0::5::INSTR ",
                              "VXI1::5::INSTR", "vxi0::5::instr", ""}) {
        std::uint32_t handle = 77;
        // A refused Init must also zero the handle, which came in as 77.
        EXPECT_EQ(sim.Init(wrong, 1, 1, handle), kStatusResourceNotFound) << wrong;
        EXPECT_EQ(handle, 0u) << wrong;
    }
    std::uint32_t handle = 0;
    EXPECT_EQ(sim.Init("VXI0::5::INSTR", 1, 1, handle), 0);
    EXPECT_NE(handle, 0u);
}

TEST_F(SimulatedCarrierTest, SessionsAreDistinctAndACloseSessionIsRefused) {
    SimulatedCarrier& sim = Start();
    std::uint32_t second = 0;
    ASSERT_EQ(sim.Init(kResource, 1, 1, second), 0);
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, session);

    EXPECT_EQ(sim.Close(session), 0);
    // A closed handle is refused on a second Close and on later calls, and 0 is never a session.
    EXPECT_EQ(sim.Close(session), kStatusInvalidSession);
    EXPECT_EQ(sim.Close(0), kStatusInvalidSession);
    NonVolImage image{};
    EXPECT_EQ(sim.ReadNonvol(session, 1, image), kStatusInvalidSession);
    // second + 1 was never returned by Init here, so it must be refused like any unknown handle.
    EXPECT_EQ(sim.ReadNonvol(second + 1, 1, image), kStatusInvalidSession) << "never opened";
    // The second session still works after the first is closed, so closing one session leaves the
    // others open.
    EXPECT_EQ(sim.ReadNonvol(second, 1, image), 0);
}

// Selects which of the four board calls a Refusal case makes.
enum class Call { Read, Download, GetOdometers, Reset };

/// A board call that is refused: the status, and nothing changed (the caller's image and
/// counters, the bench file byte for byte).
struct Refusal {
    std::string name;
    Call call;
    // Edits the case's copy of the bench before it is saved.
    std::function<void(Bench&)> configure;
    std::int16_t slot;
    bool openSession;  // false: session 0
    Status expected;
};

// Builds four generic refusals for each of the four calls, 16 in all, then adds five fault cases,
// for 21 cases.
std::vector<Refusal> Refusals() {
    const auto none = [](Bench&) {};
    const auto empty = [](Bench& b) { b.slots[1].reset(); };
    std::vector<Refusal> cases;
    for (const auto& [call, name] :
         {std::pair{Call::Read, "read"}, std::pair{Call::Download, "download"},
          std::pair{Call::GetOdometers, "getOdometers"},
          std::pair{Call::Reset, "resetOdometers"}}) {
        const std::string on = std::string(" on ") + name;
        cases.push_back({"session 0" + on, call, none, 1, false, kStatusInvalidSession});
        // Slots 6 and -1 lie just outside 0 to 5, so both must be kStatusInvalidSlot, not
        // kStatusEmptySlot.
        cases.push_back({"slot 6" + on, call, none, 6, true, kStatusInvalidSlot});
        cases.push_back({"slot -1" + on, call, none, -1, true, kStatusInvalidSlot});
        // Slot 1 loses its board, so the slot exists but holds nothing.
        cases.push_back({"empty slot" + on, call, empty, 1, true, kStatusEmptySlot});
    }
    // The read and reset faults must return this status unchanged; the download and odometer
    // faults show that plain negative and positive values pass through as well.
    const Status fault = static_cast<Status>(0xBFFF0015u);
    cases.push_back({"read fault", Call::Read, [=](Bench& b) { b.slots[1]->faults.read = fault; },
                     1, true, fault});
    cases.push_back({"download fault", Call::Download,
                     [](Bench& b) { b.slots[1]->faults.download = -5; }, 1, true, -5});
    cases.push_back({"getOdometers fault", Call::GetOdometers,
                     [](Bench& b) { b.slots[1]->faults.getOdometers = 1234; }, 1, true, 1234});
    cases.push_back({"resetOdometers fault", Call::Reset,
                     [=](Bench& b) { b.slots[1]->faults.resetOdometers = fault; }, 1, true, fault});
    // ignoreWrites returns success while keeping nothing, so the file and buffers must still be
    // unchanged.
    cases.push_back({"ignoreWrites", Call::Download,
                     [](Bench& b) { b.slots[1]->faults.ignoreWrites = true; }, 1, true, 0});
    return cases;
}

TEST_F(SimulatedCarrierTest, RefusedCallsAndFaultsChangeNothing) {
    for (const Refusal& c : Refusals()) {
        SCOPED_TRACE(c.name);
        TempFolder caseFolder;
        const auto casePath = caseFolder / "bench.json";
        // Each case copies the fixture's bench, so slot 1 holds the sample record unless configure
        // removes it.
        Bench caseBench = bench;
        c.configure(caseBench);
        SaveBench(casePath, caseBench);
        const std::string before = testing::ReadBytes(casePath);

        SimulatedCarrier sim(casePath);
        std::uint32_t handle = 0;
        if (c.openSession) {
            ASSERT_EQ(sim.Init(kResource, 1, 1, handle), 0);
        }
        NonVolImage image;
        // The buffers are filled with 0x5A and -7 so that any write by the carrier shows; counts
        // has one entry more than the three asked for.
        image.fill(0x5A);
        std::array<std::int32_t, 4> counts{-7, -7, -7, -7};
        std::int32_t countRef = -7;
        std::int32_t relays = 3;
        Status status = 0;
        switch (c.call) {
            case Call::Read:
                status = sim.ReadNonvol(handle, c.slot, image);
                break;
            case Call::Download:
                status = sim.DownloadNonvol(handle, c.slot, image);
                break;
            case Call::GetOdometers:
                status = sim.GetOdometers(handle, c.slot, 3, counts.data(), countRef);
                break;
            case Call::Reset:
                status = sim.ResetOdometers(handle, c.slot, relays);
                break;
        }
        EXPECT_EQ(status, c.expected);
        // The image is checked for downloads too, since DownloadNonvol takes it by non-const
        // reference.
        EXPECT_THAT(image, Each(0x5A));
        EXPECT_THAT(counts, Each(-7));
        EXPECT_EQ(testing::ReadBytes(casePath), before);
        // No temporary file may remain beside bench.json after a refused call.
        EXPECT_EQ(caseFolder.EntriesBesideLocks(), std::set<std::string>{"bench.json"});
    }
}

TEST_F(SimulatedCarrierTest, DownloadIsKeptAndReadBack) {
    SimulatedCarrier& sim = Start();
    NonVolRecord record = SampleRecord();
    // The serial 424242 distinguishes the download from the record the fixture put in slot 1.
    record.SerialNumber = 424242;
    NonVolImage written = ToImage(record);
    ASSERT_EQ(sim.DownloadNonvol(session, 1, written), 0);

    // Read starts erased, so the comparison fails unless ReadNonvol filled it.
    NonVolImage read = ErasedImage();
    ASSERT_EQ(sim.ReadNonvol(session, 1, read), 0);
    EXPECT_EQ(FromImage(read), record);
    EXPECT_EQ(BoardRecord(1), record) << "the file holds the new image";
    EXPECT_EQ(folder.EntriesBesideLocks(), std::set<std::string>{"bench.json"})
        << "no temporary file left";
}

TEST_F(SimulatedCarrierTest, AlterOnWriteReplacesThoseFieldsAfterTheDownload) {
    // SerialNumber and HwRev are replaced after the download, while the changed Model must pass
    // through, showing that only the listed fields change.
    bench.slots[1]->faults.alterOnWrite = {{"SerialNumber", 99}, {"HwRev", 7}};
    SimulatedCarrier& sim = Start();
    NonVolRecord record = SampleRecord();
    record.Model = 10999;
    NonVolImage written = ToImage(record);
    ASSERT_EQ(sim.DownloadNonvol(session, 1, written), 0);

    NonVolImage read{};
    ASSERT_EQ(sim.ReadNonvol(session, 1, read), 0);
    record.SerialNumber = 99;
    record.HwRev = 7;
    EXPECT_EQ(FromImage(read), record);
}

TEST_F(SimulatedCarrierTest, OdometersFillExactlyTheAskedCountWithUnlistedRelaysAtZero) {
    SimulatedCarrier& sim = Start();
    const struct {
        std::int32_t count;
        std::array<std::int32_t, 6> expected;
    } cases[] = {
        {0, {-1, -1, -1, -1, -1, -1}},
        {2, {3, 4, -1, -1, -1, -1}},
        {5, {3, 4, 5, 0, 0, -1}},
    };
    for (const auto& c : cases) {
        std::array<std::int32_t, 6> counts;
        counts.fill(-1);
        std::int32_t countRef = -1;
        EXPECT_EQ(sim.GetOdometers(session, 1, c.count, counts.data(), countRef), 0);
        EXPECT_EQ(counts, c.expected) << "count " << c.count;
        // countRef reports the count that was asked for, not the number of odometers listed.
        EXPECT_EQ(countRef, c.count);
    }
    std::int32_t countRef = 0;
    // A negative count is refused before counts is used, so a null pointer is acceptable here.
    EXPECT_EQ(sim.GetOdometers(session, 1, -1, nullptr, countRef), kStatusInvalidCount);
}

TEST_F(SimulatedCarrierTest, ResetClearsEveryOdometerInTheFile) {
    SimulatedCarrier& sim = Start();
    std::int32_t relays = 3;
    ASSERT_EQ(sim.ResetOdometers(session, 1, relays), 0);
    // The relay count passed in comes back unchanged.
    EXPECT_EQ(relays, 3);
    // One zero is kept for each of the three odometers that were listed, and the image stays
    // untouched.
    EXPECT_EQ(LoadBench(path).slots[1]->odometers, (std::vector<std::int32_t>{0, 0, 0}));
    EXPECT_EQ(LoadBench(path).slots[1]->image, bench.slots[1]->image);
}

TEST_F(SimulatedCarrierTest, EveryStatusHasItsOwnText) {
    // This fault is never triggered, yet its text must already exist.
    bench.slots[3]->faults.download = static_cast<Status>(0xBFFF0015u);
    SimulatedCarrier& sim = Start();

    EXPECT_EQ(sim.ErrorMessage(session, 0), "No error");
    EXPECT_EQ(sim.ErrorMessage(session, static_cast<Status>(0xBFFF0015u)),
              "Simulated fault (status BFFF0015)")
        << "a fault of the bench has its text before any call returned it";
    // A status with no text of its own is shown as eight uppercase hexadecimal digits.
    EXPECT_EQ(sim.ErrorMessage(session, 0x12345678), "Unknown status 12345678");
    std::set<std::string> texts;
    for (const Status status : {kStatusInvalidSession, kStatusResourceNotFound, kStatusInvalidSlot,
                                kStatusEmptySlot, kStatusInvalidCount}) {
        // Session 0 is accepted here, unlike in the board calls.
        const std::string text = sim.ErrorMessage(0, status);
        EXPECT_THAT(text, ::testing::Not(HasSubstr("Unknown"))) << StatusHex(status);
        texts.insert(text);
    }
    // Five distinct texts mean no two of the five statuses share a message.
    EXPECT_EQ(texts.size(), 5u);
}

TEST_F(SimulatedCarrierTest, BenchEditedWhileRunningIsSeenAtTheNextCall) {
    SimulatedCarrier& sim = Start();
    bench.slots[1]->faults.read = -3;
    // The file is rewritten while the carrier holds its session; the next read returns -3, so the
    // carrier reloads the file for each call.
    SaveBench(path, bench);

    NonVolImage image{};
    EXPECT_EQ(sim.ReadNonvol(session, 1, image), -3);
}

TEST_F(SimulatedCarrierTest, CorruptBenchIsReportedWithItsPathAndNeverOverwritten) {
    const std::string corrupt = testing::ReadBytes(testing::BenchDataFolder() / "corrupt.json");
    // The corrupt text must be non-empty, because an empty file is refused for a different reason.
    ASSERT_FALSE(corrupt.empty());
    testing::WriteBytes(path, corrupt);
    try {
        // An existing corrupt file is refused at construction, unlike a missing one.
        SimulatedCarrier sim(path);
        FAIL() << "accepted a corrupt bench";
    } catch (const BenchFileError& error) {
        EXPECT_THAT(error.what(), HasSubstr(path.string()));
    }

    // Broken after the start: every call fails, the text names the file, and a download
    // does not repair it by writing over it.
    SimulatedCarrier& sim = Start();
    // Start first wrote a valid bench; corrupting it afterwards tests failures in calls, not in
    // construction.
    testing::WriteBytes(path, corrupt);
    NonVolImage image = ToImage(SampleRecord());
    EXPECT_EQ(sim.DownloadNonvol(session, 1, image), kStatusBenchFile);
    std::int32_t relays = 3;
    EXPECT_EQ(sim.ResetOdometers(session, 1, relays), kStatusBenchFile);
    EXPECT_THAT(sim.ErrorMessage(session, kStatusBenchFile), HasSubstr(path.string()));
    // Neither the download nor the reset may write over the corrupt file.
    EXPECT_EQ(testing::ReadBytes(path), corrupt);
    EXPECT_EQ(folder.EntriesBesideLocks(), std::set<std::string>{"bench.json"});
}

TEST_F(SimulatedCarrierTest, BenchThatCannotBeWrittenIsAStatusNamingThePath) {
    // plain-file is a regular file, so nothing can be created below it.
    testing::WriteBytes(folder / "plain-file", "");
    path = folder / "plain-file" / "bench.json";
    SimulatedCarrier sim(path);
    // Init succeeds because nothing is written until the first change.
    ASSERT_EQ(sim.Init(kResource, 1, 1, session), 0);

    NonVolImage image = ToImage(SampleRecord());
    // The download is the first write, and it fails at the unwritable path.
    EXPECT_EQ(sim.DownloadNonvol(session, 1, image), kStatusBenchFile);
    EXPECT_THAT(sim.ErrorMessage(session, kStatusBenchFile), HasSubstr(path.string()));
}

// The driver's text is Windows-1252, as the window shows it; a path inside it is converted,
// not passed on as UTF-8 bytes that would show as "GrÃ¼n".
TEST_F(SimulatedCarrierTest, BenchPathOutsideAsciiIsNamedInWindows1252) {
    // The first non-ASCII letter has a Windows-1252 code, 0xFC, and the second has none and
    // becomes "?".
    const std::filesystem::path inside = folder / "Gr\xC3\xBCn-\xD0\xAE";  // "Grün-Ю"
    std::filesystem::create_directory(inside);
    path = inside / "bench.json";
    SimulatedCarrier& sim = Start();
    // A lone "{" is not valid JSON, so the next read fails on this file.
    testing::WriteBytes(path, "{");

    NonVolImage image{};
    EXPECT_EQ(sim.ReadNonvol(session, 1, image), kStatusBenchFile);
    const std::string text = sim.ErrorMessage(session, kStatusBenchFile);
    EXPECT_THAT(text, HasSubstr("Gr\xFCn-?"));
    EXPECT_THAT(text, HasSubstr("bench.json"));
}

}  // namespace
}  // namespace telk
