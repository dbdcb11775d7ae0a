// The straightforward mesh report and triangle repair, kept as the oracle that the repair
// layer's bucketed versions are held against: every wall side against every side and corner of
// every other cell, every pair of corners, every corner against every side.
#pragma once

#include "mesh/NavMeshCore.h"
#include "query/NavFilter.h"
#include "query/NavIslands.h"
#include "repair/NavMeshReport.h"
#include "repair/NavNearness.h"
#include "repair/NavTriangleRepair.h"
#include "tests/support/flawed_soups.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <tuple>
#include <utility>
#include <vector>

namespace oracle {

using flawedsoup::Soup;

/// Every wall side against every side and corner of every other cell: the findings as defined,
/// with no search structure.
inline NavMeshReport plainReport(const NavMeshCore& mesh, double tolerance) {
    NavMeshReport report;
    const std::uint32_t n = mesh.cellCount();
    // Corner numbers wrap, so side k runs from corner(c, k) to corner(c, k + 1) and side 2 ends at
    // corner 0.
    auto corner = [&](std::uint32_t c, int k) { return widened(mesh.getCell(c)->vertex(k % 3)); };
    for (std::uint32_t c = 0; c < n; ++c) {
        const double area2 = signedGroundArea2(corner(c, 0), corner(c, 1), corner(c, 2));
        double longest = 0.0;
        for (int k = 0; k < 3; ++k) {
            longest = std::max(longest, groundDistanceBetween(corner(c, k), corner(c, k + 1)));
            if (mesh.getCell(c)->link(k) != nullptr) report.linked = true;
        }
        if (area2 > 0.0) report.counterClockwise.push_back(static_cast<std::int32_t>(c));
        // Doubled area over the longest side is the height above that side, so this asks whether
        // the height is within tolerance: 0.002 over a side of 2 is a height of 0.001. Multiplying
        // instead of dividing lets a cell whose ground corners all coincide pass as 0 <= 0.
        if (std::fabs(area2) <= tolerance * longest)
            report.degenerate.push_back(static_cast<std::int32_t>(c));
        // Overlaps the lists above on purpose: a counter-clockwise cell lands here too, and so
        // does one with exactly zero ground area.
        if (area2 >= 0.0) report.emptyCells.push_back(static_cast<std::int32_t>(c));
    }
    for (std::uint32_t a = 0; a < n; ++a) {
        for (int i = 0; i < 3; ++i) {
            if (mesh.getCell(a)->link(i) != nullptr) continue;
            const NavPoint3d p = corner(a, i), q = corner(a, i + 1);
            bool crack = false, junction = false;
            for (std::uint32_t b = 0; b < n; ++b) {
                if (b == a) continue;
                for (int j = 0; j < 3; ++j) {
                    const NavPoint3d r = corner(b, j), s = corner(b, j + 1);
                    // Both directions count, because neighbours of equal winding run along a
                    // shared side in opposite directions and a mirrored one runs the same way.
                    const bool same = (p == r && q == s) || (p == s && q == r);
                    const bool near =
                        (distanceBetween(p, r) <= tolerance &&
                         distanceBetween(q, s) <= tolerance) ||
                        (distanceBetween(p, s) <= tolerance && distanceBetween(q, r) <= tolerance);
                    // Sides that match exactly are no crack even when unlinked. With tolerance
                    // 0.01, a border moved by 0.005 in x and y is about 0.007 away and is one.
                    if (near && !same) crack = true;
                    // The distance to both ends must exceed the tolerance, or a corner that merely
                    // meets the end of the side would count. For a side from x = 0 to 2, a corner
                    // at x = 1 on it qualifies.
                    if (distanceToSegment(r, p, q) <= tolerance &&
                        distanceBetween(r, p) > tolerance && distanceBetween(r, q) > tolerance) {
                        junction = true;
                    }
                }
            }
            // Flags gather over all other cells first, so a side is listed at most once per kind,
            // in cell and then side order.
            if (crack) report.cracks.push_back({static_cast<std::int32_t>(a), i});
            if (junction) report.tJunctions.push_back({static_cast<std::int32_t>(a), i});
        }
    }
    std::vector<std::uint8_t> usable;
    usableCells(mesh, NavFilter(), usable);
    const NavIslands islands(mesh, usable.data());
    for (std::int32_t island = 0; island < islands.islandCount(); ++island) {
        double area = 0.0;
        for (const std::uint32_t* c = islands.cellsBegin(island); c != islands.cellsEnd(island);
             ++c) {
            // Clockwise cells have negative signed area, so the sign is turned: a clockwise half
            // of a unit square adds 0.5.
            area += 0.5 * -signedGroundArea2(corner(*c, 0), corner(*c, 1), corner(*c, 2));
        }
        report.islandAreas.push_back(area);
    }
    return report;
}

/// Row of the soup as the mesh will hold it. Through float storage the compiler must keep:
/// g++ 12 -O2 may drop a double-to-float-to-double rounding written as one expression.
inline NavPoint3d stored(const Soup& soup, std::int64_t row) {
    const double* v = &soup.vertices[3 * static_cast<std::size_t>(row)];
    volatile float narrowed[3] = {static_cast<float>(v[0]), static_cast<float>(v[1]),
                                  static_cast<float>(v[2])};
    return NavPoint3d{narrowed[0], narrowed[1], narrowed[2]};
}

// True when all three components of the cross product of two edges are exactly zero, with no
// tolerance. Being 3D, it keeps a vertical triangle, whose ground area is zero, and it catches one
// with a repeated corner.
inline bool noArea(const NavPoint3d& a, const NavPoint3d& b, const NavPoint3d& c) {
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y,
                 vz = c.z - a.z;
    return uy * vz - uz * vy == 0.0 && uz * vx - ux * vz == 0.0 && ux * vy - uy * vx == 0.0;
}

using Splits = std::array<std::vector<std::int64_t>, 3>;

// Cuts a triangle at the split points of its first split side, joins each piece to the opposite
// corner and recurses with the splits of the other two sides. splits[k] must run from c[k] to c[k
// + 1]. Each split adds one triangle and the winding stays. Corners 0, 1, 2 with 7 on side 0 and 8
// on side 1 give (0, 7, 2), (1, 8, 7) and (8, 2, 7).
inline void fan(const std::array<std::int64_t, 3>& c, const Splits& splits, std::int64_t origin,
                NavRepairedTriangles& out) {
    int side = 0;
    while (side < 3 && splits[side].empty()) ++side;
    if (side == 3) {
        out.triangles.insert(out.triangles.end(), c.begin(), c.end());
        out.source.push_back(origin);
        return;
    }
    std::vector<std::int64_t> points{c[side]};
    points.insert(points.end(), splits[side].begin(), splits[side].end());
    points.push_back(c[(side + 1) % 3]);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        Splits inner;
        // The last piece alone still holds the whole next side, and the first piece the whole side
        // before, so their splits go there. The cuts between pieces are new and carry none.
        if (i + 2 == points.size()) inner[1] = splits[(side + 1) % 3];
        if (i == 0) inner[2] = splits[(side + 2) % 3];
        fan({points[i], points[i + 1], c[(side + 2) % 3]}, inner, origin, out);
    }
}

/// The repair with every pair of corners and every corner against every side compared.
inline NavRepairedTriangles plainRepair(const Soup& soup, bool orient, double weld) {
    const std::size_t n = soup.vertexCount();
    std::vector<char> used(n, 0);
    for (std::int64_t v : soup.triangles) used[static_cast<std::size_t>(v)] = 1;
    std::vector<std::size_t> group(n);
    std::iota(group.begin(), group.end(), 0);
    // Groups by repeated relabelling to the smallest row reachable: slow and obviously right.
    for (bool changed = true; changed && weld > 0.0;) {
        changed = false;
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                // Welding chains: at x = 0, 0.9 and 1.8 with weld 1, all three rows end in group 0
                // although the outer two are 1.8 apart. Rows no triangle uses stay alone.
                if (used[i] && used[j] && group[j] > group[i] &&
                    distanceBetween(stored(soup, i), stored(soup, j)) <= weld) {
                    group[j] = group[i];
                    changed = true;
                }
            }
        }
    }
    NavRepairedTriangles out;
    std::vector<std::int64_t> outputOf(n, -1);
    std::vector<NavPoint3d> points;
    for (std::size_t first = 0; first < n; ++first) {
        // A group is labelled by its smallest row, so this visits each group once and numbers the
        // output vertices in that order.
        if (group[first] != first) continue;
        std::size_t best = first;
        for (std::size_t v = first; v < n; ++v) {
            if (group[v] != first) continue;
            outputOf[v] = static_cast<std::int64_t>(out.vertexRows.size());
            // The group is represented by its member with the smallest stored (x, y, z), not by an
            // average; on a tie the earlier row stays.
            const NavPoint3d p = stored(soup, v), q = stored(soup, best);
            if (used[v] && std::make_tuple(p.x, p.y, p.z) < std::make_tuple(q.x, q.y, q.z))
                best = v;
        }
        out.vertexRows.push_back(static_cast<std::int64_t>(best));
        // An unused row still gets an output vertex. Its zero position is a filler that no
        // triangle refers to.
        points.push_back(used[best] ? stored(soup, best) : NavPoint3d{0, 0, 0});
    }
    std::vector<std::array<std::int64_t, 3>> kept;
    std::vector<std::int64_t> keptSource;
    for (std::size_t t = 0; t < soup.triangleCount(); ++t) {
        std::array<std::int64_t, 3> c;
        for (int k = 0; k < 3; ++k)
            c[k] = outputOf[static_cast<std::size_t>(soup.triangles[3 * t + k])];
        // Triangles whose corners were welded together drop out here, before they can lend corners
        // that split other sides.
        if (noArea(points[c[0]], points[c[1]], points[c[2]])) continue;
        kept.push_back(c);
        keptSource.push_back(static_cast<std::int64_t>(t));
    }
    std::vector<char> isCorner(points.size(), 0);
    for (const auto& c : kept) {
        for (std::int64_t g : c) isCorner[static_cast<std::size_t>(g)] = 1;
    }
    for (std::size_t t = 0; t < kept.size(); ++t) {
        const auto& c = kept[t];
        Splits splits;
        for (int k = 0; k < 3 && weld > 0.0; ++k) {
            // Measuring from the smaller vertex number to the larger gives both triangles on a
            // shared side identical arithmetic, hence the same order of splits.
            const std::int64_t a = std::min(c[k], c[(k + 1) % 3]),
                               b = std::max(c[k], c[(k + 1) % 3]);
            std::vector<std::pair<double, std::int64_t>> on;
            for (std::int64_t g = 0; g < static_cast<std::int64_t>(points.size()); ++g) {
                // The opposite corner is skipped as well, since in a thin triangle it may lie
                // within weld of the side.
                if (!isCorner[static_cast<std::size_t>(g)] || g == c[0] || g == c[1] || g == c[2])
                    continue;
                if (distanceToSegment(points[g], points[a], points[b]) <= weld) {
                    on.emplace_back(positionAlongSegment(points[g], points[a], points[b]), g);
                }
            }
            std::sort(on.begin(), on.end());
            // Back to the direction fan expects: for a side from 9 to 4 the list was sorted from 4
            // to 9.
            if (a != c[k]) std::reverse(on.begin(), on.end());
            for (const auto& p : on) splits[k].push_back(p.second);
        }
        fan(c, splits, keptSource[t], out);
    }
    // Copied to carry vertexRows over; the triangles and sources are then refilled after
    // filtering.
    NavRepairedTriangles result = out;
    result.triangles.clear();
    result.source.clear();
    for (std::size_t t = 0; t < out.source.size(); ++t) {
        std::array<std::int64_t, 3> c{out.triangles[3 * t], out.triangles[3 * t + 1],
                                      out.triangles[3 * t + 2]};
        // Splitting can make flat pieces: a corner within weld of two sides is in both lists, so
        // fan emits pieces that name it twice.
        if (noArea(points[c[0]], points[c[1]], points[c[2]])) continue;
        // Swapping two corners turns the piece clockwise; a vertical piece has zero ground area
        // and keeps its order.
        if (orient && signedGroundArea2(points[c[0]], points[c[1]], points[c[2]]) > 0.0)
            std::swap(c[1], c[2]);
        result.triangles.insert(result.triangles.end(), c.begin(), c.end());
        result.source.push_back(out.source[t]);
    }
    return result;
}

}  // namespace oracle
