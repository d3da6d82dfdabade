/*
 * Checks command-line values before they are used. It provides a CLI11 validator for whole numbers
 * in a range, a scan of the raw arguments for empty comma-list items, a validator for blank paths,
 * and a test for carrier addresses. The validators return an empty string to accept a value and a
 * message to refuse it.
 */
#include "cli/OptionChecks.h"

#include <algorithm>
#include <charconv>

#include "cli/CommandFailure.h"
#include "nonvol/ConversionError.h"
#include "nonvol/TextNumber.h"
#include "platform/WholeFile.h"

namespace telk {

CLI::Validator WholeNumberIn(std::int64_t low, std::int64_t high) {
    return CLI::Validator(
        [low, high](std::string& text) -> std::string {
            // The minus is stripped only to check that the rest is all digits; from_chars still
            // parses the whole text with its sign. A lone "-" leaves no digits and is refused.
            const std::string_view digits =
                std::string_view(text).substr(!text.empty() && text.front() == '-' ? 1 : 0);
            const bool wellFormed =
                !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                               [](char c) { return c >= '0' && c <= '9'; });
            if (!wellFormed) return "'" + Excerpt(text) + "' is not a whole number";
            std::int64_t value = 0;
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), value);
            // A value too large for int64 makes from_chars fail and is reported as out of range,
            // the same as a value outside low..high.
            if (error != std::errc{} || value < low || value > high)
                return Excerpt(text) + " is out of range " + Decimal(low) + " to " + Decimal(high);
            return {};
        },
        "");
}

void RefuseEmptyListItems(const std::vector<std::string>& args,
                          std::initializer_list<std::string_view> listFlags) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        for (const std::string_view flag : listFlags) {
            std::string_view value;
            const std::string_view arg = args[i];
            // Both "--flag value" and "--flag=value" are checked. For example, "--flag=1,,2" and
            // "--flag ,3" are refused.
            if (arg == flag && i + 1 < args.size())
                value = args[i + 1];
            else if (arg.starts_with(flag) && arg.substr(flag.size()).starts_with('='))
                value = arg.substr(flag.size() + 1);
            else
                continue;
            if (value.empty() || value.front() == ',' || value.back() == ',' ||
                value.find(",,") != std::string_view::npos)
                InputError(std::string(flag) + ": '' is not a whole number");
        }
    }
}

CLI::Validator NonBlankPath() {
    return CLI::Validator(
        [](std::string& path) { return BlankPathReason(path).value_or(std::string()); }, "");
}

bool IsCarrierAddress(std::string_view address) {
    // At most three digits, so the running value cannot overflow. "256" fails the final check, and
    // "007" is accepted as 7.
    if (address.empty() || address.size() > 3) return false;
    int value = 0;
    for (const char c : address) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value <= 255;
}

}  // namespace telk
