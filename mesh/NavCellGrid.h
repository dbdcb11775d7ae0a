// NavCellGrid: a uniform grid over the cells' ground-plane boxes that answers point location
// with the very cell a scan of every cell in list order gives, while looking at few cells.
#pragma once

#include "math/vector3.h"
#include "mesh/NavBigArray.h"

#include <cstdint>
#include <vector>

class NavCell;

class NavCellGrid {
public:
    /// Empty: every cell is still to be taken in.
    NavCellGrid();
    NavCellGrid(const NavCellGrid&) = delete;
    NavCellGrid& operator=(const NavCellGrid&) = delete;
    NavCellGrid& operator=(NavCellGrid&& other) noexcept;

    /// Forgets every cell (the mesh was cleared).
    void reset();
    /// Takes in the cells appended since the last call; cells are only ever appended.
    void sync(const std::vector<NavCell*>& cells);
    /// True when the grid can answer for p: x, y and z finite and x, y within the range the
    /// rounding bounds below were worked out for. Other points go to the full scan.
    static bool answersFor(const vector3& p);
    /// The cell the full scan would return for p (null when it would return null); the grid
    /// must be in sync and answersFor(p) true. Changes nothing, so threads may locate at once.
    NavCell* locate(const std::vector<NavCell*>& cells, const vector3& p) const;
    /// Heap bytes held by the grid.
    std::size_t memoryBytes() const;
    /// Cells tested on every query because their column is not bounded by a box (degenerate,
    /// non-finite or huge corners).
    std::size_t alwaysTestedCount() const { return always.size(); }

private:
    /// A cell in one bucket, with the part of its padded box inside that bucket in 1/256ths of
    /// the bucket, rounded outward.
    struct Entry {
        NavCell* cell;  // the cell itself, so a query reads no list of cells on the way
        std::uint32_t index;
        std::uint8_t x0, x1, y0, y1;
    };
    /// An entry added after the last rebuild, chained per bucket, newest first.
    struct LateEntry {
        Entry entry;
        std::uint32_t next;
    };
    /// A padded box in double precision.
    struct Box {
        double x0, y0, x1, y1;
    };
    /// One grid over the common extent. Level k's buckets are 2^k times as wide as level 0's
    /// and nest in them (its bucket x is level 0's bucket x >> k); a cell is kept in the lowest
    /// level where its box spans at most kLevelSpan buckets each way, so it has at most
    /// kLevelSpan^2 entries however large it is and however many cells overlap it.
    struct Level {
        int nx = 0, ny = 0;
        std::uint64_t entriesAtBuild = 0;          // entries written by the last rebuild
        NavBigArray<std::uint64_t> bucketStart;    // nx * ny + 1 offsets into entries
        NavBigArray<Entry> entries;
        NavBigArray<std::uint32_t> lateHead;       // per bucket, first late entry or kNone
        std::vector<LateEntry> late;
        bool empty() const { return entries.size() == 0 && late.empty(); }
    };

    void rebuild(const std::vector<NavCell*>& cells, bool grow);
    bool insideExtent(const Box& box) const;
    /// The level a box belongs in.
    int levelFor(const Box& box) const;
    void addEntries(Level& level, int k, NavCell* cell, std::uint32_t index, const Box& box, bool late);
    /// Sub-bucket coordinate of level 0: 256 per bucket, counted from the grid origin; level
    /// k's is this one shifted right by k.
    std::int64_t subX(double x) const;
    std::int64_t subY(double y) const;
    std::size_t lateCount() const;

    NavCell* columnStage(const std::vector<NavCell*>& cells, const vector3& p, bool& found) const;
    NavCell* boundaryStage(const std::vector<NavCell*>& cells, const vector3& p) const;
    void boundaryRings(const Level& level, int k, const vector3& p, float& bestDistance,
                       std::uint32_t& bestIndex, const std::vector<NavCell*>& cells) const;

    double originX, originY;
    double bucketSize;  // of level 0
    double scale;       // 256 / bucketSize
    int nx, ny;         // buckets of level 0
    bool built;
    std::uint32_t synced;           // cells [0, synced) are taken in
    std::uint64_t entriesAtBuild;   // entries written by the last rebuild, all levels
    std::vector<Level> levels;      // level 0 first; the last has a single bucket
    std::vector<int> usedLevels;    // levels holding entries, ascending
    std::vector<std::uint32_t> always;  // ascending cell indices
};
