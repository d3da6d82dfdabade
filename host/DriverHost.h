#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "driver/Driver.h"

namespace telk {

/// Carries out one request frame of the host protocol on `driver` and returns the answer
/// frame. Throws host::ProtocolError on a request it cannot read.
std::vector<std::uint8_t> AnswerRequest(Driver& driver, std::span<const std::uint8_t> request);

/// The host's whole life: loads the library at `library` (exactly that path), says in the hello
/// frame whether it could, then answers requests read from `input` on `output` until `input`
/// ends. `input` and `output` are a file descriptor on POSIX and a HANDLE on Windows. Returns
/// the process's exit status: 0 after the end of the input, 1 when the library could not be
/// loaded, 2 when the link to the program broke.
int ServeDriverLibrary(const std::filesystem::path& library, std::intptr_t input,
                       std::intptr_t output);

}  // namespace telk
