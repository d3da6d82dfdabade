#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "app/BusyBox.h"
#include "cli/Cli.h"
#include "journal/BoardFileLocks.h"
#include "journal/Journal.h"
#include "nonvol/NonVolImage.h"
#include "operations/BoxText.h"
#include "operations/LoadAndCheck.h"
#include "simulator/BenchFile.h"

namespace telk::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A record the boxes can hold.
NonVolRecord ARecord() {
    NonVolRecord record;
    record.Model = 10520;
    record.SerialNumber = 123;
    record.HwRev = 2;
    record.MfgDate = 11375;
    record.MaintDate = 11375;
    return record;
}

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

    NonVolImage BoardImage(std::int16_t slot = 1) {
        NonVolImage image{};
        EXPECT_EQ(carrier->ReadNonvol(GetStation().DriverSession, slot, image), 0);
        return image;
    }

    std::filesystem::path BenchFile() {
        return std::filesystem::path(folder.filePath(QStringLiteral("bench.json")).toStdString());
    }
    /// Puts `board` in `slot` of the fixture's bench.
    void PutBoard(std::int16_t slot, const BoardState& board) {
        Bench bench = LoadBench(BenchFile());
        bench.slots.at(static_cast<std::size_t>(slot)) = board;
        SaveBench(BenchFile(), bench);
    }

    /// The window takes the machine's board locks (the test's own folder), and another program
    /// holds the lock of the board the window writes, until the returned lock goes.
    std::unique_ptr<HeldBoardLock> AnotherProgramHoldsTheBoard() {
        program->UseBoardLocks();
        return BoardFileLocks(nullptr).Lock(GetStation().ResourceName, GetStation().BoardSlot);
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

TEST_F(JournaledWindow, AWaitForAnotherProgramsWriteIsSaidAndTheLoadGoesOnAfterIt) {
    const QString journal = folder.filePath(QStringLiteral("journal.jsonl"));
    Keep(journal);
    // Another program writes the board until the window has said that it waits.
    std::unique_ptr<HeldBoardLock> held = AnotherProgramHoldsTheBoard();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (const std::string& message : dialogs.Messages())
            if (message.find("another program is writing it") != std::string::npos) held.reset();
    });
    poll.start(20);

    dialogs.Answer("123").Answer("2").Yes().No();
    ChooseModel(QStringLiteral("LX520A"));
    EXPECT_THAT(dialogs.Messages(),
                ElementsAre(HasSubstr("Waiting for"), "NonVol Load/Check Complete-PASS"));
    EXPECT_EQ(held, nullptr);
    const JournalReading reading = ReadJournal(journal.toStdString());
    ASSERT_EQ(reading.entries.size(), 1u);
    EXPECT_EQ(reading.entries[0].Result(), "PASS");
}

// Another program that never lets go of the board: the wait shows in the busy box, and Cancel
// or closing the window ends it with nothing written, the driver left running.
TEST_F(JournaledWindow, AWaitThatWouldNeverEndIsStoppedByCancelOrByClosingTheWindow) {
    const QString journal = folder.filePath(QStringLiteral("journal.jsonl"));
    Keep(journal);
    const std::unique_ptr<HeldBoardLock> held = AnotherProgramHoldsTheBoard();
    const NonVolImage board = BoardImage();
    const auto whenBusy = [this](const std::function<void(BusyBox&)>& act) {
        auto* poll = new QTimer(&Window());
        QObject::connect(poll, &QTimer::timeout, [this, poll, act] {
            auto* busy = Window().findChild<BusyBox*>();
            if (!busy || !busy->isVisible()) return;
            poll->deleteLater();
            poll->stop();
            act(*busy);
        });
        poll->start(20);
    };

    whenBusy([](BusyBox& busy) {
        // The step names the lock file: it wraps, each word within the box, and the path keeps
        // its end.
        auto* step = busy.findChild<QLabel*>(QStringLiteral("BusyStep"));
        ASSERT_NE(step, nullptr);
        EXPECT_TRUE(step->wordWrap());
        for (const QString& word : step->text().split(QLatin1Char(' ')))
            EXPECT_LE(step->fontMetrics().horizontalAdvance(word), step->width())
                << word.toStdString();
        EXPECT_TRUE(step->text().contains(QStringLiteral(".lock)"))) << step->text().toStdString();
        auto* cancel = busy.findChild<QPushButton*>(QStringLiteral("BusyCancel"));
        ASSERT_NE(cancel, nullptr);
        EXPECT_TRUE(cancel->isVisible()) << "a wait can be cancelled on any driver";
        cancel->click();
    });
    dialogs.Answer("123").Answer("2").Yes();
    ChooseModel(QStringLiteral("LX520A"));
    const std::string stopped =
        "Nothing was written to the board: the wait for the board in slot " +
        std::to_string(GetStation().BoardSlot) + " of " + GetStation().ResourceName +
        " was stopped";
    EXPECT_THAT(dialogs.Messages(), ElementsAre(HasSubstr("Waiting for"), stopped));
    EXPECT_EQ(BoardImage(), board);
    EXPECT_TRUE(ReadJournal(journal.toStdString()).entries.empty());

    dialogs.Clear();
    whenBusy([this](BusyBox&) { Window().close(); });
    dialogs.Answer("124").Answer("2").Yes();
    ChooseModel(QStringLiteral("LX520A"));
    EXPECT_FALSE(Window().CommandRunning());
    EXPECT_EQ(BoardImage(), board);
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
    ShowRecordInBoxes(GetStation().form, ARecord());  // the refused record left the boxes
    dialogs.Yes();
    Trigger("mnuLoadNV");
    EXPECT_THAT(dialogs.Messages(), ElementsAre(said, said));
    EXPECT_TRUE(waiter.waits.empty());
    EXPECT_EQ(BoardImage(), board);
}

// The four models with fitted options are read back and checked in the window too: a board
// that kept nothing is a FAIL, never "complete".
TEST_F(JournaledWindow, AFittedOptionsModelOnABoardThatKeepsNothingFails) {
    const QString journal = folder.filePath(QStringLiteral("journal.jsonl"));
    BoardState board;
    board.faults.ignoreWrites = true;
    PutBoard(1, board);
    Keep(journal);

    dialogs.Answer("123").Answer("2").Answer("3").Yes().No();
    ChooseModel(QStringLiteral("LX412L"));

    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_THAT(dialogs.Messages()[0],
                ::testing::StartsWith("NonVol Load/Check Complete-FAIL\r\nModel No Loaded: "));
    EXPECT_EQ(waiter.waits, std::vector<std::int32_t>{10});
    const JournalReading reading = ReadJournal(journal.toStdString());
    ASSERT_EQ(reading.entries.size(), 1u);
    EXPECT_EQ(reading.entries[0].Result(), "FAIL");
}

// A board whose record cannot be read first is not written by the window either, and the
// window says why.
TEST_F(JournaledWindow, ABoardThatCannotBeReadFirstIsNotWritten) {
    const QString journal = folder.filePath(QStringLiteral("journal.jsonl"));
    Keep(journal);
    const NonVolImage erased = BoardImage();
    BoardState board;
    board.faults.read = -1073807339;
    PutBoard(1, board);

    dialogs.Answer("123").Answer("2").Yes();
    ChooseModel(QStringLiteral("LX520A"));
    ShowRecordInBoxes(GetStation().form, ARecord());  // the refused record left the boxes
    dialogs.Yes();  // "Load model 10520, serial 123, Rev. 2 into slot 1?"
    Trigger("mnuLoadNV");

    const std::string said =
        "Nothing was written to the board: the board's present record could not be read, so it "
        "could not be kept in the journal.\r\nFailed reading NonVol, Error = BFFF0015\r\n";
    ASSERT_EQ(dialogs.Messages().size(), 2u);
    EXPECT_THAT(dialogs.Messages()[0], ::testing::StartsWith(said));
    EXPECT_THAT(dialogs.Messages()[1], ::testing::StartsWith(said));
    EXPECT_TRUE(waiter.waits.empty());
    board.faults.read = 0;
    PutBoard(1, board);
    EXPECT_EQ(BoardImage(), erased);
    EXPECT_FALSE(QFile::exists(journal));
}

// The window's model selection and the command line's program write the same image for the
// same board, model and answers: the check sum and the sixteenth user byte, which no box
// holds, are the target board's own, even after a read of another board and Change Board
// Number.
TEST_F(JournaledWindow, TheSelectionAndProgramWriteTheSameImage) {
    const QString journal = folder.filePath(QStringLiteral("journal.jsonl"));
    NonVolRecord held = FromImage(NonVolImage{});
    held.CheckSum = 4321;
    held.UserDataArea[15] = 0x77;
    NonVolRecord other = held;
    other.CheckSum = 1111;
    other.UserDataArea[15] = 0x11;
    BoardState target;
    target.image = ToImage(held);
    BoardState elsewhere;
    elsewhere.image = ToImage(other);
    PutBoard(1, elsewhere);
    PutBoard(2, target);
    PutBoard(3, target);
    Keep(journal);

    Trigger("mnuReadNV");  // the other board, in slot 1
    dialogs.Answer("2");
    Trigger("mnuChangeBoardNumber");
    dialogs.Answer("123").Answer("2").Yes().No();
    ChooseModel(QStringLiteral("LX520A"));
    const NonVolImage windowWrote = BoardImage(2);

    std::ostringstream out;
    std::ostringstream err;
    CountingWaiter cliWaiter;
    const int status =
        RunCli({"--bench", BenchFile().string(), "--journal", journal.toStdString(), "--slot", "3",
                "program", "LX520A", "--serial", "123", "--revision", "2",
                // The window gave serial 123 to the board in slot 2 a moment ago.
                "--allow-duplicate-serial"},
               out, err, CliPorts{&clock, &cliWaiter});
    ASSERT_EQ(status, 0) << err.str();

    EXPECT_EQ(BoardImage(3), windowWrote);
    EXPECT_EQ(FromImage(windowWrote).CheckSum, 4321);
    EXPECT_EQ(FromImage(windowWrote).UserDataArea[15], 0x77);
    const JournalReading reading = ReadJournal(journal.toStdString());
    ASSERT_EQ(reading.entries.size(), 2u);
    EXPECT_EQ(reading.entries[0].before.written, reading.entries[1].before.written);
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
    // The boxes do not keep the refused record for the menu to write.
    EXPECT_NE(BoxText("NonVolSerialNumber"), QStringLiteral("123"));

    dialogs.Clear();
    // Yes to the load, No to the erase, Yes to the serial.
    dialogs.Answer("123").Answer("2").Yes().No().Yes();
    ChooseModel(QStringLiteral("LX520A"));
    const JournalReading reading = ReadJournal(journal.toStdString());
    ASSERT_EQ(reading.entries.size(), 2u);
    EXPECT_EQ(reading.entries[1].before.duplicateOf, "earlier");
    EXPECT_EQ(reading.entries[1].Result(), "PASS");
    EXPECT_EQ(FromImage(BoardImage()).SerialNumber, 123);
}

// Load Non-Vol Data writes whatever the boxes hold: the same guard as a model's load, and none
// of the window's words names an option of the command line.
TEST_F(JournaledWindow, LoadNonVolDataAsksAboutASerialGivenBeforeAndNamesNoOption) {
    const QString journal = folder.filePath(QStringLiteral("journal.jsonl"));
    GiveSerialElsewhere(journal);
    NonVolRecord holds123;
    holds123.Model = 10520;
    holds123.SerialNumber = 123;
    PutBoard(2, BoardState{ToImage(holds123), {}, {}});
    Keep(journal);
    const NonVolImage board = BoardImage();

    dialogs.Answer("2");
    Trigger("mnuChangeBoardNumber");
    Trigger("mnuReadNV");
    dialogs.Answer("1");
    Trigger("mnuChangeBoardNumber");
    dialogs.Clear();
    dialogs.Yes();  // the load; No to the erase and to the serial
    Trigger("mnuLoadNV");
    const auto asked =
        std::find_if(dialogs.Shown().begin(), dialogs.Shown().end(),
                     [](const ShownBox& box) { return box.id == QuestionId::DuplicateSerial; });
    ASSERT_NE(asked, dialogs.Shown().end());
    EXPECT_EQ(BoardImage(), board);
    EXPECT_EQ(ReadJournal(journal.toStdString()).entries.size(), 1u);
    for (const ShownBox& box : dialogs.Shown())
        EXPECT_THAT(box.text, ::testing::Not(HasSubstr("--"))) << box.text;
    EXPECT_THAT(Window().LastResult().toStdString(), HasSubstr("Slot 1: nothing written"));
    EXPECT_FALSE(Window().LastResult().contains(QStringLiteral("--")));
}

// Counts the board locks held at any moment.
class CountingLocks final : public BoardLocks {
public:
    std::unique_ptr<HeldBoardLock> Lock(const std::string&, int) override {
        ++held;
        return std::make_unique<Held>(held);
    }
    std::atomic<int> held{0};

private:
    struct Held final : HeldBoardLock {
        explicit Held(std::atomic<int>& count) : m_count(count) {}
        ~Held() override { --m_count; }
        std::atomic<int>& m_count;
    };
};

// While the technician reads a question or the verdict, no board is locked, and the verdict
// comes after the journal's entry has ended: another program never waits on a box, and a window
// closed at the verdict leaves a whole entry.
TEST_F(JournaledWindow, NoLockIsHeldAndTheEntryHasEndedWhileTheTechnicianDecides) {
    const QString journal = folder.filePath(QStringLiteral("journal.jsonl"));
    Keep(journal);
    CountingLocks locks;
    GetStation().locks = &locks;
    const auto restore = qScopeGuard([this] { GetStation().locks = nullptr; });
    struct Seen {
        std::string text;
        int locks;
        std::string result;  // of the journal's last entry
    };
    std::vector<Seen> seen;
    dialogs.onShown = [&](const ShownBox& box) {
        const JournalReading reading = ReadJournal(journal.toStdString());
        seen.push_back({box.text, locks.held.load(),
                        reading.entries.empty() ? "" : reading.entries.back().Result()});
    };
    dialogs.Answer("43").Answer("2").Yes().Yes();
    ChooseModel(QStringLiteral("LX520A"));
    dialogs.onShown = nullptr;

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].text, "Do you want to erase the Relay Odometer?");
    EXPECT_EQ(seen[1].locks, 0);
    EXPECT_EQ(seen[1].result, "");
    EXPECT_EQ(seen[2].text, "NonVol Load/Check Complete-PASS");
    EXPECT_EQ(seen[2].locks, 0);
    EXPECT_EQ(seen[2].result, "PASS");
    EXPECT_EQ(locks.held.load(), 0);
    // Asked first, the erase is journaled with the counts it clears.
    EXPECT_TRUE(ReadJournal(journal.toStdString()).entries[0].before.odometersBefore.has_value());
}

// A read-back that failed is a driver failure: no value the board never gave ("Read: 0") in the
// box, on the status line, in the verdict panel or in the journal.
TEST_F(JournaledWindow, AReadBackThatFailedInventsNoValue) {
    const QString journal = folder.filePath(QStringLiteral("journal.jsonl"));
    Keep(journal);
    waiter.onWait = [this] {
        Bench bench = LoadBench(BenchFile());
        bench.slots.at(1)->faults.read = 5;
        SaveBench(BenchFile(), bench);
    };
    dialogs.Answer("43").Answer("2").Yes().No();
    ChooseModel(QStringLiteral("LX520A"));
    waiter.onWait = nullptr;

    for (const std::string& message : dialogs.Messages()) {
        EXPECT_THAT(message, ::testing::Not(HasSubstr("Read: ")));
        EXPECT_THAT(message, ::testing::Not(HasSubstr("Complete-")));
    }
    ASSERT_FALSE(dialogs.Messages().empty());
    EXPECT_THAT(dialogs.Messages().back(),
                ::testing::AllOf(::testing::StartsWith(kNotReadBack),
                                 HasSubstr("Failed reading NonVol, Error = 5"),
                                 HasSubstr("Simulated fault")));
    EXPECT_THAT(Window().LastResult().toStdString(),
                ::testing::StartsWith("Slot 1: DRIVER FAILURE: the board could not be read back"));
    EXPECT_EQ(Window().VerdictWord(), QStringLiteral("NOT CHECKED"));
    const JournalReading reading = ReadJournal(journal.toStdString());
    ASSERT_EQ(reading.entries.size(), 1u);
    EXPECT_EQ(reading.entries[0].Result(), "driver failure");
    ASSERT_TRUE(reading.entries[0].after.has_value());
    EXPECT_TRUE(reading.entries[0].after->differences.empty());
}

}  // namespace
}  // namespace telk::testing
