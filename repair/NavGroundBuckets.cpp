// NavGroundBuckets: one sort of the points by bucket; a query is one binary search per row.
#include "repair/NavGroundBuckets.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

/// Buckets along one axis at most: keeps row * columns + column well inside 64 bits.
constexpr double kMostCellsPerAxis = 1048576.0;

}  // namespace

// Gives each point the key of its bucket, then sorts the point indices by key, so keys and order
// run in parallel and a span of buckets in one row is one contiguous range.
NavGroundBuckets::NavGroundBuckets(const double* xs, const double* ys, std::size_t count,
                                   double bucketSize) {
    // With no points keys stays empty, which forEachNearSegment tests before anything else.
    if (count == 0) return;
    double minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
    for (std::size_t i = 1; i < count; ++i) {
        minX = std::min(minX, xs[i]);
        maxX = std::max(maxX, xs[i]);
        minY = std::min(minY, ys[i]);
        maxY = std::max(maxY, ys[i]);
    }
    originX = minX;
    originY = minY;
    const double extent = std::max(maxX - minX, maxY - minY);
    side = bucketSize;
    // An extent of 2097152 with bucketSize 1 gives side 2. The negated test also replaces a NaN
    // bucketSize.
    if (!(side >= extent / kMostCellsPerAxis)) side = extent / kMostCellsPerAxis;
    if (!(side > 0.0) || !std::isfinite(side))
        side = extent > 0.0 && std::isfinite(extent) ? extent : 1.0;
    // The extra one makes room for the largest coordinate: width 10 with side 5 gives 3 columns,
    // and x = maxX falls in column 2.
    columns = static_cast<std::int64_t>((maxX - minX) / side) + 1;
    rows = static_cast<std::int64_t>((maxY - minY) / side) + 1;

    std::vector<std::int64_t> pointKeys(count);
    for (std::size_t i = 0; i < count; ++i) {
        pointKeys[i] =
            cellOf(ys[i], originY, side, rows) * columns + cellOf(xs[i], originX, side, columns);
    }
    order.resize(count);
    std::iota(order.begin(), order.end(), 0u);
    // Stability keeps equal keys in ascending point index, the visiting order the header promises.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return pointKeys[a] < pointKeys[b]; });
    keys.resize(count);
    for (std::size_t k = 0; k < count; ++k) keys[k] = pointKeys[order[k]];
}

std::int64_t NavGroundBuckets::cellOf(double value, double origin, double side,
                                      std::int64_t cells) {
    // The range is tested while still a double, because casting a value too large for the integer
    // is undefined.
    const double cell = std::floor((value - origin) / side);
    if (cell < 0.0) return -1;
    if (!(cell < static_cast<double>(cells))) return cells;
    return static_cast<std::int64_t>(cell);
}

std::pair<std::size_t, std::size_t> NavGroundBuckets::entries(std::int64_t first,
                                                              std::int64_t last) const {
    // Both ends are inclusive; when no key lies between them the two positions coincide and the
    // range is empty.
    const auto begin = std::lower_bound(keys.begin(), keys.end(), first);
    const auto end = std::upper_bound(begin, keys.end(), last);
    return {static_cast<std::size_t>(begin - keys.begin()),
            static_cast<std::size_t>(end - keys.begin())};
}
