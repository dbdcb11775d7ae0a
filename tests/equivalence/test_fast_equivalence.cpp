// The mesh's hashed linking and grid point location give the very links and cells of the
// straightforward all-pairs pass and full scan (tests/support/reference_mesh.h), on seeded
// meshes chosen for what an index gets wrong: edges shared by three or more cells, duplicate
// and reversed cells, collinear cells, corners repeated in x and y, NaN corners, -0.0 against
// 0.0, counter-clockwise cells, slivers, stacked floors, whole-number grids, large coordinates,
// cells added after queries, and query points on corners, sides and a hair off them, inside,
// near and far.
#include "tests/support/level_files.h"
#include "tests/support/reference_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Triangle {
    vector3 a, b, c;
};
using Soup = std::vector<Triangle>;
using Maker = std::function<Soup(std::mt19937&)>;

float uniform(std::mt19937& rng, float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

int below(std::mt19937& rng, int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

/// Adds the triangles, clockwise or not, exactly as given: the core refuses nothing.
void addSoup(NavMeshCore& mesh, const Soup& soup) {
    for (const Triangle& t : soup) mesh.addCell(t.a, t.b, t.c);
}

// --- meshes -------------------------------------------------------------------------------

/// rows x cols unit squares at whole-number corners, two clockwise cells each, heights in
/// steps of 0.5 shared by neighbours.
Soup wholeNumberGrid(std::mt19937& rng, int rows, int cols, float x0, float y0, float z0) {
    std::vector<float> height((rows + 1) * (cols + 1));
    for (float& h : height) h = z0 + 0.5f * static_cast<float>(below(rng, 3));
    auto corner = [&](int x, int y) {
        return vector3(x0 + static_cast<float>(x), y0 + static_cast<float>(y), height[y * (cols + 1) + x]);
    };
    Soup soup;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            soup.push_back({corner(x, y), corner(x, y + 1), corner(x + 1, y + 1)});
            soup.push_back({corner(x, y), corner(x + 1, y + 1), corner(x + 1, y)});
        }
    }
    return soup;
}

/// Two whole-number floors over the same ground, 3 apart, added interleaved, and a ramp
/// leaning from one to the other across part of them.
Soup stackedFloors(std::mt19937& rng) {
    const Soup lower = wholeNumberGrid(rng, 5, 6, 0.0f, 0.0f, 0.0f);
    const Soup upper = wholeNumberGrid(rng, 4, 4, 1.0f, 1.0f, 3.0f);
    Soup soup;
    for (std::size_t i = 0; i < std::max(lower.size(), upper.size()); ++i) {
        if (i < upper.size()) soup.push_back(upper[i]);
        if (i < lower.size()) soup.push_back(lower[i]);
    }
    soup.push_back({vector3(0, 2, 0), vector3(2.5f, 4, 3), vector3(2.5f, 2, 3)});
    soup.push_back({vector3(0, 2, 0), vector3(0, 4, 0), vector3(2.5f, 4, 3)});
    return soup;
}

/// Random triangles over a small lattice of corners, so that many share corners and edges,
/// with every kind of awkward cell mixed in.
Soup latticeSoup(std::mt19937& rng, int count) {
    static const float zs[] = {0.0f, -0.0f, 0.5f, 1.0f, 2.5f};
    auto corner = [&] {
        return vector3(0.5f * static_cast<float>(below(rng, 13) - 6), 0.5f * static_cast<float>(below(rng, 13) - 6),
                       zs[below(rng, 5)]);
    };
    auto negativeZeros = [](vector3 v) {
        if (v.x == 0.0f) v.x = -0.0f;
        if (v.y == 0.0f) v.y = -0.0f;
        if (v.z == 0.0f) v.z = std::signbit(v.z) ? 0.0f : -0.0f;
        return v;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Soup soup;
    while (static_cast<int>(soup.size()) < count) {
        Triangle t{corner(), corner(), corner()};
        const bool haveEarlier = !soup.empty();
        const Triangle& earlier = haveEarlier ? soup[below(rng, static_cast<int>(soup.size()))] : t;
        switch (below(rng, 14)) {
        case 0:  // collinear: the third corner on the line through the first two
            t.c = vector3(2.0f * t.b.x - t.a.x, 2.0f * t.b.y - t.a.y, t.c.z);
            break;
        case 1:  // the same cell again
            t = earlier;
            break;
        case 2:  // the same corners turned round, or in the other winding
            t = below(rng, 2) ? Triangle{earlier.b, earlier.c, earlier.a} : Triangle{earlier.a, earlier.c, earlier.b};
            break;
        case 3:  // two corners on one vertical line: a zero-length side
            t.b = vector3(t.a.x, t.a.y, t.a.z + 1.0f);
            break;
        case 4:  // two equal corners
            t.b = t.a;
            break;
        case 5:  // a NaN in one component of one corner
            (below(rng, 3) == 0 ? t.a.x : below(rng, 2) ? t.b.y : t.c.z) = nan;
            break;
        case 6:  // an earlier cell with its zeros negated: the same corners for ==
            t = Triangle{negativeZeros(earlier.a), negativeZeros(earlier.b), negativeZeros(earlier.c)};
            break;
        case 7:
        case 8:  // another cell on one of an earlier cell's edges: three or more on an edge
            t = Triangle{earlier.b, earlier.a, corner()};
            break;
        default:
            break;  // a plain random triangle, of either winding
        }
        soup.push_back(t);
    }
    return soup;
}

/// A grid whose shared corners are moved by random fractions, optionally far from the origin
/// where floats are coarse, with a few slivers and needles laid over it.
Soup jitteredGrid(std::mt19937& rng, int rows, int cols, float offset) {
    std::vector<vector3> corners;
    for (int y = 0; y <= rows; ++y) {
        for (int x = 0; x <= cols; ++x) {
            corners.emplace_back(offset + static_cast<float>(x) + uniform(rng, -0.3f, 0.3f),
                                 offset + static_cast<float>(y) + uniform(rng, -0.3f, 0.3f), uniform(rng, -1.0f, 1.0f));
        }
    }
    auto at = [&](int x, int y) { return corners[y * (cols + 1) + x]; };
    Soup soup;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            soup.push_back({at(x, y), at(x, y + 1), at(x + 1, y + 1)});
            soup.push_back({at(x, y), at(x + 1, y + 1), at(x + 1, y)});
        }
    }
    for (int i = 0; i < 6; ++i) {
        const vector3 a = at(below(rng, cols + 1), below(rng, rows + 1));
        const vector3 b = at(below(rng, cols + 1), below(rng, rows + 1));
        // Almost on the segment a-b: a sliver whose smallest angle is a few float steps.
        const vector3 m((a.x + b.x) / 2.0f, std::nextafter((a.y + b.y) / 2.0f, 1e30f), 0.25f);
        soup.push_back({a, m, b});
        soup.push_back({a, b, m});
    }
    return soup;
}

/// One small level added many times over, as a careless caller adding it again on every
/// load would: every edge is shared by all copies, some copies turned round or with a corner
/// order rotated, and large overlapping cells over all of it.
Soup repeatedLevel(std::mt19937& rng, int copies) {
    const Soup level = jitteredGrid(rng, 2, 3, 0.0f);
    Soup soup;
    for (int k = 0; k < copies; ++k) {
        for (const Triangle& t : level) {
            switch (below(rng, 6)) {
            case 0: soup.push_back({t.b, t.c, t.a}); break;
            case 1: soup.push_back({t.a, t.c, t.b}); break;
            default: soup.push_back(t); break;
            }
        }
        if (k % 4 == 0) soup.push_back({vector3(-5, -5, 0), vector3(-5, 8, 0.5f), vector3(9, -5, 0)});
    }
    return soup;
}

/// Triangles of every size from a hundredth to a thousand units, over one another and over a
/// fine grid: cells of all the grid's levels, many of them in the coarsest.
Soup cellsOfEverySize(std::mt19937& rng) {
    Soup soup = wholeNumberGrid(rng, 6, 6, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 120; ++i) {
        const float size = std::pow(10.0f, uniform(rng, -2.0f, 3.0f));
        const float x = uniform(rng, -20.0f, 26.0f), y = uniform(rng, -20.0f, 26.0f), z = uniform(rng, -1.0f, 2.0f);
        soup.push_back({vector3(x, y, z), vector3(x + uniform(rng, 0.0f, 0.5f) * size, y + size, z),
                        vector3(x + size, y + uniform(rng, -0.5f, 0.5f) * size, z + 0.5f)});
    }
    return soup;
}

/// Slivers whose smallest angle runs from 1e-6 to 1e-2 radians (the thinnest too thin for any
/// bound, the others bounded through their side tests), of lengths 0.01 to 100, turned every
/// way, either winding, some far from the origin, over a small grid.
Soup slivers(std::mt19937& rng) {
    Soup soup = wholeNumberGrid(rng, 3, 3, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 60; ++i) {
        const float length = std::pow(10.0f, uniform(rng, -2.0f, 2.0f));
        const float angle = std::pow(10.0f, uniform(rng, -6.0f, -2.0f));
        const float turn = uniform(rng, 0.0f, 6.2831853f);
        const float far = below(rng, 4) == 0 ? 1.0e5f : 0.0f;
        const vector3 a(far + uniform(rng, -5.0f, 8.0f), uniform(rng, -5.0f, 8.0f), uniform(rng, -1.0f, 1.0f));
        const float along = uniform(rng, 0.0f, 1.0f);
        const vector3 b(a.x + length * std::cos(turn), a.y + length * std::sin(turn), a.z);
        // The apex off the side a-b by angle * length, at a fraction along it.
        const float off = angle * length;
        const vector3 apex(a.x + along * (b.x - a.x) - off * std::sin(turn),
                           a.y + along * (b.y - a.y) + off * std::cos(turn), a.z + 0.5f);
        soup.push_back(below(rng, 2) ? Triangle{a, apex, b} : Triangle{a, b, apex});
    }
    return soup;
}

// --- query points -------------------------------------------------------------------------

vector3 nudged(vector3 p, int dx, int dy) {
    for (int i = 0; i < dx; ++i) p.x = std::nextafter(p.x, 1e30f);
    for (int i = 0; i > dx; --i) p.x = std::nextafter(p.x, -1e30f);
    for (int i = 0; i < dy; ++i) p.y = std::nextafter(p.y, 1e30f);
    for (int i = 0; i > dy; --i) p.y = std::nextafter(p.y, -1e30f);
    return p;
}

/// Corners, side midpoints and points along the sides (each also a float step or two off in
/// every direction), centroids, random points over and around the mesh, far points, and a
/// few huge and non-finite ones.
std::vector<vector3> queryPoints(const NavMeshCore& mesh, std::mt19937& rng, std::size_t randomCount) {
    std::vector<vector3> points;
    float lo = 1e30f, hi = -1e30f;
    auto height = [&](const vector3& near) {
        switch (below(rng, 4)) {
        case 0: return near.z;
        case 1: return -0.0f;
        case 2: return near.z + uniform(rng, -0.2f, 0.2f);
        default: return uniform(rng, -1.0f, 4.0f);
        }
    };
    for (std::uint32_t i = 0; i < mesh.cellCount(); ++i) {
        const NavCell* cell = mesh.getCell(i);
        for (int s = 0; s < 3; ++s) {
            const vector3& a = cell->vertex(s);
            const vector3& b = cell->vertex((s + 1) % 3);
            if (std::isfinite(a.x) && std::isfinite(a.y)) {
                lo = std::min({lo, a.x, a.y});
                hi = std::max({hi, a.x, a.y});
            }
            const float t = static_cast<float>(below(rng, 9)) / 8.0f;
            const vector3 along(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 0.0f);
            for (const vector3& base : {a, cell->wallMidpoint(s), along}) {
                const int dx = below(rng, 5) - 2, dy = below(rng, 5) - 2;
                points.emplace_back(base.x, base.y, height(a));
                points.push_back(nudged(vector3(base.x, base.y, height(a)), dx, dy));
            }
        }
        points.emplace_back(cell->centroid().x, cell->centroid().y, height(cell->centroid()));
    }
    if (!(lo < hi)) lo = -1.0f, hi = 1.0f;
    const float span = hi - lo;
    for (std::size_t i = 0; i < randomCount; ++i) {
        const float x = uniform(rng, lo - 0.2f * span, hi + 0.2f * span);
        const float y = uniform(rng, lo - 0.2f * span, hi + 0.2f * span);
        points.emplace_back(x, y, uniform(rng, -1.0f, 4.0f));
        if (i % 8 == 0) {
            const float angle = uniform(rng, 0.0f, 6.2831853f);
            const float r = span * std::pow(10.0f, uniform(rng, 1.0f, 4.0f));
            points.emplace_back(lo + r * std::cos(angle), lo + r * std::sin(angle), uniform(rng, -50.0f, 50.0f));
        }
    }
    const float inf = std::numeric_limits<float>::infinity();
    for (const vector3& p : {vector3(1e20f, 0.0f, 0.0f), vector3(-3e38f, 3e38f, 1.0f), vector3(0.0f, 0.0f, inf),
                             vector3(inf, 1.0f, 0.0f), vector3(std::nanf(""), 0.0f, 0.0f), vector3(0.5f, 0.5f, 1e30f)}) {
        points.push_back(p);
    }
    return points;
}

/// At most count of the points, drawn at random, with the last six (huge and non-finite) kept.
std::vector<vector3> sample(std::vector<vector3> points, std::size_t count, std::mt19937& rng) {
    if (points.size() <= count + 6) return points;
    std::vector<vector3> kept(points.end() - 6, points.end());
    points.resize(points.size() - 6);
    std::shuffle(points.begin(), points.end(), rng);
    kept.insert(kept.end(), points.begin(), points.begin() + static_cast<std::ptrdiff_t>(count));
    return kept;
}

// --- comparisons ----------------------------------------------------------------------------

std::string show(const vector3& p) {
    char text[128];
    std::snprintf(text, sizeof text, "(%a, %a, %a)", p.x, p.y, p.z);
    return text;
}

std::unordered_map<const NavCell*, int> indexOf(const NavMeshCore& mesh) {
    std::unordered_map<const NavCell*, int> index{{nullptr, -1}};
    for (std::uint32_t i = 0; i < mesh.cellCount(); ++i) index[mesh.getCell(i)] = static_cast<int>(i);
    return index;
}

/// Every side of every cell links to the cell of the same index in both meshes.
void expectSameLinks(const NavMeshCore& fast, const NavMeshCore& reference, long& comparisons) {
    ASSERT_EQ(fast.cellCount(), reference.cellCount());
    const auto fastIndex = indexOf(fast);
    const auto referenceIndex = indexOf(reference);
    for (std::uint32_t i = 0; i < fast.cellCount(); ++i) {
        for (int s = 0; s < 3; ++s) {
            ++comparisons;
            ASSERT_EQ(fastIndex.at(fast.getCell(i)->link(s)), referenceIndex.at(reference.getCell(i)->link(s)))
                << "cell " << i << " side " << s;
        }
    }
}

void expectSameLocations(const NavMeshCore& mesh, const std::vector<vector3>& points, long& comparisons) {
    const std::vector<NavCell*> cells = oracle::cellsOf(mesh);
    const auto index = indexOf(mesh);
    for (const vector3& p : points) {
        ++comparisons;
        const NavCell* expected = oracle::referenceFindClosestCell(cells, p);
        const NavCell* found = mesh.findClosestCell(p);
        ASSERT_EQ(index.at(found), index.at(expected)) << "point " << show(p) << " over " << cells.size() << " cells";
    }
}

struct NamedMaker {
    const char* name;
    Maker make;
};

const std::vector<NamedMaker>& makers() {
    static const std::vector<NamedMaker> all{
        {"whole-number grid", [](std::mt19937& rng) { return wholeNumberGrid(rng, 7, 9, 0.0f, 0.0f, 0.0f); }},
        {"stacked floors", [](std::mt19937& rng) { return stackedFloors(rng); }},
        {"lattice soup", [](std::mt19937& rng) { return latticeSoup(rng, 160); }},
        {"jittered grid", [](std::mt19937& rng) { return jitteredGrid(rng, 6, 8, 0.0f); }},
        {"jittered grid far out", [](std::mt19937& rng) { return jitteredGrid(rng, 5, 5, 1.0e5f); }},
        {"repeated level", [](std::mt19937& rng) { return repeatedLevel(rng, 12); }},
        {"cells of every size", [](std::mt19937& rng) { return cellsOfEverySize(rng); }},
        {"slivers", [](std::mt19937& rng) { return slivers(rng); }},
        {"counter-clockwise grid",
         [](std::mt19937& rng) {
             Soup soup = wholeNumberGrid(rng, 4, 5, -2.0f, 1.0f, 0.0f);
             for (std::size_t i = 0; i < soup.size(); i += 2) std::swap(soup[i].b, soup[i].c);
             return soup;
         }},
    };
    return all;
}

/// Seeds per mesh maker.
constexpr unsigned kSeeds = 16;

TEST(FastLinking, GivesTheLinksOfTheAllPairsPassIncludingASecondPassAfterMoreCells) {
    long comparisons = 0;
    for (const NamedMaker& maker : makers()) {
        for (unsigned seed = 1; seed <= kSeeds; ++seed) {
            SCOPED_TRACE(testing::Message() << maker.name << ", seed " << seed);
            std::mt19937 rng(seed);
            const Soup first = maker.make(rng);
            const Soup second = latticeSoup(rng, 40);
            NavMeshCore fast, reference;
            addSoup(fast, first);
            addSoup(reference, first);
            fast.linkCells();
            oracle::referenceLinkCells(reference);
            expectSameLinks(fast, reference, comparisons);
            // More cells, some on edges that are linked already, then a second pass.
            addSoup(fast, second);
            addSoup(reference, second);
            fast.linkCells();
            oracle::referenceLinkCells(reference);
            expectSameLinks(fast, reference, comparisons);
            if (HasFatalFailure()) return;
        }
    }
    std::printf("[ equivalence ] %ld link comparisons\n", comparisons);
}

/// The links the all-pairs pass gives k >= 5 copies of one cell (cells 0 .. k-1), worked out
/// by following it: cell 0 takes 1, 2, 3 for its sides, 1 and 2 take what is free in their
/// turns, and every later copy takes 0, 1, 2 and overwrites their side 0, 1, 2 in turn.
std::vector<int> copiesOfOneCellLinks(int k) {
    std::vector<int> links{k - 1, 1, 3, 0, k - 1, 2, 0, 0, k - 1, 0, 1, 0};
    for (int c = 4; c < k; ++c) links.insert(links.end(), {0, 1, 2});
    return links;
}

std::vector<int> linkTableOf(const NavMeshCore& mesh) {
    const auto index = indexOf(mesh);
    std::vector<int> table;
    for (std::uint32_t i = 0; i < mesh.cellCount(); ++i) {
        for (int s = 0; s < 3; ++s) table.push_back(index.at(mesh.getCell(i)->link(s)));
    }
    return table;
}

TEST(FastLinking, ManyCopiesOfOneCellLinkAsTheAllPairsPassLinksThem) {
    const vector3 a(0, 0, 0), b(0, 100, 0), c(100, 0, 0);
    for (int k : {5, 9, 60}) {
        SCOPED_TRACE(k);
        NavMeshCore fast, reference;
        for (int i = 0; i < k; ++i) {
            fast.addCell(a, b, c);
            reference.addCell(a, b, c);
        }
        fast.linkCells();
        oracle::referenceLinkCells(reference);
        EXPECT_EQ(linkTableOf(fast), linkTableOf(reference));
        EXPECT_EQ(linkTableOf(fast), copiesOfOneCellLinks(k));
    }
    // 40,000 copies on one edge took the candidate-list pass over half a minute (every cell
    // visited every copy); now each cell meets a few candidates. The oracle is quadratic, so
    // the pattern it gives above stands in for it here.
    NavMeshCore many;
    constexpr int kCopies = 40000;
    for (int i = 0; i < kCopies; ++i) many.addCell(a, b, c);
    many.linkCells();
    EXPECT_EQ(linkTableOf(many), copiesOfOneCellLinks(kCopies));
}

TEST(FastLocation, GivesTheCellOfTheFullScanForEveryKindOfPoint) {
    long comparisons = 0;
    for (const NamedMaker& maker : makers()) {
        for (unsigned seed = 1; seed <= kSeeds; ++seed) {
            SCOPED_TRACE(testing::Message() << maker.name << ", seed " << seed);
            std::mt19937 rng(1000 + seed);
            NavMeshCore mesh;
            addSoup(mesh, maker.make(rng));
            expectSameLocations(mesh, queryPoints(mesh, rng, 1200), comparisons);
            if (HasFatalFailure()) return;
        }
    }
    std::printf("[ equivalence ] %ld location comparisons\n", comparisons);
}

TEST(FastLocation, StaysExactWhileCellsArriveBetweenQueriesAndLinks) {
    long locations = 0, links = 0;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(5000 + seed);
        NavMeshCore fast, reference;
        for (int batch = 0; batch < 10; ++batch) {
            // Cells inside what is there already, then beside it, far off, or a large batch.
            Soup soup;
            switch (batch % 5) {
            case 0: soup = latticeSoup(rng, 30); break;
            case 1: soup = wholeNumberGrid(rng, 3, 4, static_cast<float>(batch), 0.0f, 0.0f); break;
            case 2: soup = jitteredGrid(rng, 3, 3, 40.0f * static_cast<float>(batch)); break;
            case 3: soup = wholeNumberGrid(rng, 20, 24, 0.0f, 0.0f, 1.0f); break;
            default: soup = latticeSoup(rng, 5); break;
            }
            addSoup(fast, soup);
            addSoup(reference, soup);
            expectSameLocations(fast, sample(queryPoints(fast, rng, 300), 1500, rng), locations);
            if (batch % 2 == 1) {
                fast.linkCells();
                oracle::referenceLinkCells(reference);
                expectSameLinks(fast, reference, links);
            }
            if (HasFatalFailure()) return;
        }
    }
    std::printf("[ equivalence ] %ld location and %ld link comparisons while cells arrive\n", locations, links);
}

TEST(FastLocation, AfterClearTheMeshLocatesItsNewCells) {
    std::mt19937 rng(77);
    NavMeshCore mesh;
    addSoup(mesh, wholeNumberGrid(rng, 3, 3, 0.0f, 0.0f, 0.0f));
    ASSERT_NE(mesh.findClosestCell(vector3(1.5f, 1.5f, 0.0f)), nullptr);
    mesh.clear();
    EXPECT_EQ(mesh.findClosestCell(vector3(1.5f, 1.5f, 0.0f)), nullptr);
    addSoup(mesh, wholeNumberGrid(rng, 2, 2, 10.0f, 10.0f, 0.0f));
    long comparisons = 0;
    expectSameLocations(mesh, queryPoints(mesh, rng, 200), comparisons);
}

/// The level meshes shared beside the repository, when they are there.
std::string levelDir() { return levels::meshDir(PATHLOOM_SOURCE_DIR); }

bool loadLevel(const std::string& name, Soup& soup, std::vector<vector3>& points) {
    const std::string dir = levelDir();
    if (dir.empty()) return false;
    std::vector<vector3> vertices, starts, ends;
    std::vector<std::uint32_t> corners;
    if (!levels::readObj(dir + "/" + name + ".obj", vertices, corners) ||
        !levels::readQueries(dir + "/" + name + ".queries.txt", starts, ends)) {
        return false;
    }
    for (std::size_t c = 0; c + 2 < corners.size(); c += 3) {
        soup.push_back({vertices.at(corners[c]), vertices.at(corners[c + 1]), vertices.at(corners[c + 2])});
    }
    for (std::size_t i = 0; i < starts.size(); ++i) {
        points.push_back(starts[i]);
        points.push_back(ends[i]);
    }
    return !soup.empty();
}

TEST(FastLocation, GivesTheCellOfTheFullScanForEveryQueryPointOfTheLevelMeshes) {
    long comparisons = 0;
    for (const char* name : {"dungeon", "nav_test", "undulating"}) {
        Soup soup;
        std::vector<vector3> points;
        if (!loadLevel(name, soup, points)) GTEST_SKIP() << "level meshes not found (set PATHLOOM_MESH_DIR)";
        SCOPED_TRACE(name);
        NavMeshCore fast, reference;
        addSoup(fast, soup);
        addSoup(reference, soup);
        fast.linkCells();
        oracle::referenceLinkCells(reference);
        long links = 0;
        expectSameLinks(fast, reference, links);
        expectSameLocations(fast, points, comparisons);
        std::mt19937 rng(3);
        expectSameLocations(fast, queryPoints(fast, rng, 2000), comparisons);
        if (HasFatalFailure()) return;
    }
    std::printf("[ equivalence ] %ld location comparisons on the level meshes\n", comparisons);
}

}  // namespace
