// findPath on big open floors, one pair at a time on one thread: across a grid of 2,000,000 cells
// (1,000 x 1,000 unit squares) from corner to opposite corner, the longest pairs it has, with no
// obstacle and with square pillars of 4 x 4 covering a tenth of the floor; and findPath beside
// shortestPath on random pairs of a 100 x 100 grid of unit squares. The untimed first pass of each
// makes what a query makes once per mesh.
#include "bench/bench_big_floors.h"
#include "bench/bench_stats.h"
#include "mesh/NavMeshCore.h"
#include "query/NavQuery.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using bigfloor::BigFloor;
using bigfloor::bigFloor;
using bigfloor::smallGrid;

void runPairs(benchmark::State& state, BigFloor& floor, bool shortest) {
    NavQuery query(floor.mesh);
    query.prepareSurface();
    std::vector<vector3> points;
    const auto one = [&](std::size_t i) {
        return shortest ? query.shortestPath(0, floor.starts[i], floor.ends[i], points)
                        : query.findPath(0, floor.starts[i], floor.ends[i], points);
    };
    for (std::size_t i = 0; i < floor.starts.size(); ++i) {
        if (one(i) != NavPathStatus::Complete) {
            state.SkipWithError("a pair is not joined");
            return;
        }
    }
    std::size_t i = 0, kept = 0;
    for (auto _ : state) {
        one(i);
        kept += points.size();
        benchmark::DoNotOptimize(points.data());
        if (++i == floor.starts.size()) i = 0;
    }
    state.counters["points_per_query"] = benchmark::Counter(static_cast<double>(kept), benchmark::Counter::kAvgIterations);
}

void findPathOpen2M(benchmark::State& state) { runPairs(state, bigFloor(false), false); }
void findPathPillars2M(benchmark::State& state) { runPairs(state, bigFloor(true), false); }
void findPathGrid100(benchmark::State& state) { runPairs(state, smallGrid(), false); }
void shortestPathGrid100(benchmark::State& state) { runPairs(state, smallGrid(), true); }

}  // namespace

BENCHMARK(findPathOpen2M)->Unit(benchmark::kMillisecond)->ComputeStatistics("fastest", fastestOf);
BENCHMARK(findPathPillars2M)->Unit(benchmark::kMillisecond)->ComputeStatistics("fastest", fastestOf);
BENCHMARK(findPathGrid100)->Unit(benchmark::kMicrosecond)->ComputeStatistics("fastest", fastestOf);
BENCHMARK(shortestPathGrid100)->Unit(benchmark::kMicrosecond)->ComputeStatistics("fastest", fastestOf);
