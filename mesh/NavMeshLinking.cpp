// NavMeshCore: the linking pass. Every ordered pair of cells (A, B) is treated exactly as a
// scan over all pairs would treat it, but pairs that cannot link are never visited.
//
// Why skipping is exact: for the pair (A, B) the pass asks B.requestLink for A's free sides,
// and requestLink answers true only when B has one corner equal to the side's first end and
// another corner equal to its second end. Any two corners of a triangle form one of its sides,
// so B then has a side whose end points equal A's side as an unordered pair of values. A pair
// where B has no such side changes nothing: requestLink returns false without touching B, and
// A sets no link. Such pairs are left out; the others are visited in the scan's own order (A by
// index, and for each A its candidates B by index), so every link is written in the same order
// as by the full scan, overwrites included (edges shared by three or more cells).
//
// The candidates come from a hash of each side's two end points. Equal floats must hash alike,
// so -0.0 is turned into +0.0 first; a corner with a NaN component equals nothing, so sides
// touching one are left out altogether. Two different sides may share a hash; that only adds a
// candidate for which requestLink answers false, as it would in the full scan.
//
// A's candidates are read lazily, in index order, only until every free side of A is linked.
// That keeps the pass near-linear when many cells share one edge (a level added many times
// over): the full list of candidates would be as long as the number of copies, for every cell.
#include "mesh/NavMeshCore.h"

#include "mesh/NavBigArray.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

/// A side of some cell, found by its hash: cell index * 3 + side number.
struct SideRecord {
    std::uint32_t hash;
    std::uint32_t side;
};

/// Marks a side whose end points have a NaN component: it can never match.
constexpr std::uint32_t kNoRecord = 0xffffffffu;
/// Cells ahead of the current one whose side records are requested from memory early.
constexpr std::size_t kLookAhead = 16;
/// Bits of the hash sorted per radix pass (three passes cover 32 bits).
constexpr int kRadixBits = 11;

bool hasNaN(const vector3& v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }

std::uint64_t floatKey(float f) {
    if (f == 0.0f) f = 0.0f;  // -0.0 equals +0.0, so both must give the same bits
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

/// Murmur's final mix: every input bit reaches every output bit.
std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

/// The same value for corners that differ only in the sign of zero.
std::uint64_t cornerHash(const vector3& v) {
    return mix(floatKey(v.x) * 0x9e3779b97f4a7c15ull + floatKey(v.y) * 0xc2b2ae3d27d4eb4full +
               floatKey(v.z) * 0x165667b19e3779f9ull);
}

/// The same value for (p, q) and (q, p): the sum does not depend on the order, and a side with
/// two equal corners still gets a hash of its own.
std::uint32_t sideHash(std::uint64_t p, std::uint64_t q) { return static_cast<std::uint32_t>(mix(p + q) >> 32); }

/// Stable least-significant-digit radix sort of the first count records by hash: within one
/// hash the sides stay in the order of cell index, which is the order the candidates are
/// visited in.
void sortByHash(NavBigArray<SideRecord>& records, std::size_t count) {
    NavBigArray<SideRecord> buffer;
    buffer.assign(count, SideRecord{0, 0});
    constexpr std::size_t kBuckets = std::size_t(1) << kRadixBits;
    std::vector<std::size_t> start(kBuckets + 1);
    for (int shift = 0; shift < 32; shift += kRadixBits) {
        std::fill(start.begin(), start.end(), 0);
        for (std::size_t i = 0; i < count; ++i) ++start[((records[i].hash >> shift) & (kBuckets - 1)) + 1];
        for (std::size_t b = 0; b < kBuckets; ++b) start[b + 1] += start[b];
        for (std::size_t i = 0; i < count; ++i) {
            const SideRecord r = records[i];
            buffer[start[(r.hash >> shift) & (kBuckets - 1)]++] = r;
        }
        records.swap(buffer);
    }
}

}  // namespace

void NavMeshCore::linkCells() {
    noteChange();
    linked = true;
    const std::size_t n = cells.size();
    if (n < 2) return;

    // The working arrays are large and short-lived; NavBigArray asks for huge pages, which
    // spares most of the page faults of touching them for the first time.
    NavBigArray<SideRecord> records;
    records.assign(3 * n, SideRecord{0, 0});
    std::size_t recordCount = 0;
    for (std::size_t c = 0; c < n; ++c) {
        // The hashing keeps the processor busy enough that it would not run ahead to the next
        // cells' corners by itself; they are asked for a few cells early.
        if (c + kLookAhead < n) {
            const NavCell* ahead = cells[c + kLookAhead];
            __builtin_prefetch(&ahead->vertex(0));
            __builtin_prefetch(&ahead->vertex(2));
        }
        const NavCell* cell = cells[c];
        std::uint64_t corner[3];
        bool usable[3];
        for (int i = 0; i < 3; ++i) {
            corner[i] = cornerHash(cell->vertex(i));
            usable[i] = !hasNaN(cell->vertex(i));
        }
        for (int s = 0; s < 3; ++s) {
            const int t = (s + 1) % 3;
            if (!usable[s] || !usable[t]) continue;
            records[recordCount++] = SideRecord{sideHash(corner[s], corner[t]), static_cast<std::uint32_t>(3 * c + s)};
        }
    }
    sortByHash(records, recordCount);
    NavBigArray<std::uint32_t> sortedPosition;
    sortedPosition.assign(3 * n, kNoRecord);
    for (std::size_t i = 0; i < recordCount; ++i) sortedPosition[records[i].side] = static_cast<std::uint32_t>(i);

    // The first record of each hash group: a side's candidates start there.
    NavBigArray<std::uint32_t> groupFirst;
    groupFirst.assign(recordCount, 0);
    for (std::size_t i = 1; i < recordCount; ++i) {
        groupFirst[i] = records[i].hash == records[i - 1].hash ? groupFirst[i - 1] : static_cast<std::uint32_t>(i);
    }

    for (std::size_t a = 0; a < n; ++a) {
        // The sides' places in the sorted records are scattered; asking for them a few cells
        // ahead lets those memory reads overlap.
        if (a + kLookAhead < n) {
            for (int s = 0; s < 3; ++s) {
                const std::uint32_t ahead = sortedPosition[3 * (a + kLookAhead) + s];
                if (ahead != kNoRecord) __builtin_prefetch(&records[groupFirst[ahead]]);
            }
        }
        // Half as far ahead those records have arrived; the corners of the cells they name
        // (the likely candidates, often a whole row of the mesh away) are asked for next.
        if (a + kLookAhead / 2 < n) {
            for (int s = 0; s < 3; ++s) {
                const std::uint32_t at = sortedPosition[3 * (a + kLookAhead / 2) + s];
                if (at == kNoRecord) continue;
                const std::uint32_t first = groupFirst[at];
                __builtin_prefetch(&cells[records[first].side / 3]->vertex(0));
                if (first + 1 < recordCount && records[first + 1].hash == records[first].hash) {
                    __builtin_prefetch(&cells[records[first + 1].side / 3]->vertex(0));
                }
            }
        }
        NavCell* cellA = cells[a];
        // One cursor per side that is free now, walking that side's hash group in cell order.
        // Only sides free now can link during A's turn: A's links change only by its own
        // assignments below, and a linked side is never tried again.
        std::size_t cursor[3];
        std::uint32_t hashOf[3];
        bool open[3];
        for (int s = 0; s < 3; ++s) {
            const std::uint32_t at = sortedPosition[3 * a + s];
            open[s] = cellA->link(s) == nullptr && at != kNoRecord;
            if (!open[s]) continue;
            cursor[s] = groupFirst[at];
            hashOf[s] = records[at].hash;
        }
        // The candidates B are the union of the groups of A's free sides, visited in cell order
        // as the full scan visits them. A candidate that really shares a free side of A links
        // one side of A (the pair rule takes the first free side it accepts), so at most three
        // of them are met before every side is linked; a side whose group is used up or whose
        // link is set stops contributing. The work per cell is thus bounded by three links and
        // the hash collisions, however many cells share one edge.
        for (;;) {
            std::uint32_t b = kNoRecord;
            for (int s = 0; s < 3; ++s) {
                if (!open[s]) continue;
                if (cellA->link(s) != nullptr) {
                    open[s] = false;
                    continue;
                }
                while (cursor[s] < recordCount && records[cursor[s]].hash == hashOf[s] &&
                       records[cursor[s]].side / 3 == a) {
                    ++cursor[s];
                }
                if (cursor[s] >= recordCount || records[cursor[s]].hash != hashOf[s]) {
                    open[s] = false;
                    continue;
                }
                b = std::min(b, records[cursor[s]].side / 3);
            }
            if (b == kNoRecord) break;
            // Every cursor standing on B moves past it (a cell may appear twice in one group
            // when two of its sides hash alike).
            for (int s = 0; s < 3; ++s) {
                if (!open[s]) continue;
                while (cursor[s] < recordCount && records[cursor[s]].hash == hashOf[s] &&
                       records[cursor[s]].side / 3 == b) {
                    ++cursor[s];
                }
            }
            NavCell* cellB = cells[b];
            // The pair rule of the full scan: at most one side of A per pair, in side order,
            // and only sides of A that are still free.
            if (cellA->link(0) == nullptr &&
                cellB->requestLink(cellA->vertex(0), cellA->vertex(1), cellA)) {
                cellA->setLink(0, cellB);
            } else if (cellA->link(1) == nullptr &&
                       cellB->requestLink(cellA->vertex(1), cellA->vertex(2), cellA)) {
                cellA->setLink(1, cellB);
            } else if (cellA->link(2) == nullptr &&
                       cellB->requestLink(cellA->vertex(2), cellA->vertex(0), cellA)) {
                cellA->setLink(2, cellB);
            }
        }
    }
}
