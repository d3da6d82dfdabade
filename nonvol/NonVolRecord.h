#pragma once

#include <array>
#include <cstdint>

#include "nonvol/IdText.h"

namespace telk {

/// The board's non-volatile record as the program holds it. Copying copies every field.
/// Text (`ID`) holds Windows-1252 bytes, exactly kIdSize of them. Every form of the record
/// (image, boxes, report, JSON) is written over its table of fields, nonvol/RecordFields.h.
struct NonVolRecord {
    std::int16_t Model = 0;
    std::int16_t MaxRelays = 0;
    std::int16_t Operate = 0;
    std::uint8_t BoardType = 0;
    std::uint8_t RelayType = 0;
    std::int32_t SerialNumber = 0;
    std::int16_t MaxCurrent = 0;
    std::int16_t MaxVolts = 0;
    std::uint8_t MaxPowerDigit = 0;
    std::uint8_t PowerExponent = 0;
    std::uint8_t HwRev = 0;
    std::uint8_t IdLength = 0;
    IdText ID;
    std::int16_t MfgDate = 0;
    std::int16_t MaintDate = 0;
    std::int32_t BoardOd = 0;
    std::int32_t OdMax = 0;
    std::array<std::uint8_t, 20> RelayMap{};
    std::array<std::uint8_t, 16> UserDataArea{};
    std::int32_t NonVolOD = 0;
    std::uint8_t CtrlFlag = 0;
    std::array<std::int16_t, 2> MicroStatus{};
    std::array<std::uint8_t, 6> Expand{};
    std::array<std::uint8_t, 3> Exp{};
    std::int16_t CheckSum = 0;

    bool operator==(const NonVolRecord&) const = default;
};

}  // namespace telk
