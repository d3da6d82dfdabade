#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "nonvol/NonVolRecord.h"

namespace telk::testing {

/// A three-relay board's record with every field set to a value of its own, as a board that
/// keeps what it is given reads it back: the sixteenth user byte and the checksum, which no box
/// shows, included.
inline NonVolRecord SampleRecord() {
    NonVolRecord record;
    record.Model = 10520;
    record.MaxRelays = 3;
    record.Operate = 20000;
    record.BoardType = 2;
    record.RelayType = 1;
    record.SerialNumber = 5;
    record.MaxCurrent = 2;
    record.MaxVolts = 250;
    record.MaxPowerDigit = 6;
    record.PowerExponent = 1;
    record.HwRev = 3;
    record.IdLength = 19;
    record.ID = "Quillon Devices Co." + std::string(20, ' ');
    record.MfgDate = 11375;
    record.MaintDate = 11887;
    record.BoardOd = 1234;
    record.OdMax = 100000;
    record.RelayMap = {255, 7, 0, 191, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::string user = "USER DATA AREA";
    for (std::size_t i = 0; i < user.size(); ++i)
        record.UserDataArea.at(i) = static_cast<std::uint8_t>(user[i]);
    record.UserDataArea[14] = 0xE9;  // é in Windows-1252
    record.UserDataArea[15] = 0x5A;  // has no box: must come from the record read
    record.NonVolOD = 42;
    record.CtrlFlag = 1;
    record.MicroStatus = {-2, 300};
    record.Expand = {22, 0, 1, 2, 3, 4};
    record.Exp = {1, 2, 3};
    record.CheckSum = -12345;  // has no box either
    return record;
}

}  // namespace telk::testing
