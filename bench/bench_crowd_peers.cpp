// The crowd on the scenes other crowd libraries publish figures for: the circle (250 agents of
// radius 1.5 on a circle of radius 200, each to the opposite point, dt 0.25), the bottleneck (100
// agents through a door 3 wide into a room of goals 1.3 apart, dt 0.1) and the open square (10,000
// agents at random, dt 0.1), each on a coarse and a fine triangulation; and 1,000 and 100,000
// agents on a grid of 1,000,000 cells. Routes come from NavQuery::cellCorridorPath, as in the Python module.
//
// The scenario benchmarks walk their scene once per iteration and report what the scene
// measures as counters: seconds until every agent is within 1 of its goal ("to_goals"), the
// worst overlap of two agents after the first second ("overlap": summed radii less the
// distance, over the summed radii), and the door flow ("door_flow": agents crossing the door's
// middle line over the time from the first crossing to the last). The scaling benchmarks time
// one update. Only calls the crowd has had from its start are used, so that the same file
// measures an older tree in the same run.
#include "bench/bench_stats.h"
#include "crowd/NavCrowdCore.h"
#include "mesh/NavMeshCore.h"
#include "query/NavQuery.h"
#include "query/NavWorkerPool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

/// Squares of size `square` over [0, w] x [0, h] (two clockwise cells each), but those for which
/// skip(x0, y0, x1, y1) holds.
template <class Skip>
void addGrid(NavMeshCore& mesh, float w, float h, float square, Skip skip) {
    const int n = static_cast<int>(std::lround(w / square)), m = static_cast<int>(std::lround(h / square));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j) {
            const float x0 = i * square, y0 = j * square, x1 = (i + 1) * square, y1 = (j + 1) * square;
            if (skip(x0, y0, x1, y1)) continue;
            mesh.addCell(vector3(x0, y0, 0), vector3(x0, y1, 0), vector3(x1, y0, 0));
            mesh.addCell(vector3(x1, y0, 0), vector3(x0, y1, 0), vector3(x1, y1, 0));
        }
    }
}

/// The convex polygon fanned from its first point, each triangle turned clockwise.
void addFan(NavMeshCore& mesh, const std::vector<vector2>& polygon) {
    for (std::size_t k = 1; k + 1 < polygon.size(); ++k) {
        const vector2 a = polygon[0], b = polygon[k], c = polygon[k + 1];
        const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        const vector2 second = area > 0.0f ? c : b, third = area > 0.0f ? b : c;
        mesh.addCell(vector3(a.x, a.y, 0), vector3(second.x, second.y, 0), vector3(third.x, third.y, 0));
    }
}

/// A crowd on a mesh with routes from its own query, for a pool of the given size.
struct Scene {
    explicit Scene(unsigned workers) : query(mesh), pool(workers) {}
    void start() {
        mesh.linkCells();
        query.prepareSurface();
        query.prepareWorkers(pool.workerCount());
        crowd = std::make_unique<NavCrowdCore>(
            mesh, [this](unsigned worker, const vector3& from, const vector3& to, std::vector<vector3>& corners) {
                corners.clear();
                return query.cellCorridorPath(worker, from, to, corners) == NavPathStatus::Complete;
            });
    }
    void add(const vector3& start, const vector3& goal, float radius, float speed) {
        const std::uint32_t id = crowd->addAgent(start, radius, speed);
        crowd->setTarget(id, goal);
        goals.push_back(goal);
    }
    bool allNearGoals(float within) const {
        const std::vector<vector3>& p = crowd->positions();
        for (std::size_t k = 0; k < p.size(); ++k) {
            if (std::hypot(p[k].x - goals[k].x, p[k].y - goals[k].y) > within) return false;
        }
        return true;
    }
    /// The deepest overlap of two agents, over their summed radii (all agents share one radius).
    float worstOverlap(float radius) const {
        const std::vector<vector3>& p = crowd->positions();
        float worst = 0.0f;
        for (std::size_t a = 0; a < p.size(); ++a) {
            for (std::size_t b = a + 1; b < p.size(); ++b) {
                const float gap = std::hypot(p[a].x - p[b].x, p[a].y - p[b].y);
                worst = std::max(worst, (2.0f * radius - gap) / (2.0f * radius));
            }
        }
        return worst;
    }

    NavMeshCore mesh;
    NavQuery query;
    NavWorkerPool pool;
    std::unique_ptr<NavCrowdCore> crowd;
    std::vector<vector3> goals;
};

// --- circle: range(0) is the cells' layout, 0 for 2 cells, 1 for a grid of 200.
void crowdCircle(benchmark::State& state) {
    const float radius = 1.5f, speed = 2.0f, dt = 0.25f, ring = 200.0f, side = 420.0f;
    for (auto _ : state) {
        Scene scene(1);
        if (state.range(0) == 0) {
            addFan(scene.mesh, {vector2(0, 0), vector2(0, side), vector2(side, side), vector2(side, 0)});
        } else {
            addGrid(scene.mesh, side, side, side / 10.0f, [](float, float, float, float) { return false; });
        }
        scene.start();
        const float c = side / 2.0f;
        for (int k = 0; k < 250; ++k) {
            const float a = 6.2831853f * static_cast<float>(k) / 250.0f;
            scene.add(vector3(c + ring * std::cos(a), c + ring * std::sin(a), 0),
                      vector3(c - ring * std::cos(a), c - ring * std::sin(a), 0), radius, speed);
        }
        int updates = 0;
        float worst = 0.0f;
        while (updates < 4000 && !scene.allNearGoals(1.0f)) {
            scene.crowd->update(dt, scene.pool);
            ++updates;
            if (updates * dt > 1.0f) worst = std::max(worst, scene.worstOverlap(radius));
        }
        state.counters["to_goals"] = updates * dt;
        state.counters["overlap"] = worst;
        state.counters["cells"] = static_cast<double>(scene.mesh.cellCount());
    }
}

// --- bottleneck: range(0) 0 for a few large cells, 1 for a grid of 0.5-unit squares.
void crowdBottleneck(benchmark::State& state) {
    const float radius = 0.5f, speed = 1.5f, dt = 0.1f, doorLow = 8.5f, doorHigh = 11.5f;
    for (auto _ : state) {
        Scene scene(1);
        if (state.range(0) == 0) {
            addFan(scene.mesh, {vector2(0, 0), vector2(0, 20), vector2(20, 20), vector2(20, doorHigh),
                                vector2(20, doorLow), vector2(20, 0)});
            addFan(scene.mesh, {vector2(20, doorLow), vector2(20, doorHigh), vector2(21, doorHigh), vector2(21, doorLow)});
            addFan(scene.mesh, {vector2(54, 0), vector2(21, 0), vector2(21, doorLow), vector2(21, doorHigh),
                                vector2(21, 20), vector2(54, 20)});
        } else {
            addGrid(scene.mesh, 54.0f, 20.0f, 0.5f, [&](float x0, float y0, float x1, float y1) {
                return x0 >= 20.0f && x1 <= 21.0f && !(y0 >= doorLow && y1 <= doorHigh);
            });
        }
        scene.start();
        for (int i = 0; i < 10; ++i) {
            for (int j = 0; j < 10; ++j) {
                scene.add(vector3(5.0f + 1.2f * i, 4.0f + 1.2f * j, 0), vector3(27.0f + 1.3f * i, 4.15f + 1.3f * j, 0),
                          radius, speed);
            }
        }
        std::vector<float> crossed(100, -1.0f);
        int updates = 0;
        while (updates < 3000 && !scene.allNearGoals(1.0f)) {
            scene.crowd->update(dt, scene.pool);
            ++updates;
            for (std::size_t k = 0; k < 100; ++k) {
                if (crossed[k] < 0.0f && scene.crowd->positions()[k].x > 20.5f) crossed[k] = updates * dt;
            }
        }
        const auto [first, last] = std::minmax_element(crossed.begin(), crossed.end());
        state.counters["to_goals"] = updates * dt;
        state.counters["door_flow"] = *first < 0.0f ? 0.0 : 99.0 / (*last - *first);
        state.counters["cells"] = static_cast<double>(scene.mesh.cellCount());
    }
}

// --- scaling: range(0) agents, range(1) workers, range(2) the cells' size on the open square.
void crowdOpenSquare(benchmark::State& state) {
    const std::size_t agents = static_cast<std::size_t>(state.range(0));
    const unsigned workers = static_cast<unsigned>(state.range(1));
    const float cell = static_cast<float>(state.range(2));
    const float side = 300.0f;
    Scene scene(workers);
    addGrid(scene.mesh, side, side, cell, [](float, float, float, float) { return false; });
    scene.start();
    // Starts and targets on a jittered lattice 2.7 apart: at least 1.1 between any two.
    std::mt19937 random(20261230u);
    std::uniform_real_distribution<float> jitter(-0.8f, 0.8f);
    std::vector<vector3> lattice;
    for (int i = 0; i < 110; ++i) {
        for (int j = 0; j < 110; ++j) lattice.push_back(vector3(2.0f + 2.7f * i, 2.0f + 2.7f * j, 0));
    }
    std::vector<vector3> targets = lattice;
    std::shuffle(lattice.begin(), lattice.end(), random);
    std::shuffle(targets.begin(), targets.end(), random);
    for (std::size_t k = 0; k < agents; ++k) {
        const vector3 s = lattice[k] + vector3(jitter(random), jitter(random), 0);
        const vector3 t = targets[k] + vector3(jitter(random), jitter(random), 0);
        scene.add(s, t, 0.5f, 1.5f);
    }
    for (int k = 0; k < 10; ++k) scene.crowd->update(0.1f, scene.pool);
    const std::uint64_t plannedBefore = scene.crowd->plannerCalls();
    for (auto _ : state) {
        scene.crowd->update(0.1f, scene.pool);
        benchmark::ClobberMemory();
    }
    state.counters["cells"] = static_cast<double>(scene.mesh.cellCount());
    state.counters["replans"] = benchmark::Counter(static_cast<double>(scene.crowd->plannerCalls() - plannedBefore),
                                                   benchmark::Counter::kAvgIterations);
}

// --- agents on a grid of 1,000,000 cells (707 x 707 unit squares), range(0) workers, range(1)
// agents (1,000, or 100,000 at least 1.1 apart: on a jittered lattice 2.2 apart), each to a
// target up to 20 away.
void crowdLargeGrid(benchmark::State& state) {
    const unsigned workers = static_cast<unsigned>(state.range(0));
    const int agents = static_cast<int>(state.range(1));
    Scene scene(workers);
    addGrid(scene.mesh, 707.0f, 707.0f, 1.0f, [](float, float, float, float) { return false; });
    scene.start();
    std::mt19937 random(7u);
    std::uniform_real_distribution<float> at(1.0f, 706.0f);
    if (agents > 1000) {
        std::uniform_real_distribution<float> jitter(-0.55f, 0.55f);
        std::vector<vector3> lattice;
        for (int i = 0; i < 320; ++i) {
            for (int j = 0; j < 320; ++j) lattice.push_back(vector3(2.0f + 2.2f * i, 2.0f + 2.2f * j, 0));
        }
        std::shuffle(lattice.begin(), lattice.end(), random);
        for (int k = 0; k < agents; ++k) {
            const vector3 s = lattice[k] + vector3(jitter(random), jitter(random), 0);
            const vector3 t(std::min(706.0f, std::max(1.0f, s.x + 40.0f * (at(random) / 706.0f - 0.5f))),
                            std::min(706.0f, std::max(1.0f, s.y + 40.0f * (at(random) / 706.0f - 0.5f))), 0);
            scene.add(s, t, 0.5f, 1.5f);
        }
    }
    for (int k = 0; k < 1000 && agents <= 1000; ++k) {
        const vector3 s(at(random), at(random), 0);
        const vector3 t(std::min(706.0f, std::max(1.0f, s.x + 40.0f * (at(random) / 706.0f - 0.5f))),
                        std::min(706.0f, std::max(1.0f, s.y + 40.0f * (at(random) / 706.0f - 0.5f))), 0);
        scene.add(s, t, 0.5f, 1.5f);
    }
    for (int k = 0; k < 5; ++k) scene.crowd->update(0.1f, scene.pool);
    const std::uint64_t plannedBefore = scene.crowd->plannerCalls();
    for (auto _ : state) {
        scene.crowd->update(0.1f, scene.pool);
        benchmark::ClobberMemory();
    }
    state.counters["cells"] = static_cast<double>(scene.mesh.cellCount());
    state.counters["replans"] = benchmark::Counter(static_cast<double>(scene.crowd->plannerCalls() - plannedBefore),
                                                   benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(crowdCircle)->Name("crowd_peers/circle")->ArgName("grid")->Arg(0)->Arg(1)->Iterations(1)
    ->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(crowdBottleneck)->Name("crowd_peers/bottleneck")->ArgName("grid")->Arg(0)->Arg(1)->Iterations(1)
    ->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(crowdOpenSquare)
    ->ComputeStatistics("fastest", fastestOf)
    ->Name("crowd_peers/open_square")
    ->ArgNames({"agents", "workers", "cell"})
    ->Args({10000, 1, 10})
    ->Args({10000, 8, 10})
    ->Args({10000, 1, 1})
    ->Args({10000, 8, 1})
    ->Args({10000, 15, 10})
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(crowdLargeGrid)
    ->ComputeStatistics("fastest", fastestOf)
    ->Name("crowd_peers/large_grid")
    ->ArgNames({"workers", "agents"})
    ->Args({1, 1000})
    ->Args({8, 1000})
    ->Args({15, 1000})
    ->Args({1, 100000})
    ->Args({8, 100000})
    ->Args({15, 100000})
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
