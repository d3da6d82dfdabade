// What the benchmarks that run under a QApplication share.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <functional>
#include <vector>

#include "benchmarks/BareWindow.h"

namespace telk::bench {

/// The median of the values, 0 for none.
inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

/// Runs the benchmarks the command line asks for under a QApplication (offscreen unless a
/// platform was chosen), after `warmUp` when there is one.
inline int RunUnderQApplication(int argc, char* argv[], const std::function<void()>& warmUp = {}) {
    UseOffscreenUnlessChosen();
    QApplication application(argc, argv);
    if (warmUp) warmUp();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace telk::bench
