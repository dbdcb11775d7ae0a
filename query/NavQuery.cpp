// NavQuery: point placement, the mesh's route, sight and motion, one at a time or in batches.
#include "query/NavQuery.h"

#include "mesh/NavRoute.h"
#include "query/NavSurface.h"

#include <algorithm>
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

void NavQuery::getPathBatch(NavWorkerPool& pool, const vector3* starts, const vector3* ends,
                            std::size_t n, std::vector<vector3>& points,
                            std::vector<std::int64_t>& offsets) {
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
            if (getPath(w, starts[i], ends[i], worker.points)) {
                worker.pathPoints.insert(worker.pathPoints.end(), worker.points.begin(), worker.points.end());
                source.length = worker.points.size();
            }
        }
    };
    // Split between workers, a search could read what another pair's search left in that
    // worker's state, and the answers would depend on who took which pair.
    const bool inOrder = routesDependOnHistory() || pool.workerCount() == 1;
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
