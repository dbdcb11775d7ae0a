// NavQuery: point placement, the mesh's route, sight and motion, one at a time or in batches.
#include "query/NavQuery.h"

#include "mesh/NavRoute.h"
#include "mesh/NavSearch.h"
#include "query/NavFunnel.h"
#include "query/NavRegionSearch.h"
#include "query/NavSegmentWalk.h"
#include "query/NavSurfaceLinks.h"
#include "query/NavSurface.h"
#include "query/NavTautPath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const vector3 kNoPoint(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::quiet_NaN());

/// NavFilter::hasUnitCosts without its early exit, which lets the compiler test many costs at once:
/// findPath asks it on every call.
bool costsAreAllOne(const NavFilter& filter) {
    unsigned other = 0;
    for (float cost : filter.areaCosts) other |= cost != 1.0f ? 1u : 0u;
    return other == 0;
}

/// Wall contacts a motion walk slides along before it stops where it meets the next one: enough
/// to follow a wall round many bends, and a bound for a walk pushed into a corner.
constexpr int kMotionSlides = 32;

}  // namespace

NavQuery::NavQuery(const NavMeshCore& mesh) : NavQuery(std::make_shared<NavMeshShared>(mesh)) {}

NavQuery::NavQuery(std::shared_ptr<NavMeshShared> data) : shared(std::move(data)), navMesh(&shared->mesh()) {
    prepareWorkers(1);
}

NavQuery::~NavQuery() = default;

void NavQuery::prepareWorkers(unsigned workers) {
    while (workerStates.size() < workers) workerStates.push_back(std::make_unique<Worker>());
}

bool NavQuery::withinSnap(const vector3& placed, const vector3& p) const {
    if (snapLimit == std::numeric_limits<float>::infinity()) return true;
    // In double: no float coordinates' difference or its square overflows there.
    const double dx = static_cast<double>(placed.x) - p.x;
    const double dy = static_cast<double>(placed.y) - p.y;
    const double dz = static_cast<double>(placed.z) - p.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz) <= snapLimit;
}

NavCell* NavQuery::locate(const vector3& p) const {
    NavCell* cell = navMesh->findClosestCell(p);
    if (cell == nullptr || snapLimit == std::numeric_limits<float>::infinity()) return cell;
    return withinSnap(nearestPointOfCell(*cell, p), p) ? cell : nullptr;
}

NavLocation NavQuery::closestPoint(const vector3& p) const {
    NavCell* cell = navMesh->findClosestCell(p);
    if (cell == nullptr) return NavLocation{nullptr, p};
    const vector3 placed = nearestPointOfCell(*cell, p);
    if (!withinSnap(placed, p)) return NavLocation{nullptr, p};
    return NavLocation{cell, placed};
}

bool NavQuery::getPath(unsigned w, const vector3& a, const vector3& b, std::vector<vector3>& points) {
    NavCell* startCell = locate(a);
    if (startCell == nullptr) return false;
    NavCell* endCell = locate(b);
    if (endCell == nullptr) return false;
    Worker& worker = *workerStates[w];
    smoothedRoute(*navMesh, worker.search, worker.path, a, startCell, b, endCell, points);
    return true;
}

void NavQuery::prepareWalks(NavWorkerPool* pool) {
    // Once per mesh version: every other call finds the table made.
    if (walkData && walkData->version() == navMesh->version()) return;
    walkData = shared->version(pool);
    walkData->walkableSides(pool);
}

const std::uint8_t* NavQuery::walkableSides() const {
    if (!walkData || walkData->version() != navMesh->version()) return nullptr;
    const std::vector<std::uint8_t>* sides = walkData->walkableSidesIfMade();
    return sides != nullptr ? sides->data() : nullptr;
}

bool NavQuery::hasLineOfSight(const vector3& a, const vector3& b, bool& seen) const {
    // Each end is placed once and its placed point used for both the snap test and the walk.
    const NavLocation from = closestPoint(a);
    if (from.cell == nullptr) return false;
    const NavCell* endCell = navMesh->findClosestCell(b);
    if (endCell == nullptr) {
        seen = false;
        return true;
    }
    // b is placed too: beyond the snap limit it is an end no cell holds, as a would be.
    const vector3 placedEnd = nearestPointOfCell(*endCell, b);
    if (!withinSnap(placedEnd, b)) return false;
    seen = seesAcrossSurface(*from.cell, from.point, *endCell, placedEnd, NavCellFilter(), walkableSides());
    return true;
}

bool NavQuery::moveAlongSurface(const vector3& a, const vector3& b, vector3& reached) const {
    const NavLocation from = closestPoint(a);
    if (from.cell == nullptr) return false;
    reached = slideAcrossSurface(*from.cell, from.point, b, kMotionSlides, NavCellFilter(), walkableSides()).point;
    return true;
}

void NavQuery::closestPointBatch(NavWorkerPool& pool, const vector3* points, std::size_t n,
                                 vector3* placed, std::int32_t* cells) {
    pool.run(n, [&](std::size_t begin, std::size_t end, unsigned) {
        for (std::size_t i = begin; i < end; ++i) {
            const NavLocation where = closestPoint(points[i]);
            cells[i] = where.cell != nullptr ? static_cast<std::int32_t>(where.cell->index()) : -1;
            placed[i] = where.cell != nullptr ? where.point : kNoPoint;
        }
    });
}

bool NavQuery::routesDependOnHistory() { return shared->version()->oneWayLinks(); }

std::size_t NavQuery::stateBytes() const {
    std::size_t bytes = workerStates.capacity() * sizeof(workerStates[0]);
    for (const auto& worker : workerStates) {
        bytes += sizeof(Worker) +
                 (worker->points.capacity() + worker->pathPoints.capacity() + worker->portals.capacity()) * sizeof(vector3) +
                 worker->corridor.capacity() * sizeof(const NavCell*) + worker->corridorSearch.stateBytes() +
                 worker->polyanya.stateBytes() + worker->discPoints.capacity() * sizeof(NavPoint2) +
                 worker->disc.stateBytes() + worker->discPortals.capacity() * sizeof(NavDiscPortal) +
                 worker->discBends.capacity() * sizeof(NavDiscBend);
    }
    return bytes;
}

template <class PathOf>
void NavQuery::pathBatch(NavWorkerPool& pool, std::size_t n, bool inOrder, std::vector<vector3>& points,
                         std::vector<std::int64_t>& offsets, PathOf pathOf, std::vector<std::int32_t>* linkIds) {
    prepareWorkers(pool.workerCount());
    for (auto& worker : workerStates) {
        worker->pathPoints.clear();
        worker->pathLinks.clear();
    }
    // Each worker appends the paths of the pairs it takes to its own buffer and notes where each
    // one went; the lengths then give the offsets, and the paths are copied into place.
    std::vector<PathSource> sources(n);
    auto search = [&](std::size_t begin, std::size_t end, unsigned w) {
        Worker& worker = *workerStates[w];
        for (std::size_t i = begin; i < end; ++i) {
            PathSource& source = sources[i];
            source.worker = w;
            source.first = worker.pathPoints.size();
            if (pathOf(w, i, worker.points)) {
                worker.pathPoints.insert(worker.pathPoints.end(), worker.points.begin(), worker.points.end());
                if (linkIds != nullptr) {
                    worker.pathLinks.insert(worker.pathLinks.end(), worker.pointLinks.begin(), worker.pointLinks.end());
                }
                source.length = worker.points.size();
            }
        }
    };
    inOrder = inOrder || pool.workerCount() == 1;
    if (inOrder) {
        pool.runInOrder(n, search);
    } else {
        pool.run(n, search);
    }
    offsets.assign(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) offsets[i + 1] = offsets[i] + static_cast<std::int64_t>(sources[i].length);
    if (inOrder) {
        // Worker 0 took every pair in order: its buffer is the answer as it stands.
        points.swap(workerStates[0]->pathPoints);
        if (linkIds != nullptr) linkIds->swap(workerStates[0]->pathLinks);
        return;
    }
    points.resize(static_cast<std::size_t>(offsets[n]));
    if (linkIds != nullptr) linkIds->resize(points.size());
    // The copy is a tenth of the batch's memory traffic; the workers share it.
    pool.run(n, [&](std::size_t begin, std::size_t end, unsigned) {
        for (std::size_t i = begin; i < end; ++i) {
            const PathSource& source = sources[i];
            const std::vector<vector3>& from = workerStates[source.worker]->pathPoints;
            std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(source.first), source.length,
                        points.begin() + offsets[i]);
            if (linkIds != nullptr) {
                const std::vector<std::int32_t>& ids = workerStates[source.worker]->pathLinks;
                std::copy_n(ids.begin() + static_cast<std::ptrdiff_t>(source.first), source.length,
                            linkIds->begin() + offsets[i]);
            }
        }
    });
}

void NavQuery::getPathBatch(NavWorkerPool& pool, const vector3* starts, const vector3* ends,
                            std::size_t n, std::vector<vector3>& points,
                            std::vector<std::int64_t>& offsets) {
    // Split between workers, a search could read what another pair's search left in that
    // worker's state, and the answers would depend on who took which pair.
    pathBatch(pool, n, routesDependOnHistory(), points, offsets,
              [&](unsigned w, std::size_t i, std::vector<vector3>& path) {
                  return getPath(w, starts[i], ends[i], path);
              });
}

void NavQuery::surfacePathBatch(NavWorkerPool& pool, bool shortest, const NavFilter& filter,
                                const vector3* starts, const vector3* ends, std::size_t n,
                                std::vector<vector3>& points, std::vector<std::int64_t>& offsets,
                                std::int8_t* status, std::vector<std::int32_t>* linkIds) {
    prepareSurface(filter, &pool);
    prepareSearch(shortest, &pool);
    // Walks on the surface cross only sides linked both ways: no search reads what an earlier
    // one left, so the pairs may go to any worker.
    pathBatch(
        pool, n, false, points, offsets,
        [&](unsigned w, std::size_t i, std::vector<vector3>& path) {
            std::vector<std::int32_t>* ids = linkIds != nullptr ? &workerStates[w]->pointLinks : nullptr;
            const NavPathStatus s = shortest ? shortestPath(w, filter, starts[i], ends[i], path, ids)
                                              : findPath(w, filter, starts[i], ends[i], path, ids);
            status[i] = static_cast<std::int8_t>(s);
            return s != NavPathStatus::Unplaceable;
        },
        linkIds);
}

void NavQuery::hasLineOfSightBatch(NavWorkerPool& pool, const vector3* starts, const vector3* ends,
                                   std::size_t n, std::int8_t* seen) {
    prepareWalks(&pool);
    pool.run(n, [&](std::size_t begin, std::size_t end, unsigned) {
        for (std::size_t i = begin; i < end; ++i) {
            bool visible = false;
            seen[i] = hasLineOfSight(starts[i], ends[i], visible) ? (visible ? 1 : 0) : -1;
        }
    });
}

void NavQuery::moveAlongSurfaceBatch(NavWorkerPool& pool, const vector3* starts, const vector3* ends,
                                     std::size_t n, vector3* reached) {
    prepareWalks(&pool);
    pool.run(n, [&](std::size_t begin, std::size_t end, unsigned) {
        for (std::size_t i = begin; i < end; ++i) {
            if (!moveAlongSurface(starts[i], ends[i], reached[i])) reached[i] = kNoPoint;
        }
    });
}

void NavQuery::closestPointBatch(NavWorkerPool& pool, const NavFilter& filter, const vector3* points, std::size_t n,
                                 vector3* placed, std::int32_t* cells) {
    prepareSurface(filter, &pool);
    pool.run(n, [&](std::size_t begin, std::size_t end, unsigned) {
        for (std::size_t i = begin; i < end; ++i) {
            const NavLocation where = placePoint(points[i]);
            cells[i] = where.cell != nullptr ? static_cast<std::int32_t>(where.cell->index()) : -1;
            placed[i] = where.cell != nullptr ? where.point : kNoPoint;
        }
    });
}

void NavQuery::hasLineOfSightBatch(NavWorkerPool& pool, const NavFilter& filter, const vector3* starts,
                                   const vector3* ends, std::size_t n, std::int8_t* seen) {
    prepareSurface(filter, &pool);
    pool.run(n, [&](std::size_t begin, std::size_t end, unsigned) {
        for (std::size_t i = begin; i < end; ++i) {
            bool visible = false;
            seen[i] = surfaceSight(starts[i], ends[i], visible) ? (visible ? 1 : 0) : -1;
        }
    });
}

void NavQuery::moveAlongSurfaceBatch(NavWorkerPool& pool, const NavFilter& filter, const vector3* starts,
                                     const vector3* ends, std::size_t n, vector3* reached) {
    prepareSurface(filter, &pool);
    pool.run(n, [&](std::size_t begin, std::size_t end, unsigned) {
        for (std::size_t i = begin; i < end; ++i) {
            if (!surfaceMove(starts[i], ends[i], reached[i])) reached[i] = kNoPoint;
        }
    });
}

// --- walks on the surface

void NavQuery::prepareSurface(const NavFilter& filter, NavWorkerPool* pool) {
    const NavSurfaceData::Key& key = surface ? surface->key() : NavSurfaceData::Key();
    if (surface && key.meshVersion == navMesh->version() && key.tagsVersion == navMesh->tagsVersion() &&
        key.linksVersion == navMesh->offMeshLinks().version() && key.include == filter.include &&
        key.exclude == filter.exclude) {
        return;
    }
    wallClearance = nullptr;
    surface = shared->surface(filter, pool);
}

void NavQuery::prepareSearch(bool shortest, NavWorkerPool* pool) {
    // The cells' bounds are made when first needed (an end on another piece or on a cell the
    // filter leaves out): most batches never need them.
    if (shortest) {
        surface->polyanya(pool);
    } else {
        surface->meshData().crossings(pool);
    }
}

NavCell* NavQuery::nearestAllowedCell(const vector3& p, const std::uint32_t* cells, std::size_t count,
                                      double nearest[3], double* distanceOut) const {
    double best = std::numeric_limits<double>::infinity();
    NavCell* bestCell = nullptr;
    const std::vector<std::uint8_t>& usable = surface->usable();
    const std::vector<NavCellBounds>& cellBounds = surface->meshData().cellBounds(nullptr);
    const double query[3] = {p.x, p.y, p.z};
    const std::size_t total = cells == nullptr ? navMesh->cellCount() : count;
    for (std::size_t k = 0; k < total; ++k) {
        const std::uint32_t c = cells == nullptr ? static_cast<std::uint32_t>(k) : cells[k];
        if (usable[c] == 0) continue;
        // The triangle lies in its box, so no point of it is nearer than the box. The margin is
        // far above the rounding of either distance, so a cell passed by here could never have
        // won: the answer is the one the full scan gives.
        const NavCellBounds& box = cellBounds[c];
        double below = 0.0;
        for (int d = 0; d < 3; ++d) {
            const double gap = std::max(std::max(box.low[d] - query[d], query[d] - box.high[d]), 0.0);
            below += gap * gap;
        }
        if (below > best + 1e-9 * (best + 1.0)) continue;
        NavCell* cell = navMesh->getCell(c);
        if (!canHoldPoints(*cell)) continue;
        double candidate[3] = {0.0, 0.0, 0.0};
        double distance = 0.0;
        nearestPointOfTriangle(*cell, p, candidate, distance);
        if (distance < best) {
            best = distance;
            bestCell = cell;
            std::copy(candidate, candidate + 3, nearest);
        }
    }
    if (distanceOut != nullptr) *distanceOut = best;
    return bestCell;
}

NavLocation NavQuery::placePoint(const vector3& p) const {
    NavCell* cell = navMesh->findClosestCell(p);
    if (cell == nullptr || !canHoldPoints(*cell)) return NavLocation{nullptr, p};
    if (surface->usable()[cell->index()] == 0) {
        // The filter leaves the cell out: the nearest cell it allows takes the point instead.
        double nearest[3];
        cell = nearestAllowedCell(p, nullptr, 0, nearest);
        if (cell == nullptr) return NavLocation{nullptr, p};
    }
    const vector3 placed = nearestPointOfCell(*cell, p);
    if (!withinSnap(placed, p)) return NavLocation{nullptr, p};
    return NavLocation{cell, placed};
}

bool NavQuery::surfaceSight(const vector3& a, const vector3& b, bool& seen) const {
    const NavLocation from = placePoint(a);
    if (from.cell == nullptr) return false;
    const NavLocation to = placePoint(b);
    // The prepared sides leave out every side toward a cell the filter refuses, so the walk
    // needs no filter of its own.
    seen = to.cell != nullptr &&
           seesAcrossSurface(*from.cell, from.point, *to.cell, to.point, NavCellFilter(), surface->islands().sideMasks());
    return true;
}

bool NavQuery::surfaceMove(const vector3& a, const vector3& b, vector3& reached) const {
    const NavLocation from = placePoint(a);
    if (from.cell == nullptr) return false;
    reached = slideAcrossSurface(*from.cell, from.point, b, kMotionSlides, NavCellFilter(), surface->islands().sideMasks())
                  .point;
    return true;
}

NavPathStatus NavQuery::placeEnds(const vector3& a, const vector3& b, SurfaceEnds& ends) const {
    const NavLocation from = placePoint(a);
    const NavLocation to = placePoint(b);
    if (from.cell == nullptr || to.cell == nullptr) return NavPathStatus::Unplaceable;
    ends.startCell = from.cell;
    ends.start = from.point;
    const NavIslands& pieces = surface->islands();
    const std::int32_t island = pieces.islandOfCell(from.cell->index());
    if (island == pieces.islandOfCell(to.cell->index())) {
        ends.targetCell = to.cell;
        ends.target = to.point;
        return NavPathStatus::Complete;
    }
    // b lies on another piece: head for the point of the start's piece nearest it in 3D, the
    // lowest cell index winning a tie.
    double nearest[3] = {ends.start.x, ends.start.y, ends.start.z};
    const std::uint32_t* members = pieces.cellsBegin(island);
    NavCell* best = nearestAllowedCell(b, members, static_cast<std::size_t>(pieces.cellsEnd(island) - members),
                                       nearest);
    ends.targetCell = best != nullptr ? best : from.cell;
    const vector3 rounded(static_cast<float>(nearest[0]), static_cast<float>(nearest[1]),
                          static_cast<float>(nearest[2]));
    ends.target = nearestPointOfCell(*ends.targetCell, rounded);
    return NavPathStatus::Partial;
}

NavPathStatus NavQuery::placeEnds(Worker& worker, const NavSurfaceLinks* links, const vector3& a, const vector3& b,
                                  SurfaceEnds& ends) const {
    const NavPathStatus status = placeEnds(a, b, ends);
    if (status != NavPathStatus::Partial || links == nullptr) return status;
    const std::int32_t island = surface->islands().islandOfCell(ends.startCell->index());
    links->reachableIslands(island, worker.reachedIslands, worker.islandSeen, worker.islandStamp);
    if (worker.reachedIslands.size() == 1) return status;
    const NavLocation to = placePoint(b);
    for (std::int32_t reached : worker.reachedIslands) {
        if (reached != surface->islands().islandOfCell(to.cell->index())) continue;
        ends.targetCell = to.cell;
        ends.target = to.point;
        return NavPathStatus::Complete;
    }
    // b lies on a piece no link leads to: head for the point nearest it of all those they do
    // lead to, the lowest cell index winning a tie, as on the start's piece alone.
    double best = std::numeric_limits<double>::infinity();
    double bestPoint[3] = {ends.start.x, ends.start.y, ends.start.z};
    NavCell* bestCell = nullptr;
    for (std::int32_t reached : worker.reachedIslands) {
        double nearest[3] = {0.0, 0.0, 0.0};
        double distance = 0.0;
        const std::uint32_t* members = surface->islands().cellsBegin(reached);
        NavCell* cell = nearestAllowedCell(
            b, members, static_cast<std::size_t>(surface->islands().cellsEnd(reached) - members), nearest, &distance);
        if (cell == nullptr) continue;
        if (bestCell == nullptr || distance < best || (distance == best && cell->index() < bestCell->index())) {
            best = distance;
            bestCell = cell;
            std::copy(nearest, nearest + 3, bestPoint);
        }
    }
    if (bestCell == nullptr) return status;
    ends.targetCell = bestCell;
    const vector3 rounded(static_cast<float>(bestPoint[0]), static_cast<float>(bestPoint[1]),
                          static_cast<float>(bestPoint[2]));
    ends.target = nearestPointOfCell(*ends.targetCell, rounded);
    return status;
}

void NavQuery::corridorOf(unsigned w, const NavFilter& filter, const SurfaceEnds& ends) {
    Worker& worker = *workerStates[w];
    worker.corridorSearch.find(*navMesh, surface->islands(), filter, ends.startCell, ends.start, ends.targetCell,
                               ends.target, worker.corridor, &surface->meshData().crossings(nullptr));
}

NavPathStatus NavQuery::findPath(unsigned w, const NavFilter& filter, const vector3& a, const vector3& b,
                                 std::vector<vector3>& points, std::vector<std::int32_t>* linkIds) {
    SurfaceEnds ends;
    Worker& worker = *workerStates[w];
    const NavSurfaceLinks* links = activeLinks();
    const NavPathStatus status = placeEnds(worker, links, a, b, ends);
    if (status == NavPathStatus::Unplaceable) return status;
    if (links != nullptr) return linkedFindPath(worker, filter, ends, status, points, linkIds);
    const NavPathStatus reached = surfaceFindPath(worker, filter, ends, status, points);
    // Without links no point starts one.
    if (linkIds != nullptr) linkIds->assign(points.size(), -1);
    return reached;
}

NavPathStatus NavQuery::cellCorridorPath(unsigned w, const NavFilter& filter, const vector3& a, const vector3& b,
                                         std::vector<vector3>& points) {
    SurfaceEnds ends;
    Worker& worker = *workerStates[w];
    const NavPathStatus status = placeEnds(worker, nullptr, a, b, ends);
    if (status == NavPathStatus::Unplaceable) return status;
    return cellFindPath(worker, filter, ends, status, points);
}

NavPathStatus NavQuery::surfaceFindPath(Worker& worker, const NavFilter& filter, const SurfaceEnds& ends,
                                        NavPathStatus status, std::vector<vector3>& points) {
    worker.findCost = 0.0;
    const NavRegions& meshRegions = surface->regions();
    const std::int32_t startRegion = meshRegions.regionOfCell(ends.startCell->index());
    const std::int32_t endRegion = meshRegions.regionOfCell(ends.targetCell->index());
    if (!worker.regionSearch.find(meshRegions, filter, startRegion, ends.start, endRegion, ends.target,
                                  worker.regionSteps)) {
        // The ends lie on one piece, and the regions join whatever the cells join: a corridor is
        // always found. Kept as a guard.
        points.assign({ends.start});
        return NavPathStatus::Partial;
    }
    worker.findCost = worker.regionSearch.lastCost();
    pullOverRegions(worker, filter, *ends.startCell, ends.start, *ends.targetCell, ends.target, 0,
                    worker.regionSteps.size(), points);
    return status;
}

void NavQuery::pullOverRegions(Worker& worker, const NavFilter& filter, const NavCell& fromCell, const vector3& from,
                               const NavCell& toCell, const vector3& to, std::size_t firstStep, std::size_t endStep,
                               std::vector<vector3>& points) {
    const NavRegions& meshRegions = surface->regions();
    // The portals as (left, right) pairs seen walking forward, with a cell of the region left
    // behind at each end: the corners of the pulled string are portal ends, and the cutting below
    // starts its sight tests from a cell that has the corner.
    std::vector<vector3>& portals = worker.portals;
    portals.clear();
    portals.push_back(from);
    portals.push_back(from);
    for (std::size_t k = firstStep; k < endStep; ++k) {
        const NavRegionStep& step = worker.regionSteps[k];
        const NavRegionPortal& portal = meshRegions.portal(step.portal);
        const bool forward = portal.from == step.from;
        portals.push_back(forward ? portal.left : portal.right);
        portals.push_back(forward ? portal.right : portal.left);
    }
    portals.push_back(to);
    portals.push_back(to);
    pullThroughPortals(portals, points);
    if (points.size() <= 2) return;

    // Cutting a bend may leave the corridor, but never for a cell the filter leaves out (the
    // prepared surface has none of its sides) or one whose area costs more than the costliest the
    // corridor crosses. (An empty NavCellFilter admits every cell.)
    float dearest = filter.areaCosts[meshRegions.region(meshRegions.regionOfCell(fromCell.index())).area];
    for (std::size_t k = firstStep; k < endStep; ++k) {
        const NavRegionStep& step = worker.regionSteps[k];
        const NavRegionPortal& portal = meshRegions.portal(step.portal);
        const std::int32_t next = portal.from == step.from ? portal.to : portal.from;
        dearest = std::max(dearest, filter.areaCosts[meshRegions.region(next).area]);
    }
    const NavCellTags& tags = navMesh->cellTags();
    NavCellFilter mayEnter;
    if (!costsAreAllOne(filter)) {
        mayEnter = [&filter, &tags, dearest](const NavCell& cell) { return filter.costOfCell(tags, cell.index()) <= dearest; };
    }
    const std::uint8_t* sides = surface->islands().sideMasks();
    const std::size_t last = points.size() - 1;
    if (seesAcrossSurface(fromCell, points[0], toCell, points[last], mayEnter, sides)) {
        points[1] = points[last];
        points.resize(2);
        return;
    }
    // The corners come in the order of the portals, so one forward scan finds a cell for each.
    std::vector<const NavCell*>& cells = worker.cornerCells;
    cells.assign(points.size(), nullptr);
    cells[0] = &fromCell;
    cells[last] = &toCell;
    std::size_t scan = firstStep;
    for (std::size_t i = 1; i < last; ++i) {
        for (std::size_t k = scan; k < endStep; ++k) {
            const NavRegionPortal& portal = meshRegions.portal(worker.regionSteps[k].portal);
            const bool forward = portal.from == worker.regionSteps[k].from;
            const vector3& left = forward ? portal.left : portal.right;
            const vector3& right = forward ? portal.right : portal.left;
            if (left == points[i]) {
                cells[i] = navMesh->getCell(forward ? portal.leftCell : portal.rightCellTo);
            } else if (right == points[i]) {
                cells[i] = navMesh->getCell(forward ? portal.rightCell : portal.leftCellTo);
            } else {
                continue;
            }
            scan = k;
            break;
        }
    }
    tautenCorners(points, cells.data(), mayEnter, &surface->islands());
}

NavPathStatus NavQuery::cellFindPath(Worker& worker, const NavFilter& filter, const SurfaceEnds& ends,
                                     NavPathStatus status, std::vector<vector3>& points) {
    worker.corridorSearch.find(*navMesh, surface->islands(), filter, ends.startCell, ends.start, ends.targetCell,
                               ends.target, worker.corridor, &surface->meshData().crossings(nullptr));
    worker.findCost = worker.corridorSearch.lastCost();
    if (!pullString(worker.corridor, ends.start, ends.target, points, worker.portals, &surface->islands())) {
        // A piece is connected by its definition; a corridor is always found. Kept as a guard.
        points.assign({ends.start});
        return NavPathStatus::Partial;
    }
    // Cutting a bend may leave the corridor, but never for a cell the filter leaves out (the
    // prepared surface has none of its sides) or one whose area costs more than the costliest the
    // corridor crosses.
    if (costsAreAllOne(filter)) {
        tautenBySight(points, worker.corridor, *ends.startCell, *ends.targetCell, NavCellFilter(),
                      &surface->islands());
        return status;
    }
    const NavCellTags& tags = navMesh->cellTags();
    float dearest = 0.0f;
    for (const NavCell* cell : worker.corridor) dearest = std::max(dearest, filter.costOfCell(tags, cell->index()));
    tautenBySight(points, worker.corridor, *ends.startCell, *ends.targetCell,
                  [&filter, &tags, dearest](const NavCell& cell) { return filter.costOfCell(tags, cell.index()) <= dearest; },
                  &surface->islands());
    return status;
}

NavPathStatus NavQuery::shortestPath(unsigned w, const NavFilter& filter, const vector3& a, const vector3& b,
                                      std::vector<vector3>& points, std::vector<std::int32_t>* linkIds) {
    workerStates[w]->shortestFellBack = false;
    SurfaceEnds ends;
    Worker& worker = *workerStates[w];
    const NavSurfaceLinks* links = activeLinks();
    const NavPathStatus status = placeEnds(worker, links, a, b, ends);
    if (status == NavPathStatus::Unplaceable) return status;
    worker.polyanya.use(surface->polyanya());
    if (links != nullptr) {
        linkedShortestPath(w, filter, ends, points, linkIds);
        return worker.shortestFellBack ? NavPathStatus::Inexact : status;
    }
    if (worker.polyanya.findShortest(*navMesh, ends.startCell, ends.start, ends.targetCell, ends.target, points)) {
        if (linkIds != nullptr) linkIds->assign(points.size(), -1);
        return status;
    }
    worker.shortestFellBack = true;
    // The target lies on the start's piece, so a search that finds nothing gave up at its budget
    // or met a fold, which it takes for a wall: findPath's path is walkable, and the status says
    // that it is not claimed shortest.
    findPath(w, filter, a, b, points, linkIds);
    return NavPathStatus::Inexact;
}

bool NavQuery::surfaceShortest(unsigned w, const NavFilter& filter, const NavCell* fromCell, const vector3& from,
                               const NavCell* toCell, const vector3& to, std::vector<vector3>& points) {
    Worker& worker = *workerStates[w];
    if (worker.polyanya.findShortest(*navMesh, fromCell, from, toCell, to, points)) return true;
    worker.shortestFellBack = true;
    // Both points lie on one piece, so a search that finds nothing gave up at its budget or met
    // a fold, which it takes for a wall: the string-pulled path is walkable, and shortestPath's
    // status says that it is not claimed shortest.
    SurfaceEnds ends{const_cast<NavCell*>(fromCell), from, const_cast<NavCell*>(toCell), to};
    corridorOf(w, filter, ends);
    if (!pullString(worker.corridor, from, to, points, worker.portals, &surface->islands())) {
        points.assign({from});
        return false;
    }
    return true;
}

namespace {

/// Appends one stretch of a path over links to points (and -1 ids to ids): a stretch of two
/// equal points (an end that is also a link's end) counts once.
void appendStretch(const std::vector<vector3>& stretch, std::vector<vector3>& points, std::vector<std::int32_t>& ids) {
    const std::size_t count = stretch.size() == 2 && stretch[0] == stretch[1] ? 1 : stretch.size();
    points.insert(points.end(), stretch.begin(), stretch.begin() + static_cast<std::ptrdiff_t>(count));
    ids.insert(ids.end(), count, -1);
}

}  // namespace

NavPathStatus NavQuery::linkedFindPath(Worker& worker, const NavFilter& filter, const SurfaceEnds& ends,
                                       NavPathStatus status, std::vector<vector3>& points,
                                       std::vector<std::int32_t>* linkIds) {
    const NavSurfaceLinks& links = surface->links();
    const NavRegions& meshRegions = surface->regions();
    worker.findCost = 0.0;
    std::vector<std::int32_t>& ids = linkIds != nullptr ? *linkIds : worker.pointLinks;
    points.clear();
    ids.clear();
    if (!worker.regionSearch.find(meshRegions, filter, meshRegions.regionOfCell(ends.startCell->index()), ends.start,
                                  meshRegions.regionOfCell(ends.targetCell->index()), ends.target, worker.regionSteps,
                                  &links, &worker.regionJumps)) {
        // A target is always reached (it lies on a piece the links lead to). Kept as a guard.
        points.assign({ends.start});
        ids.assign(1, -1);
        return NavPathStatus::Partial;
    }
    worker.findCost = worker.regionSearch.lastCost();
    // Each stretch between links is pulled and tautened by itself, from the start or the far end
    // of the link before to the entry of the link after or the target.
    const std::size_t stretches = worker.regionJumps.size() + 1;
    for (std::size_t i = 0; i < stretches; ++i) {
        const std::size_t first = i == 0 ? 0 : worker.regionJumps[i - 1].stepsBefore;
        const std::size_t end = i + 1 < stretches ? worker.regionJumps[i].stepsBefore : worker.regionSteps.size();
        const NavCell* fromCell = ends.startCell;
        const NavCell* toCell = ends.targetCell;
        vector3 from = ends.start, to = ends.target;
        if (i > 0) {
            const NavRegionJump& jump = worker.regionJumps[i - 1];
            const NavSurfaceLinks::Link& link = links.links()[jump.link];
            from = link.point[1 - jump.entry];
            fromCell = navMesh->getCell(link.cell[1 - jump.entry]);
        }
        if (i + 1 < stretches) {
            const NavRegionJump& jump = worker.regionJumps[i];
            const NavSurfaceLinks::Link& link = links.links()[jump.link];
            to = link.point[jump.entry];
            toCell = navMesh->getCell(link.cell[jump.entry]);
        }
        pullOverRegions(worker, filter, *fromCell, from, *toCell, to, first, end, worker.stretchPoints);
        appendStretch(worker.stretchPoints, points, ids);
        if (i + 1 < stretches) ids.back() = links.links()[worker.regionJumps[i].link].id;
    }
    return status;
}

void NavQuery::linkedShortestPath(unsigned w, const NavFilter& filter, const SurfaceEnds& ends,
                                  std::vector<vector3>& points, std::vector<std::int32_t>* linkIds) {
    Worker& worker = *workerStates[w];
    const NavSurfaceLinks& links = surface->links();
    // Node 0 is the start, node 1 the target, node 2 + e link end e (NavSurfaceLinks::endNumber).
    // A walked step joins two nodes of one piece and costs the length of the shortest surface path
    // between them; a jump costs the ground distance between a link's ends. The heuristic, the
    // ground distance to the target (from a link end reached on foot: its jump and the ground
    // distance on from its far end), is a lower bound of what is left, so a walked step goes into the
    // open list first with that bound as its cost and is worked out only when it comes out on
    // top: every node still leaves the list at its exact shortest distance.
    const std::size_t nodeCount = 2 + 2 * links.links().size();
    const auto pointOf = [&](std::int32_t node) -> const vector3& {
        if (node == 0) return ends.start;
        if (node == 1) return ends.target;
        const std::int32_t e = node - 2;
        return links.links()[static_cast<std::size_t>(e / 2)].point[e % 2];
    };
    const auto cellOf = [&](std::int32_t node) -> const NavCell* {
        if (node == 0) return ends.startCell;
        if (node == 1) return ends.targetCell;
        const std::int32_t e = node - 2;
        return navMesh->getCell(links.links()[static_cast<std::size_t>(e / 2)].cell[e % 2]);
    };
    const auto islandOf = [&](std::int32_t node) { return surface->islands().islandOfCell(cellOf(node)->index()); };
    const auto heuristic = [&](std::int32_t node) { return linkGroundLength(pointOf(node), ends.target); };
    // A link end reached on foot is left only by its jump (walking on never pays), so what lies
    // ahead of it is at least the jump and the straight way on from where it lands: a bound that
    // keeps the walks to links leading away from the target from ever being worked out.
    const auto entryHeuristic = [&](std::int32_t node) {
        if (node == 1) return 0.0;
        const std::int32_t e = node - 2;
        const NavSurfaceLinks::Link& link = links.links()[static_cast<std::size_t>(e / 2)];
        return link.ground + linkGroundLength(link.point[1 - e % 2], ends.target);
    };
    const auto comesAfter = [](const Worker::LinkEntry& x, const Worker::LinkEntry& y) {
        if (x.f != y.f) return x.f > y.f;
        if (x.g != y.g) return x.g < y.g;
        // A worked-out step before a bound of the same total, then the lower node.
        if ((x.step == -2) != (y.step == -2)) return x.step == -2;
        return x.node > y.node;
    };
    auto& nodes = worker.linkNodes;
    auto& open = worker.linkOpen;
    nodes.assign(nodeCount, Worker::LinkNode{std::numeric_limits<double>::infinity(), -1, -1, false});
    open.clear();
    worker.stepPoints.clear();
    worker.stepStart.assign(1, 0);
    const auto push = [&](const Worker::LinkEntry& entry) {
        open.push_back(entry);
        std::push_heap(open.begin(), open.end(), comesAfter);
    };
    // The walked steps from a node: to the target and to every link entry on its piece.
    const auto offerWalks = [&](std::int32_t node, double g) {
        const std::int32_t island = islandOf(node);
        const vector3& at = pointOf(node);
        if (islandOf(1) == island) push({g + linkGroundLength(at, ends.target), g, 1, node, -2});
        const std::int32_t* last = nullptr;
        for (const std::int32_t* e = links.entriesInIsland(island, last); e != last; ++e) {
            const std::int32_t next = 2 + *e;
            if (next == node || nodes[static_cast<std::size_t>(next)].closed) continue;
            const double bound = g + linkGroundLength(at, pointOf(next));
            push({bound + entryHeuristic(next), g, next, node, -2});
        }
    };
    nodes[0].g = 0.0;
    nodes[0].closed = true;
    offerWalks(0, 0.0);
    std::vector<vector3>& step = worker.stretchPoints;
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), comesAfter);
        const Worker::LinkEntry entry = open.back();
        open.pop_back();
        Worker::LinkNode& node = nodes[static_cast<std::size_t>(entry.node)];
        if (node.closed) continue;
        if (entry.step == -2) {
            // A walk known only by its bound: work it out and put it back at its real cost,
            // unless the bound alone shows it cannot beat the best route to the node so far.
            if (!(entry.g + linkGroundLength(pointOf(entry.from), pointOf(entry.node)) < node.g)) continue;
            surfaceShortest(w, filter, cellOf(entry.from), pointOf(entry.from), cellOf(entry.node), pointOf(entry.node),
                            step);
            const double g = entry.g + NavQuery::groundLength(step);
            if (!(g < node.g)) continue;
            node.g = g;
            const std::int32_t stepIndex = static_cast<std::int32_t>(worker.stepStart.size() - 1);
            worker.stepPoints.insert(worker.stepPoints.end(), step.begin(), step.end());
            worker.stepStart.push_back(worker.stepPoints.size());
            push({g + entryHeuristic(entry.node), g, entry.node, entry.from, stepIndex});
            continue;
        }
        node.closed = true;
        node.g = entry.g;
        node.parent = entry.from;
        node.step = entry.step;
        if (entry.node == 1) break;
        const std::int32_t e = entry.node - 2;
        const std::size_t k = static_cast<std::size_t>(e / 2);
        if (entry.step == -1) {
            // Landed: walk on from here.
            offerWalks(entry.node, entry.g);
            continue;
        }
        // Walked here: take the link (walking on never pays: the walk before could go straight on).
        const std::int32_t other = 2 + NavSurfaceLinks::endNumber(k, 1 - e % 2);
        if (nodes[static_cast<std::size_t>(other)].closed) continue;
        const double g = entry.g + links.links()[k].ground;
        if (!(g < nodes[static_cast<std::size_t>(other)].g)) continue;
        nodes[static_cast<std::size_t>(other)].g = g;
        push({g + heuristic(other), g, other, entry.node, -1});
    }
    // The route from the target back, then its steps in walking order.
    points.clear();
    std::vector<std::int32_t>& ids = linkIds != nullptr ? *linkIds : worker.pointLinks;
    ids.clear();
    if (!nodes[1].closed) {
        points.assign({ends.start});
        ids.assign(1, -1);
        return;
    }
    worker.route.clear();
    for (std::int32_t node = 1; node != 0; node = nodes[static_cast<std::size_t>(node)].parent) worker.route.push_back(node);
    for (std::size_t r = worker.route.size(); r-- > 0;) {
        const Worker::LinkNode& node = nodes[static_cast<std::size_t>(worker.route[r])];
        if (node.step < 0) {
            // The jump that landed here starts at the point before.
            const std::int32_t e = node.parent - 2;
            ids.back() = links.links()[static_cast<std::size_t>(e / 2)].id;
            continue;
        }
        const std::size_t s = static_cast<std::size_t>(node.step);
        step.assign(worker.stepPoints.begin() + static_cast<std::ptrdiff_t>(worker.stepStart[s]),
                    worker.stepPoints.begin() + static_cast<std::ptrdiff_t>(worker.stepStart[s + 1]));
        appendStretch(step, points, ids);
    }
}

bool NavQuery::randomPoint(NavRandom& random, std::int32_t island, vector3& point) const {
    std::uint32_t cell = 0;
    return surface->sampler().draw(random, island, point, cell);
}

double NavQuery::groundLength(const std::vector<vector3>& points) {
    double length = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const double dx = static_cast<double>(points[i].x) - points[i - 1].x;
        const double dy = static_cast<double>(points[i].y) - points[i - 1].y;
        length += std::sqrt(dx * dx + dy * dy);
    }
    return length;
}

void NavQuery::discPathBatch(NavWorkerPool& pool, const NavFilter& filter, const vector3* starts, const vector3* ends,
                             const double* radii, std::size_t n, double chordError, double maxSnap,
                             std::vector<vector3>& points, std::vector<std::int64_t>& offsets, std::int8_t* status) {
    discPathBatch(pool, true, filter, starts, ends, radii, n, chordError, maxSnap, points, offsets, status);
}

void NavQuery::discSightBatch(NavWorkerPool& pool, bool filtered, const vector3* starts, const vector3* ends,
                              const double* radii, std::size_t n, std::int8_t* seen) {
    pool.run(n, [&](std::size_t begin, std::size_t end, unsigned) {
        for (std::size_t i = begin; i < end; ++i) {
            bool visible = false;
            bool placed = false;
            if (radii[i] > 0.0) {
                placed = discSight(starts[i], ends[i], radii[i], visible);
            } else {
                placed = filtered ? surfaceSight(starts[i], ends[i], visible)
                                  : hasLineOfSight(starts[i], ends[i], visible);
            }
            seen[i] = placed ? (visible ? 1 : 0) : -1;
        }
    });
}

void NavQuery::discPathBatch(NavWorkerPool& pool, bool shortest, const NavFilter& filter, const vector3* starts,
                             const vector3* ends, const double* radii, std::size_t n, double chordError,
                             double maxSnap, std::vector<vector3>& points, std::vector<std::int64_t>& offsets,
                             std::int8_t* status) {
    prepareSurface(filter, &pool);
    prepareClearance();
    prepareSearch(shortest, &pool);
    pathBatch(pool, n, false, points, offsets, [&](unsigned w, std::size_t i, std::vector<vector3>& path) {
        const NavDisc disc{radii[i], chordError, maxSnap};
        const NavPathStatus s = shortest ? discPath(w, filter, starts[i], ends[i], disc, path)
                                         : discFindPath(w, filter, starts[i], ends[i], disc, path);
        status[i] = static_cast<std::int8_t>(s);
        return s != NavPathStatus::Unplaceable;
    });
}
