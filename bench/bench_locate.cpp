// Point location (findClosestCell) on generated grids and on the levels' query points.
#include "bench/bench_data.h"

#include "bench/bench_stats.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

/// Query points per grid; a power of two so the loop index wraps with a mask.
constexpr std::size_t kGridPoints = 1 << 16;

struct LinkedGrid {
    NavMeshCore mesh;
    std::vector<vector3> points;
};

// Keeps one grid per cell count for the whole process, because the library may call the benchmark
// function several times while it settles on an iteration count. An empty slot means the grid is
// not built yet.
LinkedGrid& linkedGrid(std::int64_t cells) {
    static std::map<std::int64_t, std::unique_ptr<LinkedGrid>> grids;
    std::unique_ptr<LinkedGrid>& slot = grids[cells];
    if (!slot) {
        slot.reset(new LinkedGrid());
        int rows = 0, cols = 0;
        gridShape(cells, rows, cols);
        addGrid(slot->mesh, rows, cols);
        slot->mesh.linkCells();
        slot->points = gridPoints(rows, cols, kGridPoints, 7u);
        slot->mesh.findClosestCell(slot->points[0]);  // any one-off preparation happens here
    }
    return *slot;
}

void locateGrid(benchmark::State& state) {
    LinkedGrid& grid = linkedGrid(state.range(0));
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index without a branch or a division, which would show in a time of
        // nanoseconds: 65535 is the last point, and 65536 & 65535 is 0 again.
        benchmark::DoNotOptimize(grid.mesh.findClosestCell(grid.points[i++ & (kGridPoints - 1)]));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(locateGrid)->ComputeStatistics("fastest", fastestOf)
    ->Name("locate/grid")
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kNanosecond);

void locateLevel(benchmark::State& state, const std::string& name) {
    std::string why;
    BenchLevel* level = benchLevel(name, why);
    if (level == nullptr) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::vector<vector3> points;
    // Both ends of a pair are looked up, so a level with 100 queries gives 200 points.
    for (const BenchQuery& q : level->queries) {
        points.push_back(q.start);
        points.push_back(q.end);
    }
    // An untimed first lookup, as for the grids, keeps one-off preparation out of the loop. It
    // needs at least one query in the level.
    level->mesh.findClosestCell(points[0]);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(level->mesh.findClosestCell(points[i]));
        // The number of points depends on the query file and need not be a power of two, so the
        // index is reset by comparison instead of a mask.
        if (++i == points.size()) i = 0;
    }
}

const bool registered = [] {
    for (const std::string& name : benchLevelNames()) {
        withFastest(benchmark::RegisterBenchmark(("locate/" + name).c_str(), locateLevel, name))
            ->Unit(benchmark::kNanosecond);
    }
    return true;
}();

}  // namespace
