#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace telk {

/// SHA-256 (FIPS 180-4), fed in pieces. The journal names a driver library by this digest of
/// its file; one implementation serves every platform the programs build for.
class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    void Update(std::string_view bytes);
    /// The digest of everything fed so far; the object is spent afterwards.
    Digest Finish();

private:
    void Block(const std::uint8_t* block);

    std::array<std::uint32_t, 8> m_state;
    std::array<std::uint8_t, 64> m_buffer{};
    std::size_t m_buffered = 0;
    std::uint64_t m_length = 0;
};

/// The digest as 64 lower-case hexadecimal digits.
std::string DigestHex(const Sha256::Digest& digest);

/// The SHA-256 of the bytes, in hexadecimal.
std::string Sha256Hex(std::string_view bytes);

/// The SHA-256 of a file's content, in hexadecimal. Throws std::runtime_error naming the file
/// and the reason when it cannot be read.
std::string Sha256FileHex(const std::filesystem::path& path);

}  // namespace telk
