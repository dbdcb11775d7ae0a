// Pieces of a baked surface by shared edges, as linking will join them, and the filter by area.
#include "bake/NavBakeIslands.h"

#include <cmath>
#include <unordered_map>

namespace {

// Follows parents up to the set's root, pointing each visited entry at its grandparent on the way,
// so later lookups walk shorter chains. It writes to parent even though it only answers a
// question.
std::uint32_t rootOf(std::vector<std::uint32_t>& parent, std::uint32_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

}  // namespace

// Union-find over triangles: each starts as its own set, and two that name the same pair of corner
// numbers are joined. Corners that merely coincide in position under different numbers join
// nothing.
std::vector<std::uint32_t> piecesByEdges(const NavBakedSurface& surface) {
    const std::size_t count = surface.triangles.size() / 3;
    std::vector<std::uint32_t> parent(count);
    for (std::size_t t = 0; t < count; ++t) parent[t] = static_cast<std::uint32_t>(t);
    std::unordered_map<std::uint64_t, std::uint32_t> firstOnEdge;
    firstOnEdge.reserve(count * 2);
    for (std::size_t t = 0; t < count; ++t) {
        for (int k = 0; k < 3; ++k) {
            std::uint64_t a = surface.triangles[3 * t + k];
            std::uint64_t b = surface.triangles[3 * t + (k + 1) % 3];
            // Neighbours run along a shared side in opposite directions, so the ends are sorted
            // first: 9 to 5 and 5 to 9 both give the key (5 << 32) | 9.
            if (a > b) std::swap(a, b);
            const auto found = firstOnEdge.emplace((a << 32) | b, static_cast<std::uint32_t>(t));
            // The first triangle on an edge has nothing to join yet; every later one joins that
            // first, so three or more on one edge still end in one piece.
            if (found.second) continue;
            // The smaller number stays the root, whatever order the edges come in.
            const std::uint32_t ra = rootOf(parent, found.first->second);
            const std::uint32_t rb = rootOf(parent, static_cast<std::uint32_t>(t));
            if (ra < rb)
                parent[rb] = ra;
            else if (rb < ra)
                parent[ra] = rb;
        }
    }
    // Joins leave chains behind; this pass makes every entry name its root directly, which
    // keepPieces needs to sum areas by piece.
    for (std::size_t t = 0; t < count; ++t) parent[t] = rootOf(parent, static_cast<std::uint32_t>(t));
    return parent;
}

// Works in two passes, because a piece's total area must be known before its first triangle can be
// kept or dropped.
std::int32_t keepPieces(NavBakedSurface& surface, const std::vector<std::uint32_t>& pieceOf, double leastArea,
                        std::vector<std::int32_t>& islands) {
    const std::size_t count = surface.triangles.size() / 3;
    std::vector<double> area(count, 0.0);
    for (std::size_t t = 0; t < count; ++t) {
        const float* a = &surface.vertices[3 * static_cast<std::size_t>(surface.triangles[3 * t])];
        const float* b = &surface.vertices[3 * static_cast<std::size_t>(surface.triangles[3 * t + 1])];
        const float* c = &surface.vertices[3 * static_cast<std::size_t>(surface.triangles[3 * t + 2])];
        const double twice = (static_cast<double>(b[0]) - a[0]) * (static_cast<double>(c[1]) - a[1]) -
                             (static_cast<double>(c[0]) - a[0]) * (static_cast<double>(b[1]) - a[1]);
        // Clockwise triangles give a negative cross product: (0,0), (0,1), (1,0) gives -1, hence
        // an area of 0.5.
        area[pieceOf[t]] += 0.5 * std::fabs(twice);
    }

    NavBakedSurface kept;
    std::vector<std::int32_t> numberOf(count, -1);
    std::vector<std::int64_t> vertexOf(surface.vertices.size() / 3, -1);
    std::int32_t pieces = 0;
    islands.clear();
    for (std::size_t t = 0; t < count; ++t) {
        const std::uint32_t piece = pieceOf[t];
        // A piece of exactly leastArea stays.
        if (area[piece] < leastArea) continue;
        if (numberOf[piece] == -1) numberOf[piece] = pieces++;
        islands.push_back(numberOf[piece]);
        kept.grounds.push_back(surface.grounds[t]);
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t v = surface.triangles[3 * t + k];
            // Corners are copied at their first use, so they are renumbered in the order the kept
            // triangles reach them.
            if (vertexOf[v] == -1) {
                vertexOf[v] = static_cast<std::int64_t>(kept.vertices.size() / 3);
                for (int axis = 0; axis < 3; ++axis) kept.vertices.push_back(surface.vertices[3 * v + axis]);
                kept.latticeX.push_back(surface.latticeX[v]);
                kept.latticeY.push_back(surface.latticeY[v]);
            }
            kept.triangles.push_back(static_cast<std::uint32_t>(vertexOf[v]));
        }
    }
    // From here pieceOf no longer matches the surface's triangle numbers, and workingBytes is back
    // at 0.
    surface = std::move(kept);
    return pieces;
}
