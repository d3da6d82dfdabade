/*
 * Tests the journal end to end. It covers round-tripping two-line entries, refusing malformed or
 * unwritable input, UTC stamps and fresh ids, and how BoardWriteJournal records a write. It also
 * covers per-board file locks and concurrent appends from threads and from separate processes,
 * with and without rotation, and whether the journal index agrees with a full scan. JournalFile
 * gives each test a temporary journal path. Unwritable makes a file read-only for the length of a
 * test. Appender spawns the helper program named by TELK_JOURNAL_APPENDER with the journal path,
 * an entry count and a rotation size. Succeeded then waits for that program and checks its exit
 * status.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "journal/BoardFileLocks.h"
#include "journal/BoardWriteJournal.h"
#include "journal/Journal.h"
#include "journal/JournalFixture.h"
#include "journal/JournalIndex.h"
#include "platform/FileLock.h"
#include "simulator/BenchFile.h"
#include "simulator/SimulatedCarrier.h"
#include "support/ScopedProcess.h"
#include "support/TempFolder.h"

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
// Lets posix_spawn hand this process's environment to the appender program.
extern char** environ;
#endif
#ifdef __linux__
#include <linux/fs.h>
#endif

namespace telk {
namespace {

using ::testing::AllOf;
using testing::BeforeLine;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::PassLine;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Splits text on '\n' without keeping the newlines, and a final newline gives no empty last
// element. For example "a\nb\n" gives {"a","b"}, "a" gives {"a"}, and "" gives {}.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

class JournalFile : public ::testing::Test {
protected:
    TempFolder folder;
    // Declared after folder so that folder exists before the path is built from it.
    std::filesystem::path journal = folder / "journal.jsonl";
};

TEST_F(JournalFile, EntryWrittenInTwoLinesReadsBackAsOne) {
    JournalBefore before = BeforeLine("a1", 3, 100, 300);
    before.driver = {false, "/opt/telk/libdriver.so", std::string(64, 'e')};
    before.odometersBefore = std::vector<std::int32_t>{12, 0, 7};
    JournalAfter after = PassLine(before);
    after.result = journal_result::kFail;
    after.differences = {"Serial No Loaded: 300, Serial No Read: 99"};

    AppendBefore(journal, before);
    AppendAfter(journal, after);

    // The before and after lines are written separately, so a complete entry takes exactly two
    // lines.
    const std::vector<std::string> lines = LinesOf(ReadBytes(journal));
    ASSERT_EQ(lines.size(), 2u);
    // The before record is stored as the hex text of the image, under the "before" key.
    EXPECT_THAT(lines[0], HasSubstr(R"("before":")" + ImageHex(*before.before) + '"'));
    EXPECT_EQ(ReadBytes(journal).back(), '\n');

    const JournalReading reading = ReadJournal(journal);
    EXPECT_TRUE(reading.warnings.empty());
    ASSERT_EQ(reading.entries.size(), 1u);
    // Full equality, so every field set above, the driver and odometers included, must survive
    // writing and reading.
    EXPECT_EQ(reading.entries[0].before, before);
    EXPECT_EQ(reading.entries[0].after, after);
    EXPECT_EQ(reading.entries[0].Result(), "FAIL");
    // The fourth argument given to BeforeLine is what SerialWritten reports.
    EXPECT_EQ(reading.entries[0].SerialWritten(), 300);
}

TEST_F(JournalFile, FailedReadAndEraseOnlyKeepTheirNulls) {
    // No serial read before (nullopt), as for a failed read. The erase-only entry below has no
    // serial written instead.
    JournalBefore failedRead = BeforeLine("r1", 1, std::nullopt, 300);
    failedRead.beforeStatus = -1073807343;
    failedRead.model.reset();
    JournalBefore eraseOnly = BeforeLine("e1", 1, 300, std::nullopt);
    eraseOnly.action = "erase-odometers";
    eraseOnly.odometersBefore = std::vector<std::int32_t>{};
    AppendBefore(journal, failedRead);
    AppendBefore(journal, eraseOnly);

    const JournalReading reading = ReadJournal(journal);
    ASSERT_EQ(reading.entries.size(), 2u);
    EXPECT_EQ(reading.entries[0].before, failedRead);
    EXPECT_EQ(reading.entries[1].before, eraseOnly);
    // Nothing was written, so SerialWritten gives an empty optional.
    EXPECT_FALSE(reading.entries[1].SerialWritten());
}

TEST_F(JournalFile, EntryWithoutItsAfterLineWasInterrupted) {
    const JournalBefore first = BeforeLine("i1", 1, 100, 300);
    // i1 never gets an after line, while i2 does.
    const JournalBefore second = BeforeLine("i2", 1, 300, 400);
    AppendBefore(journal, first);
    AppendBefore(journal, second);
    AppendAfter(journal, PassLine(second));

    const JournalReading reading = ReadJournal(journal);
    ASSERT_EQ(reading.entries.size(), 2u);
    EXPECT_EQ(reading.entries[0].before.id, "i1");
    EXPECT_EQ(reading.entries[0].Result(), "interrupted");
    EXPECT_EQ(reading.entries[1].Result(), "PASS");
}

TEST_F(JournalFile, TornLastLineIsSkippedOnceAndTheNextAppendIsWhole) {
    AppendBefore(journal, BeforeLine("t1", 1, 100, 300));
    const std::string whole = ReadBytes(journal);
    // A crash halfway through the after line.
    WriteBytes(journal, whole + R"({"phase":"after","id":"t1","time":"2026-12-17T03:24:0)");

    const JournalReading torn = ReadJournal(journal);
    ASSERT_EQ(torn.entries.size(), 1u);
    EXPECT_EQ(torn.entries[0].Result(), "interrupted");
    ASSERT_EQ(torn.warnings.size(), 1u);
    // The warning names both the file and the line number.
    EXPECT_THAT(torn.warnings[0], HasSubstr(journal.string()));
    EXPECT_THAT(torn.warnings[0], HasSubstr("line 2"));

    const JournalBefore next = BeforeLine("t2", 1, 300, 400);
    // Despite the torn bytes with no newline, this append must start a line of its own, or it
    // would merge with the torn text.
    AppendBefore(journal, next);
    AppendAfter(journal, PassLine(next));

    const JournalReading after = ReadJournal(journal);
    ASSERT_EQ(after.entries.size(), 2u);
    EXPECT_EQ(after.entries[1].before, next);
    EXPECT_EQ(after.entries[1].Result(), "PASS");
    // The torn line is still in the file and warns again on every reading; the two appends added
    // no warning.
    EXPECT_EQ(after.warnings.size(), 1u);
}

TEST_F(JournalFile, LinesThatAreNotJournalLinesAreSkippedWithAWarningEach) {
    const JournalBefore entry = BeforeLine("s1", 1, 100, 300);
    AppendBefore(journal, entry);
    AppendJournalLine(journal, "not json at all");
    // A before line lacking most of its fields.
    AppendJournalLine(journal, R"({"phase":"before","id":"s2"})");
    AppendJournalLine(journal, R"({"phase":"after","id":"nobody","time":"","readBack":null,)"
                               R"("result":"PASS","differences":[],"calls":[]})");
    EXPECT_THROW(AppendJournalLine(journal, "two\nlines"), JournalError);
    AppendBefore(journal, entry);  // the same id begun twice
    AppendAfter(journal, PassLine(entry));

    const JournalReading reading = ReadJournal(journal);
    // Only s1 makes a complete entry, from its second before line and its after line.
    ASSERT_EQ(reading.entries.size(), 1u);
    EXPECT_EQ(reading.entries[0].Result(), "PASS");
    ASSERT_EQ(reading.warnings.size(), 4u);
    EXPECT_THAT(reading.warnings[0], HasSubstr("line 2"));
    EXPECT_THAT(reading.warnings[2], HasSubstr("nobody"));
}

// A line that is JSON but not what the journal writes is refused, never half read.
TEST(JournalLine, RefusesWhatTheJournalNeverWrites) {
    // Each case changes one key of a line known to parse, so any throw comes from that key alone.
    const nlohmann::ordered_json good = BeforeLineJson(BeforeLine("p1", 1, 100, 300));
    ASSERT_NO_THROW(ParseJournalLine(good.dump()));
    const struct {
        const char* key;
        nlohmann::ordered_json value;
    } cases[] = {
        {"slot", 1e20},
        {"slot", 2.5},
        {"beforeStatus", 4294967296},
        {"before", "ABC"},
        {"written", 12},
        {"driver", {{"kind", "other"}}},
        {"odometersBefore", {1, -1.5}},
        {"phase", "middle"},
        {"id", nullptr},
    };
    for (const auto& bad : cases) {
        nlohmann::ordered_json line = good;
        line[bad.key] = bad.value;
        EXPECT_THROW(ParseJournalLine(line.dump()), std::runtime_error) << line.dump();
    }
    nlohmann::ordered_json missing = good;
    // A required key that is absent is refused as well.
    missing.erase("resource");
    EXPECT_THROW(ParseJournalLine(missing.dump()), std::runtime_error);
}

TEST_F(JournalFile, MissingJournalHasNoEntriesAndAMissingFolderIsCreated) {
    // Reading a missing journal neither fails nor creates the file.
    EXPECT_TRUE(ReadJournal(journal).entries.empty());
    EXPECT_FALSE(std::filesystem::exists(journal));

    const std::filesystem::path nested = folder / "new" / "folder" / "journal.jsonl";
    // Appending creates the missing parent folders.
    AppendBefore(nested, BeforeLine("n1", 1, 100, 300));
    EXPECT_EQ(ReadJournal(nested).entries.size(), 1u);
}

// What an unwritable journal looks like to the writer: one error naming the file and the
// reason, and nothing changed.
TEST_F(JournalFile, UnwritableJournalIsRefusedByNameAndLeftAsItWas) {
    WriteBytes(folder / "plain-file", "not a folder\n");
    std::filesystem::create_directory(folder / "a-folder");
    const struct {
        const char* name;
        std::filesystem::path file;
        const char* reason;
    } cases[] = {
        {"a folder", folder / "a-folder", "it is a folder"},
        {"below a regular file", folder / "plain-file" / "journal.jsonl",
         "its folder cannot be created"},
        {"an empty name", "", "no file name"},
    };
    for (const auto& unwritable : cases) {
        SCOPED_TRACE(unwritable.name);
        try {
            AppendBefore(unwritable.file, BeforeLine("u1", 1, 100, 300));
            ADD_FAILURE() << "no error";
        } catch (const JournalError& error) {
            EXPECT_THAT(error.what(), HasSubstr("the journal " + unwritable.file.string()));
            EXPECT_THAT(error.what(), HasSubstr(unwritable.reason));
        }
    }
    // Neither refused target was changed or written into.
    EXPECT_EQ(ReadBytes(folder / "plain-file"), "not a folder\n");
    EXPECT_TRUE(std::filesystem::is_empty(folder / "a-folder"));
}

#ifndef _WIN32
// Root writes a file whatever its mode; the immutable attribute stops root too, where the file
// system and the account's capabilities allow setting it.
class Unwritable {
public:
    // Removes the write bits first. If access still reports the file writable, as it can for root,
    // Linux falls back to the immutable attribute. m_unwritable ends up true only if one of the
    // two took effect.
    explicit Unwritable(const std::filesystem::path& file) : m_file(file) {
        std::filesystem::permissions(
            file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
        if (::access(file.c_str(), W_OK) != 0) {
            m_unwritable = true;
            return;
        }
#ifdef __linux__
        // Kept open so that the destructor can clear the attribute again with the same descriptor.
        m_descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        if (m_descriptor >= 0 && ::ioctl(m_descriptor, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            m_immutable = ::ioctl(m_descriptor, FS_IOC_SETFLAGS, &flags) == 0;
            m_unwritable = m_immutable;
        }
#endif
    }
    // Clears the immutable attribute, since an immutable file cannot be deleted and would stay in
    // the temporary folder.
    ~Unwritable() {
#ifdef __linux__
        int flags = 0;
        if (m_immutable && ::ioctl(m_descriptor, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(m_descriptor, FS_IOC_SETFLAGS, &flags);
        }
        if (m_descriptor >= 0) ::close(m_descriptor);
#endif
    }
    Unwritable(const Unwritable&) = delete;
    Unwritable& operator=(const Unwritable&) = delete;

    // True when writes to the file are expected to fail.
    bool Holds() const { return m_unwritable; }

private:
    std::filesystem::path m_file;
    int m_descriptor = -1;
    bool m_immutable = false;
    bool m_unwritable = false;
};

TEST_F(JournalFile, ReadOnlyJournalIsRefusedAndLeftAsItWas) {
    AppendBefore(journal, BeforeLine("o1", 1, 100, 300));
    const std::string content = ReadBytes(journal);
    const Unwritable readOnly(journal);
    // Skipped rather than failed where neither way of protecting the file worked.
    if (!readOnly.Holds()) GTEST_SKIP() << "this account writes read-only files here";

    EXPECT_THROW(AppendBefore(journal, BeforeLine("o2", 1, 300, 400)), JournalError);
    EXPECT_EQ(ReadBytes(journal), content);
}
#endif

TEST_F(JournalFile, ReadingAFolderIsAnError) {
    EXPECT_THROW(ReadJournal(folder.Path()), JournalError);
}

TEST(JournalStamp, TimeIsUtcWithItsMilliseconds) {
    using std::chrono::milliseconds;
    const std::chrono::system_clock::time_point epoch;
    // 1797477844123 ms after the epoch is 2026-12-17T03:24:04.123Z. The second case shows
    // milliseconds padded to three digits: 7 becomes .007.
    EXPECT_EQ(UtcTimestamp(epoch + milliseconds(1797477844123)), "2026-12-17T03:24:04.123Z");
    EXPECT_EQ(UtcTimestamp(epoch + milliseconds(915148800007)), "1999-01-01T00:00:00.007Z");
}

TEST(JournalStamp, FreshBeforeLineNamesItsIdTimeStationAndUser) {
    const JournalBefore line = NewJournalBefore("telk-nonvol 1.49.01", "load");
    // The id is sixteen lowercase hex digits.
    EXPECT_TRUE(std::regex_match(line.id, std::regex("[0-9a-f]{16}"))) << line.id;
    EXPECT_TRUE(
        std::regex_match(line.time, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
        << line.time;
    EXPECT_FALSE(line.station.empty());
    EXPECT_FALSE(line.user.empty());
    EXPECT_EQ(line.program, "telk-nonvol 1.49.01");
    EXPECT_EQ(line.action, "load");
    EXPECT_EQ(NewJournalAfter(line.id).id, line.id);

    std::set<std::string> ids;
    // A thousand fresh ids are all distinct.
    for (int i = 0; i < 1000; ++i) ids.insert(NewEntryId());
    EXPECT_EQ(ids.size(), 1000u);
}

// The journal keeps what the operation handed it, and nothing it read itself: it has no
// driver to read with.
TEST(BoardWriteJournalFeed, KeepsWhatTheWriteHandedItBeforeAndAfter) {
    TempFolder folder;
    JournalDriver driver;
    driver.path = "bench.json";
    BoardWriteJournal journal(folder / "journal.jsonl", "telk-nonvol-cli 1.49.01", driver);
    BoardWrite write;
    write.action = WriteAction::EraseOdometers;
    write.resource = "VXI0::17::INSTR";
    write.slot = 4;
    write.beforeStatus = -1;
    write.odometersBefore = std::vector<std::int32_t>{12, 0, 7, 0, 3};
    write.forced = {"written although the board's present record could not be read"};
    write.calls = {{DriverFunction::ReadNonvol, -1}, {DriverFunction::GetOdometers, 0}};
    // The test reads an empty optional as success.
    ASSERT_EQ(journal.Begin(write), std::nullopt);
    BoardWriteEnd end;
    end.verdict = Verdict::Done;
    // The end's calls repeat the begin's calls plus the reset, and the after line keeps the whole
    // list in order.
    end.calls = write.calls;
    end.calls.push_back({DriverFunction::ResetOdometers, 0});
    end.odometersAfter = std::vector<std::int32_t>(5, 0);
    ASSERT_EQ(journal.Finish(end), std::nullopt);

    const JournalReading reading = ReadJournal(folder / "journal.jsonl");
    ASSERT_EQ(reading.entries.size(), 1u);
    const JournalEntry& entry = reading.entries[0];
    EXPECT_EQ(entry.before.action, "erase-odometers");
    EXPECT_EQ(entry.before.resource, "VXI0::17::INSTR");
    EXPECT_EQ(entry.before.slot, 4);
    EXPECT_EQ(entry.before.driver, driver);
    EXPECT_FALSE(entry.before.before) << "a record that could not be read is unknown";
    EXPECT_EQ(entry.before.beforeStatus, -1);
    EXPECT_EQ(entry.before.forced, write.forced);
    EXPECT_EQ(entry.before.odometersBefore, write.odometersBefore);
    ASSERT_TRUE(entry.after);
    EXPECT_EQ(entry.after->odometersAfter, end.odometersAfter);
    // Verdict::Done reads back as the result "done".
    EXPECT_EQ(entry.Result(), "done");
    EXPECT_THAT(entry.after->calls,
                ElementsAre(JournalCall{"ReadNonvol", -1}, JournalCall{"GetOdometers", 0},
                            JournalCall{"ResetOdometers", 0}));
}

// One board's lock is one writer's at a time, in this process as across processes; another
// board, or the same slot of another carrier, is not kept waiting, and a wait is said.
TEST(BoardFileLocksTest, OneWriterABoardAndAWaitIsSaid) {
    TempFolder folder;
    std::promise<std::string> notice;
    // The notice callback fulfils the promise, so the first wait message reaches the test through
    // the future.
    BoardFileLocks locks([&notice](const std::string& text) { notice.set_value(text); }, {},
                         folder.Path() / "locks");
    // held keeps slot 1 of VXI0::17::INSTR locked until it is reset below.
    auto held = locks.Lock("VXI0::17::INSTR", 1);
    // The other slot and the other resource lock at once; these temporaries are released at the
    // end of each statement.
    EXPECT_NE(locks.Lock("VXI0::17::INSTR", 2), nullptr);
    EXPECT_NE(locks.Lock("VXI0::18::INSTR", 1), nullptr);
    EXPECT_NE(locks.LockFile("VXI0::17::INSTR", 1), locks.LockFile("VXI0::18::INSTR", 1));
    // Lock files live in the folder given to the constructor.
    EXPECT_EQ(locks.LockFile("VXI0::17::INSTR", 1).parent_path(), folder.Path() / "locks");

    // Blocks on another thread, since held still owns this board.
    auto waiter = std::async(std::launch::async,
                             [&locks] { return locks.Lock("VXI0::17::INSTR", 1) != nullptr; });
    // Said once the second writer has waited a second, while the first still holds the board.
    auto said = notice.get_future();
    // Allows up to 60 s for the wait message, so a slow machine does not fail the test.
    ASSERT_EQ(said.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // The waiter is still blocked when the message arrives.
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    EXPECT_THAT(said.get(), AllOf(HasSubstr("Waiting for the board in slot 1 of VXI0::17::INSTR"),
                                  HasSubstr("another program is writing it")));
    held.reset();
    // Once held is released, the waiter gets the lock.
    EXPECT_TRUE(waiter.get());
}

// Six writers at ten entries each give the 60 entries checked by ExpectWholeEntries.
constexpr int kWriters = 6;
constexpr int kEntriesEach = 10;

// Passes only with no warnings, exactly count entries, each one PASS, and no id seen twice.
void ExpectWholeEntries(const std::filesystem::path& journal, std::size_t count) {
    const JournalReading reading = ReadJournal(journal);
    EXPECT_TRUE(reading.warnings.empty()) << reading.warnings.front();
    ASSERT_EQ(reading.entries.size(), count);
    std::set<std::string> ids;
    for (const JournalEntry& entry : reading.entries) {
        EXPECT_EQ(entry.Result(), "PASS") << entry.before.id;
        ids.insert(entry.before.id);
    }
    EXPECT_EQ(ids.size(), count);
}

TEST_F(JournalFile, WritersOnThreadsOfOneProgramLeaveWholeEntries) {
    std::vector<std::thread> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
        writers.emplace_back([this] {
            for (int i = 0; i < kEntriesEach; ++i) {
                JournalBefore before = NewJournalBefore("test", "program");
                // Makes each before line thousands of bytes long, so that interleaved or torn
                // writes would show up as warnings or lost entries.
                before.model = std::string(3000, 'M');
                AppendBefore(journal, before);
                JournalAfter after = NewJournalAfter(before.id);
                after.result = journal_result::kPass;
                AppendAfter(journal, after);
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    ExpectWholeEntries(journal, kWriters * kEntriesEach);
}

// Appends on Linux are whole even without a lock, so the parallel writers alone would not show
// a lock that is never taken; another program holding it must hold the append back. The
// journal stays readable meanwhile, to those who take no lock.
TEST_F(JournalFile, AnAppendWaitsWhileAnotherProgramHoldsTheLock) {
    AppendBefore(journal, BeforeLine("w1", 1, 100, 300));
    const std::string content = ReadBytes(journal);
    // Takes the journal's lock directly, standing in for another program that is writing.
    auto other = std::make_unique<FileLock>(journal);

    auto append = std::async(std::launch::async,
                             [this] { AppendBefore(journal, BeforeLine("w2", 1, 300, 400)); });
    // After 200 ms the append is still waiting, yet the file can still be read and is unchanged.
    EXPECT_EQ(append.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    EXPECT_EQ(ReadBytes(journal), content);

    other.reset();
    // get also rethrows any error the append raised.
    append.get();
    EXPECT_EQ(ReadJournal(journal).entries.size(), 2u);
}

// Starts the appender program on the journal; Succeeded() waits for it to end.
class Appender {
public:
    // A rotation size of 0 is passed through as "0".
    Appender(const std::filesystem::path& journal, int entries, std::uint64_t rotate = 0) {
        const std::string program = TELK_JOURNAL_APPENDER;
        const std::string file = journal.string();
        const std::string count = std::to_string(entries);
        const std::string rotation = std::to_string(rotate);
#ifdef _WIN32
        // The C runtime joins the arguments with spaces; quotes keep a path with spaces whole.
        const std::string quoted = '"' + file + '"';
        m_process = _spawnl(_P_NOWAIT, program.c_str(), program.c_str(), quoted.c_str(),
                            count.c_str(), rotation.c_str(), nullptr);
        m_started = m_process != -1;
#else
        // Copies are made because argv needs non-const char pointers.
        std::string programArg = program;
        std::string fileArg = file;
        std::string countArg = count;
        std::string rotateArg = rotation;
        char* argv[] = {programArg.data(), fileArg.data(), countArg.data(), rotateArg.data(),
                        nullptr};
        // Only a successful spawn, which returns 0, counts as started.
        m_started = posix_spawn(&m_process, program.c_str(), nullptr, nullptr, argv, environ) == 0;
#endif
    }

    bool Started() const { return m_started; }

    /// Waits for the program; true when it ended with status 0.
    bool Succeeded() {
        int status = 0;
#ifdef _WIN32
        // _cwait returns -1 on failure and otherwise puts the exit code in status.
        return _cwait(&status, m_process, 0) != -1 && status == 0;
#else
        // Succeeds only for the same pid, a normal exit and a status of 0; a signal or nonzero
        // code fails.
        return waitpid(m_process, &status, 0) == m_process && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
#endif
    }

private:
#ifdef _WIN32
    intptr_t m_process = -1;
#else
    pid_t m_process = 0;
#endif
    bool m_started = false;
};

TEST_F(JournalFile, SixProgramsInParallelLeaveWholeEntries) {
    std::vector<std::unique_ptr<Appender>> appenders;
    for (int writer = 0; writer < kWriters; ++writer) {
        appenders.push_back(std::make_unique<Appender>(journal, kEntriesEach));
        ASSERT_TRUE(appenders.back()->Started());
    }
    for (auto& appender : appenders) EXPECT_TRUE(appender->Succeeded());
    ExpectWholeEntries(journal, kWriters * kEntriesEach);
}

// Each program rotates the journal when it finds it past the size, under the lock; one that
// waited for the lock meanwhile must append to the new journal, not the renamed one.
TEST_F(JournalFile, ProgramsRotatingInParallelLoseNoLineAndSplitNoEntry) {
    std::vector<std::unique_ptr<Appender>> appenders;
    for (int writer = 0; writer < kWriters; ++writer) {
        // Rotation at 40000 bytes, so sixty entries spread over several parts.
        appenders.push_back(std::make_unique<Appender>(journal, kEntriesEach, 40000));
        ASSERT_TRUE(appenders.back()->Started());
    }
    for (auto& appender : appenders) EXPECT_TRUE(appender->Succeeded());
    ExpectWholeEntries(journal, kWriters * kEntriesEach);
    const auto parts = JournalParts(journal);
    EXPECT_GE(parts.size(), 3u);
    // A part may run past the rotation size, but by no more than 7000 bytes here.
    for (const auto& part : parts) EXPECT_LE(std::filesystem::file_size(part), 40000u + 7000u);
}

// Two programs append at once, rotating the journal, while a third reads through the index:
// what each index use noted under the journal's lock, and what the readers caught up, add up
// to the journal, each entry once and in its order.
TEST_F(JournalFile, TwoProgramsAppendingAtOnceLeaveAnIndexThatAgreesWithTheJournal) {
    constexpr int kEach = 40;
    JournalIndex(journal).CatchUp();  // the appenders note their lines in it from the first
    Appender first(journal, kEach, 30000);
    Appender second(journal, kEach, 30000);
    ASSERT_TRUE(first.Started() && second.Started());
    std::size_t seen = 0;
    // Reads through the index twenty times while both programs append; seen keeps the last count.
    for (int read = 0; read < 20; ++read) seen = JournalIndex(journal).Find({}).size();
    EXPECT_TRUE(first.Succeeded());
    EXPECT_TRUE(second.Succeeded());
    // A read during appending can never see more entries than are written in all.
    EXPECT_LE(seen, 2u * kEach);
    ASSERT_GE(JournalParts(journal).size(), 2u);

    std::vector<std::string> scanned;
    // Records each entry as "id result" in journal order, across every part.
    ScanJournal(journal, [&](JournalEntry&& entry) {
        scanned.push_back(entry.before.id + " " + entry.Result());
        return true;
    });
    ASSERT_EQ(scanned.size(), 2u * kEach);
    std::vector<std::string> indexed;
    for (const IndexedEntry& entry : JournalIndex(journal).Find({}))
        indexed.push_back(entry.id + " " + entry.result.value_or("interrupted"));
    // Same entries and same order, so the index lost, repeated and reordered nothing.
    EXPECT_EQ(indexed, scanned);
}

}  // namespace
}  // namespace telk
