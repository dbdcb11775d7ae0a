// Linking: the whole pass over generated grids and over the three levels, each on a fresh mesh.
#include "bench/bench_data.h"

#include "bench/bench_stats.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

/// Times linkCells alone on a fresh mesh per iteration; filling and destroying it are untimed.
template <typename Fill>
void timeLinking(benchmark::State& state, Fill fill) {
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<NavMeshCore> mesh(new NavMeshCore());
        fill(*mesh);
        state.ResumeTiming();
        mesh->linkCells();
        // Reading a link keeps the linking's result in use for the optimizer; fill must therefore
        // add at least one cell.
        benchmark::DoNotOptimize(mesh->getCell(0)->link(0));
        state.PauseTiming();
        // Destroyed here, while the clock is stopped; left to the end of the scope, the destructor
        // would run in timed code.
        mesh.reset();
        state.ResumeTiming();
    }
}

void linkGrid(benchmark::State& state) {
    int rows = 0, cols = 0;
    gridShape(state.range(0), rows, cols);
    timeLinking(state, [&](NavMeshCore& mesh) { addGrid(mesh, rows, cols); });
    state.SetComplexityN(state.range(0));
    // The library multiplies the cell count by the iterations and divides by the timed seconds,
    // giving cells linked per second.
    state.counters["cells_per_s"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                       benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(linkGrid)->ComputeStatistics("fastest", fastestOf)
    ->Name("link/grid")
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

void linkLevel(benchmark::State& state, const std::string& name) {
    std::string why;
    BenchLevel* level = benchLevel(name, why);
    if (level == nullptr) {
        state.SkipWithError(why.c_str());
        return;
    }
    // The level's own mesh is already linked, so its surface is added to a new mesh instead.
    timeLinking(state, [&](NavMeshCore& mesh) { addSurface(mesh, level->surface); });
}

// Registers during static initialisation, before main runs the benchmarks; no level file is read
// until linkLevel itself runs.
const bool registered = [] {
    for (const std::string& name : benchLevelNames()) {
        withFastest(benchmark::RegisterBenchmark(("link/" + name).c_str(), linkLevel, name))
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
