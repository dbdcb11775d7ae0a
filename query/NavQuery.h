// NavQuery: searches on one mesh with state of their own, one set per worker thread, so that
// many can run at once. The caller holds the mesh's access lock shared while a query runs (a
// whole batch takes it once); the mesh's own search context is never touched.
#pragma once

#include "math/vector3.h"
#include "mesh/NavMeshCore.h"
#include "mesh/NavPath.h"
#include "mesh/NavSearchContext.h"
#include "query/NavWorkerPool.h"

#include <cstdint>
#include <memory>
#include <vector>

/// A point placed on the mesh: the cell point location chose and the point of it nearest the
/// query in the ground plane, at the plane's height.
struct NavLocation {
    NavCell* cell;
    vector3 point;
};

class NavQuery {
public:
    explicit NavQuery(const NavMeshCore& mesh);
    ~NavQuery();
    NavQuery(const NavQuery&) = delete;
    NavQuery& operator=(const NavQuery&) = delete;

    const NavMeshCore& mesh() const { return *navMesh; }

    /// Makes room for `workers` workers' state (worker numbers 0 .. workers - 1).
    void prepareWorkers(unsigned workers);
    unsigned preparedWorkers() const { return static_cast<unsigned>(workerStates.size()); }

    // --- single answers, computed in worker w's state; p must be finite and the mesh non-empty
    /// The cell point location gives for p (null when no cell can hold p) and p moved onto it.
    NavLocation closestPoint(const vector3& p) const;
    /// NavMesh.getPath's points for a and b; false (points untouched) when no cell holds a or b.
    bool getPath(unsigned w, const vector3& a, const vector3& b, std::vector<vector3>& points);
    /// The mesh's sight test from the cell holding a; false in `seen`'s place when no cell can
    /// hold a (the function then returns false).
    bool hasLineOfSight(const vector3& a, const vector3& b, bool& seen) const;
    /// The mesh's motion walk from a (in the cell holding it) toward b; false when no cell can
    /// hold a.
    bool moveAlongSurface(const vector3& a, const vector3& b, vector3& reached) const;

    // --- batches over a worker pool; every answer lands in its own slot, whatever the pool size
    /// Cells (-1 where no cell holds the point) and points (NaN rows there) for n points.
    void closestPointBatch(NavWorkerPool& pool, const vector3* points, std::size_t n,
                           vector3* placed, std::int32_t* cells);
    /// Paths for n pairs: path i is points[offsets[i] .. offsets[i + 1]); empty for a pair with
    /// an end no cell can hold. offsets has n + 1 entries.
    void getPathBatch(NavWorkerPool& pool, const vector3* starts, const vector3* ends, std::size_t n,
                      std::vector<vector3>& points, std::vector<std::int64_t>& offsets);
    /// 1 seen, 0 not seen, -1 no cell holds the start.
    void hasLineOfSightBatch(NavWorkerPool& pool, const vector3* starts, const vector3* ends,
                             std::size_t n, std::int8_t* seen);
    /// The reached point, or a NaN row where no cell holds the start.
    void moveAlongSurfaceBatch(NavWorkerPool& pool, const vector3* starts, const vector3* ends,
                               std::size_t n, vector3* reached);

    /// True when some cell links to a neighbour that does not link back (three or more cells on
    /// one edge). A search then reads arrival sides earlier searches of its context left, so
    /// getPathBatch runs its pairs in order in worker 0's state, as one thread would.
    bool routesDependOnHistory();

private:
    /// One worker's search state and scratch space.
    struct Worker {
        NavSearchContext search;
        NavPath path;
        std::vector<vector3> points;
        // Paths of the pairs this worker took during a batch, one after another.
        std::vector<vector3> pathPoints;
    };
    /// Where getPathBatch's worker put the path of one pair.
    struct PathSource {
        unsigned worker = 0;
        std::size_t first = 0;
        std::size_t length = 0;
    };

    const NavMeshCore* navMesh;
    std::vector<std::unique_ptr<Worker>> workerStates;
    // routesDependOnHistory's answer and the mesh version it was worked out for.
    bool oneWayLinks = false;
    std::uint64_t oneWayLinksVersion = 0;
    bool oneWayLinksKnown = false;
};
