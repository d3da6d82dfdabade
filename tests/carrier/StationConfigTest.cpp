/*
 * Tests the station settings. ParseStationConfig turns one file's text into a StationConfig whose
 * settings each carry a value and a source: file and line, option, environment or default. On bad
 * input it throws StationConfigError with a message starting file:line. LoadStationConfig reads
 * the system's file and the user's over it, and OverrideWithOptions and ApplyEnvironment lay
 * options and TELK_PLANT_STORE on top, each refusing another value for a key the system's file
 * fixes. ShowSettings lists the result with store passwords masked, FindStationFiles decides which
 * files are read, and the installed example and the command-line guide are held against the
 * parser.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "carrier/StationConfig.h"
#include "nonvol/Cp1252.h"
#include "platform/Utf8Path.h"
#include "platform/WholeFile.h"
#include "support/ScopedProcess.h"
#include "support/TempFolder.h"

namespace telk {
namespace {

using ::testing::HasSubstr;
using testing::TempFolder;

// This is only a name: the text is passed in directly, so the file need not exist. It appears in
// messages and is the base a relative path is resolved against.
const std::filesystem::path kFile = std::filesystem::path("/etc/telk-nonvol") / "station.ini";

TEST(StationConfig, EveryKeyIsReadWithItsLine) {
    // One text mixes a byte order mark, CRLF and LF line ends, ';' and '#' comment lines, a blank
    // line, a quoted value, a heading with blanks inside its brackets, and a value that itself
    // holds '='.
    const StationConfig config = ParseStationConfig(
        "\xEF\xBB\xBF; a station of line 3\r\n"
        "[carrier]\r\n"
        "address = 18\r\n"
        "slot=3\r\n"
        "\n"
        "# the carrier's own library\n"
        "[driver]\n"
        "library = \"lib/carrier.so\"\n"
        "timeout = 12\n"
        "[ station ]\n"
        "name = line 3 station 2\n"
        "journal = /var/lib/telk-nonvol/journal.jsonl\n"
        "[journal]\n"
        "rotate_mb = 0\n"
        "[plant]\n"
        "store = host=db dbname=telk\n",
        kFile);
    // A parsed text counts as one file read, the path given.
    EXPECT_THAT(config.files, ::testing::ElementsAre(kFile));
    EXPECT_EQ(config.address.value, "18");
    EXPECT_EQ(config.address.source.Text(), PathToUtf8(kFile) + ":3");
    EXPECT_EQ(config.slot.value, 3);
    // A relative path is the file's neighbour, wherever the program starts.
    EXPECT_EQ(config.library.value, kFile.parent_path() / "lib" / "carrier.so");
    EXPECT_EQ(config.library.source.line, 8);
    EXPECT_EQ(config.timeout.value, 12);
    EXPECT_EQ(config.name.value, "line 3 station 2");
    // An absolute path is kept as given, only normalized.
    EXPECT_EQ(config.journal.value,
              std::filesystem::path("/var/lib/telk-nonvol/journal.jsonl").lexically_normal());
    // A rotate_mb of 0 is accepted, while a timeout of 0 is refused below.
    EXPECT_EQ(config.rotateMegabytes.value, 0);
    // Only the first '=' separates key from value; the blanks and the '=' in the rest are kept.
    EXPECT_EQ(config.plantStore.value, "host=db dbname=telk");
}

TEST(StationConfig, UnsetKeysKeepTheirDefaults) {
    // Only slot is set, so every other key keeps its built-in default and names "default" as its
    // source.
    const StationConfig config = ParseStationConfig("[carrier]\nslot = 0\n", kFile);
    EXPECT_EQ(config.address.value, "17");
    EXPECT_EQ(config.address.source.Text(), "default");
    EXPECT_EQ(config.slot.value, 0);
    // No library means the built-in simulator, as ShowSettings words it below.
    EXPECT_FALSE(config.library.value);
    EXPECT_EQ(config.timeout.value, 30);
    EXPECT_EQ(config.rotateMegabytes.value, 64);
    EXPECT_TRUE(config.plantStore.value.empty());
}

TEST(StationConfig, ABadLineIsNamedWithTheFileTheLineAndTheKey) {
    const std::string file = PathToUtf8(kFile);
    const struct {
        const char* text;
        std::string message;
    } cases[] = {
        {"[driver]\ntimeuot = 5\n", file + ":2: [driver] timeuot: not a key of the station file"},
        {"[driver]\ntimeout = 0\n",
         file + ":2: [driver] timeout: '0' is not a whole number of seconds from 1 to 86400"},
        {"[driver]\ntimeout = 5s\n", file + ":2: [driver] timeout: '5s' is not a whole number"},
        {"[carrier]\n\nslot = 6\n", file + ":3: [carrier] slot: '6' is not a whole number"},
        {"[carrier]\nslot = 1\nslot = 2\n",
         file + ":3: [carrier] slot: set twice (first on line 2)"},
        {"[carrier]\naddress =\n", file + ":2: [carrier] address: the value is empty"},
        {"[driver]\nlibrary = \"  \"\n", file + ":2: [driver] library: "},
        {"slot = 1\n", file + ":1: slot: the key stands before any [section]"},
        {"[carier]\n", file + ":1: [carier] is not a section of the station file"},
        {"[carrier\n", file + ":1: '[carrier' is not a section heading"},
        {"[carrier]\nslot\n", file + ":2: 'slot' is neither a section heading nor key = value"},
        {"[journal]\nrotate_mb = -1\n", file + ":2: [journal] rotate_mb: '-1'"},
        {"[plant]\nserial_scope = line\n",
         file + ":2: [plant] serial_scope: 'line' is not plant or model"},
        {"[plant]\noffline = Refuse\n",
         file + ":2: [plant] offline: 'Refuse' is not warn or refuse"},
        {"[plant]\ntimeout = 0\n", file + ":2: [plant] timeout: '0' is not a whole number"},
        {"[plant]\nfirst_serial = -1\n", file + ":2: [plant] first_serial: '-1'"},
        {"[station]\nname = \"line 3 ; left\n",
         file + ":2: [station] name: the value's '\"' is never closed"},
        {"[station]\nname = \"line 3\" station\n",
         file + ":2: [station] name: 'station' follows the quoted value"},
        {"[carrier]\nslot = ; 0 to 5\n", file + ":2: [carrier] slot: '' is not a whole number"},
        {"[station]\nfixed = plant.store, plant.stor\n",
         file + ":2: [station] fixed: 'plant.stor' is not a key of the station file"},
    };
    // A text that parses adds a failure and the loop goes on. An exception of another type is not
    // caught and ends the test.
    for (const auto& bad : cases) {
        try {
            ParseStationConfig(bad.text, kFile);
            ADD_FAILURE() << "accepted: " << bad.text;
        } catch (const StationConfigError& error) {
            EXPECT_THAT(error.what(), ::testing::StartsWith(bad.message)) << bad.text;
        }
    }
}

TEST(StationConfig, AStoreWithAPasswordNeverShowsIt) {
    try {
        ParseStationConfig("[plant]\nstore = password=s3cret host=db\nbogus = 1\n", kFile);
        ADD_FAILURE();
    } catch (const StationConfigError& error) {
        EXPECT_THAT(error.what(), ::testing::Not(HasSubstr("s3cret")));
    }
    // Masked forms are a key=value password, with or without blanks around '=' and quoted with an
    // escaped quote inside; the password in a URL's user part; and a password query parameter.
    // Each becomes five asterisks, so the six letters of "s3cret" do not show its length. Stores
    // without a password come back unchanged.
    const struct {
        const char* given;
        const char* shown;
    } cases[] = {
        {"host=db password=s3cret dbname=telk", "host=db password=***** dbname=telk"},
        {"host=db password = 's3 \\' cret' user=x", "host=db password = ***** user=x"},
        {"postgresql://station:s3cret@db:5432/telk", "postgresql://station:*****@db:5432/telk"},
        {"postgres://db/telk?user=x&password=s3cret&sslmode=require",
         "postgres://db/telk?user=x&password=*****&sslmode=require"},
        {"postgresql://station@db/telk", "postgresql://station@db/telk"},
        {"host=db user=station", "host=db user=station"},
    };
    for (const auto& store : cases) EXPECT_EQ(MaskPassword(store.given), store.shown);
}

// Override gives the address a new value with the option as its source. ShownDefaults supplies the
// journal path, a flag and the host name that are shown where no file sets them.
TEST(StationConfig, ShownSettingsSayWhereEachCameFrom) {
    StationConfig config = ParseStationConfig(
        "[carrier]\nslot = 2\n[plant]\nstore = host=db password=s3cret\n", kFile);
    config.address.Override(std::string("19"), "--address");
    const auto shown =
        ShowSettings(config, ShownDefaults{"/home/tech/journal.jsonl", false, "bench-host"});
    // The 13 rows come in a fixed order and the indices below depend on it, so adding a key moves
    // them.
    ASSERT_EQ(shown.size(), 13u);
    EXPECT_EQ(shown[0].key, "carrier.address");
    EXPECT_EQ(shown[0].value, "19");
    EXPECT_EQ(shown[0].source, "option --address");
    EXPECT_EQ(shown[1].source, PathToUtf8(kFile) + ":2");
    EXPECT_EQ(shown[2].value, "none (the built-in simulator)");
    // station.name is unset, so it shows the host name from ShownDefaults.
    EXPECT_EQ(shown[4].value, "bench-host");
    EXPECT_EQ(shown[5].value, "/home/tech/journal.jsonl");
    // An unset journal shows the default passed in, with a source naming the user's data folder.
    EXPECT_EQ(shown[5].source, "default (the user's data folder)");
    EXPECT_EQ(shown[7].value, "host=db password=*****");
    // plant.timeout and plant.serial_scope show their defaults, 5 and plant, though the file names
    // neither.
    EXPECT_EQ(shown[8].key + "=" + shown[8].value, "plant.timeout=5");
    EXPECT_EQ(shown[9].key + "=" + shown[9].value, "plant.serial_scope=plant");
}

// A ';' or '#' after a blank begins a comment on every key, whatever its kind; without the
// blank it is part of the value, and quotes keep one inside a value.
TEST(StationConfig, ACommentMayFollowAnyValue) {
    // The cases are a comment after a heading, after blanks, after a tab, and with no blank after
    // its ';'. There are also a ';' and a '#' inside quotes, and inside an unquoted value with no
    // blank before them.
    const StationConfig config = ParseStationConfig(
        "[carrier]   ; the line's carrier\n"
        "address = 17          ; the resource opened is VXI0::17::INSTR\n"
        "slot = 1\t# 0 to 5\n"
        "[driver]\n"
        "library = /opt/carrier/lib/libcarrier.so   ; none: the built-in simulated carrier\n"
        "timeout = 30 ;seconds\n"
        "[station]\n"
        "name = \"line 3 ; bay #2\"  ; quoted\n"
        "[plant]\n"
        "store = host=db;x dbname=telk#1\n",
        kFile);
    EXPECT_EQ(config.address.value, "17");
    EXPECT_EQ(config.slot.value, 1);
    EXPECT_EQ(config.library.value, std::filesystem::path("/opt/carrier/lib/libcarrier.so"));
    EXPECT_EQ(config.timeout.value, 30);
    EXPECT_EQ(config.name.value, "line 3 ; bay #2");
    // Neither ';' nor '#' here follows a blank, so both stay in the value.
    EXPECT_EQ(config.plantStore.value, "host=db;x dbname=telk#1");
}

// Reads a file of the source tree whole. A missing file throws runtime_error, so the test errors
// instead of comparing against empty text.
std::string SourceFile(const char* path) {
    const std::optional<std::string> text = ReadFileWhole(PathFromUtf8(TELK_SOURCE_DIR) / path);
    if (!text) throw std::runtime_error(std::string(path) + " is missing");
    return *text;
}

// The installed example reads as the defaults as it stands, and with every key's line taken
// out of its comment (as an administrator does, and as the README shows the lines) it is read
// as its comments say, the comments after the values included.
TEST(StationConfig, TheInstalledExampleReadsAsItsCommentsSay) {
    const std::string example = SourceFile("packaging/station.ini.example");
    // As installed, every key line is commented out, so nothing is read and all settings keep
    // their defaults.
    const StationConfig asInstalled = ParseStationConfig(example, kFile);
    EXPECT_EQ(asInstalled.address.source.Text(), "default");
    EXPECT_EQ(asInstalled.library.value, std::nullopt);

    std::string everyKey;
    std::istringstream lines(example);
    for (std::string line; std::getline(lines, line);) {
        // A key line is a ';' followed directly by a lowercase letter and containing " = ", such
        // as ";slot = 1". A comment with a blank after its ';', or without " = ", stays a comment.
        const bool keyLine = line.size() > 1 && line[0] == ';' && std::islower(line[1]) &&
                             line.find(" = ") != std::string::npos;
        // getline drops the newline, so it is put back after each line.
        everyKey += (keyLine ? line.substr(1) : line) + "\n";
    }
    const StationConfig config = ParseStationConfig(everyKey, kFile);
    EXPECT_EQ(config.address.value, "17");
    EXPECT_EQ(config.slot.value, 1);
    EXPECT_EQ(config.library.value, std::filesystem::path("/opt/carrier/lib/libcarrier.so"));
    EXPECT_EQ(config.timeout.value, 30);
    EXPECT_EQ(config.name.value, "line-3-station-2");
    EXPECT_EQ(config.journal.value, std::filesystem::path("/var/lib/telk-nonvol/journal.jsonl"));
    EXPECT_EQ(config.rotateMegabytes.value, 64);
    EXPECT_EQ(config.plantStore.value, "host=plant-db dbname=telk user=station");
    // config.fixed holds entries keyed by setting name, and the example fixes plant.store and
    // station.journal.
    EXPECT_THAT(config.fixed, ::testing::ElementsAre(::testing::Key("plant.store"),
                                                     ::testing::Key("station.journal")));
    // Address, timeout and rotate_mb are given the same values as their defaults, so only their
    // source shows that the uncommented lines were read.
    for (const auto* setting : {&config.address.source, &config.slot.source, &config.timeout.source,
                                &config.rotateMegabytes.source})
        EXPECT_EQ(setting->kind, SettingSource::Kind::File);

    // The guide shows these lines as they are here, so what it shows is what was read.
    const std::string guide = SourceFile("docs/command-line.md");
    // The guide's sample is the first indented block starting with "[carrier]" after its "## The
    // station file" heading, indented four spaces as a Markdown code block.
    const std::size_t start = guide.find("\n    [carrier]\n", guide.find("## The station file"));
    ASSERT_NE(start, std::string::npos) << "docs/command-line.md shows no station file";
    // The block runs from the line after that newline up to the first blank line.
    std::istringstream shown(guide.substr(start + 1, guide.find("\n\n", start) - start - 1));
    // Each sample line, without its four-space indent, must be a whole line of the uncommented
    // example: "    slot = 1" is found as "\nslot = 1\n".
    for (std::string line; std::getline(shown, line);)
        EXPECT_NE(everyKey.find("\n" + line.substr(4) + "\n"), std::string::npos)
            << "docs/command-line.md shows a line the example lacks: " << line;
}

// Notepad's and PowerShell's encodings are read; a byte of another code page or a UTF-16 file
// without its byte order mark is refused naming the line, with the whole message.
TEST(StationConfig, UnicodeFilesAreReadAndOtherBytesRefusedNamingTheLine) {
    // One two-byte and one four-byte UTF-8 character, so the UTF-16 forms need a surrogate pair.
    const std::string name =
        "Pr\xC3\xBC"
        "fplatz \xF0\x9F\x94\xA7";  // "Prüfplatz" and U+1F527
    const std::string text = "[station]\r\nname = " + name + "\r\n";
    // Re-encodes the text as UTF-16 with its byte order mark, in little-endian or big-endian
    // order. DecodeUtf8 yields one character and advances position past it.
    const auto utf16 = [&](bool little) {
        std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
        std::u16string units;
        std::size_t position = 0;
        while (position < text.size()) {
            const char32_t character = *DecodeUtf8(text, position);
            // A character past U+FFFF splits into a pair. For example, U+10437 less 0x10000 is
            // 0x0437, giving 0xD800 + 0x01 = 0xD801 and 0xDC00 + 0x037 = 0xDC37.
            if (character >= 0x10000) {
                units += static_cast<char16_t>(0xD800 + ((character - 0x10000) >> 10));
                units += static_cast<char16_t>(0xDC00 + ((character - 0x10000) & 0x3FF));
            } else {
                units += static_cast<char16_t>(character);
            }
        }
        for (const char16_t unit : units) {
            const char high = static_cast<char>(unit >> 8);
            const char low = static_cast<char>(unit & 0xFF);
            // Little-endian order puts the low byte first.
            bytes += little ? std::string{low, high} : std::string{high, low};
        }
        return bytes;
    };
    for (const std::string& bytes : {text, "\xEF\xBB\xBF" + text, utf16(true), utf16(false)}) {
        const StationConfig config = ParseStationConfig(bytes, kFile);
        EXPECT_EQ(config.name.value, name);
        EXPECT_EQ(config.name.source.line, 2);
    }

    const std::string file = PathToUtf8(kFile);
    const std::string withoutMark = utf16(true).substr(2);
    const struct {
        std::string bytes;
        std::string message;
    } refused[] = {
        {"[station]\n; Windows-1252\nname = Pr\xFC"
         "fplatz\n",
         file + ":3: the byte \\xFC at column 10 is not UTF-8 text; save the file as UTF-8 (or "
                "UTF-16 with its byte order mark)"},
        {withoutMark, file + ":1: the line holds a NUL byte at column 2 (a UTF-16 file needs "
                             "its byte order mark); save the file as UTF-8"},
        {std::string("[station]\nname = a\0b\n", 20),
         file + ":2: the line holds a NUL byte at column 9 (a UTF-16 file needs its byte order "
                "mark); save the file as UTF-8"},
        {utf16(true).substr(0, 12) + std::string("\x00\xD8", 2) + utf16(true).substr(12),
         file + ":1: a UTF-16 surrogate stands alone (the file begins as UTF-16; save it as "
                "UTF-8)"},
        {utf16(false) + std::string(1, '\0'),
         file + ":3: the file ends in half a UTF-16 character (the file begins as UTF-16; save "
                "it as UTF-8)"},
    };
    for (const auto& bad : refused) {
        try {
            ParseStationConfig(bad.bytes, kFile);
            ADD_FAILURE() << "accepted: " << bad.message;
        } catch (const StationConfigError& error) {
            // Unlike the earlier tables, each message here is compared whole.
            EXPECT_EQ(error.what(), bad.message);
        }
    }
}

// What a message quotes of the file is escaped, so that a terminal or the window shows it as
// it is and nothing cuts it short; text settings are bounded, so that a name cannot make a
// journal entry too long to read.
TEST(StationConfig, MessagesEscapeControlBytesAndTextSettingsAreBounded) {
    const std::string file = PathToUtf8(kFile);
    // A control byte is shown as \xNN, ESC as \x1B and DEL as \x7F. "/" plus 1024 and "host=" plus
    // 1020 both make 1025, over the 1024 allowed for library and store. A name of 1 << 20 =
    // 1048576 characters is reported by its count alone, and a 100-digit slot is quoted by its
    // first 40 bytes and its size.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"[carrier]\nslot = 1\x1B[2J\n",
         file + ":2: [carrier] slot: '1\\x1B[2J' is not a whole number (a board slot) from 0 to 5"},
        {"[carrier]\nsl\x7Fot = 1\n",
         file + ":2: [carrier] sl\\x7Fot: not a key of the station file"},
        {"[station]\nname = " + std::string(65, 'n') + "\n",
         file + ":2: [station] name: the value is 65 characters long; at most 64 are allowed"},
        {"[station]\nname = " + std::string(1 << 20, 'n') + "\n",
         file + ":2: [station] name: the value is 1048576 characters long; at most 64 are "
                "allowed"},
        {"[carrier]\naddress = " + std::string(65, '1') + "\n",
         file + ":2: [carrier] address: the value is 65 characters long; at most 64"},
        {"[driver]\nlibrary = /" + std::string(1024, 'l') + "\n",
         file + ":2: [driver] library: the value is 1025 characters long; at most 1024"},
        {"[plant]\nstore = host=" + std::string(1020, 'h') + "\n",
         file + ":2: [plant] store: the value is 1025 characters long; at most 1024"},
        {"[carrier]\nslot = " + std::string(100, '9') + "\n",
         file + ":2: [carrier] slot: '" + std::string(40, '9') + "... (100 bytes)' is not"},
    };
    for (const auto& bad : cases) {
        try {
            ParseStationConfig(bad.text, kFile);
            ADD_FAILURE() << "accepted: " << bad.message;
        } catch (const StationConfigError& error) {
            EXPECT_THAT(error.what(), ::testing::StartsWith(bad.message));
            // Every message stays under 400 bytes however long the line, the megabyte name
            // included.
            EXPECT_LT(std::string(error.what()).size(), 400u);
        }
    }
    // Characters are counted, not bytes: 64 of them in two bytes each make a name.
    std::string umlauts;
    // 64 two-byte characters make 128 bytes and are still accepted, since the limit of 64 counts
    // characters.
    for (int i = 0; i < 64; ++i) umlauts += "\xC3\xBC";
    EXPECT_EQ(ParseStationConfig("[station]\nname = " + umlauts + "\n", kFile).name.value, umlauts);
}

// The system's file, then the user's over it key by key; what the system's file fixes, the
// user's file, an option and the environment may give only the value it has.
class StationLayers : public ::testing::Test {
protected:
    StationLayers() {
        testing::WriteBytes(system,
                            "[station]\n"
                            "name = line-3\n"
                            "journal = journal.jsonl\n"
                            "fixed = plant.store, station.journal, driver.library\n"
                            "[plant]\n"
                            "store = host=plant-db dbname=telk\n");
    }
    // Rewrites the user's file on each call, then loads the system's and the user's files
    // together.
    StationConfig Load(const std::string& userText) {
        testing::WriteBytes(user, userText);
        return LoadStationConfig(StationFiles{system, user});
    }
    // Returns the message of a StationConfigError, or "accepted" when the call throws nothing. Any
    // other exception goes through to the test.
    std::string Refusal(const std::function<void()>& load) {
        try {
            load();
        } catch (const StationConfigError& error) {
            return error.what();
        }
        return "accepted";
    }

    TempFolder folder;
    std::filesystem::path system = folder / "system.ini";
    std::filesystem::path user = folder / "user.ini";
};

TEST_F(StationLayers, TheUsersFileLiesOverTheSystemsKeyByKey) {
    // slot and name become the user's. Because both files share one folder, logs/../journal.jsonl
    // beside user.ini resolves to the same path as the system's journal.jsonl.
    StationConfig config = Load(
        "[carrier]\nslot = 4\n[station]\nname = line-3-bay-2\n"
        "journal = logs/../journal.jsonl\n");
    EXPECT_THAT(config.files, ::testing::ElementsAre(system, user));
    EXPECT_EQ(config.slot.value, 4);
    EXPECT_EQ(config.slot.source.file, user);
    EXPECT_EQ(config.name.value, "line-3-bay-2");
    EXPECT_EQ(config.plantStore.source.file, system);
    EXPECT_EQ(config.plantStore.source.line, 6);
    EXPECT_EQ(config.address.source.Text(), "default");
    // A fixed key given its own value is no change: it stays the system's.
    EXPECT_EQ(config.journal.source.file, system);

    // The journal option names the very path the system's file fixes, so it is accepted and keeps
    // the system as its source, while the slot option takes over.
    GivenOptions given;
    given.journal = folder / "journal.jsonl";
    given.slot = 2;
    OverrideWithOptions(config, given);
    EXPECT_EQ(config.slot.source.Text(), "option --slot");
    EXPECT_EQ(config.journal.source.file, system);
    const auto shown = ShowSettings(config, ShownDefaults{"/unused", true, "host"});
    std::vector<std::string> fixed;
    for (const ShownSetting& setting : shown)
        if (setting.fixed) fixed.push_back(setting.key);
    // Fixed rows come in ShowSettings' order, not in the order the fixed line lists them.
    EXPECT_THAT(fixed, ::testing::ElementsAre("driver.library", "station.journal", "plant.store"));
}

TEST_F(StationLayers, AFixedKeyIsRefusedNamingTheKeyAndTheFileThatFixesIt) {
    const std::string fixedBy = PathToUtf8(system) + ":4; only that file may change it";
    EXPECT_EQ(Refusal([&] { Load("[plant]\nstore = host=my-laptop dbname=telk\n"); }),
              PathToUtf8(user) + ":2: [plant] store: fixed by " + fixedBy);
    // A fixed line is refused in the user's file, whatever key it names.
    EXPECT_EQ(
        Refusal([&] { Load("[station]\nfixed = carrier.slot\n"); }),
        PathToUtf8(user) + ":2: [station] fixed: only the system's station file may fix keys");

    GivenOptions journal;
    journal.journal = "/tmp/mine.jsonl";
    GivenOptions library;
    library.library = "/opt/other.so";
    const struct {
        GivenOptions given;
        std::string message;
    } options[] = {
        {journal, "--journal: station.journal is fixed by " + fixedBy},
        {library, "--driver-library: driver.library is fixed by " + fixedBy},
    };
    for (const auto& option : options) {
        StationConfig config = Load("[carrier]\nslot = 2\n");
        EXPECT_EQ(Refusal([&] { OverrideWithOptions(config, option.given); }), option.message);
    }
    // The library is fixed to none: the simulator may still be chosen, on its own bench.
    StationConfig config = Load("[carrier]\nslot = 2\n");
    GivenOptions bench;
    bench.bench = true;
    EXPECT_EQ(Refusal([&] { OverrideWithOptions(config, bench); }), "accepted");

    // The environment is refused for a fixed store just as an option is.
    const testing::ScopedEnvironment store("TELK_PLANT_STORE", "host=elsewhere dbname=telk");
    EXPECT_EQ(Refusal([&] { ApplyEnvironment(config); }),
              "the environment variable TELK_PLANT_STORE: plant.store is fixed by " + fixedBy);
}

// The store the programs use is the one `config` shows: the environment's over the file's.
TEST(StationConfig, TheEnvironmentsStoreLiesOverTheFilesAndSaysSo) {
    StationConfig config = ParseStationConfig("[plant]\nstore = host=db dbname=telk\n", kFile);
    {
        // With the variable unset, the file's store stays in place.
        const testing::ScopedEnvironment unset("TELK_PLANT_STORE", std::nullopt);
        ApplyEnvironment(config);
        EXPECT_EQ(config.plantStore.value, "host=db dbname=telk");
    }
    const testing::ScopedEnvironment store("TELK_PLANT_STORE", "host=other dbname=telk");
    ApplyEnvironment(config);
    EXPECT_EQ(config.plantStore.value, "host=other dbname=telk");
    EXPECT_EQ(config.plantStore.source.Text(), "environment TELK_PLANT_STORE");
}

// --config takes the user's file's place; the system's file is read below it either way, and
// read once when --config names it.
TEST(StationConfig, TheFilesFoundAreTheSystemsAndTheUsersOrConfigs) {
    TempFolder folder;
    const std::filesystem::path system = folder / "etc" / "station.ini";
    std::filesystem::create_directories(system.parent_path());
    // The user's file is looked for at telk-nonvol/station.ini under XDG_CONFIG_HOME, or under
    // APPDATA on Windows.
    const testing::ScopedEnvironment home("XDG_CONFIG_HOME", PathToUtf8(folder.Path()));
#ifdef _WIN32
    const testing::ScopedEnvironment appData("APPDATA", PathToUtf8(folder.Path()));
#endif
    const std::filesystem::path user = folder / "telk-nonvol" / "station.ini";
    const std::filesystem::path given = folder / "other.ini";

    // Neither file exists yet, so neither is found.
    EXPECT_EQ(FindStationFiles({}, system).system, std::nullopt);
    EXPECT_EQ(FindStationFiles({}, system).user, std::nullopt);
    testing::WriteBytes(system, "[carrier]\nslot = 3\n");
    std::filesystem::create_directories(user.parent_path());
    testing::WriteBytes(user, "[carrier]\nslot = 4\n");
    const StationFiles found = FindStationFiles({}, system);
    EXPECT_EQ(found.system, system);
    EXPECT_EQ(found.user, user);
    // The user's slot of 4 lies over the system's 3.
    EXPECT_EQ(LoadStationConfig(found).slot.value, 4);

    // A --config path is taken as the user's file even though it does not exist.
    const StationFiles withOption = FindStationFiles(given, system);
    EXPECT_EQ(withOption.system, system);
    EXPECT_EQ(withOption.user, given);
    EXPECT_THROW(LoadStationConfig(withOption), StationConfigError);  // it must exist
    // Naming the system's own file as --config leaves no user file, so that file is read once.
    EXPECT_EQ(FindStationFiles(system, system).user, std::nullopt);
}

}  // namespace
}  // namespace telk
