#pragma once

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace telk {

/// Why a file could not be written whole: the system's reason, without the file's name.
class WholeFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Writes `bytes` as the whole new content of `path`, or leaves the file as it was. The bytes
/// go to a file created beside it under a name nobody else uses, which is then renamed over
/// it; a replaced file keeps its permissions. The folder must exist. Throws WholeFileError.
void WriteFileWhole(const std::filesystem::path& path, std::string_view bytes);

}  // namespace telk
