// NavMeshCore: the cell container and point location (the linking pass is in NavMeshLinking.cpp).
#include "mesh/NavMeshCore.h"

#include "mesh/NavLocateSteps.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

/// Cells in the first storage block; each further block doubles, up to kLargestBlock.
constexpr std::size_t kFirstBlock = 16;
constexpr std::size_t kLargestBlock = 8192;
constexpr std::size_t kHugePage = 2u << 20;

}  // namespace

NavCell* NavMeshCore::allocateCell() {
    if (slotsLeft == 0) {
        const std::size_t capacity =
            blocks.empty() ? kFirstBlock : std::min(kLargestBlock, 2 * blocks.back().capacity);
        blocks.reserve(blocks.size() + 1);
        void* storage = ::operator new(capacity * sizeof(NavCell), std::align_val_t(capacity == kLargestBlock ? kHugePage : alignof(NavCell)));
#ifdef __linux__
        if (capacity == kLargestBlock) madvise(storage, capacity * sizeof(NavCell), MADV_HUGEPAGE);
#endif
        blocks.push_back(CellBlock{storage, capacity});
        nextSlot = static_cast<NavCell*>(storage);
        slotsLeft = capacity;
    }
    NavCell* cell = new (nextSlot) NavCell();
    ++nextSlot;
    --slotsLeft;
    return cell;
}

void NavMeshCore::releaseBlocks() {
    for (const CellBlock& block : blocks) ::operator delete(block.storage, std::align_val_t(block.capacity == kLargestBlock ? kHugePage : alignof(NavCell)));
    blocks.clear();
    nextSlot = nullptr;
    slotsLeft = 0;
}

void NavMeshCore::addCell(const vector3& a, const vector3& b, const vector3& c) {
    // Room for the pointer first, so a failed allocation leaves the list unchanged; the room
    // doubles, so appending n cells moves the list O(log n) times rather than n times.
    if (cells.size() == cells.capacity()) cells.reserve(cells.empty() ? 16 : 2 * cells.size());
    // Cells are laid out one after another in blocks, in the order they are added, so that
    // neighbours in the list are neighbours in memory.
    NavCell* cell = allocateCell();
    cell->initialize(a, b, c);
    cell->setIndex(static_cast<std::uint32_t>(cells.size()));
    cells.push_back(cell);
    noteChange();
}

NavCell* NavMeshCore::getCell(std::uint32_t index) const {
    if (index >= cells.size()) throw std::out_of_range("invalid vector<T> subscript");
    return cells[index];
}

void NavMeshCore::clear() {
    for (NavCell* cell : cells) cell->~NavCell();
    cells.clear();
    releaseBlocks();
    grid.reset();
    ownSearch.forgetCells();
    tags.clear();
    links.clear();
    tagChangeCount.fetch_add(1, std::memory_order_release);
    tagRecord.clear();
    tagRecordFloor = tagsVersion();
    linked = false;
    noteChange();
}

void NavMeshCore::setCellAreas(const std::uint32_t* indices, const std::uint8_t* areas,
                               std::size_t count) {
    // Room first: a failed allocation leaves every area as it was.
    tags.reserve(cellCount());
    for (std::size_t i = 0; i < count; ++i) tags.setArea(indices[i], areas[i], cellCount());
    recordTagChanges(indices, count);
    tagChangeCount.fetch_add(1, std::memory_order_release);
}

void NavMeshCore::setCellFlags(const std::uint32_t* indices, const std::uint16_t* flags,
                               std::size_t count) {
    tags.reserve(cellCount());
    for (std::size_t i = 0; i < count; ++i) tags.setFlags(indices[i], flags[i], cellCount());
    recordTagChanges(indices, count);
    tagChangeCount.fetch_add(1, std::memory_order_release);
}

void NavMeshCore::recordTagChanges(const std::uint32_t* indices, std::size_t count) {
    const std::uint64_t version = tagsVersion() + 1;
    // Past one entry per four cells, mending what changed costs about as much as starting
    // afresh: the record is dropped, and a reader older than this call starts afresh. The bound
    // keeps a door toggled for ever from growing it without end.
    const std::size_t bound = std::max<std::size_t>(cellCount() / 4, 1024);
    if (tagRecord.size() + count > bound) {
        tagRecord.clear();
        tagRecordFloor = version;
        return;
    }
    try {
        for (std::size_t i = 0; i < count; ++i) tagRecord.push_back(TagChange{version, indices[i]});
    } catch (const std::bad_alloc&) {
        // The tags are set already; a record that cannot grow is given up, never left short.
        tagRecord.clear();
        tagRecordFloor = version;
    }
}

bool NavMeshCore::tagChangesSince(std::uint64_t since, std::vector<std::uint32_t>& changed) const {
    if (since < tagRecordFloor) return false;
    auto first = std::upper_bound(tagRecord.begin(), tagRecord.end(), since,
                                  [](std::uint64_t v, const TagChange& change) { return v < change.version; });
    for (; first != tagRecord.end(); ++first) changed.push_back(first->cell);
    return true;
}

void NavMeshCore::adoptAfterFork() const {
    // Only the forking thread lives on in the child, and it holds none of these locks (they are
    // never held across a return to the caller), so any that is taken was taken by a thread
    // that no longer exists. Readers only read: the mesh they held is whole. A writer may have
    // been half way through a change.
    if (access.try_lock()) {
        access.unlock();
    } else {
        if (access.try_lock_shared()) {
            access.unlock_shared();
        } else {
            forkedMidChange = true;
        }
        new (&access) std::shared_mutex();
    }
    if (gridMutex.try_lock()) {
        gridMutex.unlock();
    } else {
        new (&gridMutex) std::mutex();
        grid.reset();
        gridCurrent.store(false, std::memory_order_release);
    }
}

void NavMeshCore::syncGrid() const {
    if (gridCurrent.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(gridMutex);
    if (gridCurrent.load(std::memory_order_relaxed)) return;
    grid.sync(cells);
    gridCurrent.store(true, std::memory_order_release);
}

NavCell* NavMeshCore::findClosestCell(const vector3& p) const {
    if (cells.empty()) return nullptr;
    if (!NavCellGrid::answersFor(p)) return scanForClosestCell(p);
    syncGrid();
    return grid.locate(cells, p);
}

NavCell* NavMeshCore::scanForClosestCell(const vector3& p) const {
    NavCell* best = nullptr;
    bool columnFound = false;
    float bestHeightDifference = kNoDistanceYet;
    float bestBoundaryDistance = kNoDistanceYet;
    const vector2 ground(p.x, p.y);
    for (NavCell* cell : cells) {
        if (cell->isPointInColumn(ground)) {
            const float h = columnHeightDifference(*cell, p);
            // The first column that holds p wins over every boundary candidate before it;
            // later columns need a strictly smaller height difference.
            if (!columnFound) {
                best = cell;
                bestHeightDifference = h;
                columnFound = true;
            } else if (h < bestHeightDifference) {
                best = cell;
                bestHeightDifference = h;
            }
        }
        float d = 0.0f;
        if (!columnFound && boundaryDistance(*cell, ground, p, d) && d < bestBoundaryDistance) {
            bestBoundaryDistance = d;
            best = cell;
        }
    }
    return best;
}

vector3 NavMeshCore::snapPointToCell(NavCell* cell, const vector3& p) const {
    vector3 q = p;
    if (!cell->isPointInColumn(q)) cell->forcePointIntoCell(q);
    cell->mapHeight(q);
    return q;
}

vector3 NavMeshCore::snapPointToMesh(NavCell*& cell, const vector3& p) const {
    cell = findClosestCell(p);
    if (cell == nullptr) return p;
    return snapPointToCell(cell, p);
}
