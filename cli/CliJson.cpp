#include "cli/CliJson.h"

#include <utility>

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
    return "?";
}

std::string JsonMessage(std::string_view message) {
    while (!message.empty() && message.back() == '\n') message.remove_suffix(1);
    return std::string(message);
}

nlohmann::ordered_json CallsJson(const std::vector<DriverCallStatus>& calls) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const DriverCallStatus& call : calls)
        list.push_back({{"call", CallName(call.function)}, {"status", call.status}});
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
