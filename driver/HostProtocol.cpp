/*
 * Encodes and decodes the frames exchanged with the driver host. FrameWriter appends numbers, raw
 * bytes and length-prefixed text to a buffer, and Frame puts the 32-bit length in front.
 * FrameReader consumes a received body from the front of a span; every read passes through Take,
 * so a short body throws ProtocolError, and End rejects bytes left over. ReceiveFrame reads the
 * four-byte header, checks it with FrameLength, then reads exactly that many bytes.
 */
#include "driver/HostProtocol.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace telk::host {

std::string_view CallName(Call call) {
    switch (call) {
        case Call::Init:
            return "qdswTelk_init";
        case Call::Close:
            return "qdswTelk_close";
        case Call::ReadNonvol:
            return "qdswTelk_ReadNonvol";
        case Call::DownloadNonvol:
            return "qdswTelk_DownloadNonvol";
        case Call::GetOdometers:
            return "qdswTelk_getOdometers";
        case Call::ResetOdometers:
            return "qdswTelk_resetOdometers";
        case Call::ErrorMessage:
            return "qdswTelk_error_message";
    }
    // Reached only when call holds a value that is none of the seven enumerators.
    return "an unknown call";
}

FrameWriter& FrameWriter::PutBytes(std::span<const std::uint8_t> bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

FrameWriter& FrameWriter::PutText(std::string_view text) {
    // The length goes first as a 32-bit count, which GetText reads back before taking exactly that
    // many bytes.
    Put(static_cast<std::uint32_t>(text.size()));
    return PutBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::vector<std::uint8_t> FrameWriter::Frame() const {
    // Checked before the cast below so a body over kMaxFrame is never cut short to 32 bits; the
    // receiving end enforces the same limit in FrameLength.
    if (m_bytes.size() > kMaxFrame) throw ProtocolError("frame too long for the driver host");
    const auto length = static_cast<std::uint32_t>(m_bytes.size());
    std::vector<std::uint8_t> frame(sizeof length + m_bytes.size());
    std::memcpy(frame.data(), &length, sizeof length);
    std::copy(m_bytes.begin(), m_bytes.end(), frame.begin() + sizeof length);
    return frame;
}

Call FrameReader::GetCall() {
    const auto call = Get<std::uint8_t>();
    // Relies on the enumerators running without gaps from Init = 1 to ErrorMessage = 7, so a byte
    // of 0, or of 8 and above, throws.
    if (call < static_cast<std::uint8_t>(Call::Init) ||
        call > static_cast<std::uint8_t>(Call::ErrorMessage)) {
        throw ProtocolError("unknown call " + std::to_string(call));
    }
    return static_cast<Call>(call);
}

void FrameReader::GetBytes(std::span<std::uint8_t> into) {
    const auto bytes = Take(into.size());
    std::memcpy(into.data(), bytes.data(), bytes.size());
}

std::string FrameReader::GetText() {
    const auto length = Get<std::uint32_t>();
    const auto bytes = Take(length);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void FrameReader::End() const {
    if (!m_rest.empty()) throw ProtocolError("frame longer than its content");
}

std::span<const std::uint8_t> FrameReader::Take(std::size_t count) {
    if (count > m_rest.size()) throw ProtocolError("frame shorter than its content");
    const auto taken = m_rest.first(count);
    m_rest = m_rest.subspan(count);
    return taken;
}

std::uint32_t FrameLength(std::span<const std::uint8_t, 4> header) {
    std::uint32_t length;
    std::memcpy(&length, header.data(), sizeof length);
    if (length > kMaxFrame) throw ProtocolError("frame too long for the driver host");
    return length;
}

ChildProcess::Received ReceiveFrame(ChildProcess& process, std::vector<std::uint8_t>& frame,
                                    ChildProcess::Deadline deadline) {
    std::array<std::uint8_t, 4> header{};
    if (const auto got = process.Receive(header, deadline); got != ChildProcess::Received::All)
        return got;
    // The body is sized only after FrameLength accepts the header, so a corrupt length throws
    // instead of allocating; one deadline covers both reads.
    frame.resize(FrameLength(header));
    return process.Receive(frame, deadline);
}

}  // namespace telk::host
