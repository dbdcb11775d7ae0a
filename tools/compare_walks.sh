#!/usr/bin/env bash
# Compares the segment walk of this tree with query/NavSegmentWalk.cpp as it was at a revision,
# bit for bit, over the level meshes' pairs: tools/compare_walks.sh <revision> [build dir].
# The build dir (default build) must hold this tree's Release libraries.
set -euo pipefail
rev=${1:?revision}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${2:-$root/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git -C "$root" show "$rev:query/NavSegmentWalk.cpp" > "$work/then.cpp"
libs="$build/query/libpathloom_query.a $build/libpathloom_core.a"
flags="-O2 -std=c++17 -ffp-contract=off -fno-fast-math -I$root -I$build"
# The walk's own object from the revision takes the place of the library's: the linker pulls no
# archive member for symbols already defined.
g++ $flags "$root/tools/walk_bits.cpp" $libs -o "$work/now" -lpthread
g++ $flags "$root/tools/walk_bits.cpp" "$work/then.cpp" $libs -o "$work/then" -lpthread
"$work/now" > "$work/now.txt"
"$work/then" > "$work/then.txt"
if cmp -s "$work/now.txt" "$work/then.txt"; then
    echo "identical: $(wc -l < "$work/now.txt") answers"
else
    echo "different: $(diff "$work/now.txt" "$work/then.txt" | grep -c '^<') answers"
    exit 1
fi
