#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"

namespace telk {

/// A station file that cannot be used: a key the programs do not know, a bad value, a line that
/// is no INI line, or a file that cannot be read. The text names the file, the line and the key:
/// "/etc/telk-nonvol/station.ini:4: [driver] timeout: '0' is not a whole number of seconds from
/// 1 to 86400".
class StationConfigError : public Error {
public:
    explicit StationConfigError(const std::string& message) : Error(ErrorKind::Input, message) {}
};

/// Where a setting's value came from.
struct SettingSource {
    enum class Kind { Default, File, Environment, Option };
    Kind kind = Kind::Default;
    std::filesystem::path file;  ///< the station file, for Kind::File
    int line = 0;                ///< its line, for Kind::File
    std::string option;          ///< the option ("--slot") or the environment variable's name

    /// "default", "option --slot", "environment TELK_PLANT_STORE", or
    /// "/etc/telk-nonvol/station.ini:4".
    std::string Text() const;
};

/// One setting and where it came from.
template <typename T>
struct Setting {
    T value{};
    SettingSource source{};

    /// Takes `given` from the command line when it was given there.
    void Override(const std::optional<T>& given, std::string option) {
        if (!given) return;
        value = *given;
        source = SettingSource{SettingSource::Kind::Option, {}, 0, std::move(option)};
    }
};

/// The rotation size the journal gets when the station file says none.
inline constexpr int kDefaultRotateMegabytes = 64;

/// The longest text settings, in characters: a station name goes into every journal entry and
/// onto the screen, an address into the resource the driver opens.
inline constexpr std::size_t kMaxNameCharacters = 64;
inline constexpr std::size_t kMaxAddressCharacters = 64;
/// A path (the driver library, the journal): longer than any a station needs, far below what
/// would make a journal entry unreadable.
inline constexpr std::size_t kMaxPathCharacters = 1024;
/// The plant store's libpq connection string.
inline constexpr std::size_t kMaxStoreCharacters = 1024;

/// What the station files set, each with its source; unset keys hold their defaults. Paths in
/// a file that are relative are taken from the file's folder.
struct StationConfig {
    /// The station files that were read, the system's before the user's; empty when none.
    std::vector<std::filesystem::path> files;
    /// The keys ("plant.store") the system's file fixes, each with where it fixed them; neither
    /// the user's file, nor the environment, nor an option may change them.
    std::map<std::string, SettingSource> fixed;

    Setting<std::string> address{"17"};                       ///< [carrier] address
    Setting<int> slot{1};                                     ///< [carrier] slot, 0 to 5
    Setting<std::optional<std::filesystem::path>> library{};  ///< [driver] library
    Setting<int> timeout{30};                                 ///< [driver] timeout, seconds
    Setting<std::string> name{};                              ///< [station] name; empty: the host's
    Setting<std::optional<std::filesystem::path>> journal{};  ///< [station] journal
    Setting<int> rotateMegabytes{kDefaultRotateMegabytes};    ///< [journal] rotate_mb; 0 never
    /// [plant] store, a libpq connection string; it may hold a password, so it is shown only
    /// through MaskPassword. The environment variable TELK_PLANT_STORE, when set, lies over
    /// the files.
    Setting<std::string> plantStore{};
    /// [plant] timeout: seconds any one statement of the store, and its connection, may take.
    Setting<int> plantTimeout{5};
    /// [plant] serial_scope: "plant" (a serial goes to one board of the plant) or "model" (to
    /// one board of each model).
    Setting<std::string> serialScope{"plant"};
    /// [plant] first_serial: where --serial next starts when the scope has none given yet.
    Setting<int> firstSerial{1};
    /// [plant] serial_block: serials --serial next claims ahead for the station; 0: none.
    Setting<int> serialBlock{0};
    /// [plant] offline: "warn" (a write with the store out of reach goes on, checked against
    /// the station's journal alone, and is claimed by the next push) or "refuse".
    Setting<std::string> plantOffline{"warn"};
};

/// Which layer a station file is: the system's may fix keys, the user's may not change them.
enum class StationLayer { System, User };

/// The station files a program reads, in their order; each one exists when named.
struct StationFiles {
    /// The system's (/etc/telk-nonvol/station.ini; on Windows in the program data folder).
    std::optional<std::filesystem::path> system;
    /// --config FILE when given, else the user's ($XDG_CONFIG_HOME/telk-nonvol/station.ini, by
    /// default under ~/.config; %APPDATA% on Windows).
    std::optional<std::filesystem::path> user;
};

/// The station files to read: the system's when it exists, and `option` (--config) when given
/// (it must exist; it takes the user's file's place, so the system's fixed keys still hold),
/// else the user's when it exists.
StationFiles FindStationFiles(const std::filesystem::path& option);
/// FindStationFiles with `systemFile` standing for the system's station file.
StationFiles FindStationFiles(const std::filesystem::path& option,
                              const std::filesystem::path& systemFile);

/// Lays the settings of a station file's bytes over `config`, key by key; `file` names it in
/// messages and is the folder that relative paths start from. UTF-8 (with or without its byte
/// order mark) and UTF-16 with its byte order mark are read. Throws StationConfigError.
void LayStationFile(StationConfig& config, std::string_view bytes,
                    const std::filesystem::path& file, StationLayer layer);

/// The settings of one system station file's bytes over the defaults. Throws
/// StationConfigError.
StationConfig ParseStationConfig(std::string_view bytes, const std::filesystem::path& file);

/// The files' settings, the system's first, the user's over them. Throws StationConfigError.
StationConfig LoadStationConfig(const StationFiles& files);

/// The settings of the station files FindStationFiles(option) names under the environment
/// (TELK_PLANT_STORE), or the defaults when there is none. Throws StationConfigError.
StationConfig LoadStationConfig(const std::filesystem::path& option);

/// Lays the environment variable TELK_PLANT_STORE, when set and not empty, over the store.
/// Throws StationConfigError when the store is fixed to another.
void ApplyEnvironment(StationConfig& config);

/// The driver and journal options a program was given on its command line, each unset when not
/// given.
struct GivenOptions {
    bool bench = false;                            ///< --bench: the simulator, whatever the file
    std::optional<std::filesystem::path> library;  ///< --driver-library
    std::optional<int> timeoutSeconds;             ///< --driver-timeout
    std::optional<std::filesystem::path> journal;  ///< --journal
    std::optional<std::string> address;            ///< --address
    std::optional<int> slot;                       ///< --slot
};

/// Lays the options given over the station file's settings: what was given wins, and is shown
/// as coming from its option. Throws StationConfigError when a timeout is given and neither the
/// options nor the file name a driver library, and when an option would change a fixed key.
void OverrideWithOptions(StationConfig& config, const GivenOptions& given);

/// A libpq connection string with the value of any password in it replaced by "*****": the
/// keyword form (password=..., quoted or not) and the URI form (user:password@host, and
/// ?password=...).
std::string MaskPassword(std::string_view connection);

/// One line of what `config` shows: the key as "section.key", the value as shown (the store's
/// password masked), where it came from, and whether the system's file fixes it.
struct ShownSetting {
    std::string key;
    std::string value;
    std::string source;
    bool fixed = false;
};

/// What unset settings stand for where `config` shows them.
struct ShownDefaults {
    std::filesystem::path journal;  ///< the default journal
    bool machineWide = false;       ///< whether it is the machine's (DefaultDataFolder)
    std::string hostName;           ///< what an unset station name stands for
};

/// The effective settings in the station file's order of sections.
std::vector<ShownSetting> ShowSettings(const StationConfig& config, const ShownDefaults& defaults);

}  // namespace telk
