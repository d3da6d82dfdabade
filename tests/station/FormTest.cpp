/*
 * Checks Form, the state of the station window's boxes. Its starting texts must match the captions
 * of an empty window, and AllBoxes must list one box for each field and each array element, with
 * titles and control names. Each setter must report exactly one FormChange to the listener, in
 * call order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "station/Form.h"

namespace telk {
namespace {

using ::testing::ElementsAre;

TEST(Form, StartsWithTheCaptionTextsOfAnEmptyWindow) {
    const Form form;
    EXPECT_EQ(form.Text(Field::Model), "Model");
    EXPECT_EQ(form.Text(Field::PowerExponent), "Power Exponent");
    EXPECT_EQ(form.Text(Field::HwRev), "Hardware Rev");
    EXPECT_EQ(form.Text(Field::NonVolOD), "Non Vol Odometer");
    EXPECT_EQ(form.Text(Field::CtrlFlag), "Inverted / Non-Inverted");
    EXPECT_EQ(form.Text(Field::CheckSum), "Check Sum");
    // All 20 relay map boxes start at "255".
    for (int i = 0; i < 20; ++i) EXPECT_EQ(form.Text(Field::RelayMap, i), "255");
    std::string userData;
    for (int i = 0; i < 16; ++i) userData += form.Text(Field::UserDataArea, i) + "|";
    // The 16 user data boxes spell the caption one character per box; each space is an empty box,
    // and the last two boxes are empty.
    EXPECT_EQ(userData, "U|S|E|R||D|A|T|A||A|R|E|A|||");
    EXPECT_EQ(form.Text(Field::MicroStatus, 1), "0");
    EXPECT_EQ(form.Text(Field::Expand, 5), "0");
    EXPECT_EQ(form.Text(Field::Exp, 2), "0");
    EXPECT_EQ(form.OdometerText(), "Relay Odometer");
    EXPECT_FALSE(form.ModelListVisible());
    EXPECT_TRUE(form.ModelItems().empty());
}

TEST(Form, HasOneBoxPerFieldAndArrayElement) {
    // 20 + 20 + 16 + 2 + 6 + 3 is 67 boxes.
    EXPECT_EQ(AllBoxes().size(), 20u + 20 + 16 + 2 + 6 + 3);
    EXPECT_EQ(AllBoxes().front(), (Box{Field::Model, 0}));
    EXPECT_EQ(AllBoxes().back(), (Box{Field::CheckSum, 0}));
    EXPECT_EQ(BoxTitle(Box{Field::SerialNumber, 0}), "Serial Number");
    EXPECT_EQ(BoxTitle(Box{Field::RelayMap, 3}), "Relay Map (3)");
    EXPECT_EQ(FieldCaption(Field::Exp), "Expand (Byte Array 0 to 3)");
    EXPECT_EQ(BoxControlName(Field::UserDataArea), "NonVolUserDataArea");
}

TEST(Form, ReportsEveryChangeToItsView) {
    Form form;
    std::vector<std::string> seen;
    // A box change carries its box, so the listener reads the new text back through the form;
    // other parts are reported only by number.
    form.SetListener([&](const FormChange& change) {
        if (change.part == FormPart::Box)
            seen.push_back(BoxTitle(change.box) + "=" + form.Text(change.box));
        else
            seen.push_back("part " + std::to_string(static_cast<int>(change.part)));
    });
    form.SetText(Field::RelayMap, 19, "7");
    form.SetOdometerText("x");
    form.AppendModelItems({"LX510", "LX512"});
    form.ShowModelList();
    // The odometer text, the model items and the list's visibility are reported as parts 1, 2 and
    // 3.
    EXPECT_THAT(seen, ElementsAre("Relay Map (19)=7", "part 1", "part 2", "part 3"));
    EXPECT_THAT(form.ModelItems(), ElementsAre("LX510", "LX512"));
}

}  // namespace
}  // namespace telk
