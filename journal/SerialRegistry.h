#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "journal/JournalEntry.h"

namespace telk {

/// A write that gave a board a serial number: where and when.
struct SerialUse {
    std::string id;    ///< the journal entry
    std::string time;  ///< UTC, ISO 8601
    std::string station;
    std::string resource;
    int slot = 0;
};

/// Where the serial numbers already given to boards are looked up before one is written: the
/// station's journal, and any other record of the plant's writes.
class SerialRegistry {
public:
    virtual ~SerialRegistry() = default;
    /// The latest write that passed and gave a board `serial` that it did not hold before;
    /// nothing when there is none. Throws JournalError when the record cannot be read.
    virtual std::optional<SerialUse> FindSerialUse(std::int32_t serial) = 0;
};

/// Whether `entry` gave its board `serial`: a write that passed, of that serial, onto a board
/// that did not hold it already (or whose record could not be read first).
bool GaveSerial(const JournalEntry& entry, std::int32_t serial);

/// The serial numbers the station's journal (with its rotated parts) shows given.
class JournalSerialRegistry final : public SerialRegistry {
public:
    explicit JournalSerialRegistry(std::filesystem::path file) : m_file(std::move(file)) {}
    std::optional<SerialUse> FindSerialUse(std::int32_t serial) override;

private:
    std::filesystem::path m_file;
};

/// The window's question before a serial number is written again: "Serial S was programmed on
/// DATE at STATION, slot N. Program it again?", the date in UTC as the journal keeps it.
std::string DuplicateSerialQuestion(std::int32_t serial, const SerialUse& use);

}  // namespace telk
