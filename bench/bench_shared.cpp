// The data queries share per mesh version (NavMeshShared), made afresh for a grid of 2,000,000
// cells: what a distance batch reads (the usable cells, the pieces, the interval search's fans
// and the cells' bounds) on 1 and on 8 workers, with the time of each part beside it.
#include "bench/bench_data.h"
#include "bench/bench_stats.h"
#include "query/NavMeshShared.h"
#include "query/NavWorkerPool.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

NavMeshCore& bigGrid() {
    static NavMeshCore* mesh = [] {
        auto* m = new NavMeshCore();
        int rows = 0, cols = 0;
        gridShape(2000000, rows, cols);
        addGrid(*m, rows, cols);
        m->linkCells();
        return m;
    }();
    return *mesh;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void makeSharedData(benchmark::State& state) {
    NavMeshCore& mesh = bigGrid();
    NavWorkerPool pool(static_cast<unsigned>(state.range(0)));
    double surface = 0.0, polyanya = 0.0, bounds = 0.0;
    for (auto _ : state) {
        NavMeshShared shared(mesh);
        auto t0 = std::chrono::steady_clock::now();
        std::shared_ptr<const NavSurfaceData> data = shared.surface(NavFilter(), &pool);
        surface = secondsSince(t0);
        t0 = std::chrono::steady_clock::now();
        data->polyanya(&pool);
        polyanya = secondsSince(t0);
        t0 = std::chrono::steady_clock::now();
        data->meshData().cellBounds(&pool);
        bounds = secondsSince(t0);
        benchmark::DoNotOptimize(data.get());
    }
    const double millions = mesh.cellCount() / 1e6;
    state.counters["surface_s_per_Mcell"] = surface / millions;
    state.counters["polyanya_s_per_Mcell"] = polyanya / millions;
    state.counters["bounds_s_per_Mcell"] = bounds / millions;
    state.counters["total_s_per_Mcell"] = (surface + polyanya + bounds) / millions;
}
BENCHMARK(makeSharedData)->Name("sharedData/grid2000000")->ArgName("workers")->Arg(1)->Arg(8)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond)->ComputeStatistics("fastest", fastestOf);

}  // namespace
