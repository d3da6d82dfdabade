#pragma once

#include <filesystem>
#include <iosfwd>

namespace telk {

/// `journal reindex`: builds the index of `journal` again from the journal and its rotated
/// parts, and says how many entries it holds. Returns the exit status: a journal that cannot be
/// read, or an index that cannot be written, is an input error.
int ReindexCommand(const std::filesystem::path& journal, std::ostream& out, std::ostream& err);

}  // namespace telk
