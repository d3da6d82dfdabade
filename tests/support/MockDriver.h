#pragma once

#include <gmock/gmock.h>

#include <cstdint>
#include <string>

#include "driver/Driver.h"

namespace telk::testing {

/// A driver whose every call is checked exactly: which calls, with which arguments, in what
/// order. For whole journeys use the simulated carrier instead.
class MockDriver : public Driver {
public:
    MOCK_METHOD(Status, Init,
                (const std::string& resource, std::int16_t idQuery, std::int16_t reset,
                 std::uint32_t& session),
                (override));
    MOCK_METHOD(Status, Close, (std::uint32_t session), (override));
    MOCK_METHOD(Status, ReadNonvol, (std::uint32_t session, std::int16_t slot, NonVolImage& image),
                (override));
    MOCK_METHOD(Status, DownloadNonvol,
                (std::uint32_t session, std::int16_t slot, NonVolImage& image), (override));
    MOCK_METHOD(Status, GetOdometers,
                (std::uint32_t session, std::int16_t slot, std::int32_t count, std::int32_t* counts,
                 std::int32_t& countRef),
                (override));
    MOCK_METHOD(Status, ResetOdometers,
                (std::uint32_t session, std::int16_t slot, std::int32_t& count), (override));
    MOCK_METHOD(std::string, ErrorMessage, (std::uint32_t session, Status status), (override));
};

}  // namespace telk::testing
