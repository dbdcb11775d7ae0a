#!/usr/bin/env bash
# The fuzz command: builds the libFuzzer targets (clang 14 with ASan and UBSan) in build-fuzz/
# and runs each for FUZZ_SECONDS seconds (60 by default), both at once. Corpora grow in
# build-fuzz/runs/<target>/corpus; a crash, hang or sanitizer report fails the command and
# leaves the input in build-fuzz/runs/<target>/artifacts. FUZZ_TARGETS="fuzz_query fuzz_crowd"
# runs only those, e.g. FUZZ_TARGETS=fuzz_crowd FUZZ_SECONDS=1800 bash tools/fuzz.sh.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/checked.sh"

main() {
    run_setup
    if [[ -n "${FUZZ_TARGETS:-}" ]]; then
        read -r -a PATHLOOM_FUZZ_TARGETS <<<"$FUZZ_TARGETS"
    fi
    build_fuzz
    run_fuzz "${FUZZ_SECONDS:-60}"
}

main "$@"
