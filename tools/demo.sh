#!/usr/bin/env bash
# The demo command: installs missing Debian packages, builds the module in build/ and
# runs examples/demo.py with it; arguments are passed on to the demo.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

main() {
    local demo="$PATHLOOM_REPO/examples/demo.py"
    if [[ ! -f "$demo" ]]; then
        echo "demo: $demo does not exist yet, so there is no demo to run." >&2
        exit 1
    fi
    run_setup
    build_release
    step "running $demo"
    PYTHONPATH="$PATHLOOM_BUILD${PYTHONPATH:+:$PYTHONPATH}" "$PATHLOOM_PY" "$demo" "$@"
}

main "$@"
