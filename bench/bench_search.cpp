// The path search (buildPath) and the whole path query that getPath makes (two point
// locations, the search and the look-ahead smoothing), on the levels and on grids.
#include "bench/bench_data.h"

#include "bench/bench_stats.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

/// Query pairs per grid.
constexpr std::size_t kGridPairs = 256;

// A query with both cells found beforehand, so that runSearches times the search without the point
// locations. The cells come from the mesh given to locateAll, so a located query is good for that
// mesh alone and only while it lives.
struct LocatedQuery {
    vector3 start;
    NavCell* startCell;
    vector3 end;
    NavCell* endCell;
};

std::vector<LocatedQuery> locateAll(const NavMeshCore& mesh, const std::vector<BenchQuery>& queries) {
    std::vector<LocatedQuery> located;
    for (const BenchQuery& q : queries) {
        located.push_back({q.start, mesh.findClosestCell(q.start), q.end, mesh.findClosestCell(q.end)});
    }
    return located;
}

/// What getPath does below the Python layer; returns the number of points kept.
std::size_t fullQuery(NavMeshCore& mesh, NavPath& path, const vector3& a, const vector3& b,
                      std::vector<vector3>& out) {
    NavCell* startCell = mesh.findClosestCell(a);
    NavCell* endCell = mesh.findClosestCell(b);
    // The caller passes the same path for every query, so the last query's waypoints go before
    // this search.
    path.waypoints().clear();
    mesh.buildPath(path, startCell, a, endCell, b);
    NavPath::WaypointList& waypoints = path.waypoints();
    // The two end points are put around whatever buildPath left, so the smoothing starts at a
    // itself, and the list holds at least these two points even when the search added none.
    waypoints.emplace_front(a, startCell);
    waypoints.emplace_back(b, endCell);
    out.clear();
    // Each step jumps to the waypoint furthestVisibleWaypoint picks, and those skipped never reach
    // out. With five waypoints and jumps 0, 3, 4, end, three points are kept. The loop ends only
    // when a jump gives end().
    for (NavPath::WaypointIter w = waypoints.begin(); w != waypoints.end();
         w = path.furthestVisibleWaypoint(w)) {
        out.push_back(w->position);
    }
    return out.size();
}

void runSearches(benchmark::State& state, NavMeshCore& mesh, const std::vector<LocatedQuery>& queries) {
    NavPath path;
    std::size_t i = 0;
    for (auto _ : state) {
        const LocatedQuery& q = queries[i];
        benchmark::DoNotOptimize(mesh.buildPath(path, q.startCell, q.start, q.endCell, q.end));
        // Wraps round to the first query, so the list must not be empty: queries[0] is read before
        // any size check.
        if (++i == queries.size()) i = 0;
    }
}

void runFullQueries(benchmark::State& state, NavMeshCore& mesh, const std::vector<BenchQuery>& queries) {
    NavPath path;
    std::vector<vector3> out;
    std::size_t i = 0, kept = 0;
    for (auto _ : state) {
        kept += fullQuery(mesh, path, queries[i].start, queries[i].end, out);
        if (++i == queries.size()) i = 0;
    }
    // kAvgIterations divides the sum by the iterations: three queries that keep 4, 6 and 5 points
    // report 5.
    state.counters["points_per_query"] =
        benchmark::Counter(static_cast<double>(kept), benchmark::Counter::kAvgIterations);
}

// On null the benchmark is already marked as skipped with the reason, and the caller has to return
// before it touches the level.
BenchLevel* levelOrSkip(benchmark::State& state, const std::string& name) {
    std::string why;
    BenchLevel* level = benchLevel(name, why);
    if (level == nullptr) state.SkipWithError(why.c_str());
    return level;
}

void searchLevel(benchmark::State& state, const std::string& name) {
    BenchLevel* level = levelOrSkip(state, name);
    if (level == nullptr) return;
    // locateAll runs as an argument, before the timed loop starts, so its cost stays out of the
    // result.
    runSearches(state, level->mesh, locateAll(level->mesh, level->queries));
}

void fullQueryLevel(benchmark::State& state, const std::string& name) {
    BenchLevel* level = levelOrSkip(state, name);
    if (level == nullptr) return;
    runFullQueries(state, level->mesh, level->queries);
}

struct GridWithPairs {
    NavMeshCore mesh;
    std::vector<BenchQuery> pairs;
};

// Builds the grid of a size on first use and keeps it until the program ends. The library calls a
// benchmark function several times per size, and searchGrid and fullQueryGrid share the same grid
// and pairs. The reference stays good when other sizes are added, since the map holds pointers.
GridWithPairs& gridWithPairs(std::int64_t cells) {
    static std::map<std::int64_t, std::unique_ptr<GridWithPairs>> grids;
    std::unique_ptr<GridWithPairs>& slot = grids[cells];
    if (!slot) {
        slot.reset(new GridWithPairs());
        int rows = 0, cols = 0;
        gridShape(cells, rows, cols);
        addGrid(slot->mesh, rows, cols);
        slot->mesh.linkCells();
        const std::vector<vector3> points = gridPoints(rows, cols, 2 * kGridPairs, 11u);
        // Neighbouring points make a pair: pair 3 is points 6 and 7, which is why twice kGridPairs
        // points are drawn.
        for (std::size_t i = 0; i < kGridPairs; ++i) slot->pairs.push_back({points[2 * i], points[2 * i + 1]});
    }
    return *slot;
}

void searchGrid(benchmark::State& state) {
    GridWithPairs& grid = gridWithPairs(state.range(0));
    runSearches(state, grid.mesh, locateAll(grid.mesh, grid.pairs));
}
// Runs with 1000, 10000, 100000 and 1000000 as state.range(0).
BENCHMARK(searchGrid)->ComputeStatistics("fastest", fastestOf)->Name("buildPath/grid")->RangeMultiplier(10)->Range(1000, 1000000)
    ->Unit(benchmark::kMicrosecond);

void fullQueryGrid(benchmark::State& state) {
    GridWithPairs& grid = gridWithPairs(state.range(0));
    runFullQueries(state, grid.mesh, grid.pairs);
}
BENCHMARK(fullQueryGrid)->ComputeStatistics("fastest", fastestOf)->Name("fullQuery/grid")->RangeMultiplier(10)->Range(1000, 1000000)
    ->Unit(benchmark::kMicrosecond);

// The level names are known only at run time, so the BENCHMARK macro can't list them. Initialising
// this constant registers them during start-up, before main runs the benchmarks.
const bool registered = [] {
    for (const std::string& name : benchLevelNames()) {
        withFastest(benchmark::RegisterBenchmark(("buildPath/" + name).c_str(), searchLevel, name))
            ->Unit(benchmark::kMicrosecond);
        withFastest(benchmark::RegisterBenchmark(("fullQuery/" + name).c_str(), fullQueryLevel, name))
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
