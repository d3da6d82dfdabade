#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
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
        Trigger("mnuInit");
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
    dialogs.Yes().No();
    Trigger("mnuLoadNV");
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
    dialogs.Yes();
    Trigger("mnuLoadNV");
    EXPECT_THAT(dialogs.Messages(), ElementsAre(said, said));
    EXPECT_TRUE(waiter.waits.empty());
    EXPECT_EQ(BoardImage(), board);
}

}  // namespace
}  // namespace telk::testing
