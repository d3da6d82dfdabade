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
#include <filesystem>
#include <string>
#include <vector>

#include "app/QtWaiter.h"
#include "benchmarks/QtBenchmarks.h"
#include "nonvol/NonVolImage.h"
#include "operations/BoxText.h"
#include "simulator/BenchFile.h"
#include "simulator/SimulatedCarrier.h"
#include "station/Station.h"
#include "tests/support/StubPorts.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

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
    record.RelayMap = {255, 255, 255, 7};
    record.UserDataArea = {'U', 'S', 'E', 'R', ' ', 'D', 'A', 'T',
                           'A', ' ', 'A', 'R', 'E', 'A', ' ', ' '};
    return record;
}

// A board in slot 1 of a fresh bench, the session open and the sample record in the boxes.
class LoadBench {
public:
    explicit LoadBench(telk::Waiter& waiter)
        : m_carrier((MakeBench(m_folder.Path()), m_folder / "bench.json")),
          m_station(m_carrier, m_dialogs, waiter, m_clock) {
        m_opened = m_carrier.Init("VXI0::17::INSTR", 0, 0, m_station.DriverSession) == 0;
        m_station.BoardSlot = 1;
        telk::ShowRecordInBoxes(m_station.form, SampleRecord());
    }
    ~LoadBench() = default;
    LoadBench(const LoadBench&) = delete;
    LoadBench& operator=(const LoadBench&) = delete;

    bool Opened() const { return m_opened; }
    bool LoadAndCheck() {
        m_passed = telk::LoadAndCheck(m_station).verdict == telk::Verdict::Pass;
        return m_passed;
    }
    bool Passed() const { return m_passed; }

private:
    static void MakeBench(const fs::path& folder) {
        telk::Bench bench = telk::DefaultBench();
        telk::BoardState board;
        board.image = telk::ToImage(SampleRecord());
        board.odometers = std::vector<std::int32_t>(27, 1000);
        bench.slots.at(1) = board;
        telk::SaveBench(folder / "bench.json", bench);
    }

    // In the system's temporary folder: scripts/bench points TMPDIR at a memory file system, so
    // that the disk's flushes of the rewritten bench file are not counted as the load's.
    telk::testing::TempFolder m_folder;
    telk::testing::DefaultDialogs m_dialogs;  // No to the odometer question
    telk::testing::FixedDay m_clock;
    telk::SimulatedCarrier m_carrier;
    telk::Station m_station;
    bool m_opened = false;
    bool m_passed = false;
};

void BM_LoadAndCheck(benchmark::State& state) {
    telk::testing::NoWaiter waiter;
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
