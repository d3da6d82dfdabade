// What a whole load and check costs beyond its 10-tick wait: assembling the record from the
// boxes, the download, the read-back with its display and odometers, and the comparison, against
// the simulated carrier (whose bench file is written and read at every call).
//
// Measured in one run with a waiter that returns at once, and with the window's own tick waiter:
// the wait alone and the whole load with that wait, paired. The whole less the wait is what the
// load adds to its wait in the window, timer and event dispatch included.
#include "operations/LoadAndCheck.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/QtWaiter.h"
#include "benchmarks/QtBenchmarks.h"
#include "nonvol/NonVolImage.h"
#include "operations/BoxText.h"
#include "simulator/BenchFile.h"
#include "simulator/SimulatedCarrier.h"
#include "station/Station.h"

namespace {

namespace fs = std::filesystem;

// Answers like a technician who keeps the odometers: No to every question, the default to
// every input.
class AnswerNo final : public telk::Dialogs {
public:
    std::string InputBox(std::string_view, std::string_view,
                         std::string_view defaultText) override {
        return std::string(defaultText);
    }
    void MessageBox(std::string_view text, std::string_view) override { lastMessage = text; }
    bool AskYesNo(std::string_view, std::string_view) override { return false; }
    std::optional<std::string> SaveFileName(std::string_view, std::string_view,
                                            std::string_view) override {
        return std::nullopt;
    }
    std::string lastMessage;
};

class NoWait final : public telk::Waiter {
public:
    void WaitTicks(std::int32_t) override {}
};

class TodayClock final : public telk::Clock {
public:
    telk::CivilDate Today() override { return {2020, 3, 15}; }
};

telk::NonVolRecord SampleRecord() {
    telk::NonVolRecord record;
    record.Model = 10520;
    record.MaxRelays = 27;
    record.Operate = 20000;
    record.SerialNumber = 123456;
    record.HwRev = 2;
    record.IdLength = 19;
    record.ID = "Quillon Devices Co." + std::string(20, ' ');
    record.MfgDate = 11375;
    record.MaintDate = 11375;
    record.RelayMap = {255, 255, 255, 7};
    record.UserDataArea = {'U', 'S', 'E', 'R', ' ', 'D', 'A', 'T',
                           'A', ' ', 'A', 'R', 'E', 'A', ' ', ' '};
    return record;
}

// The folder of the bench file; TELK_BENCH_FOLDER chooses it (scripts/bench points it at a
// memory file system so that the disk's flushes on rename are not counted as the program's).
fs::path BenchFolder() {
    std::random_device random;
    const char* chosen = std::getenv("TELK_BENCH_FOLDER");
    const fs::path parent =
        chosen != nullptr && *chosen != '\0' ? fs::path(chosen) : fs::temp_directory_path();
    return parent / ("telk-load-bench-" + std::to_string(random()));
}

// A board in slot 1 of a fresh bench, the session open and the sample record in the boxes.
class LoadBench {
public:
    explicit LoadBench(telk::Waiter& waiter)
        : m_folder(BenchFolder()),
          m_carrier((MakeBench(m_folder), m_folder / "bench.json")),
          m_station(m_carrier, m_dialogs, waiter, m_clock) {
        m_opened = m_carrier.Init("VXI0::17::INSTR", 0, 0, m_station.DriverSession) == 0;
        m_station.BoardSlot = 1;
        telk::ShowRecordInBoxes(m_station.form, SampleRecord());
    }
    ~LoadBench() {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    LoadBench(const LoadBench&) = delete;
    LoadBench& operator=(const LoadBench&) = delete;

    bool Opened() const { return m_opened; }
    bool LoadAndCheck() { return telk::LoadAndCheck(m_station); }
    bool Passed() const { return m_dialogs.lastMessage == "NonVol Load/Check Complete-PASS"; }

private:
    static void MakeBench(const fs::path& folder) {
        fs::create_directories(folder);
        telk::Bench bench = telk::DefaultBench();
        telk::BoardState board;
        board.image = telk::ToImage(SampleRecord());
        board.odometers = std::vector<std::int32_t>(27, 1000);
        bench.slots.at(1) = board;
        telk::SaveBench(folder / "bench.json", bench);
    }

    fs::path m_folder;
    AnswerNo m_dialogs;
    TodayClock m_clock;
    telk::SimulatedCarrier m_carrier;
    telk::Station m_station;
    bool m_opened = false;
};

void BM_LoadAndCheck(benchmark::State& state) {
    NoWait waiter;
    LoadBench bench(waiter);
    if (!bench.Opened()) state.SkipWithError("the simulated carrier did not open");
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.LoadAndCheck());
    }
    if (!bench.Passed()) state.SkipWithError("the load did not pass");
}
BENCHMARK(BM_LoadAndCheck)->Unit(benchmark::kMicrosecond);

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// With the window's waiter: each iteration times the 10-tick wait alone, then the whole load
// and check. The timer's ticks wander by more than the load costs, so the two are paired and
// their medians kept: wait_ms, whole_ms and beyond_ms (the median of whole less wait, pair by
// pair). The iteration time is the whole load.
void BM_LoadAndCheckBeyondTickWait(benchmark::State& state) {
    telk::QtWaiter waiter;
    LoadBench bench(waiter);
    if (!bench.Opened()) state.SkipWithError("the simulated carrier did not open");
    std::vector<double> waits, wholes, beyonds;
    for (auto _ : state) {
        const auto start = Clock::now();
        waiter.WaitTicks(10);
        const auto waited = Clock::now();
        benchmark::DoNotOptimize(bench.LoadAndCheck());
        const auto loaded = Clock::now();
        const double wait = Milliseconds(waited - start);
        const double whole = Milliseconds(loaded - waited);
        waits.push_back(wait);
        wholes.push_back(whole);
        beyonds.push_back(whole - wait);
        state.SetIterationTime(whole / 1000.0);
    }
    if (!bench.Passed()) state.SkipWithError("the load did not pass");
    state.counters["wait_ms"] = telk::bench::Median(waits);
    state.counters["whole_ms"] = telk::bench::Median(wholes);
    state.counters["beyond_ms"] = telk::bench::Median(beyonds);
}
BENCHMARK(BM_LoadAndCheckBeyondTickWait)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The tick wait dispatches window events, so a window application runs underneath.
int main(int argc, char* argv[]) { return telk::bench::RunUnderQApplication(argc, argv); }
