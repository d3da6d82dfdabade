// What the command line reads and writes besides the board: the shared bench under its lock,
// the files the user names, standard output, and the paths and sizes it refuses. Nothing may be
// lost, and nothing may be called a success that was not one.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <string>
#include <vector>

#include "CliRun.h"
#include "journal/Journal.h"
#include "json/RecordJson.h"
#include "nonvol/NonVolImage.h"
#include "operations/ReadBoardRecord.h"
#include "platform/WholeFile.h"
#include "simulator/BenchFile.h"
#include "support/ChildProcess.h"
#include "support/ScopedProcess.h"
#include "support/TempFolder.h"

#ifdef __unix__
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#endif

namespace telk::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

#ifdef __unix__

// Builds the program command's arguments for an LX520A with revision 1; Program(302) gives
// "program LX520A --serial 302 --revision 1".
std::vector<std::string> Program(int serial) {
    return {"program", "LX520A", "--serial", std::to_string(serial), "--revision", "1"};
}

// A record file as `model` prints it.
void WriteRecordFile(const fs::path& path) {
    // The record file is exactly what the model command prints, so the commands that read it get
    // the command line's own format; a failed ASSERT_EQ here returns from this helper only, and
    // the calling test goes on.
    const CliResult model = RunCommandLine({"model", "LX520A"});
    ASSERT_EQ(model.status, 0) << model.err;
    WriteBytes(path, model.out);
}

// Decodes the slot's stored image back into a record to get its serial number; slots.at throws for
// a slot index out of range, and the slot must hold a board.
std::int32_t SerialOn(const Bench& bench, std::size_t slot) {
    return FromImage(bench.slots.at(slot)->image).SerialNumber;
}

// ---------------------------------------------------------------------------------------------
// Many processes on one bench: each change is made under the bench's lock, so none is lost.

struct Carrier {
    // The suffix of each test's name, taken by the instantiation's name generator.
    const char* name;
    bool library;  // the simulator built as a driver library, instead of the built-in one
};

// Runs each case once per carrier value given below.
class SharedBench : public ::testing::TestWithParam<Carrier> {};

// Twelve processes per round act on one bench file at once, a program and an erase on each of six
// slots, so any change made without the lock would be overwritten by another process's older copy.
TEST_P(SharedBench, EveryReportedSuccessIsOnTheBoardAfterwards) {
    TempFolder folder;
    const fs::path benchPath = folder / "bench.json";
    Bench bench = DefaultBench();
    // Nonzero counts in every slot, so a lost erase shows; this dereferences each slot, so
    // DefaultBench must fill all of them.
    for (auto& board : bench.slots) board->odometers = {5, 6, 7};
    SaveBench(benchPath, bench);
    // Starts one child running the command line on one slot and returns its process id, to be
    // waited for later.
    const auto run = [&](int slot, std::vector<std::string> command) {
        std::vector<std::string> args{"--slot", std::to_string(slot)};
        // With the library, the bench path is given through TELK_BENCH instead of --bench; either
        // way the global options go before --slot.
        if (GetParam().library) {
            args.insert(args.begin(), {"--driver-library", TELK_SIMULATOR_LIBRARY});
        } else {
            args.insert(args.begin(), {"--bench", benchPath.string()});
        }
        args.insert(args.end(), command.begin(), command.end());
        // Captures by value, so the child's work does not refer to run's locals; setenv's last
        // argument 1 replaces any value already set.
        return StartChild([args, benchPath, library = GetParam().library] {
            if (library) setenv("TELK_BENCH", benchPath.c_str(), 1);
            return RunCommandLine(args).status;
        });
    };

    // Each round programs every slot and erases every slot's odometers, all at once.
    constexpr int kRounds = 3;
    // Rounds run one after another: all twelve children are waited for before the next round
    // starts, so the last round's serial numbers are the ones left.
    for (int round = 1; round <= kRounds; ++round) {
        // Each pid is paired with a description so a nonzero exit names the command and slot.
        std::vector<std::pair<std::string, pid_t>> children;
        for (int slot = 0; slot < 6; ++slot) {
            children.emplace_back("program slot " + std::to_string(slot),
                                  run(slot, Program(100 * round + slot)));
            children.emplace_back("erase slot " + std::to_string(slot),
                                  run(slot, {"erase-odometers"}));
        }
        // WaitChild's result must be 0 for every child, so no process may report a failure either.
        for (const auto& [what, child] : children)
            EXPECT_EQ(WaitChild(child), 0) << what << " in round " << round;
    }

    const Bench after = LoadBench(benchPath);
    for (std::size_t slot = 0; slot < 6; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        // With three rounds, slot 2 must end with 100 * 3 + 2 = 302.
        EXPECT_EQ(SerialOn(after, slot), 100 * kRounds + static_cast<int>(slot));
        // The program command keeps counts as they are, so the zeros come from the erases and show
        // that none was undone by a program on the same slot.
        EXPECT_EQ(after.slots[slot]->odometers, (std::vector<std::int32_t>{0, 0, 0}));
    }
    // Only bench.json may be listed; a temporary file from any of the 36 writes would show here.
    EXPECT_EQ(FilesBesideLocks(folder.Path()), std::set<std::string>{"bench.json"})
        << "no temporary file left";
}

// Gives the test names the suffixes BuiltIn and SimulatorLibrary.
INSTANTIATE_TEST_SUITE_P(Carriers, SharedBench,
                         ::testing::Values(Carrier{"BuiltIn", false},
                                           Carrier{"SimulatorLibrary", true}),
                         [](const auto& carrier) { return std::string(carrier.param.name); });

// A killed writer's temporary file is removed by the next change of the bench.
TEST(SharedBenchLeftovers, AreRemovedByTheNextChange) {
    TempFolder folder;
    const fs::path benchPath = folder / "bench.json";
    SaveBench(benchPath, DefaultBench());
    // The child starts a whole-file write whose sync hook ends the process with status 0 before
    // the write completes, leaving its temporary file; the child's status is 1 only if the write
    // returned without the hook ending it.
    ASSERT_EQ(InChild([&] {
                  WholeFileOptions dies;
                  dies.sync = [](SyncStep, int) -> int { _exit(0); };
                  WriteFileWhole(benchPath, "half a bench", dies);
                  return 1;
              }),
              0);
    // Two entries: the bench itself and the temporary file the killed writer left.
    ASSERT_THAT(folder.Entries(), SizeIs(2));

    // Any command that changes the bench will do; erase-odometers needs no record file.
    ASSERT_EQ(RunCommandLine({"--bench", benchPath.string(), "erase-odometers"}).status, 0);

    EXPECT_EQ(FilesBesideLocks(folder.Path()), std::set<std::string>{"bench.json"});
}

// ---------------------------------------------------------------------------------------------
// The report and the bench: what the user named is what gets written, or the refusal says why.

enum class Role { Report, Bench };

// One path given to --report or --bench, how it is made, and what the command must do with it.
struct Target {
    const char* name;
    // Report rows pass the path to read --report; bench rows pass it to --bench and run a program
    // command.
    Role role;
    std::function<fs::path(const fs::path& folder)> make;  // returns the path given
    const char* holder;  // the file that holds the report or the bench afterwards, if any
    // The expected exit status of the whole command.
    int exit;
    const char* error;   // in standard error
    fs::file_type kind;  // what the path given still is
    bool unprivileged;   // run as a user who may not write a read-only file
};

// A bench name gets a valid default bench, since the program command loads it; any other name gets
// the text "old report", so an overwrite can be told from a file left alone.
fs::path Plain(const fs::path& folder, const char* name) {
    if (std::string(name) == "bench.json") {
        SaveBench(folder / name, DefaultBench());
    } else {
        WriteBytes(folder / name, "old report");
    }
    return folder / name;
}

// The link's target is relative, "real/<name>", so it resolves inside the same folder; the content
// must land in the real file while the link stays a symlink.
fs::path Linked(const fs::path& folder, const char* name) {
    fs::create_directory(folder / "real");
    Plain(folder / "real", name);
    fs::create_symlink(fs::path("real") / name, folder / "link");
    return folder / "link";
}

// Read permission only, for owner, group and others; a process with root privileges could still
// write it, which is why the read-only rows set unprivileged.
fs::path ReadOnly(const fs::path& folder, const char* name) {
    Plain(folder, name);
    fs::permissions(folder / name,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    return folder / name;
}

// Opening a named pipe for writing blocks until a reader opens it, which is why the test starts a
// reader thread for these rows.
fs::path Fifo(const fs::path& folder, const char* name) {
    mkfifo((folder / name).c_str(), 0666);
    return folder / name;
}

fs::path Folder(const fs::path& folder, const char* name) {
    fs::create_directory(folder / name);
    return folder / name;
}

// A report may be streamed into a FIFO, while a bench FIFO is refused with exit 2; a read-only
// report is refused with exit 2, a read-only bench with exit 3.
const Target kTargets[] = {
    {"ReportRegular", Role::Report, [](auto& f) { return Plain(f, "report.txt"); }, "report.txt", 0,
     "", fs::file_type::regular, false},
    {"ReportSymlink", Role::Report, [](auto& f) { return Linked(f, "report.txt"); },
     "real/report.txt", 0, "", fs::file_type::symlink, false},
    {"ReportFifo", Role::Report, [](auto& f) { return Fifo(f, "report.txt"); }, "", 0, "",
     fs::file_type::fifo, false},
    {"ReportReadOnly", Role::Report, [](auto& f) { return ReadOnly(f, "report.txt"); }, "", 2,
     "Permission denied", fs::file_type::regular, true},
    {"ReportFolder", Role::Report, [](auto& f) { return Folder(f, "report.txt"); }, "", 2,
     "Is a directory", fs::file_type::directory, false},
    {"BenchRegular", Role::Bench, [](auto& f) { return Plain(f, "bench.json"); }, "bench.json", 0,
     "", fs::file_type::regular, false},
    {"BenchSymlink", Role::Bench, [](auto& f) { return Linked(f, "bench.json"); },
     "real/bench.json", 0, "", fs::file_type::symlink, false},
    {"BenchFifo", Role::Bench, [](auto& f) { return Fifo(f, "bench.json"); }, "", 2,
     "a FIFO, not a regular file", fs::file_type::fifo, false},
    {"BenchReadOnly", Role::Bench, [](auto& f) { return ReadOnly(f, "bench.json"); }, "", 3,
     "not written: Permission denied", fs::file_type::regular, true},
    {"BenchFolder", Role::Bench, [](auto& f) { return Folder(f, "bench.json"); }, "", 2,
     "it is a folder, not a file", fs::file_type::directory, false},
};

class NamedTarget : public ::testing::TestWithParam<Target> {};

TEST_P(NamedTarget, IsWrittenThroughOrRefusedWithTheReason) {
    const Target& target = GetParam();
    TempFolder folder;
    TempFolder scratch;  // the child's output, outside the folder under test
    // Both folders are opened so that an unprivileged child can create its files in them.
    OpenToEveryone(folder.Path());
    OpenToEveryone(scratch.Path());
    const fs::path named = target.make(folder.Path());
    // Only a regular file is read beforehand; reading a FIFO here would block, and a folder has no
    // bytes.
    const std::string before = fs::is_regular_file(named) ? ReadBytes(named) : "";
    // In report rows the bench is a separate file in the folder; in bench rows the named path is
    // the bench itself.
    fs::path bench = folder / "reports.bench.json";
    std::vector<std::string> command;
    if (target.role == Role::Report) {
        Bench programmed = DefaultBench();
        // The report rows read a board whose slot 1 holds the LX520A catalogue record.
        programmed.slots[1]->image = ToImage(testing::CatalogueRecord("LX520A"));
        SaveBench(bench, programmed);
        command = {"read", "--report", named.string()};
    } else {
        bench = named;
        // Bench rows program serial 77 into slot 1, which the holder's check below looks for.
        command = Program(77);
    }
    std::future<std::string> reader;
    // The reader runs on its own thread and is started before the child, so the writer's open of
    // the FIFO finds a reader.
    if (fs::is_fifo(named))
        reader = std::async(std::launch::async, [named] { return ReadBytes(named); });

    const int status = InChild(
        [&] {
            // The journal where the unprivileged child may write it.
            std::vector<std::string> args{"--bench", bench.string(), "--journal",
                                          (scratch.Path() / "journal.jsonl").string()};
            args.insert(args.end(), command.begin(), command.end());
            const CliResult result = RunCommandLine(args);
            // Output and error go to files in scratch, which the parent reads back after the child
            // ends.
            WriteBytes(scratch / "out", result.out);
            WriteBytes(scratch / "err", result.err);
            return result.status;
        },
        target.unprivileged);
    const std::string out = ReadBytes(scratch / "out");
    const std::string err = ReadBytes(scratch / "err");
    // A refused command may never open the FIFO, leaving the reader blocked in its open; opening
    // and closing it for writing gives the reader end-of-file, and the future from std::async
    // would otherwise block in its destructor.
    if (reader.valid() && target.exit != 0) {
        const std::ofstream nobodyWrote(named);  // lets the reader go
    }

    EXPECT_EQ(status, target.exit) << err;
    // An empty error text means the row expects no particular message.
    if (*target.error) {
        EXPECT_THAT(err, AllOf(HasSubstr(named.string()), HasSubstr(target.error)));
    }
    // symlink_status does not follow links, so a symlink row checks that the link itself is still
    // there.
    EXPECT_EQ(fs::symlink_status(named).type(), target.kind);
    // The report file holds standard output with CRLF line endings and one more CRLF at the end.
    const std::string report = testing::WithCrLf(out) + "\r\n";
    if (*target.holder && target.role == Role::Report) {
        EXPECT_EQ(ReadBytes(folder / target.holder), report);
    }
    if (*target.holder && target.role == Role::Bench) {
        EXPECT_EQ(SerialOn(LoadBench(folder / target.holder), 1), 77);
    }
    // What the FIFO delivered must be the same report that a regular file would hold.
    if (reader.valid() && target.exit == 0) {
        EXPECT_EQ(reader.get(), report);
    }
    // Covers the read-only rows, whose file must keep the bytes read before the command.
    if (target.exit != 0 && fs::is_regular_file(named)) {
        EXPECT_EQ(ReadBytes(named), before) << "a refused file is left as it was";
    }
    // Searches recursively, so a leftover in real/ is found too.
    for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Targets, NamedTarget, ::testing::ValuesIn(kTargets),
                         [](const auto& target) { return std::string(target.param.name); });

// ---------------------------------------------------------------------------------------------
// Standard output that cannot be written is an exit of its own, whatever the command did.

TEST(CheckedOutput, AFullDeviceIsExitFourForEveryPrintingCommand) {
    TempFolder folder;
    const std::string bench = (folder / "bench.json").string();
    const std::string record = (folder / "record.json").string();
    WriteRecordFile(record);
    const std::vector<std::vector<std::string>> commands{
        {"--help"},
        {"models"},
        {"models", "--json"},
        {"model", "LX520A"},
        {"image", record},
        {"--bench", bench, "read"},
        {"--bench", bench, "read", "--json"},
        {"--bench", bench, "write", record},
        {"--bench", bench, "program", "LX520A", "--serial", "6", "--revision", "1", "--json"},
        {"--bench", bench, "program", "LX520A", "--serial", "5", "--revision", "1"},
        {"--bench", bench, "erase-odometers"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args.back());
        const int status = InChild([&] {
            // Every write to /dev/full fails with "No space left on device".
            const int full = open("/dev/full", O_WRONLY);
            // Status 99 marks a failed setup, distinct from the exit status under test.
            if (full < 0 || dup2(full, STDOUT_FILENO) < 0) return 99;
            // Standard error goes to a file, truncated for each command, so only the current
            // command's message is compared.
            std::ofstream err(folder / "err");
            FixedClock clock;
            CountingWaiter waiter;
            std::vector<std::string> journaled{"--journal", (folder / "journal.jsonl").string()};
            journaled.insert(journaled.end(), args.begin(), args.end());
            // Runs the command line in the child with std::cout bound to the full device.
            return RunCli(journaled, std::cout, err, CliPorts{&clock, &waiter});
        });
        EXPECT_EQ(status, kExitOutput);
        // The message also reports that the command itself succeeded, with exit status 0.
        EXPECT_EQ(ReadBytes(folder / "err"),
                  "telk-nonvol-cli: standard output could not be written: No space left on "
                  "device (the command itself ended with exit status 0)\n");
    }
    // The program with serial 5 runs after the one with serial 6, so serial 5 on slot 1 shows that
    // the last write stayed even though its output failed.
    EXPECT_EQ(SerialOn(LoadBench(bench), 1), 5) << "what a command did is not undone";
}

// A reader that went away before the program wrote (`program ... | (exec 0<&-; sleep 1)`):
// once, the program died of SIGPIPE after writing the board, without a word. The real program
// runs here, started with SIGPIPE at its default as a shell starts it.
TEST(CheckedOutput, AReaderThatWentAwayIsExitFourWithTheBoardWritten) {
    TempFolder folder;
    const std::string bench = (folder / "bench.json").string();
    const std::string journal = (folder / "journal.jsonl").string();
    const std::string err = (folder / "err").string();
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    // The read end is closed before anything runs, so the child's first write to standard output
    // meets a pipe with no reader.
    close(output[0]);  // no reader at all, before anything is written
    // Flushes buffered output before fork, so the child does not write a second copy of it.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // An ignored signal stays ignored across exec, so the default is restored in case the test
        // process ignores SIGPIPE.
        std::signal(SIGPIPE, SIG_DFL);
        const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // 99 and 98 mark failed setup and a failed exec, distinct from the status under test.
        if (errFile < 0 || dup2(output[1], STDOUT_FILENO) < 0 || dup2(errFile, STDERR_FILENO) < 0)
            _exit(99);
        execl(TELK_CLI_PROGRAM, TELK_CLI_PROGRAM, "--bench", bench.c_str(), "--journal",
              journal.c_str(), "program", "LX520A", "--serial", "6", "--revision", "1",
              static_cast<char*>(nullptr));
        _exit(98);
    }
    // The parent closes its copy of the write end, leaving the child as the pipe's only writer.
    close(output[1]);
    const int status = WaitChild(child);
    EXPECT_EQ(status, kExitOutput) << "128 + n is signal n";
    EXPECT_EQ(ReadBytes(err),
              "telk-nonvol-cli: standard output could not be written: Broken pipe (the command "
              "itself ended with exit status 0)\n");
    // The board was written before the output failed, and it stays written.
    EXPECT_EQ(SerialOn(LoadBench(bench), 1), 6);
}

#endif  // __unix__

// ---------------------------------------------------------------------------------------------
// Paths and files refused before anything is read whole or written.

TEST(InputPaths, EmptyOrBlankFilePathsAreRefusedNamingTheOption) {
    TempFolder folder;
    // Points the data home at an empty folder, so any file made in a default place would appear
    // here.
    ScopedEnvironment dataHome("XDG_DATA_HOME", folder.Path().string());
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--bench", "", "read"}, "--bench: the path is empty"},
        {{"--bench", "  ", "program", "LX520A", "--serial", "5", "--revision", "1"},
         "--bench: the path is only blanks"},
        {{"--driver-library", "", "program", "LX520A", "--serial", "5", "--revision", "1"},
         "--driver-library: the path is empty"},
        {{"read", "--report", ""}, "--report: the path is empty"},
    };
    for (const auto& [args, reason] : cases) {
        SCOPED_TRACE(reason);
        const CliResult result = RunCommandLine(args);
        EXPECT_EQ(result.status, kExitInput);
        // The message starts with the program's name and the option that carried the bad path.
        EXPECT_THAT(result.err, StartsWith("telk-nonvol-cli: " + reason));
        EXPECT_THAT(result.out, IsEmpty());
        EXPECT_THAT(folder.Entries(), IsEmpty()) << "the default bench was not used";
    }
}

TEST(InputPaths, RecordAndBenchFilesAreBoundedAndMustBeRegular) {
    TempFolder folder;
    const fs::path bench = folder / "bench.json";
    SaveBench(bench, DefaultBench());
    const std::string benchBefore = ReadBytes(bench);
    // One byte over the limit, which is enough to refuse the file.
    WriteBytes(folder / "huge.json", std::string(kMaxInputFileBytes + 1, ' '));
    fs::create_directory(folder / "folder");
    std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"image", (folder / "huge.json").string()}, "larger than 1 MiB"},
        {{"--bench", bench.string(), "write", (folder / "huge.json").string()},
         "larger than 1 MiB"},
        {{"image", (folder / "folder").string()}, "a folder"},
        {{"--bench", (folder / "huge.json").string(), "read"}, "larger than 1 MiB"},
    };
#ifdef __unix__
    mkfifo((folder / "fifo").c_str(), 0600);
    cases.push_back({{"image", (folder / "fifo").string()}, "a FIFO"});
    cases.push_back({{"image", "/dev/urandom"}, "a character device"});
    cases.push_back({{"--bench", "/dev/null", "read"}, "a character device"});
#endif
    for (const auto& [args, reason] : cases) {
        // Traces the last two arguments, e.g. "image <folder>/huge.json", to tell the cases apart.
        SCOPED_TRACE(args.at(args.size() - 2) + " " + args.back());
        const CliResult result = RunCommandLine(args);
        EXPECT_EQ(result.status, kExitInput);
        EXPECT_THAT(result.err, HasSubstr(reason));
    }
    // None of the refused commands, including the refused write, changed the bench.
    EXPECT_EQ(ReadBytes(bench), benchBefore);
}

// ---------------------------------------------------------------------------------------------
// A library that stores nothing and reads nothing, yet says 0 to every call (the stand-in for
// a broken library whose message call overfills its buffer): its board was never written.

TEST(NothingRead, ALibraryThatStoresAndReadsNothingFails) {
    const CliResult program =
        RunCommandLine({"--driver-library", TELK_FAKE_OVERLONG_LIBRARY, "program", "LX520A",
                        "--serial", "5", "--revision", "1"});
    // The read before the write finds nothing, so the board is not written at all.
    EXPECT_EQ(program.status, kExitDriver) << program.err;
    // The refusal names the unread record together with the library's nothing-read text.
    EXPECT_THAT(program.err, HasSubstr("the board's present record could not be read"));
    EXPECT_THAT(program.err, HasSubstr(kNothingRead));
    EXPECT_THAT(program.out, IsEmpty());
    // Forced, it is written, and its read-back reads nothing either: no verdict of the board.
    const CliResult forced =
        RunCommandLine({"--driver-library", TELK_FAKE_OVERLONG_LIBRARY, "program", "LX520A",
                        "--serial", "5", "--revision", "1", "--force"});
    // Nor does the read-back: a driver failure, with no value "read" made up.
    EXPECT_EQ(forced.status, kExitDriver) << forced.err;
    // With --force the write is attempted, and the read-back's value is reported as not known
    // instead of a made-up value.
    EXPECT_THAT(forced.err, AllOf(HasSubstr(kNothingRead), HasSubstr("not known")));
    EXPECT_THAT(forced.out, IsEmpty());
    // A record whose Model, MaxRelays and SerialNumber are 0, which a read that filled nothing
    // leaves: it once passed, journaled as PASS with no read-back.
    TempFolder folder;
    // Zero Model, MaxRelays and SerialNumber are what a read that filled nothing would give back,
    // so this write could be mistaken for a matching read-back.
    NonVolRecord zeros = CatalogueRecord("LX520A");
    zeros.Model = 0;
    zeros.MaxRelays = 0;
    zeros.SerialNumber = 0;
    WriteBytes(folder / "zeros.json", FormatJson(RecordToJson(zeros)));
    const std::string journal = (folder / "journal.jsonl").string();
    const CliResult zeroed =
        RunCommandLine({"--journal", journal, "--driver-library", TELK_FAKE_OVERLONG_LIBRARY,
                        "write", (folder / "zeros.json").string(), "--force", "--json"});
    EXPECT_EQ(zeroed.status, kExitDriver) << zeroed.err;
    EXPECT_THAT(zeroed.out, ::testing::Not(HasSubstr("PASS")));
    const JournalReading reading = ReadJournal(journal);
    ASSERT_EQ(reading.entries.size(), 1u);
    // One journal entry, not a PASS, with an after part whose readBack flag is false.
    EXPECT_NE(reading.entries[0].Result(), "PASS");
    ASSERT_TRUE(reading.entries[0].after);
    EXPECT_FALSE(reading.entries[0].after->readBack);

    // A plain read through the same library fails the same way and prints nothing.
    const CliResult read = RunCommandLine({"--driver-library", TELK_FAKE_OVERLONG_LIBRARY, "read"});
    EXPECT_EQ(read.status, kExitDriver);
    EXPECT_THAT(read.err, HasSubstr(kNothingRead));
    EXPECT_THAT(read.out, IsEmpty());
}

// ---------------------------------------------------------------------------------------------
// Words that said too little or too much.

TEST(ClearWords, AnErasedBoardHasNoRelayCountToReport) {
    TempFolder folder;
    // The bench path names a file not yet made in the fresh folder.
    const CliResult result =
        RunCommandLine({"--bench", (folder / "bench.json").string(), "erase-odometers"});
    EXPECT_EQ(result.status, kExitDone) << result.err;
    EXPECT_EQ(result.out,
              "Relay odometers erased; the board's record gives no relay count (Max Relays -1)\n");
}

TEST(ClearWords, AHugeNumberIsQuotedCut) {
    // 100000 characters of nines; the message quotes the first 40 with "..." and the length, then
    // the range of a 32-bit int.
    const std::string serial(100000, '9');
    const CliResult result =
        RunCommandLine({"program", "LX520A", "--serial", serial, "--revision", "1"});
    EXPECT_EQ(result.status, kExitInput);
    EXPECT_THAT(result.err, StartsWith("telk-nonvol-cli: --serial: " + std::string(40, '9') +
                                       "... (100000 characters) is out of range -2147483648 to "
                                       "2147483647\n"));
}

}  // namespace
}  // namespace telk::testing
