// NavQuery's batches on a worker pool: per pair (or point) costs on one worker and on eight, on
// the levels and on a 1,000,000-cell grid, beside fullQuery/* and locate/* (the same work
// one call at a time on the mesh itself).
#include "bench/bench_data.h"

#include "bench/bench_stats.h"
#include "query/NavQuery.h"
#include "query/NavWorkerPool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

/// Pairs on the big grid; each ends within kGridReach units of its start in x and y, as an
/// agent's trip would, so a pair costs about as much as on a level.
constexpr std::size_t kGridPairs = 100000;
constexpr float kGridReach = 12.0f;
// gridShape makes this 500 rows of 1000 columns, two cells to a square.
constexpr std::int64_t kGridCells = 1000000;

// starts[i] belongs with ends[i]. They are separate arrays because getPathBatch takes two pointers
// and one count, so both must have the same length.
struct PairBatch {
    std::vector<vector3> starts, ends;
};

PairBatch levelPairs(const BenchLevel& level) {
    PairBatch batch;
    for (const BenchQuery& q : level.queries) {
        batch.starts.push_back(q.start);
        batch.ends.push_back(q.end);
    }
    return batch;
}

struct BigGrid {
    NavMeshCore mesh;
    PairBatch pairs;
};

// Built on first use and then kept, so the runs with one and with eight workers answer the same
// pairs on the same mesh.
BigGrid& bigGrid() {
    static std::unique_ptr<BigGrid> grid;
    if (!grid) {
        grid.reset(new BigGrid());
        int rows = 0, cols = 0;
        gridShape(kGridCells, rows, cols);
        addGrid(grid->mesh, rows, cols);
        grid->mesh.linkCells();
        grid->pairs.starts = gridPoints(rows, cols, kGridPairs, 23u);
        // A second generator with its own seed, so the steps do not replay the numbers that placed
        // the starts.
        std::mt19937 rng(29u);
        std::uniform_real_distribution<float> step(-kGridReach, kGridReach);
        for (const vector3& s : grid->pairs.starts) {
            // The clamp keeps ends inside the grid's border. With 1000 columns, a start at x = 995
            // and a step of 10 would reach 1005 and is pulled back to 999.99; a start at 3 with a
            // step of -10 ends at 0.01.
            const float x = std::min(std::max(s.x + step(rng), 0.01f), static_cast<float>(cols) - 0.01f);
            const float y = std::min(std::max(s.y + step(rng), 0.01f), static_cast<float>(rows) - 0.01f);
            grid->pairs.ends.emplace_back(x, y, 0.1f);
        }
        // One lookup here, so that preparation made on first use is not timed in whichever batch
        // runs first.
        grid->mesh.findClosestCell(grid->pairs.starts[0]);
    }
    return *grid;
}

// The pool, the query and the output vectors are made once, outside the timed loop, and reused by
// each batch, so starting workers is not part of the measured time.
void runPathBatches(benchmark::State& state, const NavMeshCore& mesh, const PairBatch& pairs) {
    const unsigned workers = static_cast<unsigned>(state.range(0));
    NavWorkerPool pool(workers);
    NavQuery query(mesh);
    std::vector<vector3> points;
    std::vector<std::int64_t> offsets;
    const std::size_t n = pairs.starts.size();
    query.getPathBatch(pool, pairs.starts.data(), pairs.ends.data(), n, points, offsets);  // states sized
    for (auto _ : state) {
        query.getPathBatch(pool, pairs.starts.data(), pairs.ends.data(), n, points, offsets);
        benchmark::DoNotOptimize(points.data());
    }
    // The rate is pairs per second, and kInvert turns it into seconds per pair: 100000 pairs in a
    // batch of 200 ms show as 2 microseconds.
    state.counters["per_pair"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Reported beside the times because eight workers cannot run at once on fewer than eight
    // cores.
    state.counters["cores"] = NavWorkerPool::availableCores();
}

void pathBatchLevel(benchmark::State& state, const std::string& name) {
    std::string why;
    BenchLevel* level = benchLevel(name, why);
    if (level == nullptr) {
        state.SkipWithError(why.c_str());
        return;
    }
    // The temporary batch lives until runPathBatches returns, so passing it by reference is
    // enough.
    runPathBatches(state, level->mesh, levelPairs(*level));
}

void pathBatchGrid(benchmark::State& state) {
    BigGrid& grid = bigGrid();
    runPathBatches(state, grid.mesh, grid.pairs);
}
// Real time is needed because the library's default CPU time covers the calling thread and would
// miss work done on the pool's threads.
BENCHMARK(pathBatchGrid)->ComputeStatistics("fastest", fastestOf)->Name("queryPathBatch/grid1000000")
    ->ArgName("workers")->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

void pointBatchLevel(benchmark::State& state, const std::string& name) {
    std::string why;
    BenchLevel* level = benchLevel(name, why);
    if (level == nullptr) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::vector<vector3> points;
    for (const BenchQuery& q : level->queries) {
        points.push_back(q.start);
        points.push_back(q.end);
    }
    NavWorkerPool pool(static_cast<unsigned>(state.range(0)));
    NavQuery query(level->mesh);
    // closestPointBatch gets bare pointers for its results, so both arrays are sized beforehand to
    // one entry per point.
    std::vector<vector3> placed(points.size());
    std::vector<std::int32_t> cells(points.size());
    level->mesh.findClosestCell(points[0]);
    for (auto _ : state) {
        query.closestPointBatch(pool, points.data(), points.size(), placed.data(), cells.data());
        benchmark::DoNotOptimize(cells.data());
    }
    // Divides by points, not pairs; each query supplies two of them.
    state.counters["per_point"] = benchmark::Counter(
        static_cast<double>(points.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const bool registered = [] {
    for (const std::string& name : benchLevelNames()) {
        withFastest(benchmark::RegisterBenchmark(("queryPathBatch/" + name).c_str(), pathBatchLevel, name))
            ->ArgName("workers")->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
        // Points are timed with one worker, while the path batches above run with one and with
        // eight.
        withFastest(benchmark::RegisterBenchmark(("queryPointBatch/" + name).c_str(), pointBatchLevel, name))
            ->ArgName("workers")->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
