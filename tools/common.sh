# Shared by the tools/ scripts (sourced, not run): where the repository and its build
# live, and the steps that every command starts with.

PATHLOOM_REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The interpreter the module is built for and every Python step runs under.
PATHLOOM_PY=/usr/bin/python3
# The optimised build that the tests and the demo use.
PATHLOOM_BUILD="$PATHLOOM_REPO/build"
PATHLOOM_JOBS="${PATHLOOM_JOBS:-$(nproc)}"

step() {
    echo "==> $*"
}

run_setup() {
    step "checking Debian packages"
    bash "$PATHLOOM_REPO/tools/setup.sh"
}

# configure_build DIR BUILD_TYPE [extra cmake arguments...]
configure_build() {
    local dir="$1" type="$2"
    shift 2
    step "configuring $dir ($type)"
    cmake -S "$PATHLOOM_REPO" -B "$dir" -DCMAKE_BUILD_TYPE="$type" \
        -DPATHLOOM_PYTHON="$PATHLOOM_PY" "$@"
}

# compile_build DIR
compile_build() {
    step "building $1 with $PATHLOOM_JOBS jobs"
    cmake --build "$1" -j "$PATHLOOM_JOBS"
}

build_release() {
    configure_build "$PATHLOOM_BUILD" Release
    compile_build "$PATHLOOM_BUILD"
}
