// NavMeshShared: what queries read of a mesh beyond its cells (the cells' bounds and crossing
// table, the pieces of the surface under a filter, the interval search's fans, the walls of the
// discs, the random-point sampler), made once per mesh version and shared by every NavQuery and
// crowd on the mesh, whatever its thread. The data of one version never changes once made: a
// query holds it by a shared pointer for a whole answer, so a change of the mesh made meanwhile
// (which needs the mesh's access lock exclusively, while every query holds it shared) only
// takes effect for the next answer, and old data lives until its last reader lets it go.
//
// Two layers: NavMeshVersionData, made per version of the cells and links (NavMeshCore::version),
// and NavSurfaceData, made per version, version of the areas and flags (tagsVersion), version of
// the off-mesh links and filter flags. The convex regions (NavRegions) depend on the cells and the
// tags but not on a filter or the links: the surfaces of one tags version share one set, and a
// change of the tags mends a copy of the last set rather than making one anew. Each part of a
// layer is made on first use, once, by the first thread that asks; a caller
// that has a worker pool at hand passes it, and the parts that split into independent ranges are
// made on its workers with the same bits as on one thread.
#pragma once

#include "mesh/NavForkGuard.h"
#include "mesh/NavMeshCore.h"
#include "query/NavClearance.h"
#include "query/NavCorridorSearch.h"
#include "query/NavFilter.h"
#include "query/NavIslands.h"
#include "query/NavPolyanya.h"
#include "query/NavRegions.h"
#include "query/NavSampler.h"
#include "query/NavSurfaceLinks.h"
#include "query/NavWorkerPool.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class NavMeshShared;

/// A part of the shared data, made on first use and never changed afterwards. get() builds it
/// under the owner's build lock the first time; later readers take it without a lock.
template <class T>
class NavSharedPart {
public:
    template <class Make>
    const T& get(NavMeshShared& owner, Make make) const;
    /// The part when it has been made, else null.
    const T* ifMade() const { return made.load(std::memory_order_acquire); }

    NavSharedPart() = default;
    NavSharedPart(const NavSharedPart&) = delete;
    NavSharedPart& operator=(const NavSharedPart&) = delete;
    ~NavSharedPart() { delete made.load(std::memory_order_relaxed); }

private:
    mutable std::atomic<const T*> made{nullptr};
};

/// A cell's corners' smallest and largest coordinates: a lower bound on its distance from a point
/// that lets the search for the nearest allowed cell pass most cells by.
struct NavCellBounds {
    float low[3];
    float high[3];
};

/// What queries read of one version of the cells and their links, whatever the filter.
class NavMeshVersionData {
public:
    NavMeshVersionData(NavMeshShared& owner, std::uint64_t version) : owner(&owner), meshVersion(version) {}

    std::uint64_t version() const { return meshVersion; }
    /// The bounds of every cell, by index.
    const std::vector<NavCellBounds>& cellBounds(NavWorkerPool* pool) const;
    /// The side midpoints and lengths across each cell the corridor search reads.
    const NavCellCrossings& crossings(NavWorkerPool* pool) const;
    /// True when some cell links to a neighbour that does not link back (NavQuery::routesDependOnHistory).
    bool oneWayLinks() const;
    /// Per cell, bit i set when side i is walkable with no filter (walkableNeighbour gives a
    /// cell): what the unfiltered sight and motion walks read instead of testing each side.
    const std::vector<std::uint8_t>& walkableSides(NavWorkerPool* pool) const;
    /// The same when some query has asked for it, else null.
    const std::vector<std::uint8_t>* walkableSidesIfMade() const { return sideTable.ifMade(); }

private:
    NavMeshShared* owner;
    std::uint64_t meshVersion;
    NavSharedPart<std::vector<NavCellBounds>> bounds;
    NavSharedPart<NavCellCrossings> crossingTable;
    NavSharedPart<bool> oneWay;
    NavSharedPart<std::vector<std::uint8_t>> sideTable;
};

/// What a surface query reads under one filter's flags of one version of the mesh and its tags.
class NavSurfaceData {
public:
    /// The versions and filter flags the data was made for.
    struct Key {
        std::uint64_t meshVersion = ~0ull;
        std::uint64_t tagsVersion = ~0ull;
        std::uint64_t linksVersion = ~0ull;  // of the off-mesh links
        std::uint16_t include = 0;
        std::uint16_t exclude = 0;
        bool operator==(const Key& o) const {
            return meshVersion == o.meshVersion && tagsVersion == o.tagsVersion && linksVersion == o.linksVersion &&
                   include == o.include && exclude == o.exclude;
        }
    };

    /// Made by NavMeshShared::surface: the usable cells and the pieces at once, the rest on use.
    NavSurfaceData(NavMeshShared& owner, const Key& key, std::shared_ptr<const NavMeshVersionData> version,
                   const NavFilter& filter, NavWorkerPool* pool);

    const Key& key() const { return surfaceKey; }
    const NavMeshVersionData& meshData() const { return *versionData; }
    /// One byte per cell: 1 where the filter allows the cell.
    const std::vector<std::uint8_t>& usable() const { return usableCells; }
    /// True when the filter allows every cell.
    bool allowsEveryCell() const { return everyCell; }
    const NavIslands& islands() const { return *pieces; }
    /// The off-mesh links the filter's flags allow, with both ends on usable cells.
    const NavSurfaceLinks& links() const { return offMeshLinks; }

    /// The interval search's data over the usable cells.
    const NavPolyanyaMesh& polyanya(NavWorkerPool* pool = nullptr) const;
    /// Random points over the pieces.
    const NavAreaSampler& sampler() const;
    /// The walls as the discs' searches see them (the sides toward cells the filter leaves out
    /// are walls too).
    const NavClearance& clearance() const;
    /// The clearance when some query has asked for it, else null.
    const NavClearance* clearanceIfMade() const { return wallClearance.ifMade(); }
    /// The convex regions of the mesh and its tags (the same for every filter's surface).
    const NavRegions& regions() const;

private:
    NavMeshShared* owner;
    Key surfaceKey;
    std::shared_ptr<const NavMeshVersionData> versionData;
    std::vector<std::uint8_t> usableCells;
    bool everyCell = true;
    std::unique_ptr<NavIslands> pieces;
    NavSurfaceLinks offMeshLinks;
    NavSharedPart<NavPolyanyaMesh> polyanyaData;
    NavSharedPart<NavAreaSampler> areaSampler;
    NavSharedPart<NavClearance> wallClearance;
    NavSharedPart<std::shared_ptr<const NavRegions>> meshRegions;
};

class NavMeshShared {
public:
    /// The shared data of mesh, which must outlive it.
    explicit NavMeshShared(const NavMeshCore& mesh) : source(&mesh) {}
    NavMeshShared(const NavMeshShared&) = delete;
    NavMeshShared& operator=(const NavMeshShared&) = delete;

    const NavMeshCore& mesh() const { return *source; }

    /// The data of the mesh as it is now; the caller holds the mesh's access lock (shared is
    /// enough). Made when no data of this version is kept.
    std::shared_ptr<const NavMeshVersionData> version(NavWorkerPool* pool = nullptr);
    /// The surface data of the mesh and its tags as they are now under filter's flags, made when
    /// none is kept (the caller holds the access lock). The data of a few filters is kept per
    /// version; a change of the mesh or of its tags drops it all.
    std::shared_ptr<const NavSurfaceData> surface(const NavFilter& filter, NavWorkerPool* pool = nullptr);

    /// The convex regions of the mesh and its tags as they are now (the caller holds the access
    /// lock): the kept set when it is current; else, when the cells are as they were, a copy of
    /// the kept set mended where the tags changed; else a set made anew.
    std::shared_ptr<const NavRegions> regions();

    /// Parts made so far, of every version: lets a test see that a second query made nothing.
    std::uint64_t buildCount() const { return builds.load(std::memory_order_relaxed); }

    /// Filters whose surface data is kept per version.
    static constexpr std::size_t kKeptSurfaces = 8;

private:
    template <class T>
    friend class NavSharedPart;

    /// The lock every part is made under; in a fork's child it is mended first (a parent's
    /// thread that held it is gone, and the part it made was never published).
    std::recursive_mutex& buildLock() {
        forkGuard.check([this] {
            if (lock.try_lock()) {
                lock.unlock();
            } else {
                new (&lock) std::recursive_mutex();
            }
        });
        return lock;
    }
    void noteBuild() { builds.fetch_add(1, std::memory_order_relaxed); }

    const NavMeshCore* source;
    std::recursive_mutex lock;  // parts may be made while making another
    NavForkGuard forkGuard;
    std::atomic<std::uint64_t> builds{0};
    std::shared_ptr<const NavMeshVersionData> current;
    std::shared_ptr<const NavRegions> currentRegions;
    // Most recently used first.
    std::vector<std::shared_ptr<const NavSurfaceData>> surfaces;
};

template <class T>
template <class Make>
const T& NavSharedPart<T>::get(NavMeshShared& owner, Make make) const {
    if (const T* ready = made.load(std::memory_order_acquire)) return *ready;
    std::lock_guard<std::recursive_mutex> hold(owner.buildLock());
    if (const T* ready = made.load(std::memory_order_relaxed)) return *ready;
    const T* value = make().release();
    owner.noteBuild();
    made.store(value, std::memory_order_release);
    return *value;
}
