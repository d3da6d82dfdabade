// Walks the whole built-in table and names the entry that breaks one of its rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "catalogue/ModelCatalogue.h"
#include "nonvol/NonVolImage.h"

namespace telk {
namespace {

constexpr PackedDate kBuildDay = 6307;  // 3 May 2010

// "entry 52 (LX410, LX410N)": how a failure names the entry at fault.
std::string Label(int number) {
    std::string names;
    for (const ModelName& model : ModelList()) {
        if (model.entry != number) continue;
        if (!names.empty()) names += ", ";
        names += model.name;
    }
    return "entry " + std::to_string(number) + " (" + names + ")";
}

std::array<std::uint8_t, 16> UserData(std::string_view text) {
    std::array<std::uint8_t, 16> bytes{};
    bytes.fill(' ');
    std::copy(text.begin(), text.end(), bytes.begin());
    return bytes;
}

// The lowest MaxRelays bits set, from bit 0 of byte 0; past 160 relays every bit.
std::array<std::uint8_t, 20> LowBitsMap(int relays) {
    std::array<std::uint8_t, 20> map{};
    for (int bit = 0; bit < std::min(relays, 160); ++bit) {
        map[bit / 8] = static_cast<std::uint8_t>(map[bit / 8] | (1 << (bit % 8)));
    }
    return map;
}

// The record with its Model replaced, so that two entries compare in every field but Model.
NonVolRecord WithModel(NonVolRecord record, std::int16_t model) {
    record.Model = model;
    return record;
}

class CatalogueTable : public ::testing::Test {
protected:
    const ModelCatalogue catalogue = ModelCatalogue::Build({2010, 5, 3});
};

TEST_F(CatalogueTable, EveryNameIsUniqueAndSelectsAnEntry) {
    std::set<std::string_view> seen;
    for (const ModelName& model : ModelList()) {
        SCOPED_TRACE(std::string(model.name));
        EXPECT_TRUE(seen.insert(model.name).second) << "name listed twice";
        EXPECT_GE(model.entry, 0);
        EXPECT_LT(model.entry, ModelCatalogue::Size());
        EXPECT_EQ(FindModel(model.name), model.entry);
    }
}

TEST_F(CatalogueTable, EveryEntryIsSelectedByAName) {
    std::map<int, int> namesPerEntry;
    for (const ModelName& model : ModelList()) ++namesPerEntry[model.entry];
    for (int number = 0; number < ModelCatalogue::Size(); ++number) {
        const int expected = (number == 52 || number == 93) ? 2 : 1;
        EXPECT_EQ(namesPerEntry[number], expected) << Label(number);
    }
}

TEST_F(CatalogueTable, EveryEntryCarriesTheSharedValues) {
    const std::string maker = "Quillon Devices Co.                    ";
    ASSERT_EQ(maker.size(), kIdSize);
    for (int number = 0; number < ModelCatalogue::Size(); ++number) {
        SCOPED_TRACE(Label(number));
        const NonVolRecord& entry = catalogue.Entry(number);
        EXPECT_EQ(entry.SerialNumber, 0);
        EXPECT_EQ(entry.IdLength, 19);
        EXPECT_EQ(entry.ID, maker);
        EXPECT_EQ(entry.MfgDate, kBuildDay);
        EXPECT_EQ(entry.MaintDate, kBuildDay);
        EXPECT_EQ(entry.BoardOd, 0);
        EXPECT_EQ(entry.OdMax, 100000);
        EXPECT_EQ(entry.NonVolOD, 0);
        EXPECT_EQ(entry.MicroStatus, (std::array<std::int16_t, 2>{}));
        EXPECT_EQ(entry.Expand, (std::array<std::uint8_t, 6>{}));
        EXPECT_EQ(entry.Exp, (std::array<std::uint8_t, 3>{}));
        EXPECT_EQ(entry.CheckSum, 0);
    }
}

// "USER DATA AREA", sixteen spaces, or the one name that selects the entry.
TEST_F(CatalogueTable, UserDataIsOneOfTheThreeForms) {
    const std::set<int> named = {27, 28, 57};
    const std::set<int> blank = {82, 83, 84, 85, 90, 91, 92, 93};
    for (int number = 0; number < ModelCatalogue::Size(); ++number) {
        SCOPED_TRACE(Label(number));
        const auto& userData = catalogue.Entry(number).UserDataArea;
        if (named.contains(number)) {
            const auto name =
                std::find_if(ModelList().begin(), ModelList().end(),
                             [number](const ModelName& m) { return m.entry == number; });
            EXPECT_EQ(userData, UserData(name->name));
        } else if (blank.contains(number)) {
            EXPECT_EQ(userData, UserData(""));
        } else {
            EXPECT_EQ(userData, UserData("USER DATA AREA"));
        }
    }
}

// Most maps set the lowest MaxRelays bits; the ones listed here are given byte for byte and
// follow no such rule.
TEST_F(CatalogueTable, RelayMapsOfTheRunOfBitsKindSetTheLowestBits) {
    const std::set<int> irregular = {15, 28, 51, 52, 53, 54, 56, 59, 60, 61, 63, 65, 66, 67,
                                     68, 69, 70, 71, 72, 73, 74, 76, 77, 78, 85, 87, 92, 96};
    int lowBits = 0;
    for (int number = 0; number < ModelCatalogue::Size(); ++number) {
        const NonVolRecord& entry = catalogue.Entry(number);
        const bool isLowBits = entry.RelayMap == LowBitsMap(entry.MaxRelays);
        if (isLowBits) ++lowBits;
        EXPECT_EQ(isLowBits, !irregular.contains(number))
            << Label(number) << " with " << entry.MaxRelays << " relays";
    }
    EXPECT_EQ(lowBits, 70);
}

// Each entry that repeats an earlier one in every field but Model, with the lowest-numbered
// entry it repeats; every other entry repeats none.
TEST_F(CatalogueTable, EntriesRepeatOnlyTheEntriesTheyAreListedAs) {
    const std::map<int, int> sameAs = {
        {8, 7},   {11, 10}, {12, 10}, {17, 16}, {18, 16}, {19, 16}, {20, 16}, {21, 16},
        {22, 16}, {23, 16}, {24, 16}, {25, 16}, {26, 16}, {39, 34}, {40, 34}, {41, 35},
        {42, 35}, {43, 36}, {46, 45}, {47, 34}, {48, 35}, {49, 34}, {60, 59}, {71, 70},
        {75, 34}, {78, 53}, {79, 9},  {80, 30}, {81, 38}, {97, 94},
    };
    int distinct = 0;
    for (int number = 0; number < ModelCatalogue::Size(); ++number) {
        const NonVolRecord& entry = catalogue.Entry(number);
        int firstEqual = -1;
        for (int earlier = 0; earlier < number && firstEqual < 0; ++earlier) {
            const NonVolRecord& other = catalogue.Entry(earlier);
            if (WithModel(other, entry.Model) == entry) firstEqual = earlier;
        }
        if (firstEqual < 0) ++distinct;
        const auto listed = sameAs.find(number);
        EXPECT_EQ(firstEqual, listed == sameAs.end() ? -1 : listed->second) << Label(number);
    }
    EXPECT_EQ(distinct, 68);
}

TEST_F(CatalogueTable, EveryEntrySurvivesTheDriverImage) {
    for (int number = 0; number < ModelCatalogue::Size(); ++number) {
        const NonVolRecord& entry = catalogue.Entry(number);
        EXPECT_EQ(FromImage(ToImage(entry)), entry) << Label(number);
    }
}

}  // namespace
}  // namespace telk
