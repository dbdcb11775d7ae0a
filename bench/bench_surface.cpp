// Walkable paths on the surface: NavQuery::findPath and shortestPath one pair at a time (both
// point locations included, as fullQuery/<level> includes them), their batches on one and eight
// workers, on the levels and on a generated level of rooms and pillars of about 100,000 cells.
// findPathFiltered/<level> is findPath under a filter with unit costs that leaves out a flag no
// cell carries: the same paths, through the filter's own prepared surface and cost lookups.
// findPathLinked/<level> and shortestPathLinked/<level> are the same pairs on a copy of the level
// with kBenchLinks off-mesh links between points of the pairs: what links cost the searches.
#include "bench/bench_data.h"

#include "bench/bench_level.h"
#include "bench/bench_stats.h"
#include "query/NavFilter.h"
#include "query/NavQuery.h"
#include "query/NavSurfaceLinks.h"
#include "query/NavWorkerPool.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

/// Pairs drawn on the room level: enough that one pass visits most rooms.
constexpr std::size_t kRoomPairs = 2000;

struct SurfacePairs {
    std::vector<vector3> starts, ends;
};

SurfacePairs pairsOf(const std::vector<BenchQuery>& queries) {
    SurfacePairs pairs;
    for (const BenchQuery& q : queries) {
        pairs.starts.push_back(q.start);
        pairs.ends.push_back(q.end);
    }
    return pairs;
}

struct RoomLevel {
    NavMeshCore mesh;
    SurfacePairs pairs;
};

/// 16 x 16 rooms of 14 x 14 squares with four pillars each, joined by corridors: 99,840 cells.
RoomLevel& roomLevel() {
    static std::unique_ptr<RoomLevel> level;
    if (!level) {
        level.reset(new RoomLevel());
        const BenchRoomLevel layout;
        layout.build(level->mesh);
        std::mt19937 random(41u);
        for (std::size_t i = 0; i < kRoomPairs; ++i) {
            level->pairs.starts.push_back(layout.randomPoint(random));
            level->pairs.ends.push_back(layout.randomPoint(random));
        }
        level->mesh.findClosestCell(level->pairs.starts[0]);
    }
    return *level;
}

/// The pairs of a level, or null with the benchmark skipped.
const NavMeshCore* meshOrSkip(benchmark::State& state, const std::string& name, SurfacePairs& pairs) {
    if (name == "rooms100000") {
        RoomLevel& level = roomLevel();
        pairs = level.pairs;
        return &level.mesh;
    }
    std::string why;
    BenchLevel* level = benchLevel(name, why);
    if (level == nullptr) {
        state.SkipWithError(why.c_str());
        return nullptr;
    }
    pairs = pairsOf(level->queries);
    return &level->mesh;
}

/// Off-mesh links on the linked copies of the levels: about what a game level has.
constexpr std::size_t kBenchLinks = 32;

struct LinkedLevel {
    NavMeshCore mesh;
    SurfacePairs pairs;
};

/// A copy of the level with kBenchLinks links, each from the start of one pair to the end of
/// another (every other one both ways), placed as addOffMeshLink places them, at the cost of their
/// length: shortcuts many routes take. Null with the benchmark skipped when the level is missing.
const NavMeshCore* linkedMeshOrSkip(benchmark::State& state, const std::string& name, SurfacePairs& pairs) {
    static std::map<std::string, std::unique_ptr<LinkedLevel>> copies;
    std::unique_ptr<LinkedLevel>& copy = copies[name];
    if (!copy) {
        const NavMeshCore* original = meshOrSkip(state, name, pairs);
        if (original == nullptr) return nullptr;
        copy.reset(new LinkedLevel());
        copy->pairs = pairs;
        for (std::uint32_t c = 0; c < original->cellCount(); ++c) {
            const NavCell& cell = *original->getCell(c);
            copy->mesh.addCell(cell.vertex(0), cell.vertex(1), cell.vertex(2));
        }
        copy->mesh.linkCells();
        std::mt19937 random(77u);
        const std::size_t n = pairs.starts.size();
        for (std::size_t k = 0; copy->mesh.offMeshLinks().size() < kBenchLinks && k < 8 * kBenchLinks; ++k) {
            NavOffMeshLink link;
            link.start = pairs.starts[random() % n];
            link.end = pairs.ends[random() % n];
            // The pairs' points lie off the surface on some levels: any distance places an end.
            link.radius = 1e30f;
            link.bidirectional = k % 2 == 0;
            if (!placeLinkEnd(copy->mesh, link.start, link.radius, link.startCell, link.placedStart)) continue;
            if (!placeLinkEnd(copy->mesh, link.end, link.radius, link.endCell, link.placedEnd)) continue;
            copy->mesh.offMeshLinksToChange().add(link);
        }
    }
    pairs = copy->pairs;
    return &copy->mesh;
}

/// The filter of findPathFiltered: unit costs, and a flag excluded that no cell has.
NavFilter unitCostFilter() {
    NavFilter filter;
    filter.exclude = 0x8000;
    return filter;
}

void runSingle(benchmark::State& state, const std::string& name, bool shortest, const NavFilter& filter,
               bool linked = false) {
    SurfacePairs pairs;
    const NavMeshCore* mesh = linked ? linkedMeshOrSkip(state, name, pairs) : meshOrSkip(state, name, pairs);
    if (mesh == nullptr) return;
    NavQuery query(*mesh);
    query.prepareSurface(filter);
    std::vector<vector3> points;
    // One untimed pass: the islands, the search's cell data and the buffers are made once per mesh.
    for (std::size_t i = 0; i < pairs.starts.size(); ++i) {
        if (shortest) {
            query.shortestPath(0, filter, pairs.starts[i], pairs.ends[i], points);
        } else {
            query.findPath(0, filter, pairs.starts[i], pairs.ends[i], points);
        }
    }
    std::size_t i = 0, kept = 0, expanded = 0;
    for (auto _ : state) {
        if (shortest) {
            query.shortestPath(0, filter, pairs.starts[i], pairs.ends[i], points);
            expanded += query.lastExpansions(0);
        } else {
            query.findPath(0, filter, pairs.starts[i], pairs.ends[i], points);
        }
        kept += points.size();
        benchmark::DoNotOptimize(points.data());
        if (++i == pairs.starts.size()) i = 0;
    }
    state.counters["points_per_query"] =
        benchmark::Counter(static_cast<double>(kept), benchmark::Counter::kAvgIterations);
    if (linked) state.counters["links"] = static_cast<double>(query.surfaceLinks().links().size());
    if (shortest) {
        state.counters["expansions_per_query"] =
            benchmark::Counter(static_cast<double>(expanded), benchmark::Counter::kAvgIterations);
    }
}

void findPathSingle(benchmark::State& state, const std::string& name) {
    runSingle(state, name, false, NavFilter());
}
void findPathFiltered(benchmark::State& state, const std::string& name) {
    runSingle(state, name, false, unitCostFilter());
}
void shortestPathSingle(benchmark::State& state, const std::string& name) {
    runSingle(state, name, true, NavFilter());
}
void findPathLinked(benchmark::State& state, const std::string& name) {
    runSingle(state, name, false, NavFilter(), true);
}
void shortestPathLinked(benchmark::State& state, const std::string& name) {
    runSingle(state, name, true, NavFilter(), true);
}

void runBatch(benchmark::State& state, const std::string& name, bool shortest) {
    SurfacePairs pairs;
    const NavMeshCore* mesh = meshOrSkip(state, name, pairs);
    if (mesh == nullptr) return;
    NavWorkerPool pool(static_cast<unsigned>(state.range(0)));
    NavQuery query(*mesh);
    std::vector<vector3> points;
    std::vector<std::int64_t> offsets;
    const std::size_t n = pairs.starts.size();
    std::vector<std::int8_t> status(n);
    // Untimed: sizes every worker's state and prepares each worker's search for this mesh.
    query.surfacePathBatch(pool, shortest, pairs.starts.data(), pairs.ends.data(), n, points, offsets,
                           status.data());
    for (auto _ : state) {
        query.surfacePathBatch(pool, shortest, pairs.starts.data(), pairs.ends.data(), n, points, offsets,
                               status.data());
        benchmark::DoNotOptimize(points.data());
    }
    state.counters["per_pair"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["cores"] = NavWorkerPool::availableCores();
}

void findPathBatch(benchmark::State& state, const std::string& name) { runBatch(state, name, false); }
void shortestPathBatch(benchmark::State& state, const std::string& name) { runBatch(state, name, true); }

const bool registered = [] {
    std::vector<std::string> names = benchLevelNames();
    names.push_back("rooms100000");
    for (const std::string& name : names) {
        withFastest(benchmark::RegisterBenchmark(("findPath/" + name).c_str(), findPathSingle, name))
            ->Unit(benchmark::kMicrosecond);
        withFastest(benchmark::RegisterBenchmark(("findPathFiltered/" + name).c_str(), findPathFiltered, name))
            ->Unit(benchmark::kMicrosecond);
        withFastest(benchmark::RegisterBenchmark(("shortestPath/" + name).c_str(), shortestPathSingle, name))
            ->Unit(benchmark::kMicrosecond);
        withFastest(benchmark::RegisterBenchmark(("findPathLinked/" + name).c_str(), findPathLinked, name))
            ->Unit(benchmark::kMicrosecond);
        withFastest(benchmark::RegisterBenchmark(("shortestPathLinked/" + name).c_str(), shortestPathLinked, name))
            ->Unit(benchmark::kMicrosecond);
        withFastest(benchmark::RegisterBenchmark(("findPathBatch/" + name).c_str(), findPathBatch, name))
            ->ArgName("workers")->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
        withFastest(benchmark::RegisterBenchmark(("shortestPathBatch/" + name).c_str(), shortestPathBatch, name))
            ->ArgName("workers")->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
