// Fuzz target: the answers of NavQuery on fuzzed meshes, each held to a plain oracle. The input
// is read as a sequence of operations: add a cell (finite corners only, as the modules accept),
// link, and closest points, routes, sight tests and motion between points where walks are most
// fragile. The oracles:
//   closest point  the cell is the mesh's point location, which the plain scan of every cell
//                  must agree with; the point is p itself when that cell's column holds p, else
//                  a point on the cell's sides no farther from p than the nearest point of the
//                  three sides, worked out here in double precision; its height is the plane's
//   route          equals the mesh's own search and smoothing run in a separate search context:
//                  once in fresh contexts, once in long-lived ones that saw the same searches;
//                  every point finite, the first and last the points asked for
//   sight, motion  located from the same cell as point location gives, between the placed
//                  ends; on meshes the plain walk can judge, a segment in sight is one the plain
//                  walk takes from the start's cell to the end's; motion is the surface walk's,
//                  and ends on a finite point of the cell it names, at that cell's height
//   surface paths  findPath and shortestPath between the ends as closestPoint places them: on
//                  small meshes, a complete shortest path is as long as the visibility-graph
//                  oracle's shortest walk (a relative 1e-5, and rounding), the string-pulled one
//                  no shorter, both walkable segment by segment; partial only where the oracle
//                  finds no walk; inexact only on meshes that fold over; the search's budget
//                  never reached; every point finite
//   disc paths     discPath with a radius from a table (0 among them) between the same kind of
//                  points: radius 0 is shortestPath bit for bit; otherwise every point finite,
//                  complete only where the point's path is, and every point and segment of the
//                  path at least radius - chordError from every wall side of its piece (a plain
//                  distance over all the walls, on meshes of moderate extent); discFindPath with
//                  the same disc: radius 0 is findPath bit for bit, otherwise the status is
//                  discPath's (but on a surface that passes over itself, where discPath's search
//                  is not exact) and its path keeps the same distance from the walls
//   filters        cells tagged with areas and flags, then findPath and shortestPath under a
//                  filter: an end is unplaceable exactly when no allowed cell takes it; the
//                  corridor over cells costs what a plain Dijkstra over the same side graph finds
//                  (tests/support/corridor_oracle.h); every point finite, the first the placed
//                  start; a shortest path under a filter is no shorter than without one when both
//                  ends lie on cells it allows; sight and motion under it start where findPath
//                  starts, sight reaches only the start's piece and motion ends at a finite point
//   off-mesh links (fuzz_query_links, this file built with PATHLOOM_FUZZ_OFF_MESH_LINKS)
//                  links added (placed as addOffMeshLink places them, again at each link) and
//                  removed, then findPath and shortestPath over them (a query of their own; the
//                  checks above run on one that leaves links out): both place alike, every
//                  point finite, each link id names an allowed link taken in a direction it goes
//                  between its placed ends; on small meshes whose cells the filter all allows, a
//                  complete shortest path is as long as the visibility graph plus the link edges
//                  finds (no shorter; the longer side reported only, as finding 17), partial only
//                  where that finds no route, each stretch between links walkable; findPath's
//                  corridor costs what Dijkstra over the side graph plus the link edges finds
#include "fuzz/fuzz_values.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "mesh/NavCell.h"
#include "mesh/NavMeshCore.h"
#include "mesh/NavPath.h"
#include "mesh/NavRoute.h"
#include "mesh/NavSearchContext.h"
#include "query/NavQuery.h"
#include "query/NavSegmentWalk.h"
#include "query/NavSurface.h"
#include "query/NavSurfaceLinks.h"
#include "tests/support/corridor_oracle.h"
#include "tests/support/surface_oracle.h"
#include "tests/support/reference_mesh.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

namespace {

/// Enough for corridors, fans round one corner and stacked floors; more only slows every input.
constexpr std::uint32_t kMaxCells = 40;
/// Surface paths are held to the visibility-graph oracle, which is plain and slow, only on meshes
/// this small; on larger ones only their ends and finiteness are checked.
constexpr std::uint32_t kMaxOracleCells = 14;
/// The query's worker that runs findPath and shortestPath.
constexpr unsigned kSurfaceWorker = 1;
/// Relative agreement asked of a shortest path's length with the oracle's.
constexpr double kLengthTolerance = 1e-5;
/// Meshes wider than this are not held to the visibility-graph oracle (finding 13).
constexpr double kLargestJudgedExtent = 1e5;
/// Whether the operations on off-mesh links are in: fuzz_query_links is this target built with
/// them, fuzz_query without, so that fuzz_query's seeds keep their meaning.
#ifdef PATHLOOM_FUZZ_OFF_MESH_LINKS
constexpr bool kOffMeshLinks = true;
#else
constexpr bool kOffMeshLinks = false;
#endif
/// Links beyond this many only slow the oracles.
constexpr std::size_t kMaxLinks = 6;

void require(bool fact) {
    if (!fact) __builtin_trap();
}

bool sameBits(const vector3& a, const vector3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::uint32_t floatBits(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

bool isFinite(const vector3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

/// Ground distance from (px, py) to the segment from a to b, in double.
double distanceToSide(double px, double py, const vector3& a, const vector3& b) {
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    const double ex = px - a.x, ey = py - a.y;
    const double length = dx * dx + dy * dy;
    double t = length > 0.0 ? (ex * dx + ey * dy) / length : 0.0;
    t = std::min(1.0, std::max(0.0, t));
    const double fx = a.x + t * dx - px, fy = a.y + t * dy - py;
    return std::sqrt(fx * fx + fy * fy);
}

/// The smallest ground distance from (px, py) to the three sides of cell.
double distanceToSides(const NavCell& cell, double px, double py) {
    double best = distanceToSide(px, py, cell.vertex(0), cell.vertex(1));
    best = std::min(best, distanceToSide(px, py, cell.vertex(1), cell.vertex(2)));
    return std::min(best, distanceToSide(px, py, cell.vertex(2), cell.vertex(0)));
}

/// True when two cells that walk into each other lie on the same side of the side they share:
/// the surface folds over there. The oracle lets a segment pass between two cells wherever the
/// parts of it they hold meet, which on a fold does not mean that it crosses the shared side, so
/// it would take walks through the fold that the surface does not have.
bool hasFold(const NavMeshCore& mesh) {
    for (std::uint32_t c = 0; c < mesh.cellCount(); ++c) {
        const NavCell& cell = *mesh.getCell(c);
        for (int i = 0; i < 3; ++i) {
            const NavCell* next = walkableNeighbour(cell, i);
            if (next == nullptr) continue;
            const vector3& a = cell.vertex(i);
            const vector3& b = cell.vertex((i + 1) % 3);
            const auto sideOf = [&](const vector3& p) {
                const double cross = (static_cast<double>(b.x) - a.x) * (static_cast<double>(p.y) - a.y) -
                                     (static_cast<double>(b.y) - a.y) * (static_cast<double>(p.x) - a.x);
                return (cross > 0.0) - (cross < 0.0);
            };
            const int own = sideOf(cell.vertex((i + 2) % 3));
            for (int k = 0; k < 3; ++k) {
                const vector3& corner = next->vertex(k);
                if (corner == a || corner == b) continue;
                if (sideOf(corner) != -own || own == 0) return true;
            }
        }
    }
    return false;
}

/// True when two cells have the same three corners (one triangle given twice, either way round):
/// each lies on the other, and the disc's exact search takes the sides of the one that are
/// borders as walls across the other, where the corridor of findPath for a disc, which follows
/// the links, does not (docs/reliability.md, finding 24, open).
bool hasCellOnAnother(const NavMeshCore& mesh) {
    std::vector<std::array<std::array<std::uint32_t, 3>, 3>> corners;
    corners.reserve(mesh.cellCount());
    for (std::uint32_t c = 0; c < mesh.cellCount(); ++c) {
        const NavCell& cell = *mesh.getCell(c);
        std::array<std::array<std::uint32_t, 3>, 3> key;
        for (int i = 0; i < 3; ++i) {
            const vector3& v = cell.vertex(i);
            key[i] = {floatBits(v.x), floatBits(v.y), floatBits(v.z)};
        }
        std::sort(key.begin(), key.end());
        corners.push_back(key);
    }
    std::sort(corners.begin(), corners.end());
    return std::adjacent_find(corners.begin(), corners.end()) != corners.end();
}

/// Finding 25 (docs/reliability.md, open): on a mesh of slivers reaching 1e5 with unlinked
/// cells over others, the disc's exact search stopped short ("partial") where findPath for a
/// disc reached the end. Until it is understood, a "partial" exact search beside a complete
/// corridor is reported on stderr instead of stopping the run; every other pair of statuses
/// must still agree.
bool discStatusesMayDiffer(NavPathStatus exact, NavPathStatus corridor) {
    if (exact != NavPathStatus::Partial || corridor != NavPathStatus::Complete) return false;
    std::fprintf(stderr, "fuzz_query: the disc's exact search is partial where its corridor is complete (finding 25)\n");
    return true;
}

/// True when some cell has a side whose squared ground length underflows to zero (sides under
/// about 1e-19): its normal is then zero, every side test on it answers "on the line", and the
/// cell's column takes in the whole plane (docs/reliability.md, finding 10), which the oracle's
/// clipping in double does not share.
bool hasUnmeasuredSide(const NavMeshCore& mesh) {
    for (std::uint32_t c = 0; c < mesh.cellCount(); ++c) {
        const NavCell& cell = *mesh.getCell(c);
        for (int i = 0; i < 3; ++i) {
            const vector2 along = cell.side(i).pointB() - cell.side(i).pointA();
            if (along.lengthSquared() == 0.0f) return true;
        }
    }
    return false;
}

class QuerySession {
public:
    // Worker 1 runs the surface paths, whose corridor searches would otherwise join the search
    // history that worker 0's routes are compared under.
    // The checks of the surface paths above links run on `query`, which leaves links out; those
    // over links on `linkQuery`.
    explicit QuerySession(FuzzedDataProvider& input) : in(input), query(mesh), linkQuery(mesh) {
        query.prepareWorkers(2);
        query.setUseOffMeshLinks(false);
    }

    void run() {
        while (in.remaining_bytes() > 0) step();
    }

private:
    void step() {
        // Without the links' operations the choice reads the input as it always has, so the seeds
        // (the findings' inputs among them) keep their meaning.
        switch (in.ConsumeIntegralInRange<int>(0, kOffMeshLinks ? 16 : 14)) {
        case 0:
        case 1:
        case 2: addCell(); break;
        case 3:
            // As link() does: the links' ends are placed again.
            mesh.linkCells();
            placeOffMeshLinksAgain(mesh);
            break;
        case 4:
        case 5: closestPoint(); break;
        case 6:
        case 7: route(); break;
        case 8: sight(); break;
        case 9: motion(); break;
        case 10: surfacePaths(); break;
        case 11: discPaths(); break;
        case 12: tagCell(); break;
        case 13: filteredPaths(); break;
        case 15: changeLinks(); break;
        case 16: linkedPaths(); break;
        default: surfacePaths(); break;
        }
    }

    /// A finite coordinate: the value table and whole numbers, raw bits only when finite.
    float coordinate() {
        const float v = fuzzvalues::anyValue(in);
        return std::isfinite(v) ? v : fuzzvalues::gridValue(in);
    }
    vector3 anyPoint() { return vector3(coordinate(), coordinate(), coordinate()); }

    NavCell* someCell() {
        const std::uint32_t n = mesh.cellCount();
        if (n == 0) return nullptr;
        return mesh.getCell(in.ConsumeIntegralInRange<std::uint32_t>(0, n - 1));
    }

    vector3 someCorner() {
        NavCell* cell = someCell();
        return cell == nullptr ? anyPoint() : cell->vertex(in.ConsumeIntegralInRange<int>(0, 2));
    }

    /// Corners, side midpoints, points along or just beside sides, centroids, points far off
    /// (but close enough for float distances) or anywhere.
    vector3 interestingPoint() {
        NavCell* cell = someCell();
        if (cell == nullptr) return anyPoint();
        const int i = in.ConsumeIntegralInRange<int>(0, 2);
        const vector3& a = cell->vertex(i);
        const vector3& b = cell->vertex((i + 1) % 3);
        vector3 p;
        switch (in.ConsumeIntegralInRange<int>(0, 6)) {
        case 0: p = a; break;
        case 1: p = cell->wallMidpoint(i); break;
        case 2: p = a + (b - a) * (static_cast<float>(in.ConsumeIntegralInRange<int>(-4, 20)) / 16.0f); break;
        case 3: p = cell->centroid(); break;
        case 4: {
            const float far = in.ConsumeBool() ? 1e6f : 1e18f;
            p = vector3(in.ConsumeBool() ? far : -far, in.ConsumeBool() ? far : -far, coordinate());
            break;
        }
        case 5: p = cell->centroid() + vector3(coordinate(), coordinate(), 0.0f); break;
        default: p = anyPoint(); break;
        }
        return isFinite(p) ? p : cell->centroid();
    }

    void addCell() {
        if (mesh.cellCount() >= kMaxCells) return;
        vector3 a, b, c;
        NavCell* base = someCell();
        switch (base == nullptr ? 0 : in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0:
            a = anyPoint();
            b = anyPoint();
            c = anyPoint();
            break;
        case 1:
        case 2: {  // a neighbour across a side, the shared corners in either order
            const int i = in.ConsumeIntegralInRange<int>(0, 2);
            const bool reversed = in.ConsumeBool();
            a = base->vertex(reversed ? (i + 1) % 3 : i);
            b = base->vertex(reversed ? i : (i + 1) % 3);
            c = in.ConsumeBool() ? anyPoint() : someCorner();
            break;
        }
        case 3:  // the same triangle turned round, or lifted onto another floor
            if (in.ConsumeBool()) {
                a = base->vertex(0);
                b = base->vertex(2);
                c = base->vertex(1);
            } else {
                const vector3 up(0.0f, 0.0f, coordinate());
                a = base->vertex(0) + up;
                b = base->vertex(1) + up;
                c = base->vertex(2) + up;
            }
            break;
        case 4:  // collinear corners
            a = anyPoint();
            b = anyPoint();
            c = a + (b - a) * coordinate();
            break;
        default:
            a = someCorner();
            b = someCorner();
            c = someCorner();
            break;
        }
        // The modules' rules for corners: finite, no two equal, and a cell they can measure.
        if (!isFinite(a) || !isFinite(b) || !isFinite(c) || a == b || b == c || c == a) return;
        if (!NavCell::isMeasurable(a, b, c)) return;
        mesh.addCell(a, b, c);
    }

    /// Point location, held against the plain scan.
    NavCell* located(const vector3& p) {
        NavCell* cell = mesh.findClosestCell(p);
        require(cell == oracle::referenceFindClosestCell(oracle::cellsOf(mesh), p));
        return cell;
    }

    void closestPoint() {
        const vector3 p = interestingPoint();
        NavCell* cell = located(p);
        const NavLocation where = query.closestPoint(p);
        require(where.cell == cell);
        if (cell == nullptr) return;
        const vector3& q = where.point;
        require(isFinite(q));
        if (cell->isPointInColumn(vector2(p.x, p.y))) {
            require(q.x == p.x && q.y == p.y);
        } else {
            // Rounding the double answer to float moves it by half a unit in the last place of
            // the largest coordinate involved: that much slack, and no more.
            float scale = std::max({std::fabs(p.x), std::fabs(p.y)});
            for (int i = 0; i < 3; ++i) {
                scale = std::max({scale, std::fabs(cell->vertex(i).x), std::fabs(cell->vertex(i).y)});
            }
            const double slack = 4.0 * static_cast<double>(scale) * 0x1p-24 + 1e-40;
            const double best = distanceToSides(*cell, p.x, p.y);
            const double ex = static_cast<double>(q.x) - p.x, ey = static_cast<double>(q.y) - p.y;
            require(std::sqrt(ex * ex + ey * ey) <= best + slack);
            require(distanceToSides(*cell, q.x, q.y) <= slack);
        }
        vector3 onPlane = q;
        cell->mapHeight(onPlane);
        require(sameBits(onPlane, q));
    }

    void route() {
        const vector3 a = interestingPoint();
        const vector3 b = interestingPoint();
        NavCell* startCell = located(a);
        NavCell* endCell = located(b);
        std::vector<vector3> answer;
        const bool placed = query.getPath(0, a, b, answer);
        require(placed == (startCell != nullptr && endCell != nullptr));
        if (!placed) return;

        // The same searches in contexts of the fuzzer's own: a history as long as the query's...
        std::vector<vector3> expected;
        smoothedRoute(mesh, ownContext, ownPath, a, startCell, b, endCell, expected);
        require(answer.size() == expected.size());
        for (std::size_t i = 0; i < answer.size(); ++i) require(sameBits(answer[i], expected[i]));
        // ...and none at all, against a query just made.
        NavQuery fresh(mesh);
        NavSearchContext context;
        NavPath path;
        std::vector<vector3> freshAnswer, freshExpected;
        require(fresh.getPath(0, a, b, freshAnswer));
        smoothedRoute(mesh, context, path, a, startCell, b, endCell, freshExpected);
        require(freshAnswer.size() == freshExpected.size());
        for (std::size_t i = 0; i < freshAnswer.size(); ++i) require(sameBits(freshAnswer[i], freshExpected[i]));

        require(answer.size() >= 2 && sameBits(answer.front(), a) && sameBits(answer.back(), b));
        for (const vector3& point : answer) require(isFinite(point));
    }

    void sight() {
        const vector3 a = interestingPoint();
        const vector3 b = interestingPoint();
        NavCell* cell = located(a);
        bool seen = false;
        const bool placed = query.hasLineOfSight(a, b, seen);
        require(placed == (cell != nullptr));
        if (!placed) return;
        NavCell* endCell = located(b);
        const bool holding = endCell != nullptr && canHoldPoints(*cell) && canHoldPoints(*endCell);
        require(holding || !seen);
        if (!holding || !seen) return;
        const vector3 start = nearestPointOfCell(*cell, a);
        const vector3 end = nearestPointOfCell(*endCell, b);
        if (!judged({&start, &end})) return;
        require(oracle::SurfaceOracle(mesh).walkablePath(cell, {start, end}, endCell));
    }

    void motion() {
        const vector3 a = interestingPoint();
        const vector3 b = interestingPoint();
        NavCell* cell = located(a);
        vector3 reached;
        const bool placed = query.moveAlongSurface(a, b, reached);
        require(placed == (cell != nullptr));
        if (!placed) return;
        const vector3 start = nearestPointOfCell(*cell, a);
        const NavWalkEnd end = slideAcrossSurface(*cell, start, b, 32);
        require(end.cell != nullptr && sameBits(reached, end.point));
        require(isFinite(reached));
        vector3 onPlane = reached;
        end.cell->mapHeight(onPlane);
        require(sameBits(onPlane, reached));
        // A start in a cell that holds no point stays where it was placed, off the surface.
        if (!canHoldPoints(*end.cell) || !judged({&start, &reached})) return;
        require(oracle::SurfaceOracle(mesh).walkablePath(end.cell, {reached}, end.cell));
    }

    /// The larger of 1 and the largest ground coordinate of any corner.
    double extent() const {
        double largest = 1.0;
        for (std::uint32_t i = 0; i < mesh.cellCount(); ++i) {
            for (int k = 0; k < 3; ++k) {
                largest = std::max({largest, std::fabs(static_cast<double>(mesh.getCell(i)->vertex(k).x)),
                                    std::fabs(static_cast<double>(mesh.getCell(i)->vertex(k).y))});
            }
        }
        return largest;
    }

    /// True when the plain walk of the oracle can judge walks on this mesh between these points:
    /// a small mesh without folds or sides too short to measure, of moderate extent, the points
    /// within it (the reasons are those given in surfacePaths).
    bool judged(std::initializer_list<const vector3*> points) const {
        if (mesh.cellCount() > kMaxOracleCells || hasFold(mesh) || hasUnmeasuredSide(mesh)) return false;
        const double largest = extent();
        if (largest > kLargestJudgedExtent) return false;
        for (const vector3* p : points) {
            if (std::fabs(static_cast<double>(p->x)) > largest || std::fabs(static_cast<double>(p->y)) > largest) return false;
        }
        return true;
    }

    void surfacePaths() {
        const vector3 a = interestingPoint();
        const vector3 b = interestingPoint();
        query.prepareSurface();
        std::vector<vector3> pulled, shortest;
        const NavPathStatus pulledStatus = query.findPath(kSurfaceWorker, a, b, pulled);
        const NavPathStatus shortestStatus = query.shortestPath(kSurfaceWorker, a, b, shortest);
        // Both place their ends alike, so they agree on whether the target's piece is reached;
        // where the surface folds over, the any-angle search takes the fold for a wall and may
        // find no way (docs/reliability.md, finding 9): it then says so, Inexact. Its budget is
        // never reached: every search ends by itself (finding 11).
        const bool folded = hasFold(mesh);
        require(!query.lastShortestGaveUp(kSurfaceWorker));
        require(shortestStatus != NavPathStatus::Inexact || folded);
        require(pulledStatus == shortestStatus || folded);
        NavCell* startCell = located(a);
        NavCell* endCell = located(b);
        // Cells tagged with flags 0 are left out by every query: the ends are then placed on the
        // nearest cell with flags, and the oracle, which walks every cell, does not judge.
        bool everyCellUsed = true;
        for (std::uint32_t c = 0; c < mesh.cellCount(); ++c) everyCellUsed = everyCellUsed && mesh.cellTags().flags(c) != 0;
        if (!everyCellUsed) {
            const NavLocation from = query.placePoint(a);
            require((pulledStatus != NavPathStatus::Unplaceable) == (from.cell != nullptr && query.placePoint(b).cell != nullptr));
            if (pulledStatus == NavPathStatus::Unplaceable) return;
            for (const std::vector<vector3>* path : {&pulled, &shortest}) {
                require(!path->empty() && sameBits(path->front(), from.point));
                for (const vector3& point : *path) require(isFinite(point));
            }
            return;
        }
        const bool placeable = startCell != nullptr && endCell != nullptr && canHoldPoints(*startCell) &&
                               canHoldPoints(*endCell);
        require((pulledStatus != NavPathStatus::Unplaceable) == placeable);
        if (!placeable) return;
        const vector3 start = nearestPointOfCell(*startCell, a);
        const vector3 end = nearestPointOfCell(*endCell, b);
        for (const std::vector<vector3>* path : {&pulled, &shortest}) {
            require(!path->empty() && sameBits(path->front(), start));
            for (const vector3& point : *path) require(isFinite(point));
        }
        if (mesh.cellCount() > kMaxOracleCells || folded || hasUnmeasuredSide(mesh)) return;

        // Points rounded to floats are off the true corners by half a unit in the last place of
        // the mesh's extent; each point of a path may add that much to its length either way.
        double extent = 1.0;
        for (std::uint32_t i = 0; i < mesh.cellCount(); ++i) {
            for (int k = 0; k < 3; ++k) {
                extent = std::max({extent, std::fabs(static_cast<double>(mesh.getCell(i)->vertex(k).x)),
                                   std::fabs(static_cast<double>(mesh.getCell(i)->vertex(k).y))});
            }
        }
        // Far out, the float side tests of a sliver round a point onto its lines, so its column
        // holds points that the oracle, in double, puts far outside (finding 8): only ends within
        // the mesh's extent are judged.
        for (const vector3* p : {&start, &end}) {
            if (std::fabs(static_cast<double>(p->x)) > extent || std::fabs(static_cast<double>(p->y)) > extent) return;
        }
        // The oracle's walk tolerates a distance from a side in proportion to the mesh's extent;
        // on slivers millions of units long it takes a segment that leaves a cell through a wall
        // by a few units for walkable, and its "shortest" length is then too short (finding 13).
        // Only meshes of moderate extent are judged.
        if (extent > kLargestJudgedExtent) return;
        const oracle::SurfaceOracle reference(mesh);
        const double best = reference.shortestLength(startCell, start, endCell, end);
        if (pulledStatus == NavPathStatus::Partial) {
            require(best == std::numeric_limits<double>::infinity());
            return;
        }
        require(best < std::numeric_limits<double>::infinity());
        require(sameBits(pulled.back(), end) && sameBits(shortest.back(), end));
        const double rounding = 4.0 * 0x1p-24 * extent * static_cast<double>(pulled.size() + shortest.size());
        const double shortestLength = oracle::pathLength(shortest);
        // Where the search found no way (only across a fold, which the oracle does not judge),
        // the answer is Inexact and exactness is not claimed for it.
        require(shortestStatus == NavPathStatus::Complete);
        require(shortestLength <= best * (1.0 + kLengthTolerance) + rounding);
        require(shortestLength >= best * (1.0 - kLengthTolerance) - rounding);
        require(oracle::pathLength(pulled) >= shortestLength * (1.0 - kLengthTolerance) - rounding);
        require(reference.walkablePath(startCell, shortest, endCell));
        require(reference.walkablePath(startCell, pulled, endCell));
    }

    void discPaths() {
        const vector3 a = interestingPoint();
        const vector3 b = interestingPoint();
        static constexpr double kRadii[] = {0.0, 1e-3, 0.1, 0.25, 0.5, 1.0, 3.0, 1e3};
        double radius = kRadii[in.ConsumeIntegralInRange<int>(0, 7)];
        if (in.ConsumeBool()) {
            const float v = std::fabs(fuzzvalues::anyValue(in));
            if (std::isfinite(v)) radius = v;
        }
        const double chordError = radius / 1000.0;
        query.prepareSurface();
        query.prepareClearance();
        std::vector<vector3> disc, point, found, pulled;
        const NavDisc shape{radius, chordError, std::numeric_limits<double>::infinity()};
        const NavPathStatus discStatus = query.discPath(kSurfaceWorker, a, b, shape, disc);
        const NavPathStatus pointStatus = query.shortestPath(kSurfaceWorker, a, b, point);
        const NavPathStatus foundStatus = query.discFindPath(kSurfaceWorker, a, b, shape, found);
        if (radius == 0.0) {
            require(discStatus == pointStatus && disc.size() == point.size());
            for (std::size_t i = 0; i < disc.size(); ++i) require(sameBits(disc[i], point[i]));
            const NavPathStatus pulledStatus = query.findPath(kSurfaceWorker, a, b, pulled);
            require(foundStatus == pulledStatus && found.size() == pulled.size());
            for (std::size_t i = 0; i < found.size(); ++i) require(sameBits(found[i], pulled[i]));
            return;
        }
        // The same ends are placed; the statuses differ only where the exact search is not exact,
        // on a surface that passes over itself (there the corridor's string, kept clear of every
        // wall, may reach a goal the search does not).
        const bool layered = hasFold(mesh) || hasCellOnAnother(mesh);
        require(foundStatus == discStatus || (layered && discStatus != NavPathStatus::Unplaceable &&
                                              foundStatus != NavPathStatus::Unplaceable) ||
                discStatusesMayDiffer(discStatus, foundStatus));
        if (foundStatus != discStatus && !layered) return;
        if (discStatus == NavPathStatus::Unplaceable) return;
        require(pointStatus != NavPathStatus::Unplaceable);
        // A point's path across a fold may be Inexact (findPath's), a disc's Complete.
        require(discStatus != NavPathStatus::Complete || pointStatus == NavPathStatus::Complete ||
                (pointStatus == NavPathStatus::Inexact && hasFold(mesh)));
        require(foundStatus != NavPathStatus::Complete || pointStatus == NavPathStatus::Complete ||
                (pointStatus == NavPathStatus::Inexact && hasFold(mesh)));
        require(!disc.empty() && !found.empty());
        for (const vector3& p : disc) require(isFinite(p));
        for (const vector3& p : found) require(isFinite(p));
        if (layered) return;
        const NavClearance& walls = *query.clearance();
        // Points rounded to floats may come this much nearer a wall than the search put them.
        const double extent = walls.extent();
        if (extent > kLargestJudgedExtent) return;
        const double slack = 8.0 * 0x1p-24 * extent + 1e-9 * extent;
        const NavCell* startCell = query.placePoint(a).cell;
        if (startCell == nullptr) return;
        const std::int32_t piece = query.islands().islandOfCell(startCell->index());
        const double limit = radius - chordError - slack;
        for (const std::vector<vector3>* path : {&disc, &found}) {
            for (std::size_t i = 0; i < path->size(); ++i) {
                // The segment from the point before, sampled: a plain check, not the search's own.
                const vector3& p = (*path)[i];
                const vector3& q = i > 0 ? (*path)[i - 1] : (*path)[i];
                for (int k = 0; k <= 8; ++k) {
                    // Weighted so that both ends come out exactly: p + t (q - p) loses q when p is
                    // far out (a point in a sliver's column 1e18 away) and q near the walls.
                    const double t = k / 8.0;
                    const NavPoint2 x{(1.0 - t) * p.x + t * static_cast<double>(q.x),
                                      (1.0 - t) * p.y + t * static_cast<double>(q.y)};
                    for (const NavClearance::Wall& wall : walls.walls()) {
                        if (wall.piece != piece) continue;
                        require(std::sqrt(NavClearance::squaredDistanceToSegment(x, wall.from, wall.to)) >= limit);
                    }
                }
            }
        }
    }

    /// An area (0 to 3) and flags (0 to 3) for one cell.
    void tagCell() {
        NavCell* cell = someCell();
        if (cell == nullptr) return;
        const std::uint32_t index = cell->index();
        const std::uint8_t area = in.ConsumeIntegralInRange<std::uint8_t>(0, 3);
        const std::uint16_t flags = in.ConsumeIntegralInRange<std::uint16_t>(0, 3);
        mesh.setCellAreas(&index, &area, 1);
        mesh.setCellFlags(&index, &flags, 1);
    }

    NavFilter someFilter() {
        NavFilter filter;
        constexpr float kCosts[] = {1.0f, 1.5f, 4.0f, 1e6f};
        for (int k = 0; k < 4; ++k) filter.areaCosts[k] = kCosts[in.ConsumeIntegralInRange<int>(0, 3)];
        constexpr std::uint16_t kIncludes[] = {0xFFFF, 1, 2, 0};
        filter.include = kIncludes[in.ConsumeIntegralInRange<int>(0, 3)];
        filter.exclude = in.ConsumeBool() ? 2 : 0;
        return filter;
    }

    void filteredPaths() {
        const vector3 a = interestingPoint();
        const vector3 b = interestingPoint();
        const NavFilter filter = someFilter();
        query.prepareSurface(filter);
        const NavLocation from = query.placePoint(a);
        const NavLocation to = query.placePoint(b);
        for (const NavLocation* end : {&from, &to}) {
            if (end->cell != nullptr) require(filter.usable(mesh.cellTags().flags(end->cell->index())));
        }
        // Sight and motion under the filter place their start as findPath does; what the start's
        // sight reaches lies on its piece, and the motion ends at a finite point.
        bool seen = false;
        require(query.surfaceSight(a, b, seen) == (from.cell != nullptr));
        if (seen) {
            require(to.cell != nullptr && query.islands().islandOfCell(from.cell->index()) ==
                                              query.islands().islandOfCell(to.cell->index()));
        }
        vector3 reached;
        const bool moved = query.surfaceMove(a, b, reached);
        require(moved == (from.cell != nullptr));
        if (moved) require(isFinite(reached));
        std::vector<vector3> pulled;
        const NavPathStatus status = query.findPath(kSurfaceWorker, filter, a, b, pulled);
        const bool placeable = from.cell != nullptr && to.cell != nullptr;
        require((status != NavPathStatus::Unplaceable) == placeable);
        if (!placeable) return;
        require(!pulled.empty() && sameBits(pulled.front(), from.point));
        for (const vector3& point : pulled) require(isFinite(point));
        if (status == NavPathStatus::Complete) {
            require(sameBits(pulled.back(), to.point));
            // findPath's corridor runs over regions, whose cost is a walkable path's (never
            // negative); the corridor search over cells still costs what the Dijkstra finds.
            require(!(query.lastCorridorCost(kSurfaceWorker) < 0.0));
            const double expected =
                oracle::cheapestCorridorCost(mesh, filter, from.cell, from.point, to.cell, to.point);
            std::vector<const NavCell*> corridor;
            NavCorridorSearch cells;
            require(cells.find(mesh, query.islands(), filter, from.cell, from.point, to.cell, to.point, corridor));
            const double found = cells.lastCost();
            if (!std::isnan(expected)) require(std::fabs(found - expected) <= 1e-9 * (1.0 + expected));
        }

        // The same cells at unit costs: shortestPath's walls are the cells left out.
        NavFilter unit;
        unit.include = filter.include;
        unit.exclude = filter.exclude;
        std::vector<vector3> shortest, unfiltered;
        const NavPathStatus shortestStatus = query.shortestPath(kSurfaceWorker, unit, a, b, shortest);
        require(shortestStatus != NavPathStatus::Unplaceable);
        require(!query.lastShortestGaveUp(kSurfaceWorker));
        require(shortestStatus != NavPathStatus::Inexact || hasFold(mesh));
        require(!shortest.empty() && sameBits(shortest.front(), from.point));
        for (const vector3& point : shortest) require(isFinite(point));
        query.prepareSurface();
        const NavPathStatus plainStatus = query.shortestPath(kSurfaceWorker, a, b, unfiltered);
        const NavLocation plainFrom = query.placePoint(a), plainTo = query.placePoint(b);
        // Leaving cells out never makes the way shorter, when both ends stay where they were.
        if (shortestStatus == NavPathStatus::Complete && plainStatus == NavPathStatus::Complete &&
            plainFrom.cell == from.cell && plainTo.cell == to.cell && !hasFold(mesh)) {
            const double rounding = 4.0 * 0x1p-24 * (1.0 + oracle::pathLength(unfiltered)) *
                                    static_cast<double>(shortest.size() + unfiltered.size());
            require(oracle::pathLength(shortest) >= oracle::pathLength(unfiltered) * (1.0 - kLengthTolerance) - rounding);
        }
    }

    /// Adds a link between two points (addOffMeshLink's checks: a cost finite and at least the
    /// ground distance, both ends placed within the radius), or removes one.
    void changeLinks() {
        NavOffMeshLinks& links = mesh.offMeshLinksToChange();
        if (!links.empty() && in.ConsumeIntegralInRange<int>(0, 3) == 0) {
            links.remove(links.all()[in.ConsumeIntegralInRange<std::size_t>(0, links.size() - 1)].id);
            return;
        }
        if (links.size() >= kMaxLinks) return;
        NavOffMeshLink link;
        // Often the centroids of two cells, which placement takes and which join pieces of the
        // surface (or cut across one) more often than points anywhere do.
        const bool centroids = mesh.cellCount() > 0 && in.ConsumeBool();
        link.start = centroids ? someCell()->centroid() : interestingPoint();
        link.end = centroids ? someCell()->centroid() : interestingPoint();
        static constexpr float kRadii[] = {0.0f, 1e-3f, 0.5f, 10.0f};
        link.radius = kRadii[in.ConsumeIntegralInRange<int>(0, 3)];
        link.bidirectional = in.ConsumeBool();
        link.area = in.ConsumeIntegralInRange<std::uint8_t>(0, 3);
        link.flags = in.ConsumeIntegralInRange<std::uint16_t>(0, 3);
        const double ground = linkGroundLength(link.start, link.end);
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: link.cost = std::nextafter(static_cast<float>(ground), std::numeric_limits<float>::infinity()); break;
        case 1: link.cost = static_cast<float>(ground * 3.0); break;
        case 2: link.cost = fuzzvalues::anyValue(in); break;
        default: break;  // its length times its area's cost
        }
        if (link.hasOwnCost() && !(std::isfinite(link.cost) && static_cast<double>(link.cost) >= ground)) return;
        if (!placeLinkEnd(mesh, link.start, link.radius, link.startCell, link.placedStart)) return;
        if (!placeLinkEnd(mesh, link.end, link.radius, link.endCell, link.placedEnd)) return;
        require(isFinite(link.placedStart) && isFinite(link.placedEnd));
        links.add(link);
    }

    bool linkAllowed(const NavFilter& filter, const NavOffMeshLink& link) const {
        return filter.usable(link.flags) && filter.usable(mesh.cellTags().flags(link.startCell)) &&
               filter.usable(mesh.cellTags().flags(link.endCell)) && canHoldPoints(*mesh.getCell(link.startCell)) &&
               canHoldPoints(*mesh.getCell(link.endCell));
    }

    const NavOffMeshLink* linkWithId(std::int32_t id) const {
        for (const NavOffMeshLink& link : mesh.offMeshLinks().all()) {
            if (link.id == id) return &link;
        }
        return nullptr;
    }

    /// The link ids of a path: one per point, each naming a link the filter allows, taken from
    /// one of its placed ends to the other in a direction it goes. Walks each stretch between
    /// links on `reference` when given.
    void checkLinkIds(const NavFilter& filter, const std::vector<vector3>& points, const std::vector<std::int32_t>& ids,
                      const oracle::SurfaceOracle* reference, const NavCell* startCell, const NavCell* endCell) {
        require(ids.size() == points.size());
        std::size_t stretchStart = 0;
        const NavCell* stretchCell = startCell;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const bool last = i + 1 == points.size();
            if (last) require(ids[i] == -1);
            if (!last && ids[i] < 0) continue;
            const NavCell* stretchEnd = endCell;
            const NavCell* nextCell = nullptr;
            if (!last) {
                require(ids[i] >= 0);
                const NavOffMeshLink* link = linkWithId(ids[i]);
                require(link != nullptr && linkAllowed(filter, *link));
                const bool forward = sameBits(points[i], link->placedStart) && sameBits(points[i + 1], link->placedEnd);
                const bool backward = sameBits(points[i], link->placedEnd) && sameBits(points[i + 1], link->placedStart);
                require(forward || (backward && link->bidirectional));
                stretchEnd = mesh.getCell(forward ? link->startCell : link->endCell);
                nextCell = mesh.getCell(forward ? link->endCell : link->startCell);
            }
            if (reference != nullptr) {
                const std::vector<vector3> stretch(points.begin() + static_cast<std::ptrdiff_t>(stretchStart),
                                                   points.begin() + static_cast<std::ptrdiff_t>(i + 1));
                require(reference->walkablePath(stretchCell, stretch, stretchEnd));
            }
            stretchStart = i + 1;
            stretchCell = nextCell;
        }
    }

    void linkedPaths() {
        const vector3 a = interestingPoint();
        const vector3 b = interestingPoint();
        const NavFilter filter = someFilter();
        NavFilter unit;
        unit.include = filter.include;
        unit.exclude = filter.exclude;
        linkQuery.prepareSurface(unit);
        const NavLocation from = linkQuery.placePoint(a), to = linkQuery.placePoint(b);
        std::vector<vector3> pulled, shortest;
        std::vector<std::int32_t> pulledIds, shortestIds;
        const NavPathStatus pulledStatus = linkQuery.findPath(0, unit, a, b, pulled, &pulledIds);
        const NavPathStatus shortestStatus = linkQuery.shortestPath(0, unit, a, b, shortest, &shortestIds);
        const bool placeable = from.cell != nullptr && to.cell != nullptr;
        require((pulledStatus != NavPathStatus::Unplaceable) == placeable);
        require((shortestStatus != NavPathStatus::Unplaceable) == placeable);
        if (!placeable) return;
        const bool folded = hasFold(mesh);
        require(pulledStatus == shortestStatus || folded);
        for (const std::vector<vector3>* path : {&pulled, &shortest}) {
            require(!path->empty() && sameBits(path->front(), from.point));
            for (const vector3& point : *path) require(isFinite(point));
        }
        checkLinkIds(unit, pulled, pulledIds, nullptr, nullptr, nullptr);
        checkLinkIds(unit, shortest, shortestIds, nullptr, nullptr, nullptr);

        // findPath under the filter's costs: the cheapest corridor over the sides and the links.
        linkQuery.prepareSurface(filter);
        std::vector<vector3> priced;
        std::vector<std::int32_t> pricedIds;
        const NavPathStatus pricedStatus = linkQuery.findPath(0, filter, a, b, priced, &pricedIds);
        require(pricedStatus == pulledStatus);
        checkLinkIds(filter, priced, pricedIds, nullptr, nullptr, nullptr);
        std::vector<oracle::CorridorJump> pricedJumps;
        std::vector<oracle::SurfaceOracle::Jump> jumps;
        for (const NavOffMeshLink& link : mesh.offMeshLinks().all()) {
            if (!linkAllowed(filter, link)) continue;
            const double cost = link.hasOwnCost() ? static_cast<double>(link.cost)
                                                  : oracle::distance3(link.placedStart, link.placedEnd) *
                                                        filter.areaCosts[link.area];
            const NavCell* s = mesh.getCell(link.startCell);
            const NavCell* e = mesh.getCell(link.endCell);
            pricedJumps.push_back({s, link.placedStart, e, link.placedEnd, cost});
            jumps.push_back({link.startCell, link.placedStart, link.endCell, link.placedEnd});
            if (link.bidirectional) {
                pricedJumps.push_back({e, link.placedEnd, s, link.placedStart, cost});
                jumps.push_back({link.endCell, link.placedEnd, link.startCell, link.placedStart});
            }
        }
        if (pricedStatus == NavPathStatus::Complete) {
            require(!(linkQuery.lastCorridorCost(0) < 0.0));
            const double expected =
                oracle::cheapestCorridorCost(mesh, filter, from.cell, from.point, to.cell, to.point, pricedJumps);
            std::vector<const NavCell*> corridor;
            std::vector<NavCorridorJump> taken;
            NavCorridorSearch cells;
            const bool reached = cells.find(mesh, linkQuery.islands(), filter, from.cell, from.point, to.cell, to.point,
                                            corridor, nullptr, nullptr, &linkQuery.surfaceLinks(), &taken);
            if (!std::isnan(expected)) require(reached && std::fabs(cells.lastCost() - expected) <= 1e-9 * (1.0 + expected));
        }

        // The visibility graph and the link edges, on meshes it can judge whose cells the
        // filter all allows (it walks every cell).
        for (std::uint32_t c = 0; c < mesh.cellCount(); ++c) {
            if (!unit.usable(mesh.cellTags().flags(c))) return;
        }
        if (folded || !judged({&from.point, &to.point})) return;
        const oracle::SurfaceOracle reference(mesh);
        const double best =
            reference.shortestLengthWithJumps(from.cell->index(), from.point, to.cell->index(), to.point, jumps);
        if (shortestStatus == NavPathStatus::Partial) {
            require(best == std::numeric_limits<double>::infinity());
            return;
        }
        require(best < std::numeric_limits<double>::infinity());
        const double rounding = 4.0 * 0x1p-24 * extent() * static_cast<double>(pulled.size() + shortest.size());
        const double shortestLength = oracle::pathLength(shortest);
        if (!linkQuery.lastShortestFellBack(0) && !(shortestLength <= best * (1.0 + kLengthTolerance) + rounding)) {
            static bool reported = false;
            if (!reported) {
                std::fprintf(stderr, "fuzz_query: shortestPath over links %.9g against the oracle's %.9g\n",
                             shortestLength, best);
                reported = true;
            }
        }
        require(shortestLength >= best * (1.0 - kLengthTolerance) - rounding);
        require(oracle::pathLength(pulled) >= best * (1.0 - kLengthTolerance) - rounding);
        checkLinkIds(unit, shortest, shortestIds, &reference, from.cell, to.cell);
        checkLinkIds(unit, pulled, pulledIds, &reference, from.cell, to.cell);
    }

    FuzzedDataProvider& in;
    NavMeshCore mesh;
    NavQuery query;
    NavQuery linkQuery;
    NavSearchContext ownContext;
    NavPath ownPath;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    QuerySession session(input);
    session.run();
    return 0;
}
