#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "carrier/StationConfig.h"
#include "platform/Utf8Path.h"
#include "support/TempFolder.h"

namespace telk {
namespace {

using ::testing::HasSubstr;
using testing::TempFolder;

const std::filesystem::path kFile = std::filesystem::path("/etc/telk-nonvol") / "station.ini";

TEST(StationConfig, EveryKeyIsReadWithItsLine) {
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
    EXPECT_EQ(config.file, kFile);
    EXPECT_EQ(config.address.value, "18");
    EXPECT_EQ(config.address.source.Text(), PathToUtf8(kFile) + ":3");
    EXPECT_EQ(config.slot.value, 3);
    // A relative path is the file's neighbour, wherever the program starts.
    EXPECT_EQ(config.library.value, kFile.parent_path() / "lib" / "carrier.so");
    EXPECT_EQ(config.library.source.line, 8);
    EXPECT_EQ(config.timeout.value, 12);
    EXPECT_EQ(config.name.value, "line 3 station 2");
    EXPECT_EQ(config.journal.value,
              std::filesystem::path("/var/lib/telk-nonvol/journal.jsonl").lexically_normal());
    EXPECT_EQ(config.rotateMegabytes.value, 0);
    EXPECT_EQ(config.plantStore.value, "host=db dbname=telk");
}

TEST(StationConfig, UnsetKeysKeepTheirDefaults) {
    const StationConfig config = ParseStationConfig("[carrier]\nslot = 0\n", kFile);
    EXPECT_EQ(config.address.value, "17");
    EXPECT_EQ(config.address.source.Text(), "default");
    EXPECT_EQ(config.slot.value, 0);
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
    };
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

TEST(StationConfig, ShownSettingsSayWhereEachCameFrom) {
    StationConfig config = ParseStationConfig(
        "[carrier]\nslot = 2\n[plant]\nstore = host=db password=s3cret\n", kFile);
    config.address.Override(std::string("19"), "--address");
    const auto shown = ShowSettings(config, "/home/tech/journal.jsonl", "bench-host");
    ASSERT_EQ(shown.size(), 13u);
    EXPECT_EQ(shown[0].key, "carrier.address");
    EXPECT_EQ(shown[0].value, "19");
    EXPECT_EQ(shown[0].source, "option --address");
    EXPECT_EQ(shown[1].source, PathToUtf8(kFile) + ":2");
    EXPECT_EQ(shown[2].value, "none (the built-in simulator)");
    EXPECT_EQ(shown[4].value, "bench-host");
    EXPECT_EQ(shown[5].value, "/home/tech/journal.jsonl");
    EXPECT_EQ(shown[7].value, "host=db password=*****");
    EXPECT_EQ(shown[8].key + "=" + shown[8].value, "plant.timeout=5");
    EXPECT_EQ(shown[9].key + "=" + shown[9].value, "plant.serial_scope=plant");
}

#ifndef _WIN32
// The user's file, then the system's; --config names one that must exist.
TEST(StationConfig, TheUsersFileIsFoundUnderXdgConfigHome) {
    TempFolder folder;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
    const std::filesystem::path user = folder / "telk-nonvol" / "station.ini";
    std::filesystem::create_directories(user.parent_path());
    testing::WriteBytes(user, "[carrier]\nslot = 4\n");
    EXPECT_EQ(FindStationConfig({}), user);
    EXPECT_EQ(LoadStationConfig({}).slot.value, 4);
    const std::filesystem::path given = folder / "other.ini";
    EXPECT_EQ(FindStationConfig(given), given);
    EXPECT_THROW(LoadStationConfig(given), StationConfigError);
    std::filesystem::remove(user);
    EXPECT_NE(FindStationConfig({}), user);
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}
#endif

}  // namespace
}  // namespace telk
