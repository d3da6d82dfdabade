// The window's start until it is first on screen, against the bare window built beside it in the
// same process, the two started in turns: station on the simulated carrier, the catalogue,
// the start-up close, the window with its boxes and menus, shown and drawn once. Both run after a
// warm-up of each, so Qt's one-time costs (platform, fonts, style) fall on neither; what remains is
// what each window itself costs to build and show.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <optional>
#include <vector>

#include "app/NonVolApplication.h"
#include "benchmarks/QtBenchmarks.h"
#include "simulator/SimulatedCarrier.h"
#include "tests/support/StubPorts.h"
#include "tests/support/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// Starts the window program's window once on a bench file in `folder`; its start in seconds,
// or nothing when it showed a box or was not exposed.
std::optional<double> StartWindow(const telk::testing::TempFolder& folder) {
    // The start-up shows no box on a healthy bench; one that did is counted here.
    telk::testing::DefaultDialogs dialogs;
    telk::testing::NoWaiter waiter;
    telk::SystemClock clock;
    const auto start = Clock::now();
    telk::SimulatedCarrier carrier(folder / "bench.json");
    telk::NonVolApplication program(carrier, dialogs, waiter, clock);
    const bool shown = telk::bench::ShowUntilExposed(program.Window());
    const double seconds = Seconds(Clock::now() - start);
    if (!shown || dialogs.boxes != 0) return std::nullopt;
    return seconds;
}

// The same for the bare window.
std::optional<double> StartBareWindow() {
    const auto start = Clock::now();
    const auto window = telk::bench::BuildBareWindow();
    const bool shown = telk::bench::ShowUntilExposed(*window);
    const double seconds = Seconds(Clock::now() - start);
    if (!shown) return std::nullopt;
    return seconds;
}

// The two in turns, so that a stretch of a busier machine falls on both: each iteration
// starts the bare window, then the program's window. Counters: the medians window_ms and
// bare_ms, and ratio, the median of the iterations' window-to-bare ratios. The iteration time
// is the program's window.
void BM_WindowStartBesideBare(benchmark::State& state) {
    const telk::testing::TempFolder folder;
    std::vector<double> windows, bares, ratios;
    for (auto _ : state) {
        const std::optional<double> bare = StartBareWindow();
        const std::optional<double> window = StartWindow(folder);
        if (!bare || !window) {
            state.SkipWithError("a window showed a box or was not exposed");
            break;
        }
        bares.push_back(*bare * 1000);
        windows.push_back(*window * 1000);
        ratios.push_back(*window / *bare);
        state.SetIterationTime(*window);
    }
    state.counters["window_ms"] = telk::bench::Median(windows);
    state.counters["bare_ms"] = telk::bench::Median(bares);
    state.counters["ratio"] = telk::bench::Median(ratios);
}
BENCHMARK(BM_WindowStartBesideBare)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char* argv[]) {
    // The first window of a process pays for Qt's own start.
    return telk::bench::RunUnderQApplication(argc, argv, [] {
        const auto bare = telk::bench::BuildBareWindow();
        telk::bench::ShowUntilExposed(*bare);
    });
}
