// repairTriangles against a plain all-pairs repair on seeded soups, and what the repair is for:
// the repaired soup links into the pieces the unbroken floor has, whatever the order of rows.
#include "repair/NavTriangleRepair.h"

#include "mesh/NavMeshCore.h"
#include "query/NavIslands.h"
#include "repair/NavMeshReport.h"
#include "repair/NavNearness.h"
#include "tests/support/flawed_soups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

using flawedsoup::Soup;

/// Row of the soup as the mesh will hold it. Through float storage the compiler must keep:
/// g++ 12 -O2 may drop a double-to-float-to-double rounding written as one expression.
NavPoint3d stored(const Soup& soup, std::int64_t row) {
    const double* v = &soup.vertices[3 * static_cast<std::size_t>(row)];
    volatile float narrowed[3] = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
    return NavPoint3d{narrowed[0], narrowed[1], narrowed[2]};
}

bool noArea(const NavPoint3d& a, const NavPoint3d& b, const NavPoint3d& c) {
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    return uy * vz - uz * vy == 0.0 && uz * vx - ux * vz == 0.0 && ux * vy - uy * vx == 0.0;
}

using Splits = std::array<std::vector<std::int64_t>, 3>;

void fan(const std::array<std::int64_t, 3>& c, const Splits& splits, std::int64_t origin, NavRepairedTriangles& out) {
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
        if (i + 2 == points.size()) inner[1] = splits[(side + 1) % 3];
        if (i == 0) inner[2] = splits[(side + 2) % 3];
        fan({points[i], points[i + 1], c[(side + 2) % 3]}, inner, origin, out);
    }
}

/// The repair with every pair of corners and every corner against every side compared.
NavRepairedTriangles plainRepair(const Soup& soup, bool orient, double weld) {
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
                if (used[i] && used[j] && group[j] > group[i] && distanceBetween(stored(soup, i), stored(soup, j)) <= weld) {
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
        if (group[first] != first) continue;
        std::size_t best = first;
        for (std::size_t v = first; v < n; ++v) {
            if (group[v] != first) continue;
            outputOf[v] = static_cast<std::int64_t>(out.vertexRows.size());
            const NavPoint3d p = stored(soup, v), q = stored(soup, best);
            if (used[v] && std::make_tuple(p.x, p.y, p.z) < std::make_tuple(q.x, q.y, q.z)) best = v;
        }
        out.vertexRows.push_back(static_cast<std::int64_t>(best));
        points.push_back(used[best] ? stored(soup, best) : NavPoint3d{0, 0, 0});
    }
    std::vector<std::array<std::int64_t, 3>> kept;
    std::vector<std::int64_t> keptSource;
    for (std::size_t t = 0; t < soup.triangleCount(); ++t) {
        std::array<std::int64_t, 3> c;
        for (int k = 0; k < 3; ++k) c[k] = outputOf[static_cast<std::size_t>(soup.triangles[3 * t + k])];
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
            const std::int64_t a = std::min(c[k], c[(k + 1) % 3]), b = std::max(c[k], c[(k + 1) % 3]);
            std::vector<std::pair<double, std::int64_t>> on;
            for (std::int64_t g = 0; g < static_cast<std::int64_t>(points.size()); ++g) {
                if (!isCorner[static_cast<std::size_t>(g)] || g == c[0] || g == c[1] || g == c[2]) continue;
                if (distanceToSegment(points[g], points[a], points[b]) <= weld) {
                    on.emplace_back(positionAlongSegment(points[g], points[a], points[b]), g);
                }
            }
            std::sort(on.begin(), on.end());
            if (a != c[k]) std::reverse(on.begin(), on.end());
            for (const auto& p : on) splits[k].push_back(p.second);
        }
        fan(c, splits, keptSource[t], out);
    }
    NavRepairedTriangles result = out;
    result.triangles.clear();
    result.source.clear();
    for (std::size_t t = 0; t < out.source.size(); ++t) {
        std::array<std::int64_t, 3> c{out.triangles[3 * t], out.triangles[3 * t + 1], out.triangles[3 * t + 2]};
        if (noArea(points[c[0]], points[c[1]], points[c[2]])) continue;
        if (orient && signedGroundArea2(points[c[0]], points[c[1]], points[c[2]]) > 0.0) std::swap(c[1], c[2]);
        result.triangles.insert(result.triangles.end(), c.begin(), c.end());
        result.source.push_back(out.source[t]);
    }
    return result;
}

NavRepairedTriangles repaired(const Soup& soup, bool orient, double weld) {
    return repairTriangles(soup.vertices.data(), soup.vertexCount(), soup.triangles.data(), soup.triangleCount(),
                           orient, weld);
}

/// The repaired triangles as a soup of their own.
Soup asSoup(const Soup& input, const NavRepairedTriangles& result) {
    Soup soup;
    for (std::int64_t row : result.vertexRows) {
        soup.vertices.insert(soup.vertices.end(), input.vertices.begin() + 3 * row, input.vertices.begin() + 3 * row + 3);
    }
    soup.triangles = result.triangles;
    return soup;
}

flawedsoup::Flaws seededFlaws(unsigned seed) {
    const double gaps[] = {0.0, 1e-6, 1e-3};
    flawedsoup::Flaws flaws;
    flaws.columns = 3 + static_cast<int>(seed % 6);
    flaws.rows = 2 + static_cast<int>(seed % 4);
    flaws.gap = gaps[seed % 3];
    flaws.wideTopRow = seed % 4 != 1;
    flaws.mirroredShare = seed % 2 == 0 ? 0.2 : 0.0;
    flaws.upperFloor = seed % 5 < 2;
    flaws.offset = seed % 7 == 0 ? 4096.1 : 0.0;
    flaws.shuffled = seed % 3 == 2;
    return flaws;
}

TEST(TriangleRepair, MatchesThePlainAllPairsRepairOnSeededSoups) {
    const double welds[] = {0.0, 1e-7, 2e-6, 1e-2, 0.4, 1.2};
    for (unsigned seed = 1; seed <= 24; ++seed) {
        const Soup soup = flawedsoup::makeSoup(seed, seededFlaws(seed));
        for (double weld : welds) {
            for (bool orient : {false, true}) {
                SCOPED_TRACE(testing::Message() << "seed " << seed << " weld " << weld << " orient " << orient);
                const NavRepairedTriangles fast = repaired(soup, orient, weld), plain = plainRepair(soup, orient, weld);
                EXPECT_EQ(fast.vertexRows, plain.vertexRows);
                EXPECT_EQ(fast.triangles, plain.triangles);
                EXPECT_EQ(fast.source, plain.source);
            }
        }
    }
}

TEST(TriangleRepair, RepairedSoupsLinkIntoThePiecesOfTheUnbrokenFloorAndReportNoFlaw) {
    int brokenApart = 0;
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        flawedsoup::Flaws flaws = seededFlaws(seed);
        const Soup soup = flawedsoup::makeSoup(seed, flaws);
        flaws.gap = 0.0;
        flaws.wideTopRow = false;
        flaws.mirroredShare = 0.0;
        NavMeshCore unbroken, broken, fixed;
        flawedsoup::addToMesh(flawedsoup::makeSoup(seed, flaws), unbroken);
        flawedsoup::addToMesh(soup, broken);
        const Soup repairedSoup = asSoup(soup, repaired(soup, true, 1e-2));
        flawedsoup::addToMesh(repairedSoup, fixed);
        const std::int32_t expected = NavIslands(unbroken).islandCount();
        if (NavIslands(broken).islandCount() != expected) ++brokenApart;
        EXPECT_EQ(NavIslands(fixed).islandCount(), expected);
        const NavMeshReport report = reportMesh(fixed, defaultReportTolerance(fixed));
        EXPECT_TRUE(report.counterClockwise.empty());
        EXPECT_TRUE(report.cracks.empty());
        EXPECT_TRUE(report.tJunctions.empty());
        // The floors keep their area: a T-junction's cell becomes two, nothing is lost.
        double area = 0.0, unbrokenArea = 0.0;
        for (double a : report.islandAreas) area += a;
        for (double a : reportMesh(unbroken, 0.0).islandAreas) unbrokenArea += a;
        EXPECT_NEAR(area, unbrokenArea, 1e-3 * unbrokenArea);
    }
    EXPECT_GT(brokenApart, 12);
}

TEST(TriangleRepair, TheOrderOfRowsAndTrianglesDoesNotChangeTheRepairedGeometry) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        flawedsoup::Flaws flaws = seededFlaws(seed);
        flaws.shuffled = false;
        const Soup ordered = flawedsoup::makeSoup(seed, flaws);
        flaws.shuffled = true;
        const Soup shuffled = flawedsoup::makeSoup(seed, flaws);
        auto geometry = [](const Soup& soup) {
            const NavRepairedTriangles result = repaired(soup, true, 1e-2);
            std::vector<std::array<double, 9>> triangles;
            for (std::size_t t = 0; t < result.source.size(); ++t) {
                std::array<NavPoint3d, 3> c;
                for (int k = 0; k < 3; ++k) c[k] = stored(soup, result.vertexRows[static_cast<std::size_t>(result.triangles[3 * t + k])]);
                // Rotated to start at the smallest corner: the winding stays, the start does not matter.
                int first = 0;
                for (int k = 1; k < 3; ++k) {
                    if (std::make_tuple(c[k].x, c[k].y, c[k].z) < std::make_tuple(c[first].x, c[first].y, c[first].z)) first = k;
                }
                std::array<double, 9> key;
                for (int k = 0; k < 3; ++k) {
                    const NavPoint3d& p = c[(first + k) % 3];
                    key[3 * k] = p.x;
                    key[3 * k + 1] = p.y;
                    key[3 * k + 2] = p.z;
                }
                triangles.push_back(key);
            }
            std::sort(triangles.begin(), triangles.end());
            return triangles;
        };
        EXPECT_EQ(geometry(ordered), geometry(shuffled));
    }
}

TEST(TriangleRepair, RefusesNonFiniteCornersBeforeIndicesOutOfRangeAndDropsTrianglesWithoutArea) {
    const double nan = std::nan("");
    const std::vector<double> vertices{0, 0, 0, 0, 1, 0, 1, 0, 0, nan, 0, 0, 2, 0, 0, 0, 1 + 1e-9, 0};
    const std::vector<std::int64_t> bad{0, 1, 7, 0, 1, 3};
    EXPECT_THROW(repairTriangles(vertices.data(), 6, bad.data(), 2, false, 0.0), std::invalid_argument);
    try {
        repairTriangles(vertices.data(), 6, bad.data(), 1, false, 0.0);
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "triangle 0 refers to vertex 7 of 6");
    }
    // Collinear corners, a corner named twice, and corners equal only as 32-bit floats go;
    // a counter-clockwise triangle is turned.
    const std::vector<std::int64_t> triangles{0, 2, 4, 0, 0, 1, 0, 1, 5, 0, 2, 1};
    const NavRepairedTriangles result = repairTriangles(vertices.data(), 6, triangles.data(), 4, true, 0.0);
    EXPECT_EQ(result.source, (std::vector<std::int64_t>{3}));
    EXPECT_EQ(result.triangles, (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(result.vertexRows, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
