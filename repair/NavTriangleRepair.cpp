// NavTriangleRepair: checking, welding by connected groups, splitting sides at the corners near
// them, and turning; each step over buckets of the ground plane, near-linear in the corners.
#include "repair/NavTriangleRepair.h"

#include "math/vector3.h"
#include "repair/NavGroundBuckets.h"
#include "repair/NavNearness.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace {

using Triangle = std::array<std::int64_t, 3>;

/// A vertex narrowed to 32-bit floats, as the mesh will hold it.
vector3 storedPoint(const double* row) {
    return vector3(static_cast<float>(row[0]), static_cast<float>(row[1]),
                   static_cast<float>(row[2]));
}

bool isFinitePoint(const vector3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool lexicographicallyBefore(const NavPoint3d& a, const NavPoint3d& b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.z < b.z;
}

/// Zero area in 3D: two corners at one point, or all three on one line (exactly).
bool hasNoArea(const NavPoint3d& a, const NavPoint3d& b, const NavPoint3d& c) {
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    return uy * vz - uz * vy == 0.0 && uz * vx - ux * vz == 0.0 && ux * vy - uy * vx == 0.0;
}

/// Union-find over vertex rows with path halving; the groups it forms are the connected
/// components, whatever the order of the unions.
class VertexGroups {
public:
    explicit VertexGroups(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    std::size_t find(std::size_t v) {
        while (parent[v] != v) {
            parent[v] = parent[parent[v]];
            v = parent[v];
        }
        return v;
    }
    void join(std::size_t a, std::size_t b) {
        a = find(a);
        b = find(b);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }

private:
    std::vector<std::size_t> parent;
};

/// The split points of the three sides of a triangle, each ordered from the side's first
/// corner to its second.
using SideSplits = std::array<std::vector<std::int64_t>, 3>;

/// Appends the triangle a, b, c cut at its split points: the first side with splits is cut
/// into pieces fanned from the opposite corner, and the two fan triangles that keep an
/// original side carry that side's splits on.
void appendSplit(const Triangle& corners, const SideSplits& splits, std::int64_t origin,
                 NavRepairedTriangles& out) {
    int side = 0;
    while (side < 3 && splits[side].empty()) ++side;
    if (side == 3) {
        out.triangles.insert(out.triangles.end(), corners.begin(), corners.end());
        out.source.push_back(origin);
        return;
    }
    const std::int64_t opposite = corners[(side + 2) % 3];
    std::vector<std::int64_t> points;
    points.push_back(corners[side]);
    points.insert(points.end(), splits[side].begin(), splits[side].end());
    points.push_back(corners[(side + 1) % 3]);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        SideSplits pieceSplits;
        if (i + 2 == points.size()) pieceSplits[1] = splits[(side + 1) % 3];
        if (i == 0) pieceSplits[2] = splits[(side + 2) % 3];
        appendSplit(Triangle{points[i], points[i + 1], opposite}, pieceSplits, origin, out);
    }
}

template <typename Index>
bool isVertexIndex(Index v, std::size_t vertexCount) {
    if constexpr (std::is_signed_v<Index>) {
        if (v < 0) return false;
    }
    return static_cast<std::uint64_t>(v) < vertexCount;
}

/// Throws for a triangle with a non-finite corner, then for the first index out of range: the
/// ValueError comes before the IndexError, so every in-range corner is checked first.
template <typename Index>
void checkTriangles(const double* vertices, std::size_t vertexCount, const Index* triangles,
                    std::size_t triangleCount) {
    for (std::size_t t = 0; t < 3 * triangleCount; ++t) {
        const Index v = triangles[t];
        if (isVertexIndex(v, vertexCount) &&
            !isFinitePoint(storedPoint(vertices + 3 * static_cast<std::size_t>(v)))) {
            throw std::invalid_argument("cell corners must be finite");
        }
    }
    for (std::size_t t = 0; t < 3 * triangleCount; ++t) {
        if (!isVertexIndex(triangles[t], vertexCount)) {
            throw std::out_of_range("triangle " + std::to_string(t / 3) + " refers to vertex " +
                                    std::to_string(triangles[t]) + " of " +
                                    std::to_string(vertexCount));
        }
    }
}

}  // namespace

NavRepairedTriangles repairTriangles(const double* vertices, std::size_t vertexCount,
                                     const std::uint64_t* triangles, std::size_t triangleCount,
                                     bool orient, double weld) {
    checkTriangles(vertices, vertexCount, triangles, triangleCount);
    // Every index is now below vertexCount, so it fits a signed 64-bit index.
    const std::vector<std::int64_t> signedTriangles(triangles, triangles + 3 * triangleCount);
    return repairTriangles(vertices, vertexCount, signedTriangles.data(), triangleCount, orient,
                           weld);
}

NavRepairedTriangles repairTriangles(const double* vertices, std::size_t vertexCount,
                                     const std::int64_t* triangles, std::size_t triangleCount,
                                     bool orient, double weld) {
    assert(std::isfinite(weld) && weld >= 0.0);
    checkTriangles(vertices, vertexCount, triangles, triangleCount);

    std::vector<char> used(vertexCount, 0);
    for (std::size_t t = 0; t < 3 * triangleCount; ++t)
        used[static_cast<std::size_t>(triangles[t])] = 1;
    // Narrowed into float storage first and widened in a second pass: g++ 12 at -O2 turns a
    // double-to-float-to-double conversion written in one loop into a plain copy of x and y
    // (its straight-line vectoriser drops the rounding), which would weld the wrong corners.
    std::vector<vector3> stored(vertexCount, vector3(0.0f, 0.0f, 0.0f));
    for (std::size_t v = 0; v < vertexCount; ++v) {
        if (used[v]) stored[v] = storedPoint(vertices + 3 * v);
    }
    std::vector<NavPoint3d> points(vertexCount);
    for (std::size_t v = 0; v < vertexCount; ++v) points[v] = widened(stored[v]);

    // Welding: groups of used vertices joined by distances up to weld.
    VertexGroups groups(vertexCount);
    std::vector<std::size_t> usedRows;
    for (std::size_t v = 0; v < vertexCount; ++v) {
        if (used[v]) usedRows.push_back(v);
    }
    if (weld > 0.0) {
        std::vector<double> xs(usedRows.size()), ys(usedRows.size());
        for (std::size_t i = 0; i < usedRows.size(); ++i) {
            xs[i] = points[usedRows[i]].x;
            ys[i] = points[usedRows[i]].y;
        }
        const NavGroundBuckets buckets(xs.data(), ys.data(), usedRows.size(), 2.0 * weld);
        for (std::size_t i = 0; i < usedRows.size(); ++i) {
            const NavPoint3d& p = points[usedRows[i]];
            buckets.forEachNearSegment(p.x, p.y, p.x, p.y, weld, [&](std::size_t j) {
                if (j > i && distanceBetween(p, points[usedRows[j]]) <= weld)
                    groups.join(usedRows[i], usedRows[j]);
            });
        }
    }
    // Each group is represented by its member with the smallest (x, y, z), the earliest row on
    // equal points; output vertex g is group g in the order of the groups' first rows.
    std::vector<std::size_t> representative(vertexCount);
    std::iota(representative.begin(), representative.end(), 0);
    for (std::size_t v : usedRows) {
        const std::size_t root = groups.find(v);
        if (lexicographicallyBefore(points[v], points[representative[root]]))
            representative[root] = v;
    }
    NavRepairedTriangles out;
    std::vector<std::int64_t> outputVertex(vertexCount, -1);
    for (std::size_t v = 0; v < vertexCount; ++v) {
        const std::size_t root = groups.find(v);
        if (root == v) {
            outputVertex[v] = static_cast<std::int64_t>(out.vertexRows.size());
            out.vertexRows.push_back(static_cast<std::int64_t>(representative[v]));
        } else {
            outputVertex[v] = outputVertex[root];
        }
    }
    std::vector<NavPoint3d> outputPoints(out.vertexRows.size());
    for (std::size_t g = 0; g < out.vertexRows.size(); ++g) {
        const std::size_t row = static_cast<std::size_t>(out.vertexRows[g]);
        if (used[row]) outputPoints[g] = points[row];
    }

    // Triangles on the welded vertices; those left without area go.
    std::vector<Triangle> kept;
    std::vector<std::int64_t> keptSource;
    for (std::size_t t = 0; t < triangleCount; ++t) {
        Triangle corners;
        for (int k = 0; k < 3; ++k)
            corners[k] = outputVertex[static_cast<std::size_t>(triangles[3 * t + k])];
        const NavPoint3d& a = outputPoints[corners[0]];
        const NavPoint3d& b = outputPoints[corners[1]];
        const NavPoint3d& c = outputPoints[corners[2]];
        if (hasNoArea(a, b, c)) continue;
        kept.push_back(corners);
        keptSource.push_back(static_cast<std::int64_t>(t));
    }

    // Splitting: the corners of the kept triangles near each side, found in buckets.
    std::vector<std::int64_t> cornerVertices;
    if (weld > 0.0) {
        std::vector<char> isCorner(outputPoints.size(), 0);
        for (const Triangle& corners : kept) {
            for (std::int64_t g : corners) isCorner[static_cast<std::size_t>(g)] = 1;
        }
        for (std::size_t g = 0; g < outputPoints.size(); ++g) {
            if (isCorner[g]) cornerVertices.push_back(static_cast<std::int64_t>(g));
        }
    }
    std::vector<double> xs(cornerVertices.size()), ys(cornerVertices.size());
    double sideLengthSum = 0.0;
    for (std::size_t i = 0; i < cornerVertices.size(); ++i) {
        xs[i] = outputPoints[cornerVertices[i]].x;
        ys[i] = outputPoints[cornerVertices[i]].y;
    }
    for (const Triangle& corners : kept) {
        for (int k = 0; k < 3; ++k) {
            sideLengthSum +=
                groundDistanceBetween(outputPoints[corners[k]], outputPoints[corners[(k + 1) % 3]]);
        }
    }
    const double bucket =
        kept.empty() ? 1.0 : std::max(sideLengthSum / (3.0 * kept.size()), 2.0 * weld);
    const NavGroundBuckets buckets(xs.data(), ys.data(), cornerVertices.size(), bucket);

    for (std::size_t t = 0; t < kept.size(); ++t) {
        const Triangle& corners = kept[t];
        SideSplits splits;
        for (int k = 0; k < 3 && weld > 0.0; ++k) {
            // Measured from the side's lower vertex, so the two triangles that share a side
            // find the same points on it and cut it into the same pieces.
            const bool forward = corners[k] < corners[(k + 1) % 3];
            const NavPoint3d& p = outputPoints[forward ? corners[k] : corners[(k + 1) % 3]];
            const NavPoint3d& q = outputPoints[forward ? corners[(k + 1) % 3] : corners[k]];
            std::vector<std::pair<double, std::int64_t>> onSide;
            buckets.forEachNearSegment(p.x, p.y, q.x, q.y, weld, [&](std::size_t i) {
                const std::int64_t g = cornerVertices[i];
                if (g == corners[0] || g == corners[1] || g == corners[2]) return;
                if (distanceToSegment(outputPoints[g], p, q) <= weld) {
                    onSide.emplace_back(positionAlongSegment(outputPoints[g], p, q), g);
                }
            });
            std::sort(onSide.begin(), onSide.end());
            if (!forward) std::reverse(onSide.begin(), onSide.end());
            for (const auto& point : onSide) splits[k].push_back(point.second);
        }
        appendSplit(corners, splits, keptSource[t], out);
    }

    // Pieces cut at points a rounding away from their side may have no area; they go too.
    std::size_t written = 0;
    for (std::size_t t = 0; t < out.source.size(); ++t) {
        std::int64_t* corners = &out.triangles[3 * t];
        const NavPoint3d& a = outputPoints[corners[0]];
        const NavPoint3d& b = outputPoints[corners[1]];
        const NavPoint3d& c = outputPoints[corners[2]];
        if (hasNoArea(a, b, c)) continue;
        if (orient && signedGroundArea2(a, b, c) > 0.0) std::swap(corners[1], corners[2]);
        std::copy_n(corners, 3, &out.triangles[3 * written]);
        out.source[written] = out.source[t];
        ++written;
    }
    out.triangles.resize(3 * written);
    out.source.resize(written);
    return out;
}
