#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/Status.h"
#include "nonvol/NonVolImage.h"

namespace telk {

/// The seven calls of the carrier's driver library, with the library's own arguments and
/// statuses. Implemented by LibraryDriver (a library loaded by path) and SimulatedCarrier.
class Driver {
public:
    virtual ~Driver() = default;

    /// Opens a session to the carrier named by `resource`; writes the handle into `session`.
    virtual Status Init(const std::string& resource, std::int16_t idQuery, std::int16_t reset,
                        std::uint32_t& session) = 0;
    virtual Status Close(std::uint32_t session) = 0;
    /// Reads the board's record into `image` (in/out).
    virtual Status ReadNonvol(std::uint32_t session, std::int16_t slot, NonVolImage& image) = 0;
    /// Writes `image` (in/out) to the board.
    virtual Status DownloadNonvol(std::uint32_t session, std::int16_t slot, NonVolImage& image) = 0;
    /// Fills counts[0..count-1] with the relay odometers; `counts` holds count + 1 values.
    virtual Status GetOdometers(std::uint32_t session, std::int16_t slot, std::int32_t count,
                                std::int32_t* counts, std::int32_t& countRef) = 0;
    /// Clears every relay odometer of the board; `count` holds the relay count.
    virtual Status ResetOdometers(std::uint32_t session, std::int16_t slot,
                                  std::int32_t& count) = 0;
    /// The library's text for a status (Windows-1252 bytes up to the first NUL of its
    /// 1024-byte buffer).
    virtual std::string ErrorMessage(std::uint32_t session, Status status) = 0;

    /// Called from another thread than the one making the calls: stops the driver at once,
    /// the call under way included, which then fails; Init starts it again. False when this
    /// driver cannot be stopped (it runs in this process), and nothing happens.
    virtual bool Interrupt() { return false; }
};

/// Upper-case hexadecimal, no prefix, no leading zeros; negatives as 32-bit two's complement
/// (-1 gives "FFFFFFFF").
std::string StatusHex(Status status);

/// The resource name of the carrier at a VXI bus address ("17" gives "VXI0::17::INSTR").
std::string ResourceName(std::string_view address);

/// The message of a failed read: the caption followed by a line feed.
std::string ErrorText(const std::string& caption);

}  // namespace telk
