// NavNeighbourGrid: a counting sort of the agents into buckets, and a scan of rings of buckets
// around an agent that keeps the nearest few in order and stops once a ring lies beyond them.
#include "crowd/NavNeighbourGrid.h"

#include <algorithm>
#include <cmath>

namespace {

/// Buckets per agent allowed before the buckets are widened: sparse agents over a huge level
/// should not cost a huge empty grid.
constexpr double kBucketsPerAgent = 4.0;
/// Buckets always allowed, however few agents there are.
constexpr double kMinimumBucketLimit = 1024.0;
/// Relative and absolute widening of a distance when whole buckets are skipped by it.
constexpr double kSkipSlack = 1.0e-4;

/// Strict order of neighbours: nearer first, then the lower slot (the lower id).
bool nearerThan(const NavNeighbour& a, const NavNeighbour& b) {
    if (a.distanceSquared != b.distanceSquared) return a.distanceSquared < b.distanceSquared;
    return a.slot < b.slot;
}

}  // namespace

int NavNeighbourGrid::bucketColumn(float x) const {
    const double c = std::floor((static_cast<double>(x) - originX) / bucketSize);
    return static_cast<int>(std::min(std::max(c, 0.0), static_cast<double>(columns - 1)));
}

int NavNeighbourGrid::bucketRow(float y) const {
    const double r = std::floor((static_cast<double>(y) - originY) / bucketSize);
    return static_cast<int>(std::min(std::max(r, 0.0), static_cast<double>(rows - 1)));
}

void NavNeighbourGrid::build(const std::vector<vector3>& positions, float minimumBucketSize) {
    const std::size_t n = positions.size();
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    if (n > 0) {
        minX = maxX = positions[0].x;
        minY = maxY = positions[0].y;
    }
    for (const vector3& p : positions) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const double width = static_cast<double>(maxX) - minX;
    const double height = static_cast<double>(maxY) - minY;
    const double limit = std::max(kMinimumBucketLimit, kBucketsPerAgent * static_cast<double>(n));
    double size = std::max(static_cast<double>(minimumBucketSize), 1.0e-3);
    // Widen until the grid fits the limit; the +1 per axis is the partial bucket at the far side.
    while ((width / size + 1.0) * (height / size + 1.0) > limit) size *= 2.0;
    originX = minX;
    originY = minY;
    bucketSize = static_cast<float>(size);
    columns = static_cast<int>(width / size) + 1;
    rows = static_cast<int>(height / size) + 1;

    const std::size_t bucketCount = static_cast<std::size_t>(columns) * rows;
    bucketStart.assign(bucketCount + 1, 0);
    bucketOfSlot.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t b = static_cast<std::size_t>(bucketRow(positions[i].y)) * columns +
                              bucketColumn(positions[i].x);
        bucketOfSlot[i] = static_cast<std::uint32_t>(b);
        ++bucketStart[b + 1];
    }
    for (std::size_t b = 0; b < bucketCount; ++b) bucketStart[b + 1] += bucketStart[b];
    entries.resize(n);
    // Filling in slot order keeps each bucket sorted by slot.
    fillCursor.assign(bucketStart.begin(), bucketStart.end() - 1);
    for (std::size_t i = 0; i < n; ++i) {
        const vector3& p = positions[i];
        entries[fillCursor[bucketOfSlot[i]]++] = Entry{p.x, p.y, p.z, static_cast<std::uint32_t>(i)};
    }
}

void NavNeighbourGrid::findNeighbours(std::uint32_t self, const std::vector<vector3>& positions,
                                      float range, float floorSeparation, std::size_t maxCount,
                                      std::vector<NavNeighbour>& out) const {
    out.clear();
    if (maxCount == 0 || columns == 0) return;
    const vector3& p = positions[self];
    const float rangeSquared = range * range;
    // Buckets are skipped by a bound a little wider than the range (and than the farthest agent
    // kept), so that rounding of the bucket edges never drops an agent the exact test would keep.
    const double reach = static_cast<double>(range) * (1.0 + kSkipSlack) + kSkipSlack;
    double skipSquared = reach * reach;
    const int column = bucketColumn(p.x);
    const int row = bucketRow(p.y);
    const int lastRing = std::max({column, columns - 1 - column, row, rows - 1 - row});
    // Square rings of buckets around the agent's own, innermost first: in a dense crowd the own
    // bucket and the first ring fill the list with agents nearer than any bucket of the second
    // ring, whose gap is at least one bucket.
    for (int ring = 0; ring <= lastRing; ++ring) {
        if (ring >= 2) {
            const double ringGap = static_cast<double>(ring - 1) * bucketSize;
            if (ringGap * ringGap > skipSquared) break;
        }
        for (int r = std::max(row - ring, 0); r <= std::min(row + ring, rows - 1); ++r) {
            // Inner rows of a ring hold only its two end buckets.
            const bool fullRow = r == row - ring || r == row + ring;
            const int columnStep = fullRow ? 1 : 2 * ring;
            const double rowLow = originY + static_cast<double>(r) * bucketSize;
            const double gapY = std::max({0.0, rowLow - p.y, p.y - (rowLow + bucketSize)});
            for (int c = column - ring; c <= column + ring; c += columnStep) {
                if (c < 0 || c >= columns) continue;
                const std::size_t b = static_cast<std::size_t>(r) * columns + c;
                const std::uint32_t first = bucketStart[b];
                const std::uint32_t end = bucketStart[b + 1];
                if (first == end) continue;
                const double columnLow = originX + static_cast<double>(c) * bucketSize;
                const double gapX = std::max({0.0, columnLow - p.x, p.x - (columnLow + bucketSize)});
                if (gapX * gapX + gapY * gapY > skipSquared) continue;
                scanBucket(first, end, self, p, rangeSquared, floorSeparation, maxCount, out);
                if (out.size() == maxCount) {
                    // Only an agent nearer than the farthest kept one could still enter the list.
                    skipSquared = std::min(skipSquared, static_cast<double>(out.back().distanceSquared) *
                                                            (1.0 + kSkipSlack) + kSkipSlack);
                }
            }
        }
    }
}

void NavNeighbourGrid::scanBucket(std::uint32_t first, std::uint32_t end, std::uint32_t self,
                                  const vector3& p, float rangeSquared, float floorSeparation,
                                  std::size_t maxCount, std::vector<NavNeighbour>& out) const {
    for (std::uint32_t k = first; k < end; ++k) {
        const Entry& q = entries[k];
        const float dx = q.x - p.x;
        const float dy = q.y - p.y;
        const NavNeighbour found{q.slot, dx * dx + dy * dy};
        if (!(found.distanceSquared < rangeSquared)) continue;
        if (q.slot == self || !(std::fabs(q.z - p.z) <= floorSeparation)) continue;
        std::size_t at = out.size();
        if (at == maxCount) {
            if (!nearerThan(found, out[at - 1])) continue;
            --at;
        } else {
            out.push_back(found);
        }
        // Insertion keeps the short list sorted without sorting it afterwards. The order is
        // strict and total, so the list does not depend on the order buckets are read.
        while (at > 0 && nearerThan(found, out[at - 1])) {
            out[at] = out[at - 1];
            --at;
        }
        out[at] = found;
    }
}
