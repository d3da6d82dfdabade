// The driver host's side of the protocol on arbitrary request frames: each is answered with a
// whole frame or refused with host::ProtocolError, and the library behind it is only ever handed
// what a real caller hands it. The library here writes everything its calls may write (count + 1
// odometer counters into the array it is given, a whole image), so that the sanitizers catch any
// request that lets it write past what the host made room for.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "driver/Driver.h"
#include "driver/HostProtocol.h"
#include "host/DriverHost.h"

namespace {

using telk::fuzz::Check;

class WritingEverything final : public telk::Driver {
public:
    telk::Status Init(const std::string& resource, std::int16_t, std::int16_t,
                      std::uint32_t& session) override {
        session = static_cast<std::uint32_t>(resource.size());
        return 0;
    }
    telk::Status Close(std::uint32_t) override { return 0; }
    telk::Status ReadNonvol(std::uint32_t, std::int16_t, telk::NonVolImage& image) override {
        image.fill(0xA5);
        return 0;
    }
    telk::Status DownloadNonvol(std::uint32_t, std::int16_t, telk::NonVolImage& image) override {
        image.fill(0x5A);
        return 0;
    }
    telk::Status GetOdometers(std::uint32_t, std::int16_t, std::int32_t count, std::int32_t* counts,
                              std::int32_t& countRef) override {
        if (counts != nullptr) {
            for (std::int32_t i = 0; i <= count; ++i) counts[i] = i;
        }
        countRef = count;
        return 0;
    }
    telk::Status ResetOdometers(std::uint32_t, std::int16_t, std::int32_t& count) override {
        count = 0;
        return 0;
    }
    std::string ErrorMessage(std::uint32_t, telk::Status status) override {
        return "status " + std::to_string(status);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WritingEverything driver;
    std::vector<std::uint8_t> answer;
    try {
        answer = telk::AnswerRequest(driver, std::span(data, size));
    } catch (const telk::host::ProtocolError&) {
        return 0;
    }
    Check(answer.size() >= 4, "an answer has its length in front");
    std::uint32_t length = 0;
    std::memcpy(&length, answer.data(), sizeof length);
    Check(length == answer.size() - 4, "an answer's length is its own",
          std::to_string(length) + " for " + std::to_string(answer.size() - 4) + " bytes");
    Check(length <= telk::host::kMaxFrame, "an answer fits in a frame");
    return 0;
}
