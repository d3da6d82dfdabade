// The simulated carrier as a driver library: the seven C functions of the carrier's library,
// so that LibraryDriver is exercised (and a technician can point the program at it) exactly as
// with the real one.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "carrier/DefaultFiles.h"
#include "driver/DriverCall.h"
#include "nonvol/Cp1252.h"
#include "platform/Utf8Path.h"
#include "simulator/SimulatedCarrier.h"

namespace {

/// The one carrier of the process, on the bench file named by TELK_BENCH (else the default
/// one), or the reason it could not be made.
struct Carrier {
    std::unique_ptr<telk::SimulatedCarrier> carrier;
    std::string error;
};

Carrier& TheCarrier() {
    static Carrier instance = [] {
        Carrier made;
        try {
            const auto bench = telk::EnvironmentPath("TELK_BENCH");
            made.carrier =
                std::make_unique<telk::SimulatedCarrier>(bench ? *bench : telk::DefaultBenchFile());
        } catch (const std::exception& error) {
            made.error = error.what();
        }
        return made;
    }();
    return instance;
}

/// Runs a call on the carrier; without one every call fails with the bench file's status.
template <typename Call>
std::int32_t WithCarrier(Call call) {
    Carrier& carrier = TheCarrier();
    if (!carrier.carrier) {
        return telk::kStatusBenchFile;
    }
    try {
        return call(*carrier.carrier);
    } catch (const std::exception&) {
        // No exception may cross the C boundary.
        return telk::kStatusBenchFile;
    }
}

telk::NonVolImage CopyIn(const std::uint8_t* image) {
    telk::NonVolImage copy{};
    std::copy_n(image, copy.size(), copy.begin());
    return copy;
}

}  // namespace

TELK_DRIVER_EXPORT std::int32_t TELK_DRIVER_CALL qdswTelk_init(const char* resource,
                                                               std::int16_t idQuery,
                                                               std::int16_t reset,
                                                               std::uint32_t* session) {
    if (session) {
        *session = 0;
    }
    return WithCarrier([&](telk::SimulatedCarrier& carrier) {
        std::uint32_t opened = 0;
        const std::int32_t status = carrier.Init(resource ? resource : "", idQuery, reset, opened);
        if (session) {
            *session = opened;
        }
        return status;
    });
}

TELK_DRIVER_EXPORT std::int32_t TELK_DRIVER_CALL qdswTelk_close(std::uint32_t session) {
    return WithCarrier([&](telk::SimulatedCarrier& carrier) { return carrier.Close(session); });
}

TELK_DRIVER_EXPORT std::int32_t TELK_DRIVER_CALL qdswTelk_ReadNonvol(std::uint32_t session,
                                                                     std::int16_t slot,
                                                                     std::uint8_t* image) {
    return WithCarrier([&](telk::SimulatedCarrier& carrier) {
        if (image == nullptr) {
            return telk::kStatusInvalidCount;
        }
        telk::NonVolImage read = CopyIn(image);
        const std::int32_t status = carrier.ReadNonvol(session, slot, read);
        std::copy(read.begin(), read.end(), image);
        return status;
    });
}

TELK_DRIVER_EXPORT std::int32_t TELK_DRIVER_CALL qdswTelk_DownloadNonvol(std::uint32_t session,
                                                                         std::int16_t slot,
                                                                         std::uint8_t* image) {
    return WithCarrier([&](telk::SimulatedCarrier& carrier) {
        if (image == nullptr) {
            return telk::kStatusInvalidCount;
        }
        telk::NonVolImage written = CopyIn(image);
        return carrier.DownloadNonvol(session, slot, written);
    });
}

TELK_DRIVER_EXPORT std::int32_t TELK_DRIVER_CALL qdswTelk_getOdometers(std::uint32_t session,
                                                                       std::int16_t slot,
                                                                       std::int32_t count,
                                                                       std::int32_t* counts,
                                                                       std::int32_t* countRef) {
    return WithCarrier([&](telk::SimulatedCarrier& carrier) {
        std::int32_t counted = countRef ? *countRef : 0;
        const std::int32_t status = carrier.GetOdometers(session, slot, count, counts, counted);
        if (countRef) {
            *countRef = counted;
        }
        return status;
    });
}

TELK_DRIVER_EXPORT std::int32_t TELK_DRIVER_CALL qdswTelk_resetOdometers(std::uint32_t session,
                                                                         std::int16_t slot,
                                                                         std::int32_t* count) {
    return WithCarrier([&](telk::SimulatedCarrier& carrier) {
        std::int32_t relays = count ? *count : 0;
        const std::int32_t status = carrier.ResetOdometers(session, slot, relays);
        if (count) {
            *count = relays;
        }
        return status;
    });
}

TELK_DRIVER_EXPORT std::int32_t TELK_DRIVER_CALL qdswTelk_error_message(std::uint32_t session,
                                                                        std::int32_t status,
                                                                        char* message) {
    if (message == nullptr) {
        return telk::kStatusInvalidCount;
    }
    std::string text;
    try {
        Carrier& carrier = TheCarrier();
        text = carrier.carrier ? carrier.carrier->ErrorMessage(session, status)
                               : telk::Utf8ToCp1252Lossy(carrier.error);
    } catch (const std::exception& error) {
        // No exception may cross the C boundary; the message says what went wrong instead.
        text = telk::Utf8ToCp1252Lossy(error.what());
    }
    const std::size_t length = std::min(text.size(), telk::kErrorMessageSize - 1);
    std::memcpy(message, text.data(), length);
    message[length] = '\0';
    return 0;
}

// Each export has the type the loader binds it as.
static_assert(std::is_same_v<decltype(&qdswTelk_init), telk::InitFunction>);
static_assert(std::is_same_v<decltype(&qdswTelk_close), telk::CloseFunction>);
static_assert(std::is_same_v<decltype(&qdswTelk_ReadNonvol), telk::ImageFunction>);
static_assert(std::is_same_v<decltype(&qdswTelk_DownloadNonvol), telk::ImageFunction>);
static_assert(std::is_same_v<decltype(&qdswTelk_getOdometers), telk::GetOdometersFunction>);
static_assert(std::is_same_v<decltype(&qdswTelk_resetOdometers), telk::ResetOdometersFunction>);
static_assert(std::is_same_v<decltype(&qdswTelk_error_message), telk::ErrorMessageFunction>);
