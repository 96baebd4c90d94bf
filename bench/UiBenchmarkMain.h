#pragma once
// The main function of a benchmark that draws through the window layer: the offscreen
// platform unless the caller chose another, the toolkit started once, then the benchmarks.

#include "platform/ui/Application.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace suite::bench {

inline int RunUiBenchmarks(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::ui::InitUi(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace suite::bench
