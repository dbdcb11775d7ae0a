// Off-mesh links on NavQuery: shortestPath against Dijkstra over the visibility graph plus the
// link edges (tests/support/surface_oracle.h), findPath's corridor against Dijkstra over the side
// graph plus the link edges (tests/support/corridor_oracle.h), on seeded meshes with random areas,
// closed cells and links (ends in one cell, across stacked floors, one-way, chained, left out by
// the filter); partial paths over links, filters that leave nothing, and links no filter allows.
#include "query/NavFilter.h"
#include "query/NavQuery.h"
#include "query/NavSurface.h"
#include "query/NavSurfaceLinks.h"

#include "tests/support/corridor_oracle.h"
#include "tests/support/surface_meshes.h"
#include "tests/support/surface_oracle.h"
#include "tests/support/test_meshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

/// Flag bit of the cells and links the tests' filters leave out.
constexpr std::uint16_t kClosed = 2;
constexpr float kAreaCost[4] = {1.0f, 1.5f, 3.0f, 10.0f};
/// How far a link end may be placed from where it was given: points drawn on sloping cells sit
/// a rounding off their plane.
constexpr float kLinkRadius = 0.01f;

void tagRandomly(NavMeshCore& mesh, std::mt19937& rng) {
    std::vector<std::uint32_t> cells(mesh.cellCount());
    std::vector<std::uint8_t> areas(cells.size());
    std::vector<std::uint16_t> flags(cells.size());
    for (std::uint32_t c = 0; c < mesh.cellCount(); ++c) {
        cells[c] = c;
        areas[c] = static_cast<std::uint8_t>(surfacemesh::below(rng, 4));
        flags[c] = surfacemesh::chance(rng, 0.1) ? kClosed : 1;
    }
    mesh.setCellAreas(cells.data(), areas.data(), cells.size());
    mesh.setCellFlags(cells.data(), flags.data(), cells.size());
}

/// Adds a link placed as addOffMeshLink places it; false when an end finds no cell.
bool addLink(NavMeshCore& mesh, const vector3& start, const vector3& end, bool both, std::uint16_t flags,
             std::uint8_t area, float cost) {
    NavOffMeshLink link;
    link.start = start;
    link.end = end;
    link.radius = kLinkRadius;
    link.bidirectional = both;
    link.flags = flags;
    link.area = area;
    link.cost = cost;
    if (!placeLinkEnd(mesh, start, link.radius, link.startCell, link.placedStart)) return false;
    if (!placeLinkEnd(mesh, end, link.radius, link.endCell, link.placedEnd)) return false;
    mesh.offMeshLinksToChange().add(link);
    return true;
}

/// About `count` links between random points: some with both ends in one cell, some one-way,
/// some chained (starting in the cell the previous one ends in), some closed to the filter, some
/// with a cost of their own (a few exactly the ground distance, the least allowed).
void linkRandomly(NavMeshCore& mesh, std::mt19937& rng, int count) {
    const NavCell* previousEnd = nullptr;
    for (int k = 0; k < count; ++k) {
        const NavCell* from = previousEnd != nullptr && surfacemesh::chance(rng, 0.3)
                                  ? previousEnd
                                  : surfacemesh::randomWalkableCell(mesh, rng);
        const NavCell* to = surfacemesh::chance(rng, 0.15) ? from : surfacemesh::randomWalkableCell(mesh, rng);
        const vector3 a = surfacemesh::randomPointIn(*from, rng), b = surfacemesh::randomPointIn(*to, rng);
        const double ground = std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
        float cost = std::numeric_limits<float>::quiet_NaN();
        const double pick = surfacemesh::unit(rng);
        if (pick < 0.1) {
            cost = std::nextafter(static_cast<float>(ground), std::numeric_limits<float>::infinity());
        } else if (pick < 0.35) {
            cost = static_cast<float>(ground * (1.0 + 3.0 * surfacemesh::unit(rng)));
        }
        const std::uint16_t flags = surfacemesh::chance(rng, 0.15) ? kClosed : 1;
        const std::uint8_t area = static_cast<std::uint8_t>(surfacemesh::below(rng, 4));
        if (addLink(mesh, a, b, surfacemesh::chance(rng, 0.5), flags, area, cost)) previousEnd = to;
    }
}

/// The same mesh with only the cells the filter allows, in their order; index gets each cell's
/// number there (-1 for cells left out).
void copyAllowedCells(const NavMeshCore& mesh, const NavFilter& filter, NavMeshCore& pruned,
                      std::vector<std::int32_t>& index) {
    index.assign(mesh.cellCount(), -1);
    for (std::uint32_t c = 0; c < mesh.cellCount(); ++c) {
        if (!filter.usable(mesh.cellTags().flags(c))) continue;
        const NavCell& cell = *mesh.getCell(c);
        index[c] = static_cast<std::int32_t>(pruned.cellCount());
        pruned.addCell(cell.vertex(0), cell.vertex(1), cell.vertex(2));
    }
    pruned.linkCells();
}

int walkableSideCount(const NavMeshCore& mesh, const NavFilter& filter) {
    int count = 0;
    for (std::uint32_t c = 0; c < mesh.cellCount(); ++c) {
        const NavCell& cell = *mesh.getCell(c);
        for (int i = 0; i < 3; ++i) {
            const NavCell* next = walkableNeighbour(cell, i);
            count += next != nullptr && filter.usable(mesh.cellTags().flags(c)) &&
                     filter.usable(mesh.cellTags().flags(next->index()));
        }
    }
    return count;
}

/// Whether the reference may take the link under filter: its flags and both its cells allowed.
bool linkAllowed(const NavMeshCore& mesh, const NavFilter& filter, const NavOffMeshLink& link) {
    return filter.usable(link.flags) && filter.usable(mesh.cellTags().flags(link.startCell)) &&
           filter.usable(mesh.cellTags().flags(link.endCell));
}

/// The links the filter allows as one-way jumps of the pruned mesh (two for a link both ways).
std::vector<oracle::SurfaceOracle::Jump> jumpsOf(const NavMeshCore& mesh, const NavFilter& filter,
                                                 const std::vector<std::int32_t>& index) {
    std::vector<oracle::SurfaceOracle::Jump> jumps;
    for (const NavOffMeshLink& link : mesh.offMeshLinks().all()) {
        if (!linkAllowed(mesh, filter, link)) continue;
        const std::uint32_t a = static_cast<std::uint32_t>(index[link.startCell]);
        const std::uint32_t b = static_cast<std::uint32_t>(index[link.endCell]);
        jumps.push_back({a, link.placedStart, b, link.placedEnd});
        if (link.bidirectional) jumps.push_back({b, link.placedEnd, a, link.placedStart});
    }
    return jumps;
}

/// The same links as the corridor reference's edges, priced under filter.
std::vector<oracle::CorridorJump> corridorJumpsOf(const NavMeshCore& mesh, const NavFilter& filter) {
    std::vector<oracle::CorridorJump> jumps;
    for (const NavOffMeshLink& link : mesh.offMeshLinks().all()) {
        if (!linkAllowed(mesh, filter, link)) continue;
        const double cost = std::isnan(link.cost) ? oracle::distance3(link.placedStart, link.placedEnd) *
                                                        filter.areaCosts[link.area]
                                                  : static_cast<double>(link.cost);
        const NavCell* a = mesh.getCell(link.startCell);
        const NavCell* b = mesh.getCell(link.endCell);
        jumps.push_back({a, link.placedStart, b, link.placedEnd, cost});
        if (link.bidirectional) jumps.push_back({b, link.placedEnd, a, link.placedStart, cost});
    }
    return jumps;
}

const NavOffMeshLink* linkWithId(const NavMeshCore& mesh, std::int32_t id) {
    for (const NavOffMeshLink& link : mesh.offMeshLinks().all()) {
        if (link.id == id) return &link;
    }
    return nullptr;
}

/// Checks the link ids of a path: one per point, -1 on the last; each id names a link the filter
/// allows, taken in a direction it goes, from one of its placed ends to the other; and every
/// stretch between links walkable on the pruned mesh (walls), from the start's cell to the end's.
void expectLinkedPathSound(const NavMeshCore& mesh, const NavFilter& filter, const NavMeshCore& pruned,
                           const std::vector<std::int32_t>& index, const oracle::SurfaceOracle& walls,
                           const NavLocation& from, const std::vector<vector3>& points,
                           const std::vector<std::int32_t>& ids, std::uint32_t endCell) {
    ASSERT_EQ(ids.size(), points.size());
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(ids.back(), -1);
    std::size_t stretchStart = 0;
    std::uint32_t stretchCell = static_cast<std::uint32_t>(index[from.cell->index()]);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const bool last = i + 1 == points.size();
        if (!last && ids[i] < 0) continue;
        std::uint32_t stretchEnd = endCell;
        std::uint32_t nextCell = 0;
        if (!last) {
            const NavOffMeshLink* link = linkWithId(mesh, ids[i]);
            ASSERT_NE(link, nullptr) << ids[i];
            EXPECT_TRUE(linkAllowed(mesh, filter, *link));
            const bool forward = points[i] == link->placedStart && points[i + 1] == link->placedEnd;
            const bool backward = points[i] == link->placedEnd && points[i + 1] == link->placedStart;
            EXPECT_TRUE(forward || (backward && link->bidirectional)) << "link " << ids[i] << " at point " << i;
            stretchEnd = static_cast<std::uint32_t>(index[forward ? link->startCell : link->endCell]);
            nextCell = static_cast<std::uint32_t>(index[forward ? link->endCell : link->startCell]);
        }
        const std::vector<vector3> stretch(points.begin() + static_cast<std::ptrdiff_t>(stretchStart),
                                           points.begin() + static_cast<std::ptrdiff_t>(i + 1));
        EXPECT_TRUE(walls.walkablePath(pruned.getCell(stretchCell), stretch, pruned.getCell(stretchEnd)))
            << "stretch ending at point " << i;
        stretchStart = i + 1;
        stretchCell = nextCell;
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

class LinksOnSeededMeshes : public ::testing::TestWithParam<MeshFamily> {};

TEST_P(LinksOnSeededMeshes, PathsAreAsShortAndAsCheapAsTheReferencesOverSurfaceAndLinks) {
    int meshes = 0, complete = 0, linked = 0, partial = 0;
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        NavMeshCore mesh;
        GetParam().build(mesh, seed);
        std::mt19937 rng(1300 + seed);
        tagRandomly(mesh, rng);
        linkRandomly(mesh, rng, 2 + static_cast<int>(seed % 6));
        NavFilter filter;
        filter.exclude = kClosed;
        NavFilter weighted = filter;
        for (int k = 0; k < 4; ++k) weighted.areaCosts[k] = kAreaCost[k];
        NavMeshCore pruned;
        std::vector<std::int32_t> index;
        copyAllowedCells(mesh, filter, pruned, index);
        // Where three cells share an edge, removing one lets the linker join the other two: that
        // pruned mesh is another surface, no reference.
        if (walkableSideCount(pruned, NavFilter()) != walkableSideCount(mesh, filter)) continue;
        ++meshes;
        const oracle::SurfaceOracle walls(pruned);
        const std::vector<oracle::SurfaceOracle::Jump> jumps = jumpsOf(mesh, filter, index);
        const std::vector<oracle::CorridorJump> pricedJumps = corridorJumpsOf(mesh, weighted);
        NavCorridorSearch cellSearch;
        std::vector<const NavCell*> cellCorridor;
        std::vector<NavCorridorJump> cellJumps;
        NavQuery query(mesh);
        std::vector<vector3> points;
        std::vector<std::int32_t> ids;
        for (int q = 0; q < 20; ++q) {
            SCOPED_TRACE("pair " + std::to_string(q));
            const NavCell* startCell = surfacemesh::randomWalkableCell(pruned, rng);
            const NavCell* endCell = surfacemesh::randomWalkableCell(pruned, rng);
            const vector3 a = startCell->centroid(), b = endCell->centroid();
            query.prepareSurface(filter);
            const NavLocation from = query.placePoint(a), to = query.placePoint(b);
            ASSERT_NE(from.cell, nullptr);
            ASSERT_NE(to.cell, nullptr);
            const std::uint32_t toCell = static_cast<std::uint32_t>(index[to.cell->index()]);
            const double best = walls.shortestLengthWithJumps(static_cast<std::uint32_t>(index[from.cell->index()]),
                                                              from.point, toCell, to.point, jumps);
            const NavPathStatus status = query.shortestPath(0, filter, a, b, points, &ids);
            if (best == std::numeric_limits<double>::infinity()) {
                EXPECT_EQ(status, NavPathStatus::Partial);
                ++partial;
                continue;
            }
            ASSERT_EQ(status, NavPathStatus::Complete);
            ++complete;
            EXPECT_NEAR(oracle::pathLength(points), best, 1e-5 * best + 1e-9);
            EXPECT_EQ(points.front(), from.point);
            EXPECT_EQ(points.back(), to.point);
            expectLinkedPathSound(mesh, filter, pruned, index, walls, from, points, ids, toCell);
            for (std::int32_t id : ids) linked += id >= 0;

            // findPath under area costs: never shorter than the shortest path, and its corridor
            // (over regions, NavRegionSearch) costs what a path over the surface and the links
            // costs, so at least the heuristic's factor times the shortest length.
            query.prepareSurface(weighted);
            ASSERT_EQ(query.findPath(0, weighted, a, b, points, &ids), NavPathStatus::Complete);
            EXPECT_GE(oracle::pathLength(points), best * (1.0 - 1e-6) - 1e-9);
            expectLinkedPathSound(mesh, filter, pruned, index, walls, from, points, ids, toCell);
            const double factor = query.surfaceLinks().empty() ? weighted.leastCost()
                                                               : query.surfaceLinks().heuristicFactor(weighted);
            EXPECT_GE(query.lastCorridorCost(0), factor * best * (1.0 - 1e-9));
            // The corridor search over cells with the same links (NavCorridorSearch) against its
            // plain Dijkstra.
            const double cheapest =
                oracle::cheapestCorridorCost(mesh, weighted, from.cell, from.point, to.cell, to.point, pricedJumps);
            if (!std::isnan(cheapest) && !query.surfaceLinks().empty()) {
                ASSERT_TRUE(cellSearch.find(mesh, query.islands(), weighted, from.cell, from.point, to.cell, to.point,
                                            cellCorridor, nullptr, nullptr, &query.surfaceLinks(), &cellJumps));
                EXPECT_NEAR(cellSearch.lastCost(), cheapest, 1e-9 * (1.0 + cheapest));
            }
        }
    }
    EXPECT_GE(meshes, 4);
    EXPECT_GT(complete, 40);
    // The links must matter in some of the answers, or the comparison shows little.
    EXPECT_GT(linked, 5);
    RecordProperty("partial", partial);
}

TEST_P(LinksOnSeededMeshes, LinksNoFilterAllowsLeaveEveryAnswerAsWithoutThem) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        NavMeshCore plain, linked;
        GetParam().build(plain, seed);
        GetParam().build(linked, seed);
        std::mt19937 rng(1700 + seed);
        linkRandomly(linked, rng, 6);
        // Closed links and links with an end on a closed cell alike: flags 0 on one cell.
        NavFilter filter;
        filter.exclude = kClosed;
        std::vector<NavOffMeshLink> closed = linked.offMeshLinks().all();
        for (NavOffMeshLink& link : closed) link.flags = kClosed;
        linked.offMeshLinksToChange().restore(closed, linked.offMeshLinks().nextId());
        NavQuery withLinks(linked), without(plain);
        withLinks.prepareSurface(filter);
        without.prepareSurface(filter);
        EXPECT_TRUE(withLinks.surfaceLinks().empty());
        std::vector<vector3> p, q;
        std::vector<std::int32_t> ids;
        for (int k = 0; k < 20; ++k) {
            const vector3 a = surfacemesh::randomPointIn(*surfacemesh::randomWalkableCell(plain, rng), rng);
            const vector3 b = surfacemesh::randomPointIn(*surfacemesh::randomWalkableCell(plain, rng), rng);
            EXPECT_EQ(withLinks.findPath(0, filter, a, b, p, &ids), without.findPath(0, filter, a, b, q));
            EXPECT_EQ(p, q);
            EXPECT_EQ(ids, std::vector<std::int32_t>(p.size(), -1));
            EXPECT_EQ(withLinks.shortestPath(0, filter, a, b, p), without.shortestPath(0, filter, a, b, q));
            EXPECT_EQ(p, q);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, LinksOnSeededMeshes, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<MeshFamily>& info) { return std::string(info.param.name); });

/// Three rooms apart, 4 x 2 squares each, at x 0, 10 and 20; a one-way link from room A (x 0..4)
/// to room B (x 10..14) and, in some cases, from B to C (x 20..24):
///
///   A [0..4]  --link 0-->  B [10..14]  --link 1-->  C [20..24]
class ThreeRooms : public ::testing::Test {
protected:
    void SetUp() override {
        for (float x0 : {0.0f, 10.0f, 20.0f}) testmesh::addGrid(mesh, 4, 2, 1.0f, x0, 0.0f);
        mesh.linkCells();
        ASSERT_TRUE(addLink(mesh, vector3(3.5f, 1.0f, 0.0f), vector3(10.5f, 1.0f, 0.0f), false, 1, 0,
                            std::numeric_limits<float>::quiet_NaN()));
    }
    NavMeshCore mesh;
};

TEST_F(ThreeRooms, PartialPathsHeadForTheNearestPointTheLinksReach) {
    NavQuery query(mesh);
    query.prepareSurface();
    std::vector<vector3> points;
    std::vector<std::int32_t> ids;
    // From A toward C: B is reachable and nearer to C; the path ends on B's right side.
    for (bool shortest : {false, true}) {
        SCOPED_TRACE(shortest ? "shortestPath" : "findPath");
        const NavPathStatus status = shortest ? query.shortestPath(0, vector3(0.5f, 1.0f, 0.0f), vector3(22.0f, 1.0f, 0.0f), points)
                                              : query.findPath(0, vector3(0.5f, 1.0f, 0.0f), vector3(22.0f, 1.0f, 0.0f), points);
        EXPECT_EQ(status, NavPathStatus::Partial);
        EXPECT_EQ(points.back(), vector3(14.0f, 1.0f, 0.0f));
        // Against the link's direction nothing leads out of B: the path stays there.
        ASSERT_EQ(query.findPath(0, vector3(12.0f, 1.0f, 0.0f), vector3(0.5f, 1.0f, 0.0f), points, &ids),
                  NavPathStatus::Partial);
        EXPECT_EQ(points.back(), vector3(10.0f, 1.0f, 0.0f));
        EXPECT_EQ(ids, std::vector<std::int32_t>(points.size(), -1));
    }
    // The pieces stay three: links do not join them.
    EXPECT_EQ(query.islands().islandCount(), 3);
}

TEST_F(ThreeRooms, ChainedLinksAreTakenInTurnAndReportedInThePath) {
    ASSERT_TRUE(addLink(mesh, vector3(13.5f, 0.5f, 0.0f), vector3(20.5f, 0.5f, 0.0f), true, 1, 0, 30.0f));
    NavQuery query(mesh);
    query.prepareSurface();
    std::vector<vector3> points;
    std::vector<std::int32_t> ids;
    for (bool shortest : {false, true}) {
        SCOPED_TRACE(shortest ? "shortestPath" : "findPath");
        const vector3 a(0.5f, 1.0f, 0.0f), b(23.0f, 1.0f, 0.0f);
        const NavPathStatus status =
            shortest ? query.shortestPath(0, a, b, points, &ids) : query.findPath(0, a, b, points, &ids);
        ASSERT_EQ(status, NavPathStatus::Complete);
        const std::vector<vector3> expected = {a, vector3(3.5f, 1.0f, 0.0f), vector3(10.5f, 1.0f, 0.0f),
                                               vector3(13.5f, 0.5f, 0.0f), vector3(20.5f, 0.5f, 0.0f), b};
        EXPECT_EQ(points, expected);
        EXPECT_EQ(ids, (std::vector<std::int32_t>{-1, 0, -1, 1, -1, -1}));
    }
    // findPath pays link 1's own cost of 30 and link 0's length, 7, and walks the rest of the
    // path above in straight lines through its regions: its corridor costs exactly that.
    const vector3 a(0.5f, 1.0f, 0.0f), b(23.0f, 1.0f, 0.0f);
    query.findPath(0, a, b, points, &ids);
    double walked = 0.0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        if (ids[i] < 0) walked += oracle::pathLength({points[i], points[i + 1]});
    }
    EXPECT_NEAR(query.lastCorridorCost(0), 30.0 + 7.0 + walked, 1e-6);
}

TEST_F(ThreeRooms, FiltersThatLeaveNothingPlaceNoEnd) {
    NavFilter nothing;
    nothing.include = 0;
    NavQuery query(mesh);
    query.prepareSurface(nothing);
    std::vector<vector3> points;
    std::vector<std::int32_t> ids;
    EXPECT_TRUE(query.surfaceLinks().empty());
    EXPECT_EQ(query.findPath(0, nothing, vector3(0.5f, 1.0f, 0.0f), vector3(12.0f, 1.0f, 0.0f), points, &ids),
              NavPathStatus::Unplaceable);
    EXPECT_EQ(query.shortestPath(0, nothing, vector3(0.5f, 1.0f, 0.0f), vector3(12.0f, 1.0f, 0.0f), points, &ids),
              NavPathStatus::Unplaceable);
}

TEST(OffMeshLinkSearch, CheapLinksLowerTheHeuristicSoTheCheapestRouteIsStillFound) {
    // A corridor x 0..100 where every area costs 10, and a link from x 0.5 to x 99.5 that costs
    // its ground length, the least allowed. From x 2.5 to x 99.5 the link is far cheaper (20 + 99)
    // than the walk (970), but its entry lies away from the target: a heuristic of 10 x the ground
    // distance would put the entry at 20 + 990 and end the search on the walk first.
    NavMeshCore mesh;
    testmesh::addGrid(mesh, 100, 1);
    mesh.linkCells();
    ASSERT_TRUE(addLink(mesh, vector3(0.5f, 0.5f, 0.0f), vector3(99.5f, 0.5f, 0.0f), false, 1, 0, 99.0f));
    NavFilter dear;
    for (float& cost : dear.areaCosts) cost = 10.0f;
    NavQuery query(mesh);
    query.prepareSurface(dear);
    std::vector<vector3> points;
    std::vector<std::int32_t> ids;
    const vector3 a(2.5f, 0.5f, 0.0f), b(99.5f, 0.5f, 0.0f);
    ASSERT_EQ(query.findPath(0, dear, a, b, points, &ids), NavPathStatus::Complete);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{-1, 0, -1}));
    const NavOffMeshLink& link = mesh.offMeshLinks().all()[0];
    const double expected = oracle::cheapestCorridorCost(
        mesh, dear, query.placePoint(a).cell, a, query.placePoint(b).cell, b,
        {{mesh.getCell(link.startCell), link.placedStart, mesh.getCell(link.endCell), link.placedEnd, 99.0}});
    EXPECT_NEAR(expected, 2.0 * 10.0 + 99.0, 1e-9);
    EXPECT_NEAR(query.lastCorridorCost(0), expected, 1e-9 * expected);
}

}  // namespace
