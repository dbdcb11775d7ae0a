#!/usr/bin/env bash
# Installs the Debian packages that building pathloom and running its tests need,
# and only those that are missing. Safe to run again: with everything present it
# prints one line and changes nothing.
set -euo pipefail

# Everything the build, the C++ tests, the benchmarks, the Python tests and the demo use,
# and the sanitizer, fuzz and memory-check runs (clang 14 with its runtime, valgrind).
PATHLOOM_PACKAGES=(
    cmake
    g++
    make
    libboost-python-dev
    python3-dev
    python3-pytest
    libgtest-dev
    libbenchmark-dev
    python3-numpy
    python3-matplotlib
    python3-hypothesis
    python3-networkx
    clang-14
    libclang-rt-14-dev
    valgrind
    python3-venv
    python3-pip
    python3-setuptools
    python3-wheel
    mypy
    python3-dask
    python3-distributed
    python3-pil
    libassimp-dev
    python3-shapely
)

# A package counts as present only when dpkg reports it fully installed; a removed
# package that left its configuration behind ("deinstall ok config-files") is missing.
is_installed() {
    local status
    status=$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) || return 1
    [[ "$status" == "install ok installed" ]]
}

missing=()
for pkg in "${PATHLOOM_PACKAGES[@]}"; do
    is_installed "$pkg" || missing+=("$pkg")
done

if (( ${#missing[@]} == 0 )); then
    echo "setup: all ${#PATHLOOM_PACKAGES[@]} required Debian packages are installed."
    exit 0
fi

echo "setup: missing Debian packages: ${missing[*]}"
if (( EUID != 0 )); then
    echo "setup: not running as root, so nothing was installed. Install them with:" >&2
    echo "    sudo apt-get install -y ${missing[*]}" >&2
    echo "setup: then run this command again." >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y "${missing[@]}"
echo "setup: installed ${missing[*]}."
