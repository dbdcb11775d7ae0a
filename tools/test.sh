#!/usr/bin/env bash
# The test command: installs missing Debian packages, builds the optimised tree in
# build/, runs every C++ test through CTest and then the Python tests. The Python run
# comes last so that pytest's summary is the final line of the output.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/checked.sh"

# run_ctest DIR
run_ctest() {
    step "C++ tests in $1"
    (cd "$1" && ctest --output-on-failure -j "$PATHLOOM_JOBS")
}

# run_pytest MODULE_DIR
run_pytest() {
    step "Python tests against the module in $1"
    PATHLOOM_MODULE_DIR="$1" "$PATHLOOM_PY" -m pytest "$PATHLOOM_REPO/tests/python" -q
}

main() {
    run_setup

    build_release
    run_ctest "$PATHLOOM_BUILD"

    # Further checks (other build flavours, short fuzz runs) go here, before pytest.
    # The same tests under valgrind memcheck, again under ASan and UBSan, the threaded layers'
    # tests under TSan, then a short run of every fuzz target (PATHLOOM_TEST_FUZZ_SECONDS each,
    # at once; tools/fuzz.sh runs longer).
    run_memcheck "$PATHLOOM_BUILD"
    build_asan
    run_ctest "$PATHLOOM_ASAN_BUILD"
    build_tsan
    run_ctest "$PATHLOOM_TSAN_BUILD"
    build_fuzz
    run_fuzz "${PATHLOOM_TEST_FUZZ_SECONDS:-20}"
    # Both Python modules under ASan + UBSan, in an interpreter with the runtime preloaded.
    build_asan_python
    run_pytest_asan
    # The threaded Python tests under TSan, in an interpreter built with its runtime.
    build_tsan_python
    run_pytest_tsan

    # The distribution: pip install and pip wheel into a fresh venv, both modules imported, mypy.
    bash "$PATHLOOM_REPO/tools/check_package.sh"

    run_pytest "$PATHLOOM_BUILD"
}

main "$@"
