// Crowd updates: 1,000 and 10,000 agents with targets spread over a generated level of about
// 100,000 cells (rooms, pillars, corridors), one update of 1/30 s timed on 1 and 8 workers.
// Routes are planned before timing by the level's corridor route; the first second is walked
// before timing too, so that the start positions' overlaps are settled.
#include "bench/bench_level.h"

#include "bench/bench_stats.h"
#include "crowd/NavCrowdCore.h"
#include "query/NavWorkerPool.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

constexpr float kStep = 1.0f / 30.0f;
constexpr int kSettlingUpdates = 30;

struct CrowdLevel {
    BenchRoomLevel layout;
    NavMeshCore mesh;
};

const CrowdLevel& crowdLevel() {
    static const std::unique_ptr<CrowdLevel> level = [] {
        auto built = std::make_unique<CrowdLevel>();
        built->layout.build(built->mesh);
        return built;
    }();
    return *level;
}

void crowdUpdate(benchmark::State& state) {
    const CrowdLevel& level = crowdLevel();
    const std::size_t agents = static_cast<std::size_t>(state.range(0));
    const unsigned workers = static_cast<unsigned>(state.range(1));
    const BenchRoomLevel& layout = level.layout;
    NavCrowdCore crowd(level.mesh,
                       [&layout](unsigned, const vector3& from, const vector3& to, std::vector<vector3>& corners) {
                           layout.route(from, to, corners);
                           return true;
                       });
    std::mt19937 random(20240611u);
    std::uniform_real_distribution<float> radius(0.3f, 0.4f);
    std::uniform_real_distribution<float> speed(1.2f, 1.8f);
    for (std::size_t k = 0; k < agents; ++k) {
        const std::uint32_t id = crowd.addAgent(layout.randomPoint(random), radius(random), speed(random));
        crowd.setTarget(id, layout.randomPoint(random));
    }
    NavWorkerPool pool(workers);
    for (int k = 0; k < kSettlingUpdates; ++k) crowd.update(kStep, pool);
    const std::uint64_t plannedBefore = crowd.plannerCalls();
    for (auto _ : state) {
        crowd.update(kStep, pool);
        benchmark::ClobberMemory();
    }
    state.counters["cells"] = static_cast<double>(level.mesh.cellCount());
    state.counters["replans"] = benchmark::Counter(static_cast<double>(crowd.plannerCalls() - plannedBefore),
                                                   benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(crowdUpdate)
    ->ComputeStatistics("fastest", fastestOf)
    ->Name("crowd/update")
    ->ArgNames({"agents", "workers"})
    ->Args({1000, 1})
    ->Args({1000, 8})
    ->Args({10000, 1})
    ->Args({10000, 8})
    ->Iterations(150)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
