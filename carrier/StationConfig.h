#pragma once

#include <cstdint>
#include <filesystem>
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
    enum class Kind { Default, File, Option };
    Kind kind = Kind::Default;
    std::filesystem::path file;  ///< the station file, for Kind::File
    int line = 0;                ///< its line, for Kind::File
    std::string option;          ///< the option's name, for Kind::Option ("--slot")

    /// "default", "option --slot", or "/etc/telk-nonvol/station.ini:4".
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

/// What a station file sets, each with its source; unset keys hold their defaults. Paths in
/// the file that are relative are taken from the file's folder.
struct StationConfig {
    /// The station file that was read; empty when there is none.
    std::filesystem::path file;

    Setting<std::string> address{"17"};                       ///< [carrier] address
    Setting<int> slot{1};                                     ///< [carrier] slot, 0 to 5
    Setting<std::optional<std::filesystem::path>> library{};  ///< [driver] library
    Setting<int> timeout{30};                                 ///< [driver] timeout, seconds
    Setting<std::string> name{};                              ///< [station] name; empty: the host's
    Setting<std::optional<std::filesystem::path>> journal{};  ///< [station] journal
    Setting<int> rotateMegabytes{kDefaultRotateMegabytes};    ///< [journal] rotate_mb; 0 never
    /// [plant] store, a libpq connection string; it may hold a password, so it is shown only
    /// through MaskPassword.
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

/// The station file the programs read: `option` (--config) when given, else the user's
/// ($XDG_CONFIG_HOME/telk-nonvol/station.ini, by default under ~/.config; %APPDATA% on Windows)
/// when it exists, else the system's (/etc/telk-nonvol/station.ini; %PROGRAMDATA% on Windows)
/// when it exists; nothing when there is none.
std::optional<std::filesystem::path> FindStationConfig(const std::filesystem::path& option);

/// Reads the settings of a station file's text; `file` names it in messages and is the folder
/// that relative paths start from. Throws StationConfigError.
StationConfig ParseStationConfig(std::string_view text, const std::filesystem::path& file);

/// The settings of the station file FindStationConfig(option) names, or the defaults when there
/// is none. A file given with --config must exist. Throws StationConfigError.
StationConfig LoadStationConfig(const std::filesystem::path& option);

/// The driver and journal options a program was given on its command line, each unset when not
/// given.
struct GivenOptions {
    bool bench = false;                            ///< --bench: the simulator, whatever the file
    std::optional<std::filesystem::path> library;  ///< --driver-library
    std::optional<int> timeoutSeconds;             ///< --driver-timeout
    std::optional<std::filesystem::path> journal;  ///< --journal
};

/// Lays the options given over the station file's settings: what was given wins, and is shown
/// as coming from its option. Throws StationConfigError when a timeout is given and neither the
/// options nor the file name a driver library.
void OverrideWithOptions(StationConfig& config, const GivenOptions& given);

/// A libpq connection string with the value of any password in it replaced by "*****": the
/// keyword form (password=..., quoted or not) and the URI form (user:password@host, and
/// ?password=...).
std::string MaskPassword(std::string_view connection);

/// One line of what `config` shows: the key as "section.key", the value as shown (the store's
/// password masked), and where it came from.
struct ShownSetting {
    std::string key;
    std::string value;
    std::string source;
};

/// The effective settings in the station file's order of sections. `defaultJournal` and
/// `hostName` are what an unset journal and station name stand for.
std::vector<ShownSetting> ShowSettings(const StationConfig& config,
                                       const std::filesystem::path& defaultJournal,
                                       const std::string& hostName);

}  // namespace telk
