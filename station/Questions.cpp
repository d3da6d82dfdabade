/*
 * Builds the two questions whose wording carries numbers, joining fixed text with values written
 * in decimal by Decimal.
 */
#include "station/Questions.h"

#include "nonvol/TextNumber.h"

namespace telk {

std::string prompts::PrismType(int n) {
    // Each choice sits on its own line, CR LF apart, below the question.
    return "What type of prism switch for Switch " + Decimal(n) +
           "?\r\nSPST = 1\r\nDPST = 2\r\nTransfer = 3";
}

std::string prompts::LoadConfirm(std::string_view model, std::int32_t serialNumber,
                                 std::int32_t revision, std::int32_t slot) {
    return "Load " + std::string(model) + ", serial " + Decimal(serialNumber) + ", Rev. " +
           Decimal(revision) + " into slot " + Decimal(slot) + "?";
}

}  // namespace telk
