#pragma once

// The main() of a benchmark that runs the program in its own process: Google
// Benchmark inside a Qt application on the offscreen platform.
#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace vy::bench {

inline int RunQtBenchmarks(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qt(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The program's objects go with the process; what was printed goes out first.
    std::cout.flush();
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace vy::bench
