/*
 * Renders driver call logs, statuses and messages as ordered JSON for the command line's output,
 * keeping every string valid UTF-8 by escaping bytes that do not decode. LoggedDriver wraps
 * another Driver and appends the function and status of each Init, ReadNonvol, DownloadNonvol,
 * GetOdometers and ResetOdometers call to m_log. It then returns the status unchanged. Close and
 * ErrorMessage pass straight through and are not logged.
 */
#include "cli/CliJson.h"

#include <cstdio>
#include <utility>

#include "nonvol/Cp1252.h"

namespace telk {

std::string_view CallName(DriverFunction function) {
    switch (function) {
        case DriverFunction::Init:
            return "Init";
        case DriverFunction::ReadNonvol:
            return "ReadNonvol";
        case DriverFunction::DownloadNonvol:
            return "DownloadNonvol";
        case DriverFunction::GetOdometers:
            return "GetOdometers";
        case DriverFunction::ResetOdometers:
            return "ResetOdometers";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

// Trailing line feeds are removed before escaping, so "Failed\n\n" is stored as "Failed".
std::string JsonMessage(std::string_view message) {
    while (!message.empty() && message.back() == '\n') message.remove_suffix(1);
    return ShownUtf8(message);
}

// DecodeUtf8 moves `pos` past each valid sequence; empty text counts as UTF-8.
bool IsUtf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size())
        if (!DecodeUtf8(text, pos)) return false;
    return true;
}

std::string ShownUtf8(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    std::size_t pos = 0;
    // Valid sequences are copied unchanged; a byte at which decoding fails is written as \xHH and
    // skipped, and decoding resumes at the next byte, so "A" followed by byte 0xFF becomes
    // "A\xFF".
    while (pos < text.size()) {
        const std::size_t start = pos;
        if (DecodeUtf8(text, pos)) {
            shown.append(text.substr(start, pos - start));
            continue;
        }
        // Five bytes hold a backslash, 'x', two hex digits and the terminator.
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X",
                      static_cast<unsigned>(static_cast<unsigned char>(text[pos])));
        shown += escaped;
        ++pos;
    }
    return shown;
}

nlohmann::ordered_json StatusJson(Status status) {
    // Gives the status both as a decimal number and in StatusHex form.
    return {{"status", status}, {"statusHex", StatusHex(status)}};
}

nlohmann::ordered_json CallsJson(const std::vector<DriverCallStatus>& calls) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const DriverCallStatus& call : calls) {
        // ordered_json keeps insertion order, so "call" comes before "status" and "statusHex".
        nlohmann::ordered_json item = {{"call", CallName(call.function)}};
        item.update(StatusJson(call.status));
        list.push_back(item);
    }
    return list;
}

nlohmann::ordered_json FailureJson(int status, std::string_view message,
                                   const std::vector<DriverCallStatus>& calls) {
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    document["status"] = status;
    document["message"] = JsonMessage(message);
    document["calls"] = CallsJson(calls);
    return document;
}

// Records the call and returns its status unchanged, so callers see the same result as from the
// wrapped driver.
Status LoggedDriver::Noted(DriverFunction function, Status status) {
    m_log.push_back({function, status});
    return status;
}

Status LoggedDriver::Init(const std::string& resource, std::int16_t idQuery, std::int16_t reset,
                          std::uint32_t& session) {
    return Noted(DriverFunction::Init, m_driver->Init(resource, idQuery, reset, session));
}

Status LoggedDriver::Close(std::uint32_t session) { return m_driver->Close(session); }

Status LoggedDriver::ReadNonvol(std::uint32_t session, std::int16_t slot, NonVolImage& image) {
    return Noted(DriverFunction::ReadNonvol, m_driver->ReadNonvol(session, slot, image));
}

Status LoggedDriver::DownloadNonvol(std::uint32_t session, std::int16_t slot, NonVolImage& image) {
    return Noted(DriverFunction::DownloadNonvol, m_driver->DownloadNonvol(session, slot, image));
}

Status LoggedDriver::GetOdometers(std::uint32_t session, std::int16_t slot, std::int32_t count,
                                  std::int32_t* counts, std::int32_t& countRef) {
    return Noted(DriverFunction::GetOdometers,
                 m_driver->GetOdometers(session, slot, count, counts, countRef));
}

Status LoggedDriver::ResetOdometers(std::uint32_t session, std::int16_t slot, std::int32_t& count) {
    return Noted(DriverFunction::ResetOdometers, m_driver->ResetOdometers(session, slot, count));
}

std::string LoggedDriver::ErrorMessage(std::uint32_t session, Status status) {
    return m_driver->ErrorMessage(session, status);
}

}  // namespace telk
