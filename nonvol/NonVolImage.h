#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "nonvol/NonVolRecord.h"

namespace telk {

/// Size of the record as the driver library exchanges it.
inline constexpr std::size_t kImageSize = 132;

/// The 132-byte driver form of a NonVolRecord: little-endian, padding bytes 0.
using NonVolImage = std::array<std::uint8_t, kImageSize>;

/// Writes every field at its offset into a fresh image whose padding bytes are 0.
NonVolImage ToImage(const NonVolRecord& record);

/// Reads every field from its offset; padding bytes are ignored. Never fails.
NonVolRecord FromImage(const NonVolImage& image);

/// The 264 upper-case hexadecimal digits of an image, as the bench file and the journal hold it.
std::string ImageHex(const NonVolImage& image);
/// 264 hexadecimal digits (either case) back to an image; empty for anything else.
std::optional<NonVolImage> ImageFromHex(const std::string& text);

}  // namespace telk
