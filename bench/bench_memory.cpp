// Heap bytes per cell of a linked grid after its first point location, index included,
// read from the allocator's own statistics.
#include "bench/bench_data.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <memory>

namespace {

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;  // small chunks plus separately mapped large blocks
}

void memoryPerCell(benchmark::State& state) {
    int rows = 0, cols = 0;
    gridShape(state.range(0), rows, cols);
    double perCell = 0.0, indexPerCell = 0.0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        std::unique_ptr<NavMeshCore> mesh(new NavMeshCore());
        addGrid(*mesh, rows, cols);
        mesh->linkCells();
        mesh->findClosestCell(vector3(0.5f, 0.5f, 0.0f));
        const std::size_t after = heapInUse();
        perCell = static_cast<double>(after - before) / static_cast<double>(mesh->cellCount());
        indexPerCell = static_cast<double>(mesh->locateIndexBytes()) / static_cast<double>(mesh->cellCount());
    }
    state.counters["bytes_per_cell"] = perCell;
    state.counters["index_bytes_per_cell"] = indexPerCell;
    state.counters["sizeof_NavCell"] = static_cast<double>(sizeof(NavCell));
}
BENCHMARK(memoryPerCell)->Name("memory/grid")->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
