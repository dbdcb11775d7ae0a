// Convex regions: on grids, pillar floors, the seeded room meshes with random areas and flags and
// the level meshes, every region is checked against a plain oracle worked out from the cells
// alone: its cells' outline is one closed ring, convex, whose area is the sum of the cells' (so
// the cells fill the polygon without gap or overlap), its cells share one area, one flags value
// and one plane, and every walkable side between two regions lies on a portal between them.
// Regions mended after area and flag changes pass the same checks, keep every region no changed
// cell was in, and give findPath the status, ends and walkability, and shortestPath the length,
// that a fresh mesh with the same tags gives. (A mend merges the changed regions' cells among
// themselves, so its regions, and findPath's corners, may differ from a fresh build's.)
#include "query/NavFilter.h"
#include "query/NavQuery.h"
#include "query/NavRegions.h"
#include "query/NavSurface.h"

#include "tests/support/level_files.h"
#include "tests/support/surface_meshes.h"
#include "tests/support/surface_oracle.h"
#include "tests/support/test_meshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

double turnOf(const vector3& a, const vector3& b, const vector3& c) {
    return (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
           (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
}

/// True when p lies on the segment a-b in the ground plane (up to rounding).
bool onSegment(const vector3& p, const vector3& a, const vector3& b) {
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    const double length = std::hypot(dx, dy);
    const double scale = 1.0 + std::fmax(std::fabs(a.x) + std::fabs(a.y), std::fabs(b.x) + std::fabs(b.y));
    if (std::fabs(turnOf(a, b, p)) > 1e-6 * scale * (length + 1.0)) return false;
    const double along = (static_cast<double>(p.x) - a.x) * dx + (static_cast<double>(p.y) - a.y) * dy;
    return along >= -1e-9 * scale && along <= length * length + 1e-9 * scale;
}

bool sameGround(const vector3& a, const vector3& b) { return a.x == b.x && a.y == b.y; }

/// Checks every region of `regions` against the cells of mesh; returns the number of regions.
std::size_t expectSoundRegions(const NavMeshCore& mesh, const NavRegions& regions) {
    const NavCellTags& tags = mesh.cellTags();
    std::map<std::int32_t, std::vector<std::uint32_t>> cellsOf;
    for (std::uint32_t c = 0; c < mesh.cellCount(); ++c) {
        const std::int32_t r = regions.regionOfCell(c);
        const bool holds = canHoldPoints(*mesh.getCell(c));
        EXPECT_EQ(r != NavRegions::kNone, holds) << "cell " << c;
        if (r == NavRegions::kNone) continue;
        EXPECT_TRUE(regions.region(r).alive) << "cell " << c;
        cellsOf[r].push_back(c);
    }
    EXPECT_EQ(cellsOf.size(), regions.liveRegionCount());
    for (const auto& [r, cells] : cellsOf) {
        SCOPED_TRACE("region " + std::to_string(r));
        const NavRegion& region = regions.region(r);
        EXPECT_EQ(region.cellCount, cells.size());
        // One area, one flags value, one plane (every corner on the first cell's plane).
        const NavCell& first = *mesh.getCell(cells[0]);
        const vector3 u = first.vertex(1) - first.vertex(0), v = first.vertex(2) - first.vertex(0);
        const double nx = static_cast<double>(u.y) * v.z - static_cast<double>(u.z) * v.y;
        const double ny = static_cast<double>(u.z) * v.x - static_cast<double>(u.x) * v.z;
        const double nz = static_cast<double>(u.x) * v.y - static_cast<double>(u.y) * v.x;
        const double nl = std::sqrt(nx * nx + ny * ny + nz * nz);
        double areaSum = 0.0;
        std::set<std::uint32_t> inRegion(cells.begin(), cells.end());
        // The outline: every side whose walkable neighbour is not in the region, start -> end.
        std::multimap<std::pair<float, float>, vector3> outline;
        std::size_t outlineSides = 0;
        for (std::uint32_t c : cells) {
            EXPECT_EQ(tags.area(c), region.area);
            EXPECT_EQ(tags.flags(c), region.flags);
            const NavCell& cell = *mesh.getCell(c);
            areaSum += -signedDoubleArea(cell) / 2.0;
            for (int k = 0; k < 3; ++k) {
                const vector3& p = cell.vertex(k);
                const double offset = (nx * (static_cast<double>(p.x) - first.vertex(0).x) +
                                       ny * (static_cast<double>(p.y) - first.vertex(0).y) +
                                       nz * (static_cast<double>(p.z) - first.vertex(0).z)) / nl;
                EXPECT_LE(std::fabs(offset), 1e-4 * (1.0 + std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z)));
                const NavCell* across = walkableNeighbour(cell, k);
                if (across != nullptr && inRegion.count(across->index()) != 0) continue;
                outline.emplace(std::make_pair(p.x, p.y), cell.vertex((k + 1) % 3));
                ++outlineSides;
            }
        }
        // One closed ring through every outline side.
        if (outline.empty()) {
            ADD_FAILURE() << "no outline";
            continue;
        }
        std::vector<vector3> ring;
        vector3 at = outline.begin()->second;
        const vector3 home(outline.begin()->first.first, outline.begin()->first.second, 0.0f);
        ring.push_back(home);
        bool broken = false;
        while (!sameGround(at, home) && ring.size() <= outlineSides) {
            ring.push_back(at);
            const auto next = outline.equal_range(std::make_pair(at.x, at.y));
            if (std::distance(next.first, next.second) != 1) {
                ADD_FAILURE() << "the outline forks or breaks at " << at.x << ", " << at.y;
                broken = true;
                break;
            }
            at = next.first->second;
        }
        if (broken) continue;
        if (ring.size() != outlineSides) {
            ADD_FAILURE() << "the outline is more than one ring";
            continue;
        }
        // Convex (clockwise, straight corners allowed) and filled by the cells.
        double ringArea = 0.0;
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const vector3& a = ring[i];
            const vector3& b = ring[(i + 1) % ring.size()];
            const vector3& c = ring[(i + 2) % ring.size()];
            EXPECT_LE(turnOf(a, b, c), 0.0) << "a reflex corner at " << b.x << ", " << b.y;
            ringArea += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
        }
        ringArea = -ringArea / 2.0;
        EXPECT_NEAR(ringArea, areaSum, 1e-9 * (1.0 + areaSum));
    }
    // Every walkable side between two regions lies on a portal between them.
    std::map<std::pair<std::int32_t, std::int32_t>, std::vector<std::uint32_t>> portalsBetween;
    for (std::size_t p = 0; p < regions.portalSlots(); ++p) {
        const NavRegionPortal& portal = regions.portal(static_cast<std::uint32_t>(p));
        if (portal.from == NavRegions::kNone) continue;
        portalsBetween[{portal.from, portal.to}].push_back(static_cast<std::uint32_t>(p));
        // Its ends are corners of the cells it names.
        const auto hasCorner = [&](std::uint32_t c, const vector3& v) {
            const NavCell& cell = *mesh.getCell(c);
            return cell.vertex(0) == v || cell.vertex(1) == v || cell.vertex(2) == v;
        };
        EXPECT_EQ(regions.regionOfCell(portal.leftCell), portal.from);
        EXPECT_EQ(regions.regionOfCell(portal.rightCellTo), portal.to);
        EXPECT_TRUE(hasCorner(portal.leftCell, portal.left) && hasCorner(portal.rightCell, portal.right) &&
                    hasCorner(portal.leftCellTo, portal.left) && hasCorner(portal.rightCellTo, portal.right));
    }
    for (std::uint32_t c = 0; c < mesh.cellCount(); ++c) {
        const NavCell& cell = *mesh.getCell(c);
        for (int k = 0; k < 3; ++k) {
            const NavCell* across = walkableNeighbour(cell, k);
            if (across == nullptr) continue;
            const std::int32_t r = regions.regionOfCell(c), s = regions.regionOfCell(across->index());
            if (r == s) continue;
            bool covered = false;
            for (const auto& key : {std::make_pair(r, s), std::make_pair(s, r)}) {
                for (std::uint32_t p : portalsBetween[key]) {
                    const NavRegionPortal& portal = regions.portal(p);
                    covered = covered || (onSegment(cell.vertex(k), portal.left, portal.right) &&
                                          onSegment(cell.vertex((k + 1) % 3), portal.left, portal.right));
                }
            }
            EXPECT_TRUE(covered) << "side " << k << " of cell " << c << " is on no portal";
        }
    }
    return cellsOf.size();
}

/// A cols x rows floor of unit squares without the squares `blocked` says, each square split
/// along the falling diagonal or, with `mixed`, a seeded choice of the two.
void buildFloor(NavMeshCore& mesh, int cols, int rows, const std::function<bool(int, int)>& blocked, bool mixed,
                std::mt19937& rng) {
    const auto corner = [](int i, int j) { return vector3(static_cast<float>(i), static_cast<float>(j), 0.0f); };
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < cols; ++i) {
            if (blocked(i, j)) continue;
            const vector3 a = corner(i, j), b = corner(i, j + 1), c = corner(i + 1, j), d = corner(i + 1, j + 1);
            if (mixed && surfacemesh::chance(rng, 0.5)) {
                mesh.addCell(a, b, d);
                mesh.addCell(a, d, c);
            } else {
                mesh.addCell(a, b, c);
                mesh.addCell(c, b, d);
            }
        }
    }
    mesh.linkCells();
}

/// Random areas (0 or 1) and flags (1 or 2) on about one cell in `oneIn`, the others left alone.
void tagSome(NavMeshCore& mesh, std::mt19937& rng, std::uint32_t oneIn) {
    std::vector<std::uint32_t> cells;
    std::vector<std::uint8_t> areas;
    std::vector<std::uint16_t> flags;
    for (std::uint32_t c = 0; c < mesh.cellCount(); ++c) {
        if (surfacemesh::below(rng, oneIn) != 0) continue;
        cells.push_back(c);
        areas.push_back(static_cast<std::uint8_t>(surfacemesh::below(rng, 2)));
        flags.push_back(static_cast<std::uint16_t>(1 + surfacemesh::below(rng, 2)));
    }
    mesh.setCellAreas(cells.data(), areas.data(), cells.size());
    mesh.setCellFlags(cells.data(), flags.data(), cells.size());
}

TEST(Regions, AnOpenGridIsOneRegion) {
    for (const bool mixed : {false, true}) {
        NavMeshCore mesh;
        std::mt19937 rng(5);
        buildFloor(mesh, 40, 25, [](int, int) { return false; }, mixed, rng);
        NavRegions regions;
        regions.build(mesh);
        EXPECT_EQ(expectSoundRegions(mesh, regions), 1u);
    }
}

TEST(Regions, PillarFloorsSplitIntoFewConvexRegions) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        std::set<std::pair<int, int>> pillars;
        for (int p = 0; p < 12; ++p) {
            const int i = 2 + static_cast<int>(surfacemesh::below(rng, 36)), j = 2 + static_cast<int>(surfacemesh::below(rng, 26));
            for (int di = 0; di < 2; ++di) {
                for (int dj = 0; dj < 2; ++dj) pillars.insert({i + di, j + dj});
            }
        }
        NavMeshCore mesh;
        buildFloor(mesh, 40, 30, [&](int i, int j) { return pillars.count({i, j}) != 0; }, seed % 2 == 0, rng);
        NavRegions regions;
        regions.build(mesh);
        const std::size_t count = expectSoundRegions(mesh, regions);
        // Each pillar cuts the floor into a few rectangles more; cells number about 2,300.
        EXPECT_LE(count, 8 * 12 + 1);
    }
}

struct MeshFamily {
    const char* name;
    std::function<void(NavMeshCore&, std::uint32_t)> build;
};

void PrintTo(const MeshFamily& family, std::ostream* out) { *out << family.name; }

const MeshFamily kFamilies[] = {
    {"PillarRooms", surfacemesh::buildPillarRooms},
    {"Corridor", surfacemesh::buildCorridor},
    {"StackedFloors", surfacemesh::buildStackedFloors},
};

class RegionsOnSeededMeshes : public ::testing::TestWithParam<MeshFamily> {};

TEST_P(RegionsOnSeededMeshes, AreConvexAndSingleTaggedWithRandomAreasAndFlags) {
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        NavMeshCore mesh;
        GetParam().build(mesh, seed);
        std::mt19937 rng(40 + seed);
        tagSome(mesh, rng, seed % 3 == 0 ? 1 : 6);
        NavRegions regions;
        regions.build(mesh);
        const std::size_t count = expectSoundRegions(mesh, regions);
        EXPECT_LT(count, mesh.cellCount());
    }
}

/// The same cells and tags in a mesh of its own.
void copyMesh(const NavMeshCore& from, NavMeshCore& to) {
    for (std::uint32_t c = 0; c < from.cellCount(); ++c) {
        const NavCell& cell = *from.getCell(c);
        to.addCell(cell.vertex(0), cell.vertex(1), cell.vertex(2));
    }
    to.linkCells();
    std::vector<std::uint32_t> cells(from.cellCount());
    std::vector<std::uint8_t> areas(cells.size());
    std::vector<std::uint16_t> flags(cells.size());
    for (std::uint32_t c = 0; c < from.cellCount(); ++c) {
        cells[c] = c;
        areas[c] = from.cellTags().area(c);
        flags[c] = from.cellTags().flags(c);
    }
    to.setCellAreas(cells.data(), areas.data(), cells.size());
    to.setCellFlags(cells.data(), flags.data(), cells.size());
}

TEST_P(RegionsOnSeededMeshes, MendedAfterTagChangesPassTheChecksAndKeepWhatNoChangeTouched) {
    NavFilter filter;
    filter.areaCosts[1] = 2.5f;
    filter.exclude = 2;
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        NavMeshCore mesh;
        GetParam().build(mesh, seed);
        NavQuery query(mesh);
        query.prepareSurface(filter);
        std::mt19937 rng(300 + seed);
        for (int change = 0; change < 6; ++change) {
            SCOPED_TRACE("change " + std::to_string(change));
            // The regions before, by their cells.
            std::map<std::int32_t, std::set<std::uint32_t>> before;
            for (std::uint32_t c = 0; c < mesh.cellCount(); ++c) {
                const std::int32_t r = query.regions().regionOfCell(c);
                if (r != NavRegions::kNone) before[r].insert(c);
            }
            // A few cells, in one or two calls; sometimes back to what they were.
            std::vector<std::uint32_t> cells;
            std::vector<std::uint8_t> areas;
            std::vector<std::uint16_t> flags;
            const std::uint32_t count = 1 + surfacemesh::below(rng, 6);
            for (std::uint32_t k = 0; k < count; ++k) {
                cells.push_back(surfacemesh::below(rng, mesh.cellCount()));
                areas.push_back(static_cast<std::uint8_t>(surfacemesh::below(rng, 2)));
                flags.push_back(static_cast<std::uint16_t>(1 + surfacemesh::below(rng, 2)));
            }
            mesh.setCellAreas(cells.data(), areas.data(), cells.size());
            if (change % 2 == 0) mesh.setCellFlags(cells.data(), flags.data(), cells.size());
            query.prepareSurface(filter);
            // The mended set (a new one: the set of each tags version stays as it was made).
            const NavRegions& regions = query.regions();
            EXPECT_EQ(regions.tagsVersion(), mesh.tagsVersion());
            expectSoundRegions(mesh, regions);
            const std::set<std::uint32_t> changed(cells.begin(), cells.end());
            for (const auto& [r, members] : before) {
                bool touched = false;
                for (std::uint32_t c : members) touched = touched || changed.count(c) != 0;
                if (touched) continue;
                // An untouched region is still there, under its number, with its cells.
                for (std::uint32_t c : members) ASSERT_EQ(regions.regionOfCell(c), r);
                EXPECT_EQ(regions.region(r).cellCount, members.size());
            }

            // findPath on the mended regions and on those of a fresh mesh: the same status, both
            // walkable, and shortestPath the same length on both.
            NavMeshCore fresh;
            copyMesh(mesh, fresh);
            NavQuery reference(fresh);
            reference.prepareSurface(filter);
            const oracle::SurfaceOracle walls(mesh);
            std::vector<vector3> points, expected;
            for (int q = 0; q < 20; ++q) {
                SCOPED_TRACE("pair " + std::to_string(q));
                const vector3 a = surfacemesh::randomPointIn(*surfacemesh::randomWalkableCell(mesh, rng), rng);
                const vector3 b = surfacemesh::randomPointIn(*surfacemesh::randomWalkableCell(mesh, rng), rng);
                const NavPathStatus status = query.findPath(0, filter, a, b, points);
                ASSERT_EQ(status, reference.findPath(0, filter, a, b, expected));
                if (status == NavPathStatus::Unplaceable) continue;
                const NavLocation from = query.placePoint(a);
                if (status == NavPathStatus::Complete) {
                    EXPECT_TRUE(walls.walkablePath(from.cell, points, query.placePoint(b).cell));
                }
                EXPECT_EQ(points.front(), expected.front());
                EXPECT_EQ(points.back(), expected.back());
                ASSERT_EQ(query.shortestPath(0, filter, a, b, points), reference.shortestPath(0, filter, a, b, expected));
                EXPECT_NEAR(oracle::pathLength(points), oracle::pathLength(expected),
                            1e-9 * (1.0 + oracle::pathLength(expected)));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, RegionsOnSeededMeshes, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<MeshFamily>& info) { return std::string(info.param.name); });

TEST(Regions, TheLevelMeshesGiveSoundRegions) {
    const std::string dir = levels::meshDir(PATHLOOM_SOURCE_DIR);
    if (dir.empty()) GTEST_SKIP() << "the shared level meshes are not there";
    for (const char* name : {"dungeon", "nav_test", "undulating"}) {
        SCOPED_TRACE(name);
        std::vector<vector3> vertices;
        std::vector<std::uint32_t> corners;
        ASSERT_TRUE(levels::readObj(dir + "/" + name + ".obj", vertices, corners));
        NavMeshCore mesh;
        for (std::size_t f = 0; f + 2 < corners.size(); f += 3) {
            mesh.addCell(vertices[corners[f]], vertices[corners[f + 1]], vertices[corners[f + 2]]);
        }
        mesh.linkCells();
        NavRegions regions;
        regions.build(mesh);
        const std::size_t count = expectSoundRegions(mesh, regions);
        std::cout << "[ regions  ] " << name << ": " << mesh.cellCount() << " cells, " << count << " regions\n";
    }
}

}  // namespace

namespace {

// The mesh's record of tag changes: it names the cells each setter call changed after a version,
// and gives up (false) once it no longer reaches back that far; regions made through a dropped
// record are made anew and pass the checks.
TEST(Regions, TheRecordOfTagChangesNamesTheChangedCellsUntilItIsDropped) {
    NavMeshCore mesh;
    std::mt19937 rng(9);
    buildFloor(mesh, 40, 40, [](int, int) { return false; }, false, rng);  // 3,200 cells: room for 1,024
    NavQuery query(mesh);
    query.prepareSurface();
    const std::uint64_t start = mesh.tagsVersion();
    const std::uint32_t first[2] = {5, 700};
    const std::uint16_t two[2] = {2, 2};
    mesh.setCellFlags(first, two, 2);
    const std::uint64_t afterFirst = mesh.tagsVersion();
    const std::uint32_t second[1] = {9};
    const std::uint8_t area[1] = {3};
    mesh.setCellAreas(second, area, 1);
    std::vector<std::uint32_t> changed;
    ASSERT_TRUE(mesh.tagChangesSince(start, changed));
    EXPECT_EQ(changed, (std::vector<std::uint32_t>{5, 700, 9}));
    changed.clear();
    ASSERT_TRUE(mesh.tagChangesSince(afterFirst, changed));
    EXPECT_EQ(changed, (std::vector<std::uint32_t>{9}));
    changed.clear();
    ASSERT_TRUE(mesh.tagChangesSince(mesh.tagsVersion(), changed));
    EXPECT_TRUE(changed.empty());
    query.prepareSurface();
    expectSoundRegions(mesh, query.regions());

    // Past the bound the record is dropped: older readers start afresh, newer ones read on.
    std::vector<std::uint32_t> many(1100);
    for (std::uint32_t k = 0; k < many.size(); ++k) many[k] = k;
    const std::vector<std::uint16_t> flags(many.size(), 3);
    mesh.setCellFlags(many.data(), flags.data(), many.size());
    EXPECT_FALSE(mesh.tagChangesSince(start, changed));
    EXPECT_TRUE(changed.empty());
    const std::uint64_t dropped = mesh.tagsVersion();
    mesh.setCellFlags(first, two, 2);
    ASSERT_TRUE(mesh.tagChangesSince(dropped, changed));
    EXPECT_EQ(changed, (std::vector<std::uint32_t>{5, 700}));
    query.prepareSurface();
    EXPECT_EQ(query.regions().tagsVersion(), mesh.tagsVersion());
    expectSoundRegions(mesh, query.regions());
    mesh.clear();
    EXPECT_FALSE(mesh.tagChangesSince(dropped, changed));
}

}  // namespace
