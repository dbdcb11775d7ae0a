// The mesh report and the triangle repair on flawed floors of growing size: both should grow
// about linearly in the cells (ground-plane buckets, not all pairs).
#include "bench/bench_stats.h"

#include "mesh/NavMeshCore.h"
#include "repair/NavMeshReport.h"
#include "repair/NavTriangleRepair.h"
#include "tests/support/flawed_soups.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

/// A floor of about `cells` triangles with every flaw the repair handles: two tiles 1e-6
/// apart, a top row of T-junctions, 20 % of the triangles mirrored.
flawedsoup::Soup flawedFloor(std::int64_t cells) {
    flawedsoup::Flaws flaws;
    flaws.columns = static_cast<int>(std::sqrt(static_cast<double>(cells) / 2.0));
    flaws.rows = flaws.columns;
    flaws.gap = 1e-6;
    flaws.wideTopRow = true;
    flaws.mirroredShare = 0.2;
    return flawedsoup::makeSoup(7, flaws);
}

void reportFloor(benchmark::State& state) {
    const flawedsoup::Soup soup = flawedFloor(state.range(0));
    std::unique_ptr<NavMeshCore> mesh(new NavMeshCore());
    flawedsoup::addToMesh(soup, *mesh);
    const double tolerance = defaultReportTolerance(*mesh);
    for (auto _ : state) {
        const NavMeshReport report = reportMesh(*mesh, tolerance);
        benchmark::DoNotOptimize(report.cracks.data());
    }
    state.SetComplexityN(mesh->cellCount());
    state.counters["cells_per_s"] = benchmark::Counter(
        static_cast<double>(mesh->cellCount()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(reportFloor)
    ->ComputeStatistics("fastest", fastestOf)
    ->Name("meshReport/flawedFloor")
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void repairFloor(benchmark::State& state) {
    const flawedsoup::Soup soup = flawedFloor(state.range(0));
    for (auto _ : state) {
        const NavRepairedTriangles repaired =
            repairTriangles(soup.vertices.data(), soup.vertexCount(), soup.triangles.data(),
                            soup.triangleCount(), true, 1e-4);
        benchmark::DoNotOptimize(repaired.triangles.data());
    }
    state.SetComplexityN(static_cast<std::int64_t>(soup.triangleCount()));
    state.counters["triangles_per_s"] = benchmark::Counter(
        static_cast<double>(soup.triangleCount()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(repairFloor)
    ->ComputeStatistics("fastest", fastestOf)
    ->Name("repairTriangles/flawedFloor")
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
