// The window's start until it is first on screen, against the bare window built beside it in the
// same process: station on the simulated carrier, the catalogue, the start-up close, the window
// with its boxes and menus, shown and drawn once. Both run after a warm-up of each, so Qt's
// one-time costs (platform, fonts, style) fall on neither; what remains is what each window
// itself costs to build and show.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/NonVolApplication.h"
#include "benchmarks/BareWindow.h"
#include "simulator/SimulatedCarrier.h"

namespace {

// The start-up shows no box on a healthy bench; one that did would be counted here.
class NoBoxes final : public telk::Dialogs {
public:
    std::string InputBox(std::string_view, std::string_view, std::string_view) override {
        ++boxes;
        return {};
    }
    void MessageBox(std::string_view, std::string_view) override { ++boxes; }
    bool AskYesNo(std::string_view, std::string_view) override {
        ++boxes;
        return false;
    }
    std::optional<std::string> SaveFileName(std::string_view, std::string_view,
                                            std::string_view) override {
        ++boxes;
        return std::nullopt;
    }
    int boxes = 0;
};

class NoWait final : public telk::Waiter {
public:
    void WaitTicks(std::int32_t) override {}
};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

void BM_WindowStart(benchmark::State& state) {
    QTemporaryDir folder;
    const std::filesystem::path benchFile =
        folder.filePath(QStringLiteral("bench.json")).toStdString();
    NoBoxes dialogs;
    NoWait waiter;
    telk::SystemClock clock;
    for (auto _ : state) {
        const auto start = Clock::now();
        telk::SimulatedCarrier carrier(benchFile);
        telk::NonVolApplication program(carrier, dialogs, waiter, clock);
        program.Window().setWindowTitle(telk::MainWindowTitle());
        const bool shown = telk::bench::ShowUntilExposed(program.Window());
        state.SetIterationTime(Seconds(Clock::now() - start));
        if (!shown) state.SkipWithError("the window was not exposed");
        state.counters["widgets"] =
            static_cast<double>(program.Window().findChildren<QWidget*>().size());
    }
    if (dialogs.boxes != 0) state.SkipWithError("the start-up showed a box");
}
BENCHMARK(BM_WindowStart)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareWindowStart(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto window = telk::bench::BuildBareWindow();
        const bool shown = telk::bench::ShowUntilExposed(*window);
        state.SetIterationTime(Seconds(Clock::now() - start));
        if (!shown) state.SkipWithError("the window was not exposed");
    }
}
BENCHMARK(BM_BareWindowStart)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char* argv[]) {
    telk::bench::UseOffscreenUnlessChosen();
    QApplication application(argc, argv);
    {
        // Warm-up: the first window of a process pays for Qt's own start.
        const auto bare = telk::bench::BuildBareWindow();
        telk::bench::ShowUntilExposed(*bare);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
