/*
 * Computes SHA-256 digests of byte strings and of files, fed in any number of pieces. Update
 * collects bytes into the 64-byte buffer and runs Block on each full block, hashing straight from
 * the input when nothing is buffered. Finish pads the message, feeds the padding through Update
 * and writes the eight state words out big-endian. DigestHex and the two helpers use one object
 * per digest, which is not updated or finished again after Finish.
 */
#include "journal/Sha256.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/Utf8Path.h"

namespace telk {
namespace {

// SHA-256's 64 round constants; round i of Block adds the i-th.
constexpr std::array<std::uint32_t, 64> kRounds = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Right rotation. It is only called with n from 2 to 25, so neither shift reaches 32.
constexpr std::uint32_t Rotate(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

// SHA-256's initial hash words. The length and the buffer count start at zero.
Sha256::Sha256()
    : m_state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::Block(const std::uint8_t* block) {
    std::array<std::uint32_t, 64> w{};
    // The 16 message words are read big-endian: bytes 00 01 02 03 give 0x00010203.
    for (std::size_t i = 0; i < 16; ++i) {
        w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
               std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
    }
    // Words 16 to 63 are expanded from earlier words, so the whole schedule is ready before the
    // rounds start.
    for (std::size_t i = 16; i < 64; ++i) {
        const std::uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // The rounds work on copies. The state changes only through the additions after the last
    // round.
    auto [a, b, c, d, e, f, g, h] = m_state;
    for (std::size_t i = 0; i < 64; ++i) {
        const std::uint32_t s1 = Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25);
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + s1 + choice + kRounds[i] + w[i];
        const std::uint32_t s0 = Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + s0 + majority;
    }
    const std::array<std::uint32_t, 8> worked = {a, b, c, d, e, f, g, h};
    for (std::size_t i = 0; i < 8; ++i) m_state[i] += worked[i];
}

void Sha256::Update(std::string_view bytes) {
    m_length += bytes.size();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t size = bytes.size();
    while (size > 0) {
        // Fast path: with nothing buffered and a whole block at hand, the block is hashed from the
        // input without a copy.
        if (m_buffered == 0 && size >= m_buffer.size()) {
            Block(data);
            data += m_buffer.size();
            size -= m_buffer.size();
            continue;
        }
        // Otherwise the buffer is filled toward 64 bytes. With 10 buffered and 100 given, 54 are
        // taken and the buffer is hashed; the loop then copies the remaining 46.
        const std::size_t taken = std::min(size, m_buffer.size() - m_buffered);
        std::memcpy(m_buffer.data() + m_buffered, data, taken);
        m_buffered += taken;
        data += taken;
        size -= taken;
        if (m_buffered == m_buffer.size()) {
            Block(m_buffer.data());
            m_buffered = 0;
        }
    }
}

Sha256::Digest Sha256::Finish() {
    // The bit count is taken before the padding goes through Update, which adds the padding's own
    // length to m_length.
    const std::uint64_t bits = m_length * 8;
    // One 0x80 byte, zeros up to 56 bytes into a block, then the length in bits, big-endian.
    std::string padding(1, '\x80');
    // Adds zeros until buffered + 1 + zeros is 56 mod 64. With 3 buffered that is 52 zeros and one
    // block; with 60 buffered it is 59 zeros and a second block.
    padding.append((m_buffered < 56 ? 55 - m_buffered : 119 - m_buffered), '\0');
    for (int shift = 56; shift >= 0; shift -= 8)
        padding.push_back(static_cast<char>((bits >> shift) & 0xFF));
    // The padding ends exactly on a block boundary, so Update leaves nothing buffered and the
    // state is final.
    Update(padding);

    Digest digest{};
    // Each state word is written most significant byte first.
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<std::uint8_t>(m_state[i] >> (24 - 8 * j));
    }
    return digest;
}

std::string DigestHex(const Sha256::Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : digest) {
        // High nibble first, two digits per byte.
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

std::string Sha256Hex(std::string_view bytes) {
    Sha256 hash;
    hash.Update(bytes);
    return DigestHex(hash.Finish());
}

std::string Sha256FileHex(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error(PathToUtf8(path) + ": cannot be read: " + std::strerror(errno));
    Sha256 hash;
    std::vector<char> chunk(1 << 16);
    // The last read usually stops short and sets eof. Its gcount bytes are still hashed before the
    // loop ends.
    while (file) {
        file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        hash.Update({chunk.data(), static_cast<std::size_t>(file.gcount())});
    }
    // bad marks a failed read, as against the end of the file, which also ends the loop.
    if (file.bad()) throw std::runtime_error(PathToUtf8(path) + ": cannot be read");
    return DigestHex(hash.Finish());
}

}  // namespace telk
