#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileLock.h"
#include "platform/Utf8Path.h"
#include "platform/WholeFile.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace telk::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Files under `folder` (at any depth) that a write left behind.
std::vector<std::string> Leftovers(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = PathToUtf8(entry.path().filename());
        if (name.ends_with(".tmp")) names.push_back(name);
    }
    return names;
}

#ifdef __unix__

struct TargetCase {
    const char* name;
    // Makes what the user names inside the folder and returns its path.
    std::function<fs::path(const fs::path& folder)> make;
    // The regular file that must hold the bytes afterwards ("" where there is none).
    const char* holder;
    // What the named path still is afterwards.
    fs::file_type kind;
};

// The user named a file; that is what gets the bytes, and what it is stays what it was.
TEST(WriteFileWhole, WritesWhatTheUserNamed) {
    const auto plain = [](const char* name, const char* content) {
        return [=](const fs::path& folder) {
            if (content) WriteBytes(folder / name, content);
            return folder / name;
        };
    };
    const auto link = [](const char* to, bool createTarget) {
        return [=](const fs::path& folder) {
            fs::create_directory(folder / "real");
            if (createTarget) WriteBytes(folder / "real" / "target.txt", "old");
            fs::create_symlink(to, folder / "link.txt");
            return folder / "link.txt";
        };
    };
    const TargetCase cases[] = {
        {"new file", plain("new.txt", nullptr), "new.txt", fs::file_type::regular},
        {"existing file", plain("old.txt", "old, longer than the new"), "old.txt",
         fs::file_type::regular},
        {"relative symlink", link("real/target.txt", true), "real/target.txt",
         fs::file_type::symlink},
        {"symlink to nothing yet", link("real/target.txt", false), "real/target.txt",
         fs::file_type::symlink},
        {"symlink to a symlink",
         [&](const fs::path& folder) {
             link("real/target.txt", true)(folder);
             fs::create_symlink(folder / "link.txt", folder / "outer.txt");
             return folder / "outer.txt";
         },
         "real/target.txt", fs::file_type::symlink},
        {"FIFO",
         [](const fs::path& folder) {
             mkfifo((folder / "fifo").c_str(), 0600);
             return folder / "fifo";
         },
         "", fs::file_type::fifo},
        {"/dev/null", [](const fs::path&) { return fs::path("/dev/null"); }, "",
         fs::file_type::character},
    };
    const std::string bytes = "new\0content\r\n"s;
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const fs::path named = c.make(folder.Path());
        std::future<std::string> reader;
        if (fs::is_fifo(named))
            reader = std::async(std::launch::async, [named] { return ReadBytes(named); });

        WriteFileWhole(named, bytes);

        EXPECT_EQ(fs::symlink_status(named).type(), c.kind);
        if (*c.holder) {
            EXPECT_EQ(ReadBytes(folder / c.holder), bytes);
        }
        if (reader.valid()) {
            EXPECT_EQ(reader.get(), bytes);
        }
        EXPECT_THAT(Leftovers(folder.Path()), IsEmpty());
    }
}

// "--report /dev/stdout > file": the file the process already writes to is the one that gets
// the bytes, not a new one renamed over it behind the descriptor's back.
TEST(WriteFileWhole, DevStdoutIsTheFileStandardOutputAlreadyHasOpen) {
    TempFolder folder;
    const fs::path redirected = folder / "out.txt";
    WriteBytes(redirected, "old content, longer");
    struct stat before {};
    ASSERT_EQ(stat(redirected.c_str(), &before), 0);

    EXPECT_EQ(InChild([&] {
                  const int file = open(redirected.c_str(), O_WRONLY);
                  if (file < 0 || dup2(file, STDOUT_FILENO) < 0) return 99;
                  WriteFileWhole("/dev/stdout", "report");
                  return 0;
              }),
              0);

    struct stat after {};
    ASSERT_EQ(stat(redirected.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadBytes(redirected), "report");
    EXPECT_THAT(folder.Entries(), ElementsAre("out.txt"));
}

// Root may write any file, so the refusal is tried as a user who may not.
TEST(WriteFileWhole, AFileTheUserMayNotWriteIsRefusedWithTheReason) {
    TempFolder folder;
    OpenToEveryone(folder.Path());
    WriteBytes(folder / "report.txt", "kept");
    fs::permissions(folder / "report.txt",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_symlink("report.txt", folder / "link.txt");

    for (const char* named : {"report.txt", "link.txt"}) {
        SCOPED_TRACE(named);
        const fs::path path = folder / named;
        const int status = InChild(
            [&] {
                try {
                    WriteFileWhole(path, "replaced");
                } catch (const WholeFileError& error) {
                    return std::string(error.what()) == std::strerror(EACCES) ? 0 : 1;
                }
                return 2;
            },
            true);
        EXPECT_EQ(status, 0) << "1: another reason; 2: written";
        EXPECT_EQ(ReadBytes(folder / "report.txt"), "kept");
        EXPECT_THAT(Leftovers(folder.Path()), IsEmpty());
    }
}

TEST(WriteFileWhole, AReplacedFileKeepsItsOwnerAndMode) {
    TempFolder folder;
    const fs::path path = folder / "bench.json";
    WriteBytes(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    // Only root may give a file away, and only root rewriting another user's file could
    // take it: the case that lost it.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), kUnprivilegedUser, kUnprivilegedUser), 0);
    }
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    WriteFileWhole(path, "new");

    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not written in place";
    EXPECT_EQ(ReadBytes(path), "new");
}

// A power cut must find the old file or the new one: the new content is on the disk before
// the rename, and the rename is on the disk before the write is called done.
TEST(WriteFileWhole, SyncsTheFileBeforeTheRenameAndTheFolderAfterIt) {
    TempFolder folder;
    const fs::path path = folder / "bench.json";
    WriteBytes(path, "old");
    std::vector<SyncStep> steps;
    WholeFileOptions options;
    options.sync = [&](SyncStep step, int descriptor) {
        steps.push_back(step);
        struct stat synced {};
        fstat(descriptor, &synced);
        if (step == SyncStep::File) {
            EXPECT_TRUE(S_ISREG(synced.st_mode));
            EXPECT_EQ(synced.st_size, 3) << "the whole new content is synced";
            EXPECT_EQ(ReadBytes(path), "old") << "synced before the rename";
        } else {
            EXPECT_TRUE(S_ISDIR(synced.st_mode));
            EXPECT_EQ(ReadBytes(path), "new") << "the folder is synced after the rename";
        }
        return fsync(descriptor) == 0 ? 0 : errno;
    };

    WriteFileWhole(path, "new", options);

    EXPECT_THAT(steps, ElementsAre(SyncStep::File, SyncStep::Folder));
}

TEST(WriteFileWhole, AFailedSyncLeavesTheOldFile) {
    TempFolder folder;
    const fs::path path = folder / "bench.json";
    WriteBytes(path, "old");
    WholeFileOptions options;
    options.sync = [](SyncStep, int) { return EIO; };

    try {
        WriteFileWhole(path, "new", options);
        FAIL() << "no error";
    } catch (const WholeFileError& error) {
        EXPECT_EQ(std::string(error.what()), std::strerror(EIO));
    }
    EXPECT_EQ(ReadBytes(path), "old");
    EXPECT_THAT(folder.Entries(), ElementsAre("bench.json"));
}

// Killed between creating its temporary file and the rename: the leftover is the next
// locked writer's to remove, and only that target's leftovers are.
TEST(WriteFileWhole, LeftoversOfAKilledWriterAreRemovedForTheirTargetOnly) {
    TempFolder folder;
    const auto killedWhileWriting = [&](const char* name) {
        WholeFileOptions dies;
        dies.sync = [](SyncStep, int) -> int { _exit(0); };
        return InChild([&] {
            WriteFileWhole(folder / name, "half", dies);
            return 1;
        });
    };
    ASSERT_EQ(killedWhileWriting("bench.json"), 0);
    ASSERT_EQ(killedWhileWriting("bench.json"), 0);
    ASSERT_EQ(killedWhileWriting("other.json"), 0);
    WriteBytes(folder / "notes.tmp", "the user's own");
    ASSERT_EQ(Leftovers(folder.Path()).size(), 4u);

    RemoveLeftoverTemporaries(folder / "bench.json");

    EXPECT_EQ(Leftovers(folder.Path()).size(), 2u) << "other.json's and the user's remain";
    EXPECT_TRUE(fs::exists(folder / "notes.tmp"));
}

#endif  // __unix__

#ifndef _WIN32
// The temporary and lock files beside a target take a name of their own length, so a name
// as long as the file system allows still works. (Windows also limits the whole path to 260
// characters unless long paths are enabled, which a temporary folder's path already nears.)
TEST(WriteFileWhole, TheLongestLegalNamesWork) {
    for (const std::size_t length : {254u, 255u}) {
        SCOPED_TRACE(length);
        TempFolder folder;
        const fs::path path = folder / std::string(length, 'b');
        WriteFileWhole(path, "first");
        WriteFileWhole(path, "second");
        EXPECT_EQ(ReadBytes(path), "second");

        const fs::path lock = LockFileFor(path);
        EXPECT_EQ(lock.parent_path(), folder.Path());
        { FileLock held(lock); }
        EXPECT_TRUE(fs::exists(lock));
    }
    EXPECT_EQ(LockFileFor(fs::path("lab") / "bench.json"), fs::path("lab") / "bench.json.lock");
}
#endif

// Names outside ASCII, and outside the Basic Multilingual Plane, reach the system whole: the
// file, its temporary and its lock file all take the name as the system spells it.
TEST(WriteFileWhole, NamesOutsideAsciiWork) {
    TempFolder folder;
    const std::string names[] = {
        "Pr\xC3\xBC"
        "fstand.json",
        "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82-\xE6\xB8\xAC\xE5\xAE\x9A-\xF0\x9F\x94\x8C.json",
        // Long, but within what Windows takes without long paths enabled.
        std::string(100, 'b') + "-\xC3\xA9t\xC3\xA9.json",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const fs::path path = folder / name;
        WriteFileWhole(path, "first");
        WriteFileWhole(path, "second");
        EXPECT_EQ(ReadBytes(path), "second");
        EXPECT_TRUE(folder.Entries().contains(name));

        const fs::path lock = LockFileFor(path);
        EXPECT_EQ(lock, folder / (name + ".lock"));
        { FileLock held(lock); }
        EXPECT_TRUE(fs::exists(lock));
    }
    EXPECT_THAT(Leftovers(folder.Path()), IsEmpty());
}

// A name too long for ".lock" beside it gets a short lock name of its own, one per name.
TEST(LockFileFor, ANameTooLongForTheSuffixGetsAShortNameOfItsOwn) {
    const fs::path folder("lab");
    EXPECT_EQ(LockFileFor(folder / "bench.json"), folder / "bench.json.lock");
    const fs::path fits = LockFileFor(folder / std::string(250, 'b'));
    EXPECT_EQ(fits.filename().native().size(), 255u);
    const fs::path longer = LockFileFor(folder / std::string(251, 'b'));
    const fs::path other = LockFileFor(folder / (std::string(250, 'b') + "c"));
    EXPECT_EQ(longer.parent_path(), folder);
    EXPECT_LT(longer.filename().native().size(), 64u);
    EXPECT_TRUE(PathToUtf8(longer.filename()).ends_with(".lock"));
    EXPECT_NE(longer, other);
}

// Replacing a file that another program has open for a moment (a reader, a virus scanner):
// Windows refuses MoveFileExW over it while it is open, so the replace is tried again until
// the file is let go; elsewhere the rename goes through at once. Either way the name gets the
// new content and nothing is left beside it.
TEST(WriteFileWhole, ReplacesAFileAnotherProgramHasOpenForAMoment) {
    TempFolder folder;
    const fs::path path = folder / "bench.json";
    WriteBytes(path, "old");
#ifdef _WIN32
    const HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    const auto letGo = [reader] { CloseHandle(reader); };
#else
    const int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const auto letGo = [reader] { ::close(reader); };
#endif
    auto closing = std::async(std::launch::async, [&letGo] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        letGo();
    });

    WriteFileWhole(path, "new content");

    closing.get();
    EXPECT_EQ(ReadBytes(path), "new content");
    EXPECT_THAT(Leftovers(folder.Path()), IsEmpty());
}

TEST(ReadFileWhole, ReadsRegularFilesUpToTheLimitAndRefusesTheRest) {
    TempFolder folder;
    WriteBytes(folder / "ten", "0123456789");
    WriteBytes(folder / "eleven", "0123456789A");
    fs::create_directory(folder / "folder");
    EXPECT_EQ(ReadFileWhole(folder / "missing", 10), std::nullopt);
    EXPECT_EQ(ReadFileWhole(folder / "ten", 10), "0123456789");

    struct Refusal {
        fs::path path;
        const char* reason;
    };
    std::vector<Refusal> refusals{
        {folder / "eleven", "larger than 10 bytes (11 bytes)"},
        {folder / "folder", "a folder"},
    };
#ifdef __unix__
    mkfifo((folder / "fifo").c_str(), 0600);
    refusals.push_back({folder / "fifo", "a FIFO, not a regular file"});
    refusals.push_back({"/dev/zero", "a character device, not a regular file"});
#endif
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.path);
        try {
            ReadFileWhole(refusal.path, 10);
            ADD_FAILURE() << "read";
        } catch (const WholeFileError& error) {
            EXPECT_THAT(error.what(), HasSubstr(refusal.reason));
            EXPECT_TRUE(error.Refused());
        }
    }
}

}  // namespace
}  // namespace telk::testing
