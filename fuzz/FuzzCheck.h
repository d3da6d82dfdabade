#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace telk::fuzz {

/// Stops the fuzzer with a message when an invariant fails. Works with NDEBUG too, unlike
/// assert, so the optimised fuzz build still checks everything.
inline void Check(bool holds, const char* what, const std::string& detail = {}) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s%s%s\n", what, detail.empty() ? "" : ": ",
                 detail.c_str());
    std::abort();
}

}  // namespace telk::fuzz
