// What a whole load and check costs beyond its 10-tick wait: assembling the record from the
// boxes, the download, the read-back with its display and odometers, and the comparison, against
// the simulated carrier (whose bench file is written and read at every call). The wait itself
// needs the window's timer, so the waiter here returns at once.
#include "operations/LoadAndCheck.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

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

void BM_LoadAndCheck(benchmark::State& state) {
    std::random_device random;
    const fs::path folder =
        fs::temp_directory_path() / ("telk-load-bench-" + std::to_string(random()));
    fs::create_directories(folder);
    const fs::path benchFile = folder / "bench.json";
    {
        telk::Bench bench = telk::DefaultBench();
        telk::BoardState board;
        board.image = telk::ToImage(SampleRecord());
        board.odometers = std::vector<std::int32_t>(27, 1000);
        bench.slots.at(1) = board;
        telk::SaveBench(benchFile, bench);
    }

    telk::SimulatedCarrier carrier(benchFile);
    AnswerNo dialogs;
    NoWait waiter;
    TodayClock clock;
    telk::Station station(carrier, dialogs, waiter, clock);
    if (carrier.Init("VXI0::17::INSTR", 0, 0, station.DriverSession) != 0)
        state.SkipWithError("the simulated carrier did not open");
    station.BoardSlot = 1;
    telk::ShowRecordInBoxes(station.form, SampleRecord());

    for (auto _ : state) {
        benchmark::DoNotOptimize(telk::LoadAndCheck(station));
    }
    if (dialogs.lastMessage != "NonVol Load/Check Complete-PASS")
        state.SkipWithError("the load did not pass");

    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
BENCHMARK(BM_LoadAndCheck)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
