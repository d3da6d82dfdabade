#pragma once

#include <CLI/Option.hpp>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace telk {

/// A script's number is taken exactly as written: an optional minus and decimal digits, within
/// the field's range. The window rounds "12.5" as its boxes always have; a flag is not a box.
CLI::Validator WholeNumberIn(std::int64_t low, std::int64_t high);

/// CLI11 drops the empty items of a comma list, so "1,,2" would give two values where the
/// script wrote three places; it is refused instead (an input error naming the flag).
void RefuseEmptyListItems(const std::vector<std::string>& args,
                          std::initializer_list<std::string_view> listFlags);

/// A file option that is given must name a file: an empty or blank one (an unset variable in a
/// script) would otherwise fall back to the default bench, carrier or no report at all.
CLI::Validator NonBlankPath();

/// Whether `address` names a carrier: a VXI logical address, 0 to 255 in decimal digits. Any
/// other text would only make a resource name no carrier has ("" gives "VXI0::::INSTR").
bool IsCarrierAddress(std::string_view address);

}  // namespace telk
