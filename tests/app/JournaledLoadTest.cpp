#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <memory>
#include <string>

#include "WindowFixture.h"
#include "journal/Journal.h"
#include "nonvol/NonVolImage.h"

namespace telk::testing {
namespace {

using ::testing::ElementsAre;

// The window as its command line sets it up: the bench of the fixture and a journal named by
// --journal.
class JournaledWindow : public WindowTest {
protected:
    void Keep(const QString& journal) {
        std::string error;
        const auto options = ParseStartOptions(
            {QStringLiteral("telk-nonvol"), QStringLiteral("--bench"),
             folder.filePath(QStringLiteral("bench.json")), QStringLiteral("--journal"), journal},
            error);
        ASSERT_TRUE(options) << error;
        m_journal = OpenJournal(*options);
        GetStation().journal = m_journal.get();
        Action("mnuInit")->trigger();
        dialogs.Clear();
    }

    NonVolImage BoardImage() {
        NonVolImage image{};
        EXPECT_EQ(carrier->ReadNonvol(GetStation().DriverSession, 1, image), 0);
        return image;
    }

private:
    std::unique_ptr<BoardWriteJournal> m_journal;
};

TEST_F(JournaledWindow, TheModelSelectionsLoadAndTheMenusLoadAreEachAnEntry) {
    const QString journal = folder.filePath(QStringLiteral("journal.jsonl"));
    Keep(journal);
    NonVolImage erased;
    erased.fill(0xFF);

    dialogs.Answer("123").Answer("2").Yes().No();
    ChooseModel(QStringLiteral("LX520A"));
    Action("mnuLoadNV")->trigger();
    // The journal adds no box of its own.
    EXPECT_THAT(dialogs.Messages(),
                ElementsAre("NonVol Load/Check Complete-PASS", "NonVol Load/Check Complete-PASS"));

    const JournalReading reading = ReadJournal(journal.toStdString());
    ASSERT_EQ(reading.entries.size(), 2u);
    const JournalEntry& chosen = reading.entries[0];
    EXPECT_EQ(chosen.before.program, "telk-nonvol 1.49.01");
    EXPECT_EQ(chosen.before.action, "select-model");
    EXPECT_EQ(chosen.before.model, "LX520A");
    EXPECT_EQ(chosen.before.before, erased);
    EXPECT_EQ(chosen.SerialWritten(), 123);
    EXPECT_EQ(chosen.Result(), "PASS");
    const JournalEntry& loaded = reading.entries[1];
    EXPECT_EQ(loaded.before.action, "load");
    EXPECT_EQ(loaded.before.model, std::nullopt);
    EXPECT_EQ(loaded.before.before, chosen.before.written);
    EXPECT_EQ(loaded.Result(), "PASS");
}

TEST_F(JournaledWindow, AJournalThatCannotBeWrittenStopsTheLoadAndSaysWhy) {
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("journal.jsonl")));
    const QString journal = folder.filePath(QStringLiteral("journal.jsonl"));
    Keep(journal);
    const NonVolImage board = BoardImage();
    const std::string said = "Nothing was written to the board: the journal " +
                             journal.toStdString() + " cannot be written: it is a folder";

    dialogs.Answer("123").Answer("2").Yes();
    ChooseModel(QStringLiteral("LX520A"));
    Action("mnuLoadNV")->trigger();
    EXPECT_THAT(dialogs.Messages(), ElementsAre(said, said));
    EXPECT_TRUE(waiter.waits.empty());
    EXPECT_EQ(BoardImage(), board);
}

// A journal in which serial 123 was given to the board in slot 3 of another station.
void GiveSerialElsewhere(const QString& journal) {
    JournalBefore before = NewJournalBefore("telk-nonvol-cli 1.49.01", "program");
    before.id = "earlier";
    before.time = "2026-12-01T09:15:00.000Z";
    before.station = "line-2";
    before.slot = 3;
    NonVolRecord record;
    record.SerialNumber = 123;
    before.written = ToImage(record);
    AppendBefore(journal.toStdString(), before);
    JournalAfter after = NewJournalAfter(before.id);
    after.result = "PASS";
    AppendAfter(journal.toStdString(), after);
}

TEST_F(JournaledWindow, ASerialGivenToAnotherBoardIsAskedAboutAndNoWritesNothing) {
    const QString journal = folder.filePath(QStringLiteral("journal.jsonl"));
    GiveSerialElsewhere(journal);
    Keep(journal);
    const NonVolImage board = BoardImage();

    dialogs.Answer("123").Answer("2").Yes();  // Enter at the serial question answers No
    ChooseModel(QStringLiteral("LX520A"));
    const auto asked =
        std::find_if(dialogs.Shown().begin(), dialogs.Shown().end(),
                     [](const ShownBox& box) { return box.id == QuestionId::DuplicateSerial; });
    ASSERT_NE(asked, dialogs.Shown().end());
    EXPECT_EQ(asked->text,
              "Serial 123 was programmed on 2026-12-01 09:15:00 UTC at line-2, slot 3. Program it "
              "again?");
    EXPECT_FALSE(asked->defaultYes);
    EXPECT_EQ(BoardImage(), board);
    EXPECT_EQ(ReadJournal(journal.toStdString()).entries.size(), 1u);

    dialogs.Clear();
    dialogs.Answer("123").Answer("2").Yes().Yes().No();
    ChooseModel(QStringLiteral("LX520A"));
    const JournalReading reading = ReadJournal(journal.toStdString());
    ASSERT_EQ(reading.entries.size(), 2u);
    EXPECT_EQ(reading.entries[1].before.duplicateOf, "earlier");
    EXPECT_EQ(reading.entries[1].Result(), "PASS");
    EXPECT_EQ(FromImage(BoardImage()).SerialNumber, 123);
}

}  // namespace
}  // namespace telk::testing
