// Segment walking: hasLineOfSight and resolveMotion from each query's start toward its end,
// on the levels and on grids (segments up to kGridReach long there); and NavQuery's sight and
// motion on the levels, whole calls from the points as given (both point locations included).
#include "bench/bench_data.h"

#include "bench/bench_stats.h"
#include "query/NavQuery.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>

namespace {

/// Segments per grid and their largest extent in x and y.
constexpr std::size_t kGridSegments = 4096;
// The limit holds for x and y separately, so a diagonal segment can reach about 28.3 (20 times the
// square root of 2).
constexpr float kGridReach = 20.0f;

// A walk to time: the start is already snapped to the mesh and comes with its cell, while the end
// is the raw target with no cell, since the walk itself has to find how far it gets.
struct Segment {
    vector3 start;
    NavCell* startCell;
    vector3 end;
};

std::vector<Segment> levelSegments(const BenchLevel& level) {
    std::vector<Segment> segments;
    for (const BenchQuery& q : level.queries) {
        NavCell* cell = nullptr;
        // Snapping gives the point and its cell together, so the two agree when the walk starts
        // from them. It is done here, ahead of the timed loops.
        const vector3 onMesh = level.mesh.snapPointToMesh(cell, q.start);
        segments.push_back({onMesh, cell, q.end});
    }
    return segments;
}

struct GridSegments {
    NavMeshCore mesh;
    std::vector<Segment> segments;
};

// Makes the mesh and its segments once per size and keeps them, so sightGrid and motionGrid walk
// exactly the same segments, and repeated calls by the library don't pay for the build again.
GridSegments& gridSegments(std::int64_t cells) {
    static std::map<std::int64_t, std::unique_ptr<GridSegments>> grids;
    std::unique_ptr<GridSegments>& slot = grids[cells];
    if (!slot) {
        slot.reset(new GridSegments());
        int rows = 0, cols = 0;
        gridShape(cells, rows, cols);
        addGrid(slot->mesh, rows, cols);
        slot->mesh.linkCells();
        const std::vector<vector3> starts = gridPoints(rows, cols, kGridSegments, 13u);
        // A fixed seed gives the same segments on every run with one standard library. Another
        // library may turn the same random numbers into other floats, so compare timings from the
        // same build setup.
        std::mt19937 rng(17u);
        std::uniform_real_distribution<float> reach(-kGridReach, kGridReach);
        for (const vector3& s : starts) {
            NavCell* cell = nullptr;
            const vector3 onMesh = slot->mesh.snapPointToMesh(cell, s);
            // The end is offset from the drawn point s, not from the snapped one, and keeps its
            // height. Nothing clamps it to the grid, so a segment that starts near the rim may
            // lead off the mesh.
            slot->segments.push_back({onMesh, cell, vector3(s.x + reach(rng), s.y + reach(rng), s.z)});
        }
    }
    return *slot;
}

void runSight(benchmark::State& state, const NavMeshCore& mesh, const std::vector<Segment>& segments) {
    std::size_t i = 0, seen = 0;
    for (auto _ : state) {
        const Segment& s = segments[i];
        // Summing the answers also puts each result to use, so the call can't be dropped as dead
        // code.
        seen += mesh.hasLineOfSight(s.startCell, s.start, s.end) ? 1 : 0;
        if (++i == segments.size()) i = 0;
    }
    // The average is the share of segments in sight, from 0 to 1: 3 seen in 4 iterations give
    // 0.75. A shift in it between runs means the walks differ, not just their speed.
    state.counters["in_sight"] = benchmark::Counter(static_cast<double>(seen), benchmark::Counter::kAvgIterations);
}

void runMotion(benchmark::State& state, const NavMeshCore& mesh, const std::vector<Segment>& segments) {
    std::size_t i = 0;
    for (auto _ : state) {
        const Segment& s = segments[i];
        // The end and its cell are passed as fresh local variables, so whatever the call writes to
        // them leaves the stored segment alone, and the next round over the list walks to the same
        // target.
        vector3 end = s.end;
        NavCell* endCell = nullptr;
        mesh.resolveMotion(s.start, s.startCell, end, endCell);
        benchmark::DoNotOptimize(endCell);
        if (++i == segments.size()) i = 0;
    }
}

void sightGrid(benchmark::State& state) {
    GridSegments& grid = gridSegments(state.range(0));
    runSight(state, grid.mesh, grid.segments);
}
// No unit is set, so times come out in the library's default, nanoseconds, unlike the microseconds
// of the path searches.
BENCHMARK(sightGrid)->ComputeStatistics("fastest", fastestOf)->Name("hasLineOfSight/grid")->RangeMultiplier(10)->Range(1000, 1000000);

void motionGrid(benchmark::State& state) {
    GridSegments& grid = gridSegments(state.range(0));
    runMotion(state, grid.mesh, grid.segments);
}
BENCHMARK(motionGrid)->ComputeStatistics("fastest", fastestOf)->Name("resolveMotion/grid")->RangeMultiplier(10)->Range(1000, 1000000);

void sightLevel(benchmark::State& state, const std::string& name) {
    std::string why;
    BenchLevel* level = benchLevel(name, why);
    // The return is needed as well as the skip: SkipWithError only marks the state, and the code
    // below dereferences level.
    if (level == nullptr) {
        state.SkipWithError(why.c_str());
        return;
    }
    // The segments are made anew on each call of this function, but before runSight enters its
    // timed loop.
    runSight(state, level->mesh, levelSegments(*level));
}

void motionLevel(benchmark::State& state, const std::string& name) {
    std::string why;
    BenchLevel* level = benchLevel(name, why);
    if (level == nullptr) {
        state.SkipWithError(why.c_str());
        return;
    }
    runMotion(state, level->mesh, levelSegments(*level));
}

void querySightLevel(benchmark::State& state, const std::string& name) {
    std::string why;
    BenchLevel* level = benchLevel(name, why);
    if (level == nullptr) {
        state.SkipWithError(why.c_str());
        return;
    }
    // The table of walkable sides made first, as pathloom_ext's calls make it.
    NavQuery query(level->mesh);
    query.prepareWalks();
    std::size_t i = 0, seen = 0;
    for (auto _ : state) {
        const BenchQuery& q = level->queries[i];
        // Reset for every query, so a call that leaves it unwritten counts as not in sight instead
        // of repeating the last answer.
        bool visible = false;
        query.hasLineOfSight(q.start, q.end, visible);
        seen += visible ? 1 : 0;
        if (++i == level->queries.size()) i = 0;
    }
    state.counters["in_sight"] = benchmark::Counter(static_cast<double>(seen), benchmark::Counter::kAvgIterations);
}

void queryMotionLevel(benchmark::State& state, const std::string& name) {
    std::string why;
    BenchLevel* level = benchLevel(name, why);
    if (level == nullptr) {
        state.SkipWithError(why.c_str());
        return;
    }
    NavQuery query(level->mesh);
    // Kept outside the loop so that the timed calls don't include making the table.
    query.prepareWalks();
    std::size_t i = 0;
    for (auto _ : state) {
        const BenchQuery& q = level->queries[i];
        // Handing the reached point to DoNotOptimize keeps the compiler from discarding the work
        // that produced it.
        vector3 reached;
        query.moveAlongSurface(q.start, q.end, reached);
        benchmark::DoNotOptimize(reached);
        if (++i == level->queries.size()) i = 0;
    }
}

// Registers four benchmarks per level during start-up. The first two walk from snapped starts with
// known cells, the query ones from the raw points, so comparing them on one level shows what the
// whole call adds.
const bool registered = [] {
    for (const std::string& name : benchLevelNames()) {
        withFastest(benchmark::RegisterBenchmark(("hasLineOfSight/" + name).c_str(), sightLevel, name));
        withFastest(benchmark::RegisterBenchmark(("resolveMotion/" + name).c_str(), motionLevel, name));
        withFastest(benchmark::RegisterBenchmark(("querySight/" + name).c_str(), querySightLevel, name));
        withFastest(benchmark::RegisterBenchmark(("queryMotion/" + name).c_str(), queryMotionLevel, name));
    }
    return true;
}();

}  // namespace
