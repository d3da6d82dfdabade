#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "journal/Journal.h"
#include "nonvol/NonVolImage.h"

namespace telk::testing {

/// A board's record that differs from another only where a test says.
inline NonVolRecord RecordWithSerial(std::int32_t serial, std::int16_t model = 10520) {
    NonVolRecord record;
    record.Model = model;
    record.MaxRelays = 16;
    record.SerialNumber = serial;
    record.ID = "LX520A";
    return record;
}

/// A before line of a write of `written` over `before` in `slot`, by a fixed station and user.
inline JournalBefore BeforeLine(std::string id, int slot, std::optional<std::int32_t> beforeSerial,
                                std::optional<std::int32_t> writtenSerial) {
    JournalBefore line;
    line.id = std::move(id);
    line.time = "2026-12-17T03:24:04.123Z";
    line.station = "bench-7";
    line.user = "tech";
    line.program = "telk-nonvol-cli 1.49.01";
    line.action = "program";
    line.resource = "VXI0::17::INSTR";
    line.slot = slot;
    line.driver.path = "/home/tech/.local/share/telk-nonvol/bench.json";
    line.model = "LX520A";
    if (beforeSerial) line.before = ToImage(RecordWithSerial(*beforeSerial, 10412));
    if (writtenSerial) line.written = ToImage(RecordWithSerial(*writtenSerial));
    return line;
}

/// The after line of a write that passed.
inline JournalAfter PassLine(const JournalBefore& before) {
    JournalAfter line;
    line.id = before.id;
    line.time = "2026-12-17T03:24:04.150Z";
    line.readBack = before.written;
    line.result = journal_result::kPass;
    line.calls = {{"ReadNonvol", 0}, {"DownloadNonvol", 0}, {"ReadNonvol", 0}};
    return line;
}

}  // namespace telk::testing
