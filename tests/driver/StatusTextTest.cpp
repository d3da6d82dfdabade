#include <gtest/gtest.h>

#include <set>
#include <string>

#include "driver/Driver.h"
#include "driver/Status.h"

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

// Our own statuses share one range with the library's: each must be an error (negative), be
// told apart from every other, and have a text of its own; a status that is not ours has none.
TEST(OwnStatusTextTest, EachOwnStatusIsAnErrorWithATextOfItsOwn) {
    const OwnStatus own[] = {OwnStatus::InvalidSession,   OwnStatus::ResourceNotFound,
                             OwnStatus::InvalidSlot,      OwnStatus::EmptySlot,
                             OwnStatus::InvalidCount,     OwnStatus::BenchFile,
                             OwnStatus::DriverStopped,    OwnStatus::DriverTimedOut,
                             OwnStatus::DriverNotRunning, OwnStatus::DriverTooManyRelays};
    std::set<Status> statuses;
    std::set<std::string> texts;
    for (const OwnStatus status : own) {
        const Status value = ToStatus(status);
        EXPECT_LT(value, 0) << StatusHex(value);
        ASSERT_NE(OwnStatusText(value), nullptr) << StatusHex(value);
        EXPECT_TRUE(statuses.insert(value).second) << StatusHex(value);
        EXPECT_TRUE(texts.insert(OwnStatusText(value)).second) << OwnStatusText(value);
    }
    for (const Status foreign : {0, 1, -1, static_cast<Status>(0xBFFF0000u)})
        EXPECT_EQ(OwnStatusText(foreign), nullptr) << StatusHex(foreign);
}

}  // namespace
}  // namespace telk
