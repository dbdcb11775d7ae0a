// The statistics every benchmark reports over its repetitions: besides the median, the fastest
// repetition, which on a shared and busy machine is the one least disturbed by other work.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

inline double fastestOf(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

/// Adds the "fastest" statistic to a benchmark registered at run time.
inline benchmark::internal::Benchmark* withFastest(benchmark::internal::Benchmark* b) {
    return b->ComputeStatistics("fastest", fastestOf);
}
