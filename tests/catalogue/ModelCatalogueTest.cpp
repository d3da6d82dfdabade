/*
 * Checks single entries of the model catalogue against one another and against the names that
 * select them. It covers pairs of models that differ in one or two fields, names that share an
 * entry, entries left empty for option answers, the bounds of the name list, exact-name lookup,
 * and the build day stamped into the entries. The fixture builds one catalogue for a fixed day and
 * reaches entries by name through FindModel, so each test relies on FindModel and
 * ModelCatalogue::Entry agreeing on entry numbers. The parameterised suites rebuild the catalogue
 * for days at the edges of the accepted range, and for days past them, which must throw
 * ConversionError.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue/ModelCatalogue.h"
#include "nonvol/ConversionError.h"

namespace telk {
namespace {

class ModelCatalogueTest : public ::testing::Test {
protected:
    // Returns the fixture catalogue's entry for a name. An unknown name throws std::logic_error,
    // so a renamed model fails the test with its name rather than dereferencing an empty optional.
    const NonVolRecord& Selected(std::string_view name) const {
        const std::optional<int> entry = FindModel(name);
        if (!entry) throw std::logic_error("no entry for " + std::string(name));
        return catalogue.Entry(*entry);
    }

    // Built once per test for 3 May 2010. Build takes the day because it writes that day into
    // every entry's MfgDate and MaintDate.
    const ModelCatalogue catalogue = ModelCatalogue::Build({2010, 5, 3});
};

TEST_F(ModelCatalogueTest, Lx520AndLx520ADifferOnlyInModelAndMaxVolts) {
    const NonVolRecord& lx520 = Selected("LX520");
    const NonVolRecord& lx520a = Selected("LX520A");
    // Only four bytes are given; the other sixteen value-initialise to zero. The map therefore
    // sets 8+8+8+3 = 27 bits, from bit 0 upward.
    const std::array<std::uint8_t, 20> map = {0xFF, 0xFF, 0xFF, 0x07};
    EXPECT_EQ(lx520.RelayMap, map);
    EXPECT_EQ(lx520.Model, 520);
    EXPECT_EQ(lx520.MaxVolts, 500);
    EXPECT_EQ(lx520a.Model, 10520);
    EXPECT_EQ(lx520a.MaxVolts, 1000);

    // Copying LX520A and overwriting the two fields that may differ makes the equality below prove
    // that every other field matches, including fields this test never names.
    NonVolRecord alike = lx520a;
    alike.Model = lx520.Model;
    alike.MaxVolts = lx520.MaxVolts;
    EXPECT_EQ(alike, lx520);
}

TEST_F(ModelCatalogueTest, Lx414DiffersFromLx412OnlyInModelAndHwRev) {
    const NonVolRecord& lx412 = Selected("LX412");
    const NonVolRecord& lx414 = Selected("LX414");
    EXPECT_EQ(lx414.Model, 414);
    EXPECT_EQ(lx414.HwRev, 0);
    EXPECT_EQ(lx412.HwRev, 1);

    // Same pattern as above: only Model and HwRev are brought into line, so any other difference
    // between LX412 and LX414 fails the comparison.
    NonVolRecord alike = lx414;
    alike.Model = lx412.Model;
    alike.HwRev = lx412.HwRev;
    EXPECT_EQ(alike, lx412);
}

TEST_F(ModelCatalogueTest, Lx44K19KeepsItsNameInTheUserData) {
    // All sixteen bytes are spelled out, so a change in the padding after the name fails as surely
    // as a change in the name. Model 440 shows the name is kept apart from the model code.
    const std::array<std::uint8_t, 16> expected = {76, 88, 52, 52, 75, 49, 57, 32,
                                                   32, 32, 32, 32, 32, 32, 32, 32};
    EXPECT_EQ(Selected("LX44K19").UserDataArea, expected);
    EXPECT_EQ(Selected("LX44K19").Model, 440);
}

TEST_F(ModelCatalogueTest, TwoNamesSelectTheSameEntry) {
    // Entries 52 and 93 are each reached by two names, the short name and a longer form.
    EXPECT_EQ(FindModel("LX410"), 52);
    EXPECT_EQ(FindModel("LX410N"), 52);
    EXPECT_EQ(FindModel("LX630"), 93);
    EXPECT_EQ(FindModel("LX630-S-20460"), 93);
}

// Their relay maps and expansion bytes are filled in from the options a technician answers.
TEST_F(ModelCatalogueTest, ConfigurableModelsStartWithEmptyMapAndExpand) {
    // Entry numbers paired with their expected Model codes. Entry 56 carries code 430, while no
    // name "LX430" exists (see the ModelList test below).
    const std::pair<int, std::int16_t> configurable[] = {
        {56, 430}, {69, 710}, {70, 712}, {71, 714}};
    for (const auto& [number, model] : configurable) {
        SCOPED_TRACE("entry " + std::to_string(number));
        const NonVolRecord& entry = catalogue.Entry(number);
        EXPECT_EQ(entry.Model, model);
        EXPECT_EQ(entry.RelayMap, (std::array<std::uint8_t, 20>{}));
        EXPECT_EQ(entry.Expand, (std::array<std::uint8_t, 6>{}));
    }
    // The name that selects entry 56 is LX412L, so it is the way to reach the code-430 entry.
    EXPECT_EQ(FindModel("LX412L"), 56);
}

TEST(ModelList, RunsFromLxp210ToDw862WithoutLx430) {
    const auto& list = ModelList();
    // The list order is fixed: the first and last names pin both ends, and the CLI's models
    // command prints in this order.
    EXPECT_EQ(list.front().name, "LXP210-S-20340-1");
    EXPECT_EQ(list.back().name, "DW862");
    EXPECT_TRUE(std::none_of(list.begin(), list.end(),
                             [](const ModelName& m) { return m.name == "LX430"; }));
}

TEST(ModelList, FindsOnlyTheWholeNameInItsOwnCase) {
    // Names with blanks inside are matched whole. The bare prefixes "LXP410" and "LX412A" in the
    // loop below find nothing, so lookup is neither by prefix nor by first word.
    EXPECT_EQ(FindModel("LXP410 BB"), 64);
    EXPECT_EQ(FindModel("LX412A 32 CH Relay Driver"), 61);
    for (const char* text :
         {"lx520", "Lx520", "LX520 ", " LX520", "LX52", "LX430", "LXP410", "LX412A", ""}) {
        EXPECT_EQ(FindModel(text), std::nullopt) << '"' << text << '"';
    }
}

// A civil day and the PackedDate value Build must store for it.
struct DateCase {
    CivilDate today;
    PackedDate packed;
};

class CatalogueDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(CatalogueDate, EveryEntryCarriesTodayInBothDates) {
    const ModelCatalogue catalogue = ModelCatalogue::Build(GetParam().today);
    for (int number = 0; number < ModelCatalogue::Size(); ++number) {
        SCOPED_TRACE("entry " + std::to_string(number));
        EXPECT_EQ(catalogue.Entry(number).MfgDate, GetParam().packed);
        EXPECT_EQ(catalogue.Entry(number).MaintDate, GetParam().packed);
    }
}

// 2061-12-31 and 1934-01-01 are the last and first days that build: the day after one and the day
// before the other throw in the suite below.
INSTANTIATE_TEST_SUITE_P(Days, CatalogueDate,
                         ::testing::Values(DateCase{{2010, 5, 3}, 6307},
                                           DateCase{{2061, 12, 31}, 32671},
                                           DateCase{{1934, 1, 1}, -32735}));

class CatalogueYearOutOfRange : public ::testing::TestWithParam<CivilDate> {};

// A packed date has no room for these years; no entry may carry a wrapped date instead.
TEST_P(CatalogueYearOutOfRange, StopsTheBuild) {
    // Build must throw for the whole catalogue rather than return entries carrying some other
    // date.
    EXPECT_THROW(ModelCatalogue::Build(GetParam()), ConversionError);
}

// Besides the two neighbouring days, a five-digit year checks that a far-off year is refused too.
INSTANTIATE_TEST_SUITE_P(Years, CatalogueYearOutOfRange,
                         ::testing::Values(CivilDate{2062, 1, 1}, CivilDate{1933, 12, 31},
                                           CivilDate{12010, 5, 3}));

}  // namespace
}  // namespace telk
