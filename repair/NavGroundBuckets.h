// NavGroundBuckets: points sorted into square buckets of the ground plane, so that the points
// near a segment are found by visiting the few buckets the segment passes, not every point.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class NavGroundBuckets {
public:
    /// Buckets the points (xs[i], ys[i]), i < count; every coordinate must be finite. The
    /// bucket side is bucketSize, raised where needed so that no more than about 2^20 buckets
    /// span the points along x or y (and to 1 when the points all coincide).
    NavGroundBuckets(const double* xs, const double* ys, std::size_t count, double bucketSize);

    /// Calls visit(i) once for every point i that may lie within reach of the ground segment
    /// from (ax, ay) to (bx, by), in ascending bucket and, within a bucket, ascending index.
    /// Every point within reach is visited; others may be. A point is a segment with a == b.
    template <class Visit>
    void forEachNearSegment(double ax, double ay, double bx, double by, double reach,
                            Visit visit) const;

private:
    /// The bucket column or row of a coordinate, clamped to [0, cells - 1]; -1 below the
    /// first and `cells` past the last, so that a range wholly outside is seen as empty.
    static std::int64_t cellOf(double value, double origin, double side, std::int64_t cells);
    /// The entries of bucket key range [first, last], as a range of `order`.
    std::pair<std::size_t, std::size_t> entries(std::int64_t first, std::int64_t last) const;

    double originX = 0.0, originY = 0.0, side = 1.0;
    std::int64_t columns = 1, rows = 1;
    std::vector<std::int64_t> keys;    // sorted: row * columns + column
    std::vector<std::uint32_t> order;  // the point index of each key
};

template <class Visit>
void NavGroundBuckets::forEachNearSegment(double ax, double ay, double bx, double by, double reach,
                                          Visit visit) const {
    if (keys.empty()) return;
    // Half a bucket of slack on every bound absorbs the rounding of the clipping below, so a
    // point within reach is never cut off by an ulp.
    const double slack = reach + 0.5 * side;
    const double lowY = (ay < by ? ay : by) - slack, highY = (ay < by ? by : ay) + slack;
    const std::int64_t firstRow = cellOf(lowY, originY, side, rows);
    const std::int64_t lastRow = cellOf(highY, originY, side, rows);
    const std::int64_t endRow = lastRow < rows ? lastRow : rows - 1;
    for (std::int64_t row = firstRow < 0 ? 0 : firstRow; row <= endRow; ++row) {
        // Rows without points are passed over in one search, so that long segments over
        // fine buckets cost what the points near them cost.
        const auto next = std::lower_bound(keys.begin(), keys.end(), row * columns);
        if (next == keys.end()) return;
        if (*next / columns > row) {
            row = *next / columns - 1;
            continue;
        }
        // The part of the segment whose y lies within this row's strip (widened by the slack).
        double fromX = ax < bx ? ax : bx, toX = ax < bx ? bx : ax;
        const double stripLow = originY + static_cast<double>(row) * side - slack;
        const double stripHigh = originY + static_cast<double>(row + 1) * side + slack;
        if (ay != by) {
            double t0 = (stripLow - ay) / (by - ay), t1 = (stripHigh - ay) / (by - ay);
            if (t0 > t1) std::swap(t0, t1);
            t0 = t0 < 0.0 ? 0.0 : (t0 > 1.0 ? 1.0 : t0);
            t1 = t1 < 0.0 ? 0.0 : (t1 > 1.0 ? 1.0 : t1);
            const double x0 = ax + t0 * (bx - ax), x1 = ax + t1 * (bx - ax);
            fromX = x0 < x1 ? x0 : x1;
            toX = x0 < x1 ? x1 : x0;
        }
        const std::int64_t firstColumn = cellOf(fromX - slack, originX, side, columns);
        const std::int64_t lastColumn = cellOf(toX + slack, originX, side, columns);
        if (lastColumn < 0 || firstColumn >= columns) continue;
        const std::pair<std::size_t, std::size_t> range =
            entries(row * columns + (firstColumn < 0 ? 0 : firstColumn),
                    row * columns + (lastColumn >= columns ? columns - 1 : lastColumn));
        for (std::size_t k = range.first; k < range.second; ++k)
            visit(static_cast<std::size_t>(order[k]));
    }
}
