// NavQuery: point placement, the mesh's route, sight and motion, one at a time or in batches.
#include "query/NavQuery.h"

#include "mesh/NavRoute.h"
#include "mesh/NavSearch.h"
#include "query/NavFunnel.h"
#include "query/NavSurface.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const vector3 kNoPoint(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::quiet_NaN());

}  // namespace

NavQuery::NavQuery(const NavMeshCore& mesh) : navMesh(&mesh) { prepareWorkers(1); }

NavQuery::~NavQuery() = default;

void NavQuery::prepareWorkers(unsigned workers) {
    while (workerStates.size() < workers) workerStates.push_back(std::make_unique<Worker>());
}

NavLocation NavQuery::closestPoint(const vector3& p) const {
    NavCell* cell = navMesh->findClosestCell(p);
    if (cell == nullptr) return NavLocation{nullptr, p};
    return NavLocation{cell, nearestPointOfCell(*cell, p)};
}

bool NavQuery::getPath(unsigned w, const vector3& a, const vector3& b, std::vector<vector3>& points) {
    NavCell* startCell = navMesh->findClosestCell(a);
    if (startCell == nullptr) return false;
    NavCell* endCell = navMesh->findClosestCell(b);
    if (endCell == nullptr) return false;
    Worker& worker = *workerStates[w];
    smoothedRoute(*navMesh, worker.search, worker.path, a, startCell, b, endCell, points);
    return true;
}

bool NavQuery::hasLineOfSight(const vector3& a, const vector3& b, bool& seen) const {
    NavCell* cell = navMesh->findClosestCell(a);
    if (cell == nullptr) return false;
    seen = navMesh->hasLineOfSight(cell, a, b);
    return true;
}

bool NavQuery::moveAlongSurface(const vector3& a, const vector3& b, vector3& reached) const {
    NavCell* cell = navMesh->findClosestCell(a);
    if (cell == nullptr) return false;
    reached = b;
    NavCell* endCell = nullptr;
    navMesh->resolveMotion(a, cell, reached, endCell);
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

bool NavQuery::routesDependOnHistory() {
    const std::uint64_t version = navMesh->version();
    if (oneWayLinksKnown && oneWayLinksVersion == version) return oneWayLinks;
    oneWayLinks = false;
    for (std::uint32_t c = 0; c < navMesh->cellCount() && !oneWayLinks; ++c) {
        const NavCell* cell = navMesh->getCell(c);
        for (int i = 0; i < 3; ++i) {
            const NavCell* next = cell->link(i);
            if (next != nullptr && next->sideToward(cell) < 0) oneWayLinks = true;
        }
    }
    oneWayLinksVersion = version;
    oneWayLinksKnown = true;
    return oneWayLinks;
}

template <class PathOf>
void NavQuery::pathBatch(NavWorkerPool& pool, std::size_t n, bool inOrder, std::vector<vector3>& points,
                         std::vector<std::int64_t>& offsets, PathOf pathOf) {
    prepareWorkers(pool.workerCount());
    for (auto& worker : workerStates) worker->pathPoints.clear();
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
                source.length = worker.points.size();
            }
        }
    };
    inOrder = inOrder || pool.workerCount() == 1;
    if (inOrder) {
        search(0, n, 0);
    } else {
        pool.run(n, search);
    }
    offsets.assign(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) offsets[i + 1] = offsets[i] + static_cast<std::int64_t>(sources[i].length);
    if (inOrder) {
        // Worker 0 took every pair in order: its buffer is the answer as it stands.
        points.swap(workerStates[0]->pathPoints);
        return;
    }
    points.resize(static_cast<std::size_t>(offsets[n]));
    // The copy is a tenth of the batch's memory traffic; the workers share it.
    pool.run(n, [&](std::size_t begin, std::size_t end, unsigned) {
        for (std::size_t i = begin; i < end; ++i) {
            const PathSource& source = sources[i];
            const std::vector<vector3>& from = workerStates[source.worker]->pathPoints;
            std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(source.first), source.length,
                        points.begin() + offsets[i]);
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

void NavQuery::surfacePathBatch(NavWorkerPool& pool, bool shortest, const vector3* starts,
                                const vector3* ends, std::size_t n, std::vector<vector3>& points,
                                std::vector<std::int64_t>& offsets, std::int8_t* status) {
    prepareSurface();
    // Walks on the surface cross only sides linked both ways: no search reads what an earlier
    // one left, so the pairs may go to any worker.
    pathBatch(pool, n, false, points, offsets, [&](unsigned w, std::size_t i, std::vector<vector3>& path) {
        const NavPathStatus s = shortest ? shortestPath(w, starts[i], ends[i], path)
                                          : findPath(w, starts[i], ends[i], path);
        status[i] = static_cast<std::int8_t>(s);
        return s != NavPathStatus::Unplaceable;
    });
}

void NavQuery::hasLineOfSightBatch(NavWorkerPool& pool, const vector3* starts, const vector3* ends,
                                   std::size_t n, std::int8_t* seen) {
    pool.run(n, [&](std::size_t begin, std::size_t end, unsigned) {
        for (std::size_t i = begin; i < end; ++i) {
            bool visible = false;
            seen[i] = hasLineOfSight(starts[i], ends[i], visible) ? (visible ? 1 : 0) : -1;
        }
    });
}

void NavQuery::moveAlongSurfaceBatch(NavWorkerPool& pool, const vector3* starts, const vector3* ends,
                                     std::size_t n, vector3* reached) {
    pool.run(n, [&](std::size_t begin, std::size_t end, unsigned) {
        for (std::size_t i = begin; i < end; ++i) {
            if (!moveAlongSurface(starts[i], ends[i], reached[i])) reached[i] = kNoPoint;
        }
    });
}

// --- walks on the surface

void NavQuery::prepareSurface() {
    const std::uint64_t version = navMesh->version();
    if (surfaceIslands && surfaceVersion == version) return;
    sampler.reset();
    surfaceIslands = std::make_unique<NavIslands>(*navMesh);
    sampler = std::make_unique<NavAreaSampler>(*navMesh, *surfaceIslands);
    cellBounds.resize(navMesh->cellCount());
    for (std::uint32_t c = 0; c < navMesh->cellCount(); ++c) {
        const NavCell& cell = *navMesh->getCell(c);
        CellBounds& box = cellBounds[c];
        for (int k = 0; k < 3; ++k) {
            const float a = cell.vertex(0)[k], b = cell.vertex(1)[k], d = cell.vertex(2)[k];
            box.low[k] = std::min(a, std::min(b, d));
            box.high[k] = std::max(a, std::max(b, d));
        }
    }
    surfaceVersion = version;
}

NavPathStatus NavQuery::placeEnds(const vector3& a, const vector3& b, SurfaceEnds& ends) const {
    NavCell* startCell = navMesh->findClosestCell(a);
    NavCell* endCell = navMesh->findClosestCell(b);
    if (startCell == nullptr || endCell == nullptr || !canHoldPoints(*startCell) || !canHoldPoints(*endCell)) {
        return NavPathStatus::Unplaceable;
    }
    ends.startCell = startCell;
    ends.start = nearestPointOfCell(*startCell, a);
    const vector3 end = nearestPointOfCell(*endCell, b);
    const std::int32_t island = surfaceIslands->islandOfCell(startCell->index());
    if (island == surfaceIslands->islandOfCell(endCell->index())) {
        ends.targetCell = endCell;
        ends.target = end;
        return NavPathStatus::Complete;
    }
    // b lies on another piece: head for the point of the start's piece nearest it in 3D, the
    // lowest cell index winning a tie.
    double best = std::numeric_limits<double>::infinity();
    double nearest[3] = {ends.start.x, ends.start.y, ends.start.z};
    std::uint32_t bestCell = startCell->index();
    const double query[3] = {b.x, b.y, b.z};
    for (const std::uint32_t* c = surfaceIslands->cellsBegin(island); c != surfaceIslands->cellsEnd(island); ++c) {
        // The triangle lies in its box, so no point of it is nearer than the box. The margin is
        // far above the rounding of either distance, so a cell passed by here could never have
        // won: the answer is the one the full scan gives.
        const CellBounds& box = cellBounds[*c];
        double below = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double gap = std::max(std::max(box.low[k] - query[k], query[k] - box.high[k]), 0.0);
            below += gap * gap;
        }
        if (below > best + 1e-9 * (best + 1.0)) continue;
        double candidate[3] = {0.0, 0.0, 0.0};
        double distance = 0.0;
        nearestPointOfTriangle(*navMesh->getCell(*c), b, candidate, distance);
        if (distance < best) {
            best = distance;
            bestCell = *c;
            std::copy(candidate, candidate + 3, nearest);
        }
    }
    ends.targetCell = navMesh->getCell(bestCell);
    const vector3 rounded(static_cast<float>(nearest[0]), static_cast<float>(nearest[1]),
                          static_cast<float>(nearest[2]));
    ends.target = nearestPointOfCell(*ends.targetCell, rounded);
    return NavPathStatus::Partial;
}

void NavQuery::corridorOf(unsigned w, const SurfaceEnds& ends) {
    Worker& worker = *workerStates[w];
    worker.corridor.clear();
    const NavIslands& pieces = *surfaceIslands;
    const bool found = searchBackwards(worker.search, navMesh->cellCount(), ends.startCell, ends.start,
                                       ends.targetCell, [&pieces](NavCell& c, int i) -> NavCell* {
                                           return (pieces.walkableSides(c.index()) >> i) & 1u ? c.link(i) : nullptr;
                                       },
                                       NavSearchContext::midpointStepCost);
    if (!found) return;
    // The corridor's steps cost the distance between the midpoints of the sides they cross (the
    // mesh's own search weighs some pairs of sides by another pair's distance, which bends
    // corridors needlessly). Every step crossed a side both cells link, so each cell's arrival side
    // leads to the cell it was reached from, and the chain ends at the target's cell.
    const NavCell* cell = ends.startCell;
    worker.corridor.push_back(cell);
    while (cell != ends.targetCell && worker.corridor.size() <= navMesh->cellCount()) {
        cell = cell->link(worker.search.node(*cell).arrivalSide);
        worker.corridor.push_back(cell);
    }
}

NavPathStatus NavQuery::findPath(unsigned w, const vector3& a, const vector3& b, std::vector<vector3>& points) {
    SurfaceEnds ends;
    const NavPathStatus status = placeEnds(a, b, ends);
    if (status == NavPathStatus::Unplaceable) return status;
    corridorOf(w, ends);
    Worker& worker = *workerStates[w];
    if (!pullString(worker.corridor, ends.start, ends.target, points, worker.portals)) {
        // A piece is connected by its definition; a corridor is always found. Kept as a guard.
        points.assign({ends.start});
        return NavPathStatus::Partial;
    }
    return status;
}

NavPathStatus NavQuery::shortestPath(unsigned w, const vector3& a, const vector3& b,
                                      std::vector<vector3>& points) {
    SurfaceEnds ends;
    const NavPathStatus status = placeEnds(a, b, ends);
    if (status == NavPathStatus::Unplaceable) return status;
    Worker& worker = *workerStates[w];
    if (worker.polyanyaVersion != navMesh->version()) {
        worker.polyanya.prepare(*navMesh);
        worker.polyanyaVersion = navMesh->version();
    }
    worker.shortestFellBack = false;
    if (!worker.polyanya.findShortest(*navMesh, ends.startCell, ends.start, ends.targetCell, ends.target, points)) {
        worker.shortestFellBack = true;
        // The target lies on the start's piece, so a search that finds nothing gave up (or met
        // a surface that folds over itself): the string-pulled path is the answer then, walkable
        // if not the shortest.
        corridorOf(w, ends);
        if (!pullString(worker.corridor, ends.start, ends.target, points, worker.portals)) {
            points.assign({ends.start});
            return NavPathStatus::Partial;
        }
    }
    return status;
}

bool NavQuery::randomPoint(NavRandom& random, std::int32_t island, vector3& point) const {
    std::uint32_t cell = 0;
    return sampler->draw(random, island, point, cell);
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
