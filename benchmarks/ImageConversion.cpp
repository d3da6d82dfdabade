// What the record's image conversion costs next to the plain copy of its 132 bytes it replaces.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "nonvol/NonVolImage.h"

namespace {

// A record with every field given a value, so that the conversion has something to carry in each
// part of the image.
telk::NonVolRecord SampleRecord() {
    telk::NonVolRecord record;
    record.Model = 10520;
    record.MaxRelays = 64;
    record.SerialNumber = 123456;
    record.HwRev = 2;
    record.IdLength = 19;
    // IdLength counts the 19 characters ahead of the 20 spaces of padding.
    record.ID = "Quillon Devices Co." + std::string(20, ' ');
    record.MfgDate = 6307;
    record.UserDataArea = {'U', 'S', 'E', 'R', ' ', 'D', 'A', 'T',
                           'A', ' ', 'A', 'R', 'E', 'A', ' ', ' '};
    record.MicroStatus = {-2, 7};
    return record;
}

// Each iteration converts the previous iteration's result back and forth, so the work depends on
// itself and cannot be hoisted out of the loop.
void BM_ToImageFromImage(benchmark::State& state) {
    telk::NonVolRecord record = SampleRecord();
    for (auto _ : state) {
        benchmark::DoNotOptimize(record);
        const telk::NonVolImage image = telk::ToImage(record);
        record = telk::FromImage(image);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ToImageFromImage);

// The yardstick: one copy of kImageSize bytes between two images built once, outside the loop.
void BM_CopyImage(benchmark::State& state) {
    const telk::NonVolImage source = telk::ToImage(SampleRecord());
    telk::NonVolImage target{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.data());
        std::memcpy(target.data(), source.data(), telk::kImageSize);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyImage);

}  // namespace

// Supplies main, which runs the benchmarks the command line selects.
BENCHMARK_MAIN();
