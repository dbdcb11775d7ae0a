#!/usr/bin/env bash
# The benchmark command: installs missing Debian packages, builds the optimised tree with the
# benchmarks in build-bench/, then runs the C++ benchmarks (Google Benchmark, 5 repetitions,
# medians shown) and the Python benchmarks. Arguments are passed on to the C++ run, e.g.
# `bash tools/bench.sh --benchmark_filter=locate`. The level meshes are read from
# PATHLOOM_MESH_DIR, else ../shared/meshes beside the repository; without them the level
# benchmarks are skipped with a message. Figures depend on the machine and on its load.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

PATHLOOM_BENCH_BUILD="$PATHLOOM_REPO/build-bench"

main() {
    run_setup
    configure_build "$PATHLOOM_BENCH_BUILD" Release \
        -DPATHLOOM_BUILD_BENCH=ON -DPATHLOOM_BUILD_TESTS=OFF -DPATHLOOM_BUILD_EXAMPLES=OFF
    step "building the benchmarks and the module in $PATHLOOM_BENCH_BUILD"
    cmake --build "$PATHLOOM_BENCH_BUILD" -j "$PATHLOOM_JOBS" --target pathloom_bench pathloom pathloom_ext

    step "C++ benchmarks"
    "$PATHLOOM_BENCH_BUILD/bench/pathloom_bench" --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true "$@" 2>&1 | grep -v -e '_mean ' -e '_stddev ' -e '_cv '

    step "Python benchmarks"
    PATHLOOM_MODULE_DIR="$PATHLOOM_BENCH_BUILD" "$PATHLOOM_PY" "$PATHLOOM_REPO/bench/bench_python.py"
    PATHLOOM_MODULE_DIR="$PATHLOOM_BENCH_BUILD" "$PATHLOOM_PY" "$PATHLOOM_REPO/bench/single_calls.py"

    # The bakes of docs/baking.md: the peer's sample levels (when ../shared is there) and the city.
    local shared="${PATHLOOM_MESH_DIR:-$PATHLOOM_REPO/../shared/meshes}/.."
    if [[ -d "$shared/levels" ]]; then
        step "bakes of the sample levels against the peer's surfaces"
        PYTHONPATH="$PATHLOOM_BENCH_BUILD" "$PATHLOOM_PY" "$PATHLOOM_REPO/bench/bake_levels.py" --shared "$shared"
    else
        echo "bench: no sample levels beside the repository; their bakes are skipped"
    fi
    step "bake of a city of a million triangles on 1 and 8 threads"
    PYTHONPATH="$PATHLOOM_BENCH_BUILD" "$PATHLOOM_PY" "$PATHLOOM_REPO/bench/bake_city.py"
}

main "$@"
