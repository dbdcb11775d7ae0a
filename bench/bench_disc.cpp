// Paths of a disc: NavQuery::discPath and discFindPath one pair at a time on the levels and on the
// generated level of rooms and pillars, beside shortestPath and findPath on the same pairs in the
// same run (radius 0 is the point's call itself), and the build of the walls' data a disc's
// search reads.
#include "bench/bench_data.h"

#include "bench/bench_level.h"
#include "bench/bench_stats.h"
#include "query/NavClearance.h"
#include "query/NavIslands.h"
#include "query/NavQuery.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace {

/// Pairs drawn on the room level, as the surface benchmarks draw them.
constexpr std::size_t kRoomPairs = 2000;

struct DiscLevel {
    NavMeshCore mesh;
    std::vector<vector3> starts, ends;
};

DiscLevel& roomLevel() {
    static std::unique_ptr<DiscLevel> level;
    if (!level) {
        level.reset(new DiscLevel());
        const BenchRoomLevel layout;
        layout.build(level->mesh);
        std::mt19937 random(41u);
        for (std::size_t i = 0; i < kRoomPairs; ++i) {
            level->starts.push_back(layout.randomPoint(random));
            level->ends.push_back(layout.randomPoint(random));
        }
    }
    return *level;
}

const NavMeshCore* meshOrSkip(benchmark::State& state, const std::string& name, std::vector<vector3>& starts,
                              std::vector<vector3>& ends) {
    if (name == "rooms100000") {
        DiscLevel& level = roomLevel();
        starts = level.starts;
        ends = level.ends;
        return &level.mesh;
    }
    std::string why;
    BenchLevel* level = benchLevel(name, why);
    if (level == nullptr) {
        state.SkipWithError(why.c_str());
        return nullptr;
    }
    for (const BenchQuery& q : level->queries) {
        starts.push_back(q.start);
        ends.push_back(q.end);
    }
    return &level->mesh;
}

/// discPath with the radius range(0) / 1000 (0: shortestPath), the default chord error.
void discPathSingle(benchmark::State& state, const std::string& name) {
    std::vector<vector3> starts, ends;
    const NavMeshCore* mesh = meshOrSkip(state, name, starts, ends);
    if (mesh == nullptr) return;
    const double radius = static_cast<double>(state.range(0)) / 1000.0;
    const NavDisc disc{radius, radius / 1000.0, std::numeric_limits<double>::infinity()};
    NavQuery query(*mesh);
    query.prepareSurface();
    query.prepareClearance();
    std::vector<vector3> points;
    // One untimed pass over the pairs the timed loop can reach (a few dozen on the room level):
    // the lists of corners in sight are made on first use, as the first queries of a mesh would.
    std::size_t complete = 0;
    const std::size_t warm = std::min<std::size_t>(starts.size(), name == "rooms100000" ? 64 : starts.size());
    const auto firstBegin = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < warm; ++i) {
        complete += query.discPath(0, starts[i], ends[i], disc, points) == NavPathStatus::Complete;
    }
    const double firstPass = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - firstBegin).count();
    std::size_t i = 0, kept = 0;
    for (auto _ : state) {
        query.discPath(0, starts[i], ends[i], disc, points);
        kept += points.size();
        benchmark::DoNotOptimize(points.data());
        if (++i == starts.size()) i = 0;
    }
    state.counters["points_per_query"] =
        benchmark::Counter(static_cast<double>(kept), benchmark::Counter::kAvgIterations);
    state.counters["complete_share"] = static_cast<double>(complete) / static_cast<double>(warm);
    // The untimed first pass on a fresh query: what the first queries at a radius cost.
    state.counters["first_pass_us"] = firstPass / static_cast<double>(warm);
}

/// discFindPath with the radius range(0) / 1000 (0: findPath), the default chord error; the
/// share of pairs the exact search answered instead of the corridor's own string.
void discFindPathSingle(benchmark::State& state, const std::string& name) {
    std::vector<vector3> starts, ends;
    const NavMeshCore* mesh = meshOrSkip(state, name, starts, ends);
    if (mesh == nullptr) return;
    const double radius = static_cast<double>(state.range(0)) / 1000.0;
    const NavDisc disc{radius, radius / 1000.0, std::numeric_limits<double>::infinity()};
    NavQuery query(*mesh);
    query.prepareSurface();
    query.prepareClearance();
    std::vector<vector3> points;
    // One untimed pass, as for discPath: the sides' room (and, where the exact search answers,
    // the corners' lists) are worked out on first use.
    std::size_t fellBack = 0, answered = 0;
    const std::size_t warm = std::min<std::size_t>(starts.size(), name == "rooms100000" ? 64 : starts.size());
    const auto firstBegin = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < warm; ++i) {
        if (query.discFindPath(0, starts[i], ends[i], disc, points) == NavPathStatus::Unplaceable) continue;
        ++answered;
        fellBack += radius > 0.0 && query.lastDiscFellBack(0) ? 1 : 0;
    }
    const double firstPass = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - firstBegin).count();
    std::size_t i = 0, kept = 0;
    for (auto _ : state) {
        query.discFindPath(0, starts[i], ends[i], disc, points);
        kept += points.size();
        benchmark::DoNotOptimize(points.data());
        if (++i == starts.size()) i = 0;
    }
    state.counters["points_per_query"] =
        benchmark::Counter(static_cast<double>(kept), benchmark::Counter::kAvgIterations);
    state.counters["exact_search_share"] = answered > 0 ? static_cast<double>(fellBack) / answered : 0.0;
    state.counters["first_pass_us"] = firstPass / static_cast<double>(warm);
}

/// The walls' data of a level: NavClearance built from the level's pieces, per million cells.
void clearanceBuild(benchmark::State& state, const std::string& name) {
    std::vector<vector3> starts, ends;
    const NavMeshCore* mesh = meshOrSkip(state, name, starts, ends);
    if (mesh == nullptr) return;
    const NavIslands pieces(*mesh);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const NavClearance clearance(*mesh, pieces);
        bytes = clearance.memoryBytes();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes_per_cell"] = static_cast<double>(bytes) / mesh->cellCount();
    state.counters["cells"] = mesh->cellCount();
}

const bool registered = [] {
    std::vector<std::string> names = benchLevelNames();
    names.push_back("rooms100000");
    for (const std::string& name : names) {
        withFastest(benchmark::RegisterBenchmark(("discPath/" + name).c_str(), discPathSingle, name))
            ->ArgName("radius_milli")
            ->Arg(0)
            ->Arg(300)
            ->Arg(600)
            ->Unit(benchmark::kMicrosecond);
        withFastest(benchmark::RegisterBenchmark(("discFindPath/" + name).c_str(), discFindPathSingle, name))
            ->ArgName("radius_milli")
            ->Arg(0)
            ->Arg(300)
            ->Arg(600)
            ->Unit(benchmark::kMicrosecond);
        withFastest(benchmark::RegisterBenchmark(("clearanceBuild/" + name).c_str(), clearanceBuild, name))
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
