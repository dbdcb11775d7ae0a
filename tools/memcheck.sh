#!/usr/bin/env bash
# The memory check on its own: builds the C++ tests without sanitizers (optimised, with line
# tables for readable reports) in build-memcheck/ and runs every test executable under
# valgrind memcheck (see run_memcheck in checked.sh). The test command runs the same check on
# its optimised tree.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/checked.sh"

PATHLOOM_MEMCHECK_BUILD="$PATHLOOM_REPO/build-memcheck"

main() {
    run_setup
    configure_build "$PATHLOOM_MEMCHECK_BUILD" RelWithDebInfo \
        -DPATHLOOM_BUILD_BENCH=OFF -DPATHLOOM_BUILD_EXAMPLES=OFF
    compile_build "$PATHLOOM_MEMCHECK_BUILD"
    run_memcheck "$PATHLOOM_MEMCHECK_BUILD"
}

main "$@"
