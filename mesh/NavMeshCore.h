// NavMeshCore: the navigation mesh itself: its cells in order, linking, point location,
// segment walking and the path search.
#pragma once

#include "math/vector3.h"
#include "mesh/NavCell.h"
#include "mesh/NavCellGrid.h"
#include "mesh/NavCellTags.h"
#include "mesh/NavForkGuard.h"
#include "mesh/NavOffMeshLinks.h"
#include "mesh/NavOpenHeap.h"
#include "mesh/NavPath.h"
#include "mesh/NavSearchContext.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <vector>

/// What every call on a mesh throws in a fork's child when another thread of the parent was
/// changing the mesh at the fork.
constexpr const char* kForkedMidChange =
    "another thread was changing this mesh when the process forked; the copy in the child may "
    "be half changed and cannot be used (build or load the mesh again in the child)";

class NavMeshCore {
public:
    /// An empty mesh with search counter 0.
    NavMeshCore()
        : nextSlot(nullptr), slotsLeft(0), gridCurrent(false), changeCount(0), tagChangeCount(0) {}
    /// Releases every cell.
    ~NavMeshCore() { clear(); }
    NavMeshCore(const NavMeshCore&) = delete;
    NavMeshCore& operator=(const NavMeshCore&) = delete;

    // --- the cells
    /// Appends a cell with the corners in this order; no test of the points is made here.
    /// Changes of the mesh (addCell, linkCells, clear) must hold the access lock exclusively
    /// while searches of other threads may run.
    void addCell(const vector3& a, const vector3& b, const vector3& c);
    /// Appends count cells, the corners of cell i at corners[3i .. 3i+2], exactly as count calls
    /// of addCell would. forEachRange(count, work) must call work(begin, end) over ranges that
    /// cover [0, count) once each, and may do so from several threads: the cells' data is derived
    /// there.
    template <class ForEachRange>
    void appendCells(const vector3* corners, std::size_t count, ForEachRange forEachRange);
    std::uint32_t cellCount() const { return static_cast<std::uint32_t>(cells.size()); }
    /// The cell at index; throws std::out_of_range ("invalid vector<T> subscript") past the end.
    NavCell* getCell(std::uint32_t index) const;
    /// Deletes every cell in list order; the search counter keeps rising across a clear.
    void clear();

    // --- areas and flags of the cells, for the query layer's filters
    /// Every cell's area id and flags (defaults for cells never set).
    const NavCellTags& cellTags() const { return tags; }
    /// Sets the areas of count cells: cell indices[i] gets areas[i]; every index must be below
    /// cellCount. Needs no relinking; hold the access lock exclusively while searches may run.
    void setCellAreas(const std::uint32_t* indices, const std::uint8_t* areas, std::size_t count);
    /// The same for flags.
    void setCellFlags(const std::uint32_t* indices, const std::uint16_t* flags, std::size_t count);
    /// Rises with every change of areas or flags (and with clear), apart from version(): the
    /// cells and their links stay as they are.
    std::uint64_t tagsVersion() const { return tagChangeCount.load(std::memory_order_acquire); }
    /// Appends to `changed` the index of every cell whose area or flags a setter changed after tags
    /// version `since` (a cell set twice comes twice), so that what depends on the tags can mend
    /// only what changed. False, with nothing appended, when the record no longer reaches back
    /// that far (it holds up to an entry per four cells, and clear empties it).
    bool tagChangesSince(std::uint64_t since, std::vector<std::uint32_t>& changed) const;

    // --- off-mesh links, for the query layer's walks on the surface
    /// The links and where their ends were placed. Change them (offMeshLinksToChange) only with
    /// the access lock held exclusively while searches may run; no relinking is needed.
    const NavOffMeshLinks& offMeshLinks() const { return links; }
    NavOffMeshLinks& offMeshLinksToChange() { return links; }

    // --- linking and point location
    /// Links every pair of cells that share an edge; sides linked earlier are never retried.
    /// Marks the mesh linked.
    void linkCells();
    /// Whether linkCells has run (or a loader restored links) since the mesh was made or last
    /// cleared; cells added later leave it set. No designed call reads it: it lets the layers
    /// above tell a mesh whose link() was forgotten from one whose pieces are apart.
    bool wasLinked() const { return linked; }
    /// For loaders that restore links side by side rather than through linkCells.
    void markLinked() { linked = true; }
    /// The cell whose column holds p with the nearest plane in height, else the cell whose
    /// boundary toward p is nearest; earliest on ties. Null when no cell qualifies.
    NavCell* findClosestCell(const vector3& p) const;
    /// p kept in (or forced into) the cell's column, at the height of its plane.
    vector3 snapPointToCell(NavCell* cell, const vector3& p) const;
    /// Locates p and snaps it onto the cell found; cell receives null (and p is returned
    /// unchanged) when no cell can hold p.
    vector3 snapPointToMesh(NavCell*& cell, const vector3& p) const;

    // --- walking a segment over the mesh
    /// True when the ground segment from startPoint reaches a cell holding endPoint strictly
    /// inside without meeting a wall.
    bool hasLineOfSight(NavCell* startCell, const vector3& startPoint, const vector3& endPoint) const;
    /// Moves from startPoint in startCell toward endPoint, crossing linked sides and sliding
    /// along walls; endPoint receives the position reached (z on its cell's plane), endCell
    /// that cell.
    void resolveMotion(const vector3& startPoint, NavCell* startCell, vector3& endPoint,
                       NavCell*& endCell) const;

    // --- path search
    /// A* from endCell back to startCell in the mesh's own search context; on success path
    /// holds the start waypoint and one snapped side midpoint per side crossed. A failed search
    /// (or a null cell) leaves path alone.
    bool buildPath(NavPath& path, NavCell* startCell, const vector3& startPoint, NavCell* endCell,
                   const vector3& endPoint);
    /// The same search in the caller's context; the mesh's own context is not touched, and
    /// several threads may run it at once with contexts of their own.
    bool buildPath(NavSearchContext& context, NavPath& path, NavCell* startCell,
                   const vector3& startPoint, NavCell* endCell, const vector3& endPoint) const;

    int searchCount() const { return ownSearch.searchCount(); }
    const NavOpenHeap& heap() const { return ownSearch.heap(); }
    /// The context of the mesh's own searches (the designed calls and the agents).
    NavSearchContext& searchContext() { return ownSearch; }

    // --- sharing the mesh between threads
    /// Readers (searches, point location, walks) hold it shared; a change holds it exclusively.
    /// A holder never waits for anything else while holding it, so a thread may wait for it
    /// while holding a lock of its own caller (such as Python's interpreter lock).
    /// In a child process made with fork, the first call frees what threads of the parent held;
    /// a mesh that such a thread was changing (held exclusively) may be half changed, and every
    /// call then throws std::runtime_error (kForkedMidChange) instead of waiting for ever.
    std::shared_mutex& accessLock() const {
        forkGuard.check([this] { adoptAfterFork(); });
        if (forkedMidChange) throw std::runtime_error(kForkedMidChange);
        return access;
    }
    /// Rises with every change of the cells or their links, so a reader can tell which version of
    /// the mesh it saw.
    std::uint64_t version() const { return changeCount.load(std::memory_order_acquire); }

    /// Heap bytes of the point-location grid (the cells themselves not included).
    std::size_t locateIndexBytes() const { return grid.memoryBytes(); }

private:
    /// Point location by testing every cell in list order; answers the points the grid does
    /// not take (non-finite or huge coordinates).
    NavCell* scanForClosestCell(const vector3& p) const;

    /// Storage for one more cell, taken from the current block or a new one.
    NavCell* allocateCell();
    void releaseBlocks();

    /// A block of cell storage; cells never move, so links and waypoints keep their addresses.
    struct CellBlock {
        void* storage;
        std::size_t capacity;
    };

    /// In a fork's child: frees the locks the parent's threads held, rebuilds the grid from
    /// scratch if one of them was syncing it, and notes a change that was under way.
    void adoptAfterFork() const;

    /// Brings the point-location grid up to date with the cells, once, under its own mutex: the
    /// first reader after a change does it, concurrent readers wait for it.
    void syncGrid() const;
    void noteChange() {
        gridCurrent.store(false, std::memory_order_relaxed);
        changeCount.fetch_add(1, std::memory_order_release);
    }

    std::vector<NavCell*> cells;
    std::vector<CellBlock> blocks;
    NavCell* nextSlot;
    std::size_t slotsLeft;
    NavSearchContext ownSearch;
    // Brought up to date with the cells on the first point location after cells were added.
    mutable NavCellGrid grid;
    mutable std::mutex gridMutex;
    mutable std::atomic<bool> gridCurrent;
    std::atomic<std::uint64_t> changeCount;
    bool linked = false;  // see wasLinked
    NavCellTags tags;
    NavOffMeshLinks links;
    std::atomic<std::uint64_t> tagChangeCount;
    /// The record tagChangesSince reads: the cells each setter call changed, with the tags
    /// version that call made, oldest first. Versions up to tagRecordFloor are not recorded.
    struct TagChange {
        std::uint64_t version;
        std::uint32_t cell;
    };
    std::vector<TagChange> tagRecord;
    std::uint64_t tagRecordFloor = 0;
    void recordTagChanges(const std::uint32_t* indices, std::size_t count);
    mutable std::shared_mutex access;
    NavForkGuard forkGuard;
    mutable bool forkedMidChange = false;  // written once, by adoptAfterFork, before any reader
};

template <class ForEachRange>
void NavMeshCore::appendCells(const vector3* corners, std::size_t count, ForEachRange forEachRange) {
    if (count == 0) return;
    const std::size_t first = cells.size();
    // The storage is taken in order, on this thread, so the cells sit in memory as addCell
    // would place them; only the derived data is worked out in parallel.
    cells.reserve(first + count);
    for (std::size_t i = 0; i < count; ++i) cells.push_back(allocateCell());
    forEachRange(count, [this, corners, first](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            NavCell* cell = cells[first + i];
            cell->initialize(corners[3 * i], corners[3 * i + 1], corners[3 * i + 2]);
            cell->setIndex(static_cast<std::uint32_t>(first + i));
        }
    });
    noteChange();
}
