// NavNeighbourGrid: a counting sort of the slots into buckets, and a scan of the 3 x 3 buckets
// around an agent that keeps the nearest few in order.
#include "crowd/NavNeighbourGrid.h"

#include <algorithm>
#include <cmath>

namespace {

/// Buckets per agent allowed before the buckets are widened: sparse agents over a huge level
/// should not cost a huge empty grid.
constexpr double kBucketsPerAgent = 4.0;
/// Buckets always allowed, however few agents there are.
constexpr double kMinimumBucketLimit = 1024.0;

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
    slots.resize(n);
    // Filling in slot order keeps each bucket sorted by slot.
    fillCursor.assign(bucketStart.begin(), bucketStart.end() - 1);
    for (std::size_t i = 0; i < n; ++i) {
        slots[fillCursor[bucketOfSlot[i]]++] = static_cast<std::uint32_t>(i);
    }
}

void NavNeighbourGrid::findNeighbours(std::uint32_t self, const std::vector<vector3>& positions,
                                      float range, float floorSeparation, std::size_t maxCount,
                                      std::vector<NavNeighbour>& out) const {
    out.clear();
    if (maxCount == 0 || columns == 0) return;
    const vector3& p = positions[self];
    const float rangeSquared = range * range;
    const int column = bucketColumn(p.x);
    const int row = bucketRow(p.y);
    for (int r = std::max(row - 1, 0); r <= std::min(row + 1, rows - 1); ++r) {
        for (int c = std::max(column - 1, 0); c <= std::min(column + 1, columns - 1); ++c) {
            const std::size_t b = static_cast<std::size_t>(r) * columns + c;
            for (std::uint32_t k = bucketStart[b]; k < bucketStart[b + 1]; ++k) {
                const std::uint32_t other = slots[k];
                if (other == self) continue;
                const vector3& q = positions[other];
                if (!(std::fabs(q.z - p.z) <= floorSeparation)) continue;
                const float dx = q.x - p.x;
                const float dy = q.y - p.y;
                const NavNeighbour found{other, dx * dx + dy * dy};
                if (!(found.distanceSquared < rangeSquared)) continue;
                if (out.size() == maxCount) {
                    if (!nearerThan(found, out.back())) continue;
                    out.pop_back();
                }
                // Insertion keeps the short list sorted without sorting it afterwards.
                auto at = std::upper_bound(out.begin(), out.end(), found, nearerThan);
                out.insert(at, found);
            }
        }
    }
}
