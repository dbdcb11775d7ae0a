// NavNeighbourGrid: a counting sort of the agents into buckets, and a scan of rows of buckets
// outward from an agent's own that keeps the nearest few in order and stops once a row lies
// beyond them.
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
    // Rows of buckets outward from the agent's own, alternately below and above: in a dense
    // crowd the nearest rows fill the list with agents nearer than the farther rows, which the
    // shrunken bound then skips. In a row the buckets within the bound are next to each other,
    // and so are their agents (buckets are stored row by row), so each row is one run of
    // entries: a sparse crowd, whose every bucket in range must be read, pays one run per row
    // instead of one per bucket.
    const double pointX = p.x, pointY = p.y;
    const auto scanRow = [&](int r) {
        const double rowLow = originY + static_cast<double>(r) * bucketSize;
        const double gapY = std::max({0.0, rowLow - pointY, pointY - (rowLow + bucketSize)});
        const double gapYSquared = gapY * gapY;
        if (gapYSquared > skipSquared) return false;
        // The gap in x grows with the distance from the agent's column on either side.
        const auto within = [&](int c) {
            const double columnLow = originX + static_cast<double>(c) * bucketSize;
            const double gapX = std::max({0.0, columnLow - pointX, pointX - (columnLow + bucketSize)});
            return gapX * gapX + gapYSquared <= skipSquared;
        };
        int low = column, high = column;
        if (within(column)) {
            while (low > 0 && within(low - 1)) --low;
            while (high + 1 < columns && within(high + 1)) ++high;
        } else {
            return true;
        }
        const std::size_t rowStart = static_cast<std::size_t>(r) * columns;
        const std::uint32_t first = bucketStart[rowStart + low];
        const std::uint32_t end = bucketStart[rowStart + high + 1];
        if (first == end) return true;
        scanBucket(first, end, self, p, rangeSquared, floorSeparation, maxCount, out);
        if (out.size() == maxCount) {
            // Only an agent nearer than the farthest kept one could still enter the list.
            skipSquared = std::min(skipSquared, static_cast<double>(out.back().distanceSquared) *
                                                    (1.0 + kSkipSlack) + kSkipSlack);
        }
        return true;
    };
    scanRow(row);
    bool below = true, above = true;
    for (int step = 1; below || above; ++step) {
        // A row whose gap is beyond the bound ends the search on its side: the rows past it
        // lie farther still, and the bound only shrinks.
        if (below) below = row - step >= 0 && scanRow(row - step);
        if (above) above = row + step < rows && scanRow(row + step);
    }
}

void NavNeighbourGrid::scanBucket(std::uint32_t first, std::uint32_t end, std::uint32_t self,
                                  const vector3& p, float rangeSquared, float floorSeparation,
                                  std::size_t maxCount, std::vector<NavNeighbour>& out) const {
    for (std::uint32_t k = first; k < end; ++k) {
        const Entry& q = entries[k];
        const float dx = q.x - p.x;
        const float dy = q.y - p.y;
        const NavNeighbour found{q.slot, dx * dx + dy * dy, k};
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
