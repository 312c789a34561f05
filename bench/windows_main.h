#pragma once
// The main of a benchmark program that shows windows: they go on no screen
// unless one is asked for (QT_QPA_PLATFORM).

#include <benchmark/benchmark.h>

#include <QApplication>

#define QUORLEN_BENCHMARK_WITH_WINDOWS_MAIN()                                                    \
  int main(int argc, char** argv) {                                                              \
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen"); \
    QApplication app(argc, argv);                                                                \
    benchmark::Initialize(&argc, argv);                                                          \
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;                            \
    benchmark::RunSpecifiedBenchmarks();                                                         \
    benchmark::Shutdown();                                                                       \
    return 0;                                                                                    \
  }
