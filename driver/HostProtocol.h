#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/Error.h"

/// The messages between a program and telk-driver-host, the process that holds a driver
/// library. Every message is a frame: its length as a 32-bit number, then that many bytes. The
/// host first sends one hello frame; then the program sends a request (the call, then its
/// arguments) and the host answers it (the status, then what the call gave back), one at a
/// time. Numbers are in the machine's own byte order: both ends run on the same machine, also
/// when one of them is a 32-bit and the other a 64-bit process.
namespace telk::host {

/// The seven calls, as the first byte of a request.
enum class Call : std::uint8_t {
    Init = 1,
    Close,
    ReadNonvol,
    DownloadNonvol,
    GetOdometers,
    ResetOdometers,
    ErrorMessage,
};

/// The C name of a call ("qdswTelk_ReadNonvol"), for messages.
std::string_view CallName(Call call);

/// The first word of the hello frame, so that a program never takes another program's output
/// for a host's answer. The last byte counts the protocol's revisions.
inline constexpr std::uint32_t kHelloMagic = 0x544C4B01;

/// The largest frame either end accepts.
inline constexpr std::uint32_t kMaxFrame = 1u << 20;

/// The most odometer counters one call carries (kMaxFrame holds them with room to spare).
inline constexpr std::int32_t kMaxCounters = 65536;

/// A frame that is short, too long, or holds something no request or answer holds.
class ProtocolError : public Error {
public:
    explicit ProtocolError(const std::string& message) : Error(ErrorKind::Driver, message) {}
};

/// Builds one frame's bytes.
class FrameWriter {
public:
    template <typename Number>
    requires std::is_arithmetic_v<Number> FrameWriter& Put(Number value) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
        m_bytes.insert(m_bytes.end(), bytes, bytes + sizeof value);
        return *this;
    }
    FrameWriter& Put(Call call) { return Put(static_cast<std::uint8_t>(call)); }
    FrameWriter& PutBytes(std::span<const std::uint8_t> bytes);
    /// A length, then the bytes.
    FrameWriter& PutText(std::string_view text);

    /// The frame with its length in front.
    std::vector<std::uint8_t> Frame() const;

private:
    std::vector<std::uint8_t> m_bytes;
};

/// Reads one frame's bytes (without the length in front) in order; throws ProtocolError when
/// something asked for is not there.
class FrameReader {
public:
    explicit FrameReader(std::span<const std::uint8_t> bytes) : m_rest(bytes) {}

    template <typename Number>
    requires std::is_arithmetic_v<Number> Number Get() {
        Number value;
        std::memcpy(&value, Take(sizeof value).data(), sizeof value);
        return value;
    }
    Call GetCall();
    void GetBytes(std::span<std::uint8_t> into);
    std::string GetText();
    /// Throws when bytes are left over.
    void End() const;

private:
    std::span<const std::uint8_t> Take(std::size_t count);
    std::span<const std::uint8_t> m_rest;
};

/// The length at the front of a frame, refused when over kMaxFrame.
std::uint32_t FrameLength(std::span<const std::uint8_t, 4> header);

/// Reads one frame (its length, then its bytes) from the host's output into `frame`; Ended or
/// TimedOut as the process says. Throws ProtocolError on a frame too long.
ChildProcess::Received ReceiveFrame(ChildProcess& process, std::vector<std::uint8_t>& frame,
                                    ChildProcess::Deadline deadline);

}  // namespace telk::host
