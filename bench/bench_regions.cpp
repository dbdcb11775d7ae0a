// The convex regions of a mesh made anew (NavRegions::build) on the 2,000,000-cell floors of
// bench_big_floors.h and on the room level's 99,840 cells, and mended after one door of two cells
// changes its flags (what setCellFlags costs the next query).

#include "bench/bench_big_floors.h"
#include "bench/bench_level.h"
#include "bench/bench_stats.h"
#include "query/NavRegions.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

void regionsOf(benchmark::State& state, NavMeshCore& mesh) {
    NavRegions regions;
    for (auto _ : state) {
        regions.build(mesh);
        benchmark::DoNotOptimize(regions.liveRegionCount());
    }
    state.counters["regions"] = static_cast<double>(regions.liveRegionCount());
    state.counters["cells"] = static_cast<double>(mesh.cellCount());
    state.counters["bytes_kept"] = static_cast<double>(regions.memoryBytes());
}

void regionsOpen2M(benchmark::State& state) { regionsOf(state, bigfloor::bigFloor(false).mesh); }
void regionsPillars2M(benchmark::State& state) { regionsOf(state, bigfloor::bigFloor(true).mesh); }

NavMeshCore& roomMesh() {
    static NavMeshCore* mesh = [] {
        auto* built = new NavMeshCore();
        BenchRoomLevel().build(*built);
        return built;
    }();
    return *mesh;
}

void regionsRooms100000(benchmark::State& state) { regionsOf(state, roomMesh()); }

/// Two cells in the middle of the room level toggled between two flags values, the regions mended
/// after each toggle (the regions that hold them are merged again, nothing else).
void regionsMendRooms100000(benchmark::State& state) {
    NavMeshCore& mesh = roomMesh();
    NavRegions regions;
    regions.build(mesh);
    const std::uint32_t door[2] = {mesh.cellCount() / 2, mesh.cellCount() / 2 + 1};
    std::uint16_t flags[2] = {1, 1};
    for (auto _ : state) {
        flags[0] = flags[1] = flags[0] == 1 ? 3 : 1;
        mesh.setCellFlags(door, flags, 2);
        regions.update(mesh);
        benchmark::DoNotOptimize(regions.liveRegionCount());
    }
    state.counters["regions"] = static_cast<double>(regions.liveRegionCount());
    flags[0] = flags[1] = 1;
    mesh.setCellFlags(door, flags, 2);
}

}  // namespace

BENCHMARK(regionsOpen2M)->Unit(benchmark::kMillisecond)->ComputeStatistics("fastest", fastestOf);
BENCHMARK(regionsPillars2M)->Unit(benchmark::kMillisecond)->ComputeStatistics("fastest", fastestOf);
BENCHMARK(regionsRooms100000)->Unit(benchmark::kMillisecond)->ComputeStatistics("fastest", fastestOf);
BENCHMARK(regionsMendRooms100000)->Unit(benchmark::kMicrosecond)->ComputeStatistics("fastest", fastestOf);
