#include <gtest/gtest.h>

#include "driver/Driver.h"

namespace telk {
namespace {

TEST(StatusHexTest, UpperCaseWithoutPrefixOrLeadingZerosNegativesAsTwosComplement) {
    const struct {
        Status status;
        const char* text;
    } cases[] = {
        {0, "0"},
        {1, "1"},
        {255, "FF"},
        {0x0ABC, "ABC"},
        {0x7FFFFFFF, "7FFFFFFF"},
        {-1, "FFFFFFFF"},
        {static_cast<Status>(0xBFFF0011u), "BFFF0011"},
        {INT32_MIN, "80000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StatusHex(c.status), c.text) << "status " << c.status;
    }
}

TEST(ErrorTextTest, CaptionEndsWithALineFeedOnly) {
    EXPECT_EQ(ErrorText("Read Failed"), "Read Failed\n");
    EXPECT_EQ(ErrorText(""), "\n");
}

}  // namespace
}  // namespace telk
