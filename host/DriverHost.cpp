/*
 * Serves a driver library to another process over a pair of pipe handles. ServeDriverLibrary loads
 * the library, sends one hello frame saying whether the load worked and with what error, and then
 * answers request frames until the input ends. AnswerRequest reads the call and its arguments with
 * FrameReader, calls the matching Driver method, and writes the status and every in/out argument
 * back with FrameWriter. A ProtocolError from a bad frame, or a failed write, ends the serving
 * with code 2.
 */
#include "host/DriverHost.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "driver/HostProtocol.h"
#include "driver/LibraryDriver.h"
#include "platform/Pipe.h"

namespace telk {
namespace {

using host::Call;
using host::FrameReader;
using host::FrameWriter;

/// The next request frame, or nothing at the end of the input.
std::optional<std::vector<std::uint8_t>> ReadFrame(std::intptr_t input) {
    // End of input during either the header or the body gives nothing, so a frame cut short at the
    // end is treated as the end of the input.
    std::array<std::uint8_t, 4> header{};
    if (!ReadFully(input, header)) return std::nullopt;
    std::vector<std::uint8_t> frame(host::FrameLength(header));
    if (!ReadFully(input, frame)) return std::nullopt;
    return frame;
}

// Reads the fields in the order the frame carries them. The counter array is sized from what the
// request declares, never from what the library might write.
std::vector<std::uint8_t> AnswerGetOdometers(Driver& driver, FrameReader& request) {
    const auto session = request.Get<std::uint32_t>();
    const auto slot = request.Get<std::int16_t>();
    const auto count = request.Get<std::int32_t>();
    const auto hasCounters = request.Get<std::uint8_t>();
    const auto given = request.Get<std::int32_t>();
    // The library may write count + 1 counters into the array: a request carries exactly that
    // many, or none for a caller without an array or with a negative count.
    if (hasCounters > 1)
        throw host::ProtocolError("counter array flag " + std::to_string(hasCounters));
    // This limits the size of the allocation below. A negative count passes here and then expects
    // no counters at all.
    if (count >= host::kMaxCounters) throw host::ProtocolError("too many relays");
    // For example, a count of 3 with an array expects 4 counters. A count of -1, or any count
    // without an array, expects 0.
    const std::int32_t expected = hasCounters == 1 && count >= 0 ? count + 1 : 0;
    if (given != expected)
        throw host::ProtocolError(std::to_string(given) + " counters for " + std::to_string(count) +
                                  " relays");
    // Never an empty array: the library gets a pointer whenever the caller gave one.
    std::vector<std::int32_t> counters(static_cast<std::size_t>(std::max(given, 1)));
    for (std::int32_t i = 0; i < given; ++i)
        counters[static_cast<std::size_t>(i)] = request.Get<std::int32_t>();
    auto countRef = request.Get<std::int32_t>();
    request.End();

    // A flag of 0 hands the library a null pointer, as a caller without an array would.
    const Status status = driver.GetOdometers(
        session, slot, count, hasCounters == 1 ? counters.data() : nullptr, countRef);
    FrameWriter answer;
    // Only the given counters go back. That is count + 1 of them, which is as many as the library
    // may have written.
    answer.Put(status).Put(given);
    for (std::int32_t i = 0; i < given; ++i) answer.Put(counters[static_cast<std::size_t>(i)]);
    return answer.Put(countRef).Frame();
}

}  // namespace

// Each case reads all of its arguments and calls End before it touches the driver, so a frame the
// reader refuses never reaches the library.
std::vector<std::uint8_t> AnswerRequest(Driver& driver, std::span<const std::uint8_t> frame) {
    FrameReader request(frame);
    const Call call = request.GetCall();
    switch (call) {
        case Call::Init: {
            const std::string resource = request.GetText();
            const auto idQuery = request.Get<std::int16_t>();
            const auto reset = request.Get<std::int16_t>();
            auto session = request.Get<std::uint32_t>();
            request.End();
            const Status status = driver.Init(resource, idQuery, reset, session);
            return FrameWriter().Put(status).Put(session).Frame();
        }
        case Call::Close: {
            const auto session = request.Get<std::uint32_t>();
            request.End();
            return FrameWriter().Put(driver.Close(session)).Frame();
        }
        case Call::ReadNonvol:
        case Call::DownloadNonvol: {
            const bool read = call == Call::ReadNonvol;
            const auto session = request.Get<std::uint32_t>();
            const auto slot = request.Get<std::int16_t>();
            // The image starts zeroed, is filled from the request, and is sent back whole after
            // either call. For a read the library's output comes back; for a download, whatever
            // the library left in the buffer comes back.
            NonVolImage image{};
            request.GetBytes(image);
            request.End();
            const Status status = read ? driver.ReadNonvol(session, slot, image)
                                       : driver.DownloadNonvol(session, slot, image);
            return FrameWriter().Put(status).PutBytes(image).Frame();
        }
        case Call::GetOdometers:
            return AnswerGetOdometers(driver, request);
        case Call::ResetOdometers: {
            const auto session = request.Get<std::uint32_t>();
            const auto slot = request.Get<std::int16_t>();
            auto count = request.Get<std::int32_t>();
            request.End();
            const Status status = driver.ResetOdometers(session, slot, count);
            return FrameWriter().Put(status).Put(count).Frame();
        }
        case Call::ErrorMessage: {
            const auto session = request.Get<std::uint32_t>();
            const auto status = request.Get<Status>();
            request.End();
            // This answer carries the text alone, with no status in front.
            return FrameWriter().PutText(driver.ErrorMessage(session, status)).Frame();
        }
    }
    // A call value that matches no case leaves the switch and is refused here.
    throw host::ProtocolError("unknown call");
}

int ServeDriverLibrary(const std::filesystem::path& library, std::intptr_t input,
                       std::intptr_t output) {
    // Stays null when loading throws DriverLoadError. Any other exception leaves this function.
    std::unique_ptr<LibraryDriver> driver;
    std::string loadError;
    try {
        driver = std::make_unique<LibraryDriver>(library);
    } catch (const DriverLoadError& error) {
        loadError = error.what();
    }
    FrameWriter hello;
    // The flag is 1 or 0, and the text is empty when the library loaded.
    hello.Put(host::kHelloMagic).Put(static_cast<std::uint8_t>(driver ? 1 : 0)).PutText(loadError);
    if (!WriteFully(output, hello.Frame())) return 2;
    // The other side has already been told why, so a failed load ends with 1 only after the hello
    // is written.
    if (!driver) return 1;

    try {
        // Ends with 0 when the input ends between frames.
        while (const auto request = ReadFrame(input)) {
            if (!WriteFully(output, AnswerRequest(*driver, *request))) return 2;
        }
    } catch (const host::ProtocolError&) {
        return 2;
    }
    return 0;
}

}  // namespace telk
