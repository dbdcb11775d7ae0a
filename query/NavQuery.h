// NavQuery: searches on one mesh with state of their own, one set per worker thread, so that
// many can run at once. The caller holds the mesh's access lock shared while a query runs (a
// whole batch takes it once); the mesh's own search context is never touched.
#pragma once

#include "math/vector3.h"
#include "mesh/NavMeshCore.h"
#include "mesh/NavPath.h"
#include "mesh/NavSearchContext.h"
#include "query/NavClearance.h"
#include "query/NavDiscFunnel.h"
#include "query/NavDiscSearch.h"
#include "query/NavCorridorSearch.h"
#include "query/NavFilter.h"
#include "query/NavIslands.h"
#include "query/NavMeshShared.h"
#include "query/NavPolyanya.h"
#include "query/NavRegionSearch.h"
#include "query/NavRegions.h"
#include "query/NavSampler.h"
#include "query/NavSurfaceLinks.h"
#include "query/NavWorkerPool.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

/// A point placed on the mesh: the cell point location chose and the point of it nearest the
/// query in the ground plane, at the plane's height.
struct NavLocation {
    NavCell* cell;
    vector3 point;
};

/// How far a path on the surface gets: to its target, to the point of the start's piece nearest
/// the target, or nowhere because no cell that holds points takes one of the ends. Inexact is
/// shortestPath's alone: its interval search stopped at its budget, or found no way although
/// the end lies on the start's piece (only across a fold, where two linked cells lie on the same
/// side of the side they share); the points are then findPath's, walkable but not claimed
/// shortest, to the end Complete or Partial would have gone to.
enum class NavPathStatus : std::int8_t { Inexact = -2, Unplaceable = -1, Partial = 0, Complete = 1 };

class NavQuery {
public:
    /// A query with shared data of its own (no other query reads it).
    explicit NavQuery(const NavMeshCore& mesh);
    /// A query that reads the data every query on shared's mesh shares: a new query makes
    /// nothing but its own search state.
    explicit NavQuery(std::shared_ptr<NavMeshShared> shared);
    ~NavQuery();
    NavQuery(const NavQuery&) = delete;
    NavQuery& operator=(const NavQuery&) = delete;

    const NavMeshCore& mesh() const { return *navMesh; }
    /// The data this query shares with the others on its mesh.
    const std::shared_ptr<NavMeshShared>& sharedData() const { return shared; }

    /// Makes room for `workers` workers' state (worker numbers 0 .. workers - 1).
    void prepareWorkers(unsigned workers);
    unsigned preparedWorkers() const { return static_cast<unsigned>(workerStates.size()); }

    /// The snap limit of every call below: an end whose placed point lies farther than `limit`
    /// (3D distance) from the point given counts as one no cell can hold (null cell, false,
    /// Unplaceable, a NaN row). Infinity, the default, places every end point location places.
    void setMaxSnap(float limit) { snapLimit = limit; }
    float maxSnap() const { return snapLimit; }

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
    /// Makes sure the mesh's shared table of walkable sides (NavMeshVersionData::walkableSides)
    /// is made for the mesh as it is now and that the two calls above read it; called before
    /// them on one thread, the caller holding the mesh's access lock. Without it, or once the
    /// mesh has changed, they test side by side and answer the same.
    void prepareWalks(NavWorkerPool* pool = nullptr);

    // --- walks on the surface: only across sides both cells link, never into a cell that holds
    // no point (NavSurface.h), and only over the cells a filter allows. Both ends are placed as
    // closestPoint places them when the filter allows that cell, else on the nearest cell it
    // allows. Without a filter the walks use NavFilter(), which leaves out cells with flags 0.
    /// Brings the pieces of the surface and the sampler up to date with the mesh and with the
    /// cells the filter allows; called by the surface queries below and before a batch of them,
    /// on one thread. The walks below use the filter the surface was last prepared for.
    /// With a pool, what is made for the surface is made on its workers.
    void prepareSurface(const NavFilter& filter, NavWorkerPool* pool = nullptr);
    void prepareSurface() { prepareSurface(defaultFilter); }
    /// Where a walk on the prepared surface starts from p: the cell closestPoint gives when it
    /// holds points and the filter allows it, else the cell the filter allows whose triangle is
    /// nearest p in 3D (the lowest index on ties); the point is that cell's nearest to p. A null
    /// cell when the located cell holds no point or the filter allows no cell that does.
    NavLocation placePoint(const vector3& p) const;
    /// hasLineOfSight on the prepared surface: both ends placed as placePoint places them, and
    /// the segment crosses only into cells the filter allows (the sides toward the others are
    /// walls). False in the return when no cell takes a; seen false when none takes b.
    bool surfaceSight(const vector3& a, const vector3& b, bool& seen) const;
    /// moveAlongSurface on the prepared surface: from a placed as placePoint places it, sliding
    /// along the sides toward cells the filter leaves out as along any wall. False when no cell
    /// takes a.
    bool surfaceMove(const vector3& a, const vector3& b, vector3& reached) const;
    /// The string-pulled path through the cheapest corridor of convex regions (NavRegions) under
    /// filter (the one the surface was prepared for), made taut by sight; points gets the placed
    /// start, the mesh vertices it bends around and the placed end (the point of the start's
    /// piece nearest b when b lies on another piece).
    /// Off-mesh links the filter allows (flags, and both ends' cells) join the corridor of
    /// regions, each joining the regions that hold its ends' cells: crossing a region to a link's
    /// entry end costs as crossing it to an end, taking the link its cost
    /// (NavSurfaceLinks::costOf); each stretch between links is string-pulled and tautened by
    /// itself. With linkIds, it gets one entry per point: the id of the link taken from that
    /// point to the next, else -1. "Partial" then heads for the point nearest b of every piece
    /// the links lead to from the start's.
    NavPathStatus findPath(unsigned w, const NavFilter& filter, const vector3& a, const vector3& b,
                           std::vector<vector3>& points, std::vector<std::int32_t>* linkIds = nullptr);
    NavPathStatus findPath(unsigned w, const vector3& a, const vector3& b, std::vector<vector3>& points,
                           std::vector<std::int32_t>* linkIds = nullptr) {
        return findPath(w, defaultFilter, a, b, points, linkIds);
    }
    /// findPath without links over the corridor of cells instead of regions (NavCorridorSearch,
    /// the side graph): the routes findPath gave before it searched over regions. The crowd plans
    /// with it: its steering was tuned on those routes, and the routes over regions (never longer,
    /// often shorter and hugging corners more) change how jams at goals and corners settle.
    NavPathStatus cellCorridorPath(unsigned w, const NavFilter& filter, const vector3& a, const vector3& b,
                                   std::vector<vector3>& points);
    NavPathStatus cellCorridorPath(unsigned w, const vector3& a, const vector3& b, std::vector<vector3>& points) {
        return cellCorridorPath(w, defaultFilter, a, b, points);
    }
    /// The same ends, joined by the shortest walkable path there is over the cells filter allows
    /// (its area costs are not read: the caller refuses other costs than 1). Off-mesh links are
    /// straight jumps between their placed ends, as long as the ground distance between them: the
    /// path is the shortest over the surface and the links together. linkIds as for findPath.
    /// Inexact, with findPath's points, where the search cannot claim the shortest path.
    NavPathStatus shortestPath(unsigned w, const NavFilter& filter, const vector3& a, const vector3& b,
                               std::vector<vector3>& points, std::vector<std::int32_t>* linkIds = nullptr);
    NavPathStatus shortestPath(unsigned w, const vector3& a, const vector3& b, std::vector<vector3>& points,
                               std::vector<std::int32_t>* linkIds = nullptr) {
        return shortestPath(w, defaultFilter, a, b, points, linkIds);
    }
    /// The cost of the corridor the last findPath of worker w searched out (0 when it had none).
    /// Over regions, the cost NavRegionSearch adds up; over cells, NavCorridorSearch's.
    double lastCorridorCost(unsigned w) const { return workerStates[w]->findCost; }
    /// The portals the last findPath of worker w crossed over regions, in walking order.
    const std::vector<NavRegionStep>& lastRegionSteps(unsigned w) const { return workerStates[w]->regionSteps; }
    /// The convex regions of the mesh and its tags, as the prepared surface has them (made on
    /// first use).
    const NavRegions& regions() const { return surface->regions(); }
    /// True when the last shortestPath of worker w answered Inexact: its interval search gave up
    /// at its budget or found nothing although the target lies on the start's piece.
    bool lastShortestFellBack(unsigned w) const { return workerStates[w]->shortestFellBack; }
    /// True when that search stopped at its budget (a search that would not end by itself).
    bool lastShortestGaveUp(unsigned w) const {
        return workerStates[w]->shortestFellBack && workerStates[w]->polyanya.lastGaveUp();
    }
    /// Search nodes the last shortestPath of worker w expanded.
    std::size_t lastExpansions(unsigned w) const { return workerStates[w]->polyanya.lastExpansions(); }
    const NavIslands& islands() const { return surface->islands(); }
    /// The off-mesh links of the prepared surface.
    const NavSurfaceLinks& surfaceLinks() const { return surface->links(); }
    /// Whether findPath, shortestPath and their batches take off-mesh links (true unless set
    /// otherwise): a caller that cannot follow a jump, such as a crowd, turns them off.
    void setUseOffMeshLinks(bool use) { useLinks = use; }
    /// A random point of piece `island` (NavIslands::kNone: of the whole surface); false when
    /// that holds no cell.
    bool randomPoint(NavRandom& random, std::int32_t island, vector3& point) const;

    // --- batches over a worker pool; every answer lands in its own slot, whatever the pool size
    /// Cells (-1 where no cell holds the point) and points (NaN rows there) for n points.
    void closestPointBatch(NavWorkerPool& pool, const vector3* points, std::size_t n,
                           vector3* placed, std::int32_t* cells);
    /// The same under filter: placePoint's cell and point on the surface prepared for it.
    void closestPointBatch(NavWorkerPool& pool, const NavFilter& filter, const vector3* points, std::size_t n,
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
    /// The same two under filter: surfaceSight and surfaceMove on the surface prepared for it.
    void hasLineOfSightBatch(NavWorkerPool& pool, const NavFilter& filter, const vector3* starts,
                             const vector3* ends, std::size_t n, std::int8_t* seen);
    void moveAlongSurfaceBatch(NavWorkerPool& pool, const NavFilter& filter, const vector3* starts,
                               const vector3* ends, std::size_t n, vector3* reached);

    /// True when some cell links to a neighbour that does not link back (three or more cells on
    /// one edge). A search then reads arrival sides earlier searches of its context left, so
    /// getPathBatch runs its pairs in order in worker 0's state, as one thread would.
    bool routesDependOnHistory();

    /// The surface paths for n pairs under filter, laid out as getPathBatch lays them out;
    /// status per pair. With linkIds, it gets findPath's link ids laid out as points.
    void surfacePathBatch(NavWorkerPool& pool, bool shortest, const NavFilter& filter, const vector3* starts,
                          const vector3* ends, std::size_t n, std::vector<vector3>& points,
                          std::vector<std::int64_t>& offsets, std::int8_t* status,
                          std::vector<std::int32_t>* linkIds = nullptr);
    void surfacePathBatch(NavWorkerPool& pool, bool shortest, const vector3* starts, const vector3* ends,
                          std::size_t n, std::vector<vector3>& points, std::vector<std::int64_t>& offsets,
                          std::int8_t* status) {
        surfacePathBatch(pool, shortest, defaultFilter, starts, ends, n, points, offsets, status);
    }

    // --- walks of a disc: the path of the centre of a disc of radius disc.radius, which keeps
    // that far from every wall side of its piece (NavClearance, NavDiscSearch). A radius of 0 is
    // the walk of a point above, bit for bit.
    /// Reads the walls for the discs' searches when the surface was prepared anew since (another
    /// mesh version or filter): the sides toward cells the filter leaves out are walls too.
    /// Called before discPath and before a batch of them, on one thread, after prepareSurface.
    void prepareClearance();
    /// Makes, on the pool's workers where it splits, what findPath (shortest false) or
    /// shortestPath (true) reads of the prepared surface, so that a batch's workers find it made.
    void prepareSearch(bool shortest, NavWorkerPool* pool);
    /// Heap bytes of this query's own state: its workers' surface searches and scratch space (the
    /// shared data, and the per-cell state of the mesh's own route search that getPath keeps,
    /// not included).
    std::size_t stateBytes() const;
    /// The shortest path of a disc's centre over the surface prepared for filter (prepareSurface,
    /// then prepareClearance): both ends placed as the walks above place them, then moved to the
    /// nearest point of the same piece where the disc has room (Unplaceable when there is none
    /// within disc.maxSnap or maxSnap()); Partial when the target is not reachable with room, the path then
    /// ending at the point the search reached nearest it. A radius of 0 is shortestPath.
    NavPathStatus discPath(unsigned w, const NavFilter& filter, const vector3& a, const vector3& b,
                           const NavDisc& disc, std::vector<vector3>& points);
    NavPathStatus discPath(unsigned w, const vector3& a, const vector3& b, const NavDisc& disc,
                           std::vector<vector3>& points) {
        return discPath(w, defaultFilter, a, b, disc, points);
    }
    /// findPath for a disc (after prepareSurface and prepareClearance): the ends placed as
    /// discPath places them; the cheapest corridor of cells over sides with room for the disc
    /// (NavClearance::sideHasRoom), its string pulled round circles of the radius about the wall
    /// ends on the corridor's sides and tested against every wall near it. Where there is no such
    /// corridor, or its string comes nearer than radius - slack to a wall, discPath's search
    /// answers, so that the status is discPath's (but on a surface that passes over itself,
    /// where that search is not exact and the string may reach a goal it does not). A radius of
    /// 0 is findPath.
    NavPathStatus discFindPath(unsigned w, const NavFilter& filter, const vector3& a, const vector3& b,
                               const NavDisc& disc, std::vector<vector3>& points);
    NavPathStatus discFindPath(unsigned w, const vector3& a, const vector3& b, const NavDisc& disc,
                               std::vector<vector3>& points) {
        return discFindPath(w, defaultFilter, a, b, disc, points);
    }
    /// True when the last discFindPath of worker w answered with discPath's search.
    bool lastDiscFellBack(unsigned w) const { return workerStates[w]->discFellBack; }
    /// discPath for n pairs, pair i with radius radii[i], laid out as surfacePathBatch.
    void discPathBatch(NavWorkerPool& pool, const NavFilter& filter, const vector3* starts, const vector3* ends,
                       const double* radii, std::size_t n, double chordError, double maxSnap,
                       std::vector<vector3>& points, std::vector<std::int64_t>& offsets, std::int8_t* status);
    void discPathBatch(NavWorkerPool& pool, const vector3* starts, const vector3* ends, const double* radii,
                       std::size_t n, double chordError, double maxSnap, std::vector<vector3>& points,
                       std::vector<std::int64_t>& offsets, std::int8_t* status) {
        discPathBatch(pool, defaultFilter, starts, ends, radii, n, chordError, maxSnap, points, offsets, status);
    }
    /// discFindPath for n pairs (shortest false) or discPath (shortest true), laid out as
    /// surfacePathBatch.
    void discPathBatch(NavWorkerPool& pool, bool shortest, const NavFilter& filter, const vector3* starts,
                       const vector3* ends, const double* radii, std::size_t n, double chordError, double maxSnap,
                       std::vector<vector3>& points, std::vector<std::int64_t>& offsets, std::int8_t* status);
    /// discSight for n pairs, pair i with radius radii[i] (0: surfaceSight when filtered, else
    /// hasLineOfSight): 1 seen, 0 not seen, -1 no cell takes the start (or a radius-0 end lies
    /// beyond the snap limit); after prepareSurface and prepareClearance.
    void discSightBatch(NavWorkerPool& pool, bool filtered, const vector3* starts, const vector3* ends,
                        const double* radii, std::size_t n, std::int8_t* seen);
    /// Sight for a disc of radius > 0 (after prepareSurface and prepareClearance): true when the
    /// ground segment between a and b, both placed as the walks place them, keeps at least the
    /// radius from every wall side of a's piece and b is placed on that piece. False in the
    /// return (seen untouched) when no cell takes a.
    bool discSight(const vector3& a, const vector3& b, double radius, bool& seen) const;
    /// The walls as the discs' searches see them (null before prepareClearance).
    const NavClearance* clearance() const { return wallClearance; }

    /// Ground-plane length of a path's points, in double precision.
    static double groundLength(const std::vector<vector3>& points);

private:
    /// Point location under the snap limit: the cell findClosestCell gives, or null when none
    /// does or its nearest point to p lies farther than the limit.
    NavCell* locate(const vector3& p) const;
    /// Whether a point placed at `placed` for p lies within the snap limit.
    bool withinSnap(const vector3& placed, const vector3& p) const;

    /// The ends of a disc's walk: moved to room on the start's piece, with the cells that hold
    /// them (the placed cell when an end did not move; null when point location finds none).
    struct DiscEnds {
        std::int32_t piece;
        float height;  // the placed start's, where point location starts from
        NavPoint2 start;
        NavPoint2 goal;
        NavCell* startCell;
        NavCell* goalCell;
    };
    NavPathStatus placeDisc(unsigned w, const vector3& a, const vector3& b, const NavDisc& disc, DiscEnds& ends);
    NavCell* discCellUnder(const NavPoint2& p, float height) const;
    std::int32_t discSightCell(const DiscEnds& ends) const;
    /// The points of a disc's path at the heights of the cells under them: the cell of the point
    /// before when its column holds the point, else (throughNeighbours) one of its walkable
    /// neighbours whose column does, else the one point location gives.
    void liftDiscPoints(const std::vector<NavPoint2>& from, float height, std::vector<vector3>& points,
                        bool throughNeighbours = false) const;

    /// The placed ends of a surface walk and the cells they lie in: the target is the placed
    /// end, or the point of the start's piece nearest it.
    struct SurfaceEnds {
        NavCell* startCell;
        vector3 start;
        NavCell* targetCell;
        vector3 target;
    };
    NavPathStatus placeEnds(const vector3& a, const vector3& b, SurfaceEnds& ends) const;
    /// The same where the links lead on from the start's piece (links null: none): the target is
    /// b's placed point when its piece is among those reached, else the point nearest b of them.
    struct Worker;
    NavPathStatus placeEnds(Worker& worker, const NavSurfaceLinks* links, const vector3& a, const vector3& b,
                            SurfaceEnds& ends) const;
    /// The links the walks take now: null when turned off or there are none on the surface.
    const NavSurfaceLinks* activeLinks() const {
        return useLinks && !surface->links().empty() ? &surface->links() : nullptr;
    }
    /// findPath's corridor of regions and path on the surface alone.
    NavPathStatus surfaceFindPath(Worker& worker, const NavFilter& filter, const SurfaceEnds& ends,
                                  NavPathStatus status, std::vector<vector3>& points);
    /// The string pulled through the portals of worker.regionSteps[firstStep, endStep) from `from`
    /// (in fromCell) to `to` (in toCell), then made taut by sight.
    void pullOverRegions(Worker& worker, const NavFilter& filter, const NavCell& fromCell, const vector3& from,
                         const NavCell& toCell, const vector3& to, std::size_t firstStep, std::size_t endStep,
                         std::vector<vector3>& points);
    /// The same over the corridor of cells (cellCorridorPath).
    NavPathStatus cellFindPath(Worker& worker, const NavFilter& filter, const SurfaceEnds& ends,
                               NavPathStatus status, std::vector<vector3>& points);
    /// findPath's corridor and path over links (some usable).
    NavPathStatus linkedFindPath(Worker& worker, const NavFilter& filter, const SurfaceEnds& ends, NavPathStatus status,
                                 std::vector<vector3>& points, std::vector<std::int32_t>* linkIds);
    /// shortestPath over links (some usable): an A* over the start, the target and the link ends,
    /// whose walked steps are shortest surface paths worked out when the search reaches them.
    void linkedShortestPath(unsigned w, const NavFilter& filter, const SurfaceEnds& ends, std::vector<vector3>& points,
                            std::vector<std::int32_t>* linkIds);
    /// The shortest surface path between two points of one piece: the interval search's, or
    /// the string-pulled path when it gives up (noted in shortestFellBack).
    bool surfaceShortest(unsigned w, const NavFilter& filter, const NavCell* fromCell, const vector3& from,
                         const NavCell* toCell, const vector3& to, std::vector<vector3>& points);
    /// The cheapest corridor from the start's cell to the target's under filter.
    void corridorOf(unsigned w, const NavFilter& filter, const SurfaceEnds& ends);
    /// The cell the filter allows whose triangle is nearest p in 3D among `cells` (every cell
    /// when null, else count indices), the lowest index on ties; null when none is allowed.
    NavCell* nearestAllowedCell(const vector3& p, const std::uint32_t* cells, std::size_t count,
                                double nearest[3], double* distance = nullptr) const;

    /// Common layout work of the path batches: pathOf(w, i, path) writes pair i's path in worker
    /// w's state and says whether there is one. inOrder runs every pair on worker 0, in order.
    /// With linkIds, pathOf also writes one id per point into the worker's pointLinks, and
    /// linkIds gets them laid out as points.
    template <class PathOf>
    void pathBatch(NavWorkerPool& pool, std::size_t n, bool inOrder, std::vector<vector3>& points,
                   std::vector<std::int64_t>& offsets, PathOf pathOf, std::vector<std::int32_t>* linkIds = nullptr);

    /// One worker's search state and scratch space.
    struct Worker {
        NavSearchContext search;
        NavPath path;
        std::vector<vector3> points;
        // Paths of the pairs this worker took during a batch, one after another.
        std::vector<vector3> pathPoints;
        std::vector<const NavCell*> corridor;
        std::vector<vector3> portals;
        NavCorridorSearch corridorSearch;
        NavRegionSearch regionSearch;
        std::vector<NavRegionStep> regionSteps;
        std::vector<NavRegionJump> regionJumps;
        std::vector<const NavCell*> cornerCells;
        double findCost = 0.0;
        NavPolyanya polyanya;
        bool shortestFellBack = false;
        NavDiscSearch disc;
        std::vector<NavPoint2> discPoints;
        std::vector<NavDiscPortal> discPortals;
        std::vector<NavDiscBend> discBends;
        bool discFellBack = false;
        // Off-mesh links: the ids of a path's points, and the same for the pairs of a batch.
        std::vector<std::int32_t> pointLinks;
        std::vector<std::int32_t> pathLinks;
        std::vector<NavCorridorJump> jumps;
        std::vector<const NavCell*> stretch;
        std::vector<vector3> stretchPoints;
        std::vector<std::int32_t> reachedIslands;
        std::vector<std::uint32_t> islandSeen;
        std::uint32_t islandStamp = 0;
        // The search over link ends of shortestPath: its nodes, open list and the surface paths
        // of the steps it has worked out, one after another.
        struct LinkNode {
            double g;
            std::int32_t parent;    // node before, -1 for the start
            std::int32_t step;      // the surface path that led here, -1 for a jump
            bool closed;
        };
        struct LinkEntry {
            double f;
            double g;
            std::int32_t node;
            std::int32_t from;
            std::int32_t step;      // -1: a jump; -2: a walk not worked out yet (f a bound)
        };
        std::vector<LinkNode> linkNodes;
        std::vector<LinkEntry> linkOpen;
        std::vector<vector3> stepPoints;
        std::vector<std::size_t> stepStart;  // per step, into stepPoints; one more at the end
        std::vector<std::int32_t> route;
    };
    /// Where getPathBatch's worker put the path of one pair.
    struct PathSource {
        unsigned worker = 0;
        std::size_t first = 0;
        std::size_t length = 0;
    };

    std::shared_ptr<NavMeshShared> shared;
    const NavMeshCore* navMesh;
    float snapLimit = std::numeric_limits<float>::infinity();
    const NavFilter defaultFilter;
    bool useLinks = true;
    std::vector<std::unique_ptr<Worker>> workerStates;
    // The surface last prepared (pieces, usable cells, the interval search's data...) and the
    // data of its mesh version, shared with the other queries on the mesh.
    std::shared_ptr<const NavSurfaceData> surface;
    /// The table of walkable sides prepareWalks made when it is of the mesh's current version.
    const std::uint8_t* walkableSides() const;
    // The data of the mesh version prepareWalks saw, whose table of walkable sides sight and
    // motion read while it is current.
    std::shared_ptr<const NavMeshVersionData> walkData;
    // The walls for the discs' searches, of the prepared surface (null before prepareClearance).
    const NavClearance* wallClearance = nullptr;
};
