# The checked runs, sourced after common.sh: the C++ tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the libFuzzer targets (both built with clang 14, whose
# undefined-behaviour checks include float-to-integer overflow), and valgrind memcheck.

PATHLOOM_CLANG=clang++-14
# The sanitized tree of the C++ tests.
PATHLOOM_ASAN_BUILD="$PATHLOOM_REPO/build-asan"
# Both Python modules under ASan + UBSan, for the Python tests in an interpreter with the
# runtime preloaded.
PATHLOOM_ASAN_PY_BUILD="$PATHLOOM_REPO/build-asan-python"
# The Python tests that measure memory, left out there: ASan's quarantine and shadow memory
# grow the resident set by design, so such a test would fail for no fault of the modules.
PATHLOOM_ASAN_PY_DESELECT="not measures_memory"
# The thread-sanitized tree: the core and the tests of the code that runs on several threads.
PATHLOOM_TSAN_BUILD="$PATHLOOM_REPO/build-tsan"
# The fuzz targets' tree; the corpora the runs grow live in it too, never in the repository.
PATHLOOM_FUZZ_BUILD="$PATHLOOM_REPO/build-fuzz"
PATHLOOM_FUZZ_TARGETS=(fuzz_mesh fuzz_geometry fuzz_store fuzz_query fuzz_query_links fuzz_crowd fuzz_bake fuzz_repair)
# Seconds an input may take before the fuzzer reports it as a hang: every walk must end.
PATHLOOM_FUZZ_INPUT_TIMEOUT=10

# Any report ends the program with a failure; leaks are reported at exit.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# The first data race or lock-order inversion ends the test with a failure; both stacks of a race
# are kept (history_size), and a report of a lock-order inversion shows where each lock was taken.
export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:history_size=4:exitcode=66"

# build_asan: configures and builds the sanitized core and C++ tests (no module, no benchmarks).
build_asan() {
    configure_build "$PATHLOOM_ASAN_BUILD" Release \
        -DCMAKE_CXX_COMPILER="$PATHLOOM_CLANG" -DPATHLOOM_SANITIZE=address,undefined \
        -DPATHLOOM_BUILD_BENCH=OFF -DPATHLOOM_BUILD_EXAMPLES=OFF
    compile_build "$PATHLOOM_ASAN_BUILD"
}

# build_asan_python: configures and builds both modules (and the core under them) under ASan +
# UBSan; no C++ tests, which build-asan already runs.
build_asan_python() {
    configure_build "$PATHLOOM_ASAN_PY_BUILD" Release \
        -DCMAKE_CXX_COMPILER="$PATHLOOM_CLANG" -DPATHLOOM_SANITIZE=address,undefined \
        -DPATHLOOM_SANITIZE_MODULES=ON -DPATHLOOM_BUILD_TESTS=OFF \
        -DPATHLOOM_BUILD_BENCH=OFF -DPATHLOOM_BUILD_EXAMPLES=OFF
    compile_build "$PATHLOOM_ASAN_PY_BUILD"
}

# run_pytest_asan: the Python tests (but those that measure memory) against the modules of
# build-asan-python, in an interpreter that starts with clang's ASan runtime (which carries the
# UBSan handlers too). The interpreter keeps memory to the end by design, so leaks are not
# reported; every other report ends the run.
run_pytest_asan() {
    local runtime
    runtime="$("$PATHLOOM_CLANG" -print-file-name=libclang_rt.asan-x86_64.so)"
    if [[ ! -f "$runtime" ]]; then
        echo "ASan runtime not found (clang said: $runtime)" >&2
        return 1
    fi
    step "Python tests against the ASan + UBSan modules in $PATHLOOM_ASAN_PY_BUILD (-m '$PATHLOOM_ASAN_PY_DESELECT')"
    LD_PRELOAD="$runtime" \
        ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1" \
        UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
        PATHLOOM_MODULE_DIR="$PATHLOOM_ASAN_PY_BUILD" \
        "$PATHLOOM_PY" -m pytest "$PATHLOOM_REPO/tests/python" -q -p no:cacheprovider \
        -m "$PATHLOOM_ASAN_PY_DESELECT"
}

# The thread-sanitized modules and pathloom_python_host, the interpreter built with TSan's runtime.
PATHLOOM_TSAN_PY_BUILD="$PATHLOOM_REPO/build-tsan-python"
# The Python tests that run the modules from several threads at once (batches racing changes
# of the mesh, a door toggled during batches, crowds on 1, 2 and 8 threads, threads rewriting
# arrays a call reads); about 15 s. The rest of these files runs
# single-threaded work many times slower under TSan to no purpose, and the tests that start
# other interpreters, fork or bound a latency cannot run there.
PATHLOOM_TSAN_PY_TESTS=(test_query.py test_filters.py test_offmesh_links.py test_crowd.py test_process_life.py)
PATHLOOM_TSAN_PY_SELECT="racing or python_thread or consistent or buffer or door_toggled or link_added or one_two_and_eight_threads"

# build_tsan_python: both modules and pathloom_python_host under ThreadSanitizer.
build_tsan_python() {
    configure_build "$PATHLOOM_TSAN_PY_BUILD" Release \
        -DCMAKE_CXX_COMPILER="$PATHLOOM_CLANG" -DPATHLOOM_SANITIZE=thread \
        -DPATHLOOM_SANITIZE_MODULES=ON -DPATHLOOM_BUILD_TESTS=OFF \
        -DPATHLOOM_BUILD_BENCH=OFF -DPATHLOOM_BUILD_EXAMPLES=OFF
    compile_build "$PATHLOOM_TSAN_PY_BUILD"
}

# run_pytest_tsan: the threaded Python tests in pathloom_python_host against the modules of
# build-tsan-python; the first race or lock-order inversion in the modules ends the run.
run_pytest_tsan() {
    local tests=()
    local t
    for t in "${PATHLOOM_TSAN_PY_TESTS[@]}"; do tests+=("$PATHLOOM_REPO/tests/python/$t"); done
    step "threaded Python tests under ThreadSanitizer in $PATHLOOM_TSAN_PY_BUILD/pathloom_python_host"
    PATHLOOM_MODULE_DIR="$PATHLOOM_TSAN_PY_BUILD" \
        "$PATHLOOM_TSAN_PY_BUILD/pathloom_python_host" -m pytest "${tests[@]}" -q -p no:cacheprovider \
        -k "$PATHLOOM_TSAN_PY_SELECT"
}

# build_tsan: configures and builds the thread-sanitized core and the threaded layers' tests
# (tests/CMakeLists.txt keeps only those in such a tree).
build_tsan() {
    configure_build "$PATHLOOM_TSAN_BUILD" Release \
        -DCMAKE_CXX_COMPILER="$PATHLOOM_CLANG" -DPATHLOOM_SANITIZE=thread \
        -DPATHLOOM_BUILD_BENCH=OFF -DPATHLOOM_BUILD_EXAMPLES=OFF
    compile_build "$PATHLOOM_TSAN_BUILD"
}

# build_fuzz: configures and builds the fuzz targets only.
build_fuzz() {
    configure_build "$PATHLOOM_FUZZ_BUILD" Release \
        -DCMAKE_CXX_COMPILER="$PATHLOOM_CLANG" -DPATHLOOM_FUZZ=ON \
        -DPATHLOOM_BUILD_TESTS=OFF -DPATHLOOM_BUILD_BENCH=OFF -DPATHLOOM_BUILD_EXAMPLES=OFF
    compile_build "$PATHLOOM_FUZZ_BUILD"
}

# run_fuzz SECONDS: runs every target for SECONDS at once, each from the repository's seeds plus
# what earlier runs found; fails when any target reports a crash, a hang or a sanitizer error.
run_fuzz() {
    local seconds="$1" target status=0
    local -a pids=()
    step "fuzzing ${PATHLOOM_FUZZ_TARGETS[*]} for ${seconds} s each"
    for target in "${PATHLOOM_FUZZ_TARGETS[@]}"; do
        local work="$PATHLOOM_FUZZ_BUILD/runs/$target"
        mkdir -p "$work/corpus" "$work/artifacts"
        "$PATHLOOM_FUZZ_BUILD/fuzz/$target" -max_total_time="$seconds" \
            -timeout="$PATHLOOM_FUZZ_INPUT_TIMEOUT" -print_final_stats=1 \
            -artifact_prefix="$work/artifacts/" \
            "$work/corpus" "$PATHLOOM_REPO/fuzz/corpus/$target" >"$work/last.log" 2>&1 &
        pids+=($!)
    done
    local i
    for i in "${!PATHLOOM_FUZZ_TARGETS[@]}"; do
        target="${PATHLOOM_FUZZ_TARGETS[$i]}"
        local log="$PATHLOOM_FUZZ_BUILD/runs/$target/last.log"
        if wait "${pids[$i]}"; then
            echo "$target: $(grep -E '^#[0-9]+' "$log" | tail -n 1)"
        else
            status=1
            echo "$target FAILED; the end of its log ($log):" >&2
            tail -n 40 "$log" >&2
        fi
    done
    return "$status"
}

# run_memcheck DIR: runs every C++ test executable of the (unsanitized) tree DIR under valgrind
# memcheck, as many at once as there are cores (each run is single-threaded, and the query and
# crowd tests take minutes under valgrind). Any invalid access, use of an uninitialised value or
# leak (definite, indirect or possible) fails; memory still reachable at exit (the test
# framework's own) is not a leak. Each executable's report goes to its own log, shown on failure.
run_memcheck() {
    local dir="$1" status=0 exe checked=0 logs="$1/memcheck"
    local -a executables=() pids=()
    mapfile -t executables < <(find "$dir/tests" -type f -perm -u+x -name 'pathloom_*_tests' | sort)
    if (( ${#executables[@]} == 0 )); then
        echo "memcheck: no test executables found under $dir/tests" >&2
        return 1
    fi
    mkdir -p "$logs"
    step "valgrind memcheck: ${#executables[@]} test executables, $PATHLOOM_JOBS at a time"
    local i running=0
    for i in "${!executables[@]}"; do
        exe="${executables[$i]}"
        valgrind --tool=memcheck --quiet --leak-check=full \
            --errors-for-leak-kinds=definite,indirect,possible \
            --show-leak-kinds=definite,indirect,possible \
            --track-origins=yes --error-exitcode=99 "$exe" --gtest_brief=1 \
            >"$logs/$(basename "$exe").log" 2>&1 &
        pids[$i]=$!
        running=$((running + 1))
        if (( running >= PATHLOOM_JOBS )); then
            wait -n || true
            running=$((running - 1))
        fi
    done
    for i in "${!executables[@]}"; do
        exe="${executables[$i]}"
        if wait "${pids[$i]}"; then
            echo "clean: ${exe#"$dir"/}"
        else
            status=1
            echo "memcheck FAILED for $exe; valgrind's report:" >&2
            cat "$logs/$(basename "$exe").log" >&2
        fi
        checked=$((checked + 1))
    done
    echo "memcheck: $checked test executables checked"
    return "$status"
}
