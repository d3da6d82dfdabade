#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "driver/Driver.h"
#include "operations/OperationResult.h"

namespace telk {

/// How a driver call is named in what the command line prints: "ReadNonvol", as the journal
/// names it.
std::string_view CallName(DriverFunction function);

/// A message as a JSON document holds it: without its last line ends, and UTF-8 throughout.
std::string JsonMessage(std::string_view message);

/// Whether `text` is UTF-8 throughout (strict: no overlong forms, no surrogates).
bool IsUtf8(std::string_view text);

/// `text` as it can be shown and put into JSON: its UTF-8 kept, each byte of a broken
/// sequence written as the four characters "\xFF".
std::string ShownUtf8(std::string_view text);

/// A driver status as the driver's messages give it ("BFFF0021") and as a number: JSON carries
/// both, {"status": -1073807327, "statusHex": "BFFF0021"}.
nlohmann::ordered_json StatusJson(Status status);

/// The calls as [{"call": "Init", "status": 0, "statusHex": "0"}, ...], in the order they
/// were made.
nlohmann::ordered_json CallsJson(const std::vector<DriverCallStatus>& calls);

/// The document a command given --json prints when it fails: {"status": the exit status,
/// "message": what standard error says (UTF-8, without its last line end), "calls": what was
/// done to the carrier and the board}.
nlohmann::ordered_json FailureJson(int status, std::string_view message,
                                   const std::vector<DriverCallStatus>& calls);

/// A driver that notes every call to the carrier and the board with its status, whichever
/// part of the program made it, so that a failure can say what was done before it.
class LoggedDriver final : public Driver {
public:
    LoggedDriver(std::unique_ptr<Driver> driver, std::vector<DriverCallStatus>& log)
        : m_driver(std::move(driver)), m_log(log) {}

    Status Init(const std::string& resource, std::int16_t idQuery, std::int16_t reset,
                std::uint32_t& session) override;
    Status Close(std::uint32_t session) override;
    Status ReadNonvol(std::uint32_t session, std::int16_t slot, NonVolImage& image) override;
    Status DownloadNonvol(std::uint32_t session, std::int16_t slot, NonVolImage& image) override;
    Status GetOdometers(std::uint32_t session, std::int16_t slot, std::int32_t count,
                        std::int32_t* counts, std::int32_t& countRef) override;
    Status ResetOdometers(std::uint32_t session, std::int16_t slot, std::int32_t& count) override;
    std::string ErrorMessage(std::uint32_t session, Status status) override;

private:
    Status Noted(DriverFunction function, Status status);

    std::unique_ptr<Driver> m_driver;
    std::vector<DriverCallStatus>& m_log;
};

}  // namespace telk
