#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/Driver.h"
#include "nonvol/NonVolImage.h"
#include "platform/Error.h"

namespace telk {

/// A bench file that exists but cannot be read, parsed or written. The message names its path
/// and the reason; a file that could not be read is left untouched.
class BenchFileError : public Error {
public:
    explicit BenchFileError(const std::string& message) : Error(ErrorKind::File, message) {}
};

/// A bench path refused for what it is, before it is read: a folder, a FIFO, a device, a file
/// over 1 MiB. No bench can ever be read from it, so it is the user's input that is wrong.
class BenchInputError : public BenchFileError {
public:
    using BenchFileError::BenchFileError;
};

/// Number of board slots of the carrier (0 to 5).
inline constexpr std::size_t kSlotCount = 6;

/// Faults a simulated board injects. A non-zero status is what that call returns, with nothing
/// done. In the file a status may also be written as its unsigned 32-bit value (3221159957 for
/// BFFF0015).
struct BoardFaults {
    Status read = 0;
    Status download = 0;
    Status getOdometers = 0;
    Status resetOdometers = 0;
    /// A download reports success and keeps nothing.
    bool ignoreWrites = false;
    /// Record fields (numeric ones, by their record name) replaced after a download is stored:
    /// a board that does not keep what it was given.
    std::map<std::string, std::int64_t> alterOnWrite;

    bool operator==(const BoardFaults&) const = default;
};

/// An erased memory: 132 bytes of 0xFF.
NonVolImage ErasedImage();

/// One board in a slot: its memory, its relay odometers (relay 1 first; relays not listed
/// count 0) and its faults.
struct BoardState {
    NonVolImage image = ErasedImage();
    std::vector<std::int32_t> odometers;
    BoardFaults faults;

    bool operator==(const BoardState&) const = default;
};

/// The whole simulated carrier: its bus address and six slots, an empty optional being an
/// empty slot.
struct Bench {
    std::string address = "17";
    std::array<std::optional<BoardState>, kSlotCount> slots;

    bool operator==(const Bench&) const = default;
};

/// Address "17" and six boards, each with an erased memory and no odometers.
Bench DefaultBench();

/// Reads a bench file; a missing file is DefaultBench(). Throws BenchInputError for a path that
/// is not a regular file or is over 1 MiB, BenchFileError for a file that cannot be read or
/// does not hold a valid bench.
Bench LoadBench(const std::filesystem::path& path);

/// Writes the bench whole through WriteFileWhole (a symlink's target replaced, synced),
/// creating the folder if needed; a change read from the file must hold its BenchLock until
/// this returns. Throws BenchFileError (and leaves `path` as it was) on failure or for a bench
/// that LoadBench would refuse.
void SaveBench(const std::filesystem::path& path, const Bench& bench);

/// The bench as the JSON text SaveBench writes.
std::string BenchJson(const Bench& bench);

/// Parses bench JSON text; `origin` names the text in error messages.
Bench ParseBench(const std::string& text, const std::string& origin);

/// Applies a board's alterOnWrite fields to an image (through FromImage and ToImage).
/// Throws BenchFileError for a name that is not a numeric record field or a value out of its
/// range.
void AlterImage(const std::map<std::string, std::int64_t>& fields, NonVolImage& image);

}  // namespace telk
