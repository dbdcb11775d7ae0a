// Span bounds per tile: the columns each triangle touches, less those where a lower-numbered
// neighbour's piece takes its piece into one span.
#include "bake/NavSpanBounds.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

/// How far, in cells, the columns counted as touched reach past a triangle's exact extent, so
/// that a piece the rasteriser cuts at a cell line is never left out by rounding.
constexpr double kTouchSlack = 1e-6;
/// How far, in cells, inside a column and from the ends of an edge a stretch of that edge must
/// run for the two pieces on it to be counted as one span.
constexpr double kShareMargin = 1e-2;
/// Least sine of every corner angle (in the ground plane) of a face whose pieces near a shared
/// edge are large enough to keep: with kShareMargin, a half disc of radius 1e-4 cells.
constexpr double kLeastSine = 1e-2;
/// Cells along a side of a sampler bucket (as NavSurfaceSampler).
constexpr double kBucketCells = 8.0;

struct EdgeEntry {
    std::uint32_t low;
    std::uint32_t high;
    std::uint32_t triangle;
    std::uint8_t side;
};

/// The triangle's corners in cell units of the layout's grid.
struct CellTriangle {
    double x[3];
    double y[3];
};

/// The x range of the triangle within the row slab [y0, y1]; false when they do not meet.
bool slabRange(const CellTriangle& t, double y0, double y1, double& low, double& high) {
    low = INFINITY;
    high = -INFINITY;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        if (t.y[i] >= y0 && t.y[i] <= y1) {
            low = std::fmin(low, t.x[i]);
            high = std::fmax(high, t.x[i]);
        }
        const double dy = t.y[j] - t.y[i];
        if (dy == 0.0) continue;
        for (const double line : {y0, y1}) {
            const double s = (line - t.y[i]) / dy;
            if (s > 0.0 && s < 1.0) {
                const double x = t.x[i] + s * (t.x[j] - t.x[i]);
                low = std::fmin(low, x);
                high = std::fmax(high, x);
            }
        }
    }
    return low <= high;
}

/// Columns [first, last] where the edge from corner i to the next runs, within row j, at least
/// kShareMargin inside the column and from both of its ends; false for none.
bool sharedColumns(const CellTriangle& t, int i, double row, double& first, double& last) {
    const int j = (i + 1) % 3;
    const double dx = t.x[j] - t.x[i];
    const double dy = t.y[j] - t.y[i];
    const double length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 2.0 * kShareMargin)) return false;
    double s0 = kShareMargin / length;
    double s1 = 1.0 - s0;
    const double y0 = row + kShareMargin;
    const double y1 = row + 1.0 - kShareMargin;
    if (dy == 0.0) {
        if (t.y[i] < y0 || t.y[i] > y1) return false;
    } else {
        double a = (y0 - t.y[i]) / dy;
        double b = (y1 - t.y[i]) / dy;
        if (a > b) std::swap(a, b);
        s0 = std::fmax(s0, a);
        s1 = std::fmin(s1, b);
    }
    if (!(s0 <= s1)) return false;
    const double xa = t.x[i] + s0 * dx;
    const double xb = t.x[i] + s1 * dx;
    first = std::ceil(std::fmin(xa, xb) - 1.0 + kShareMargin);
    last = std::floor(std::fmax(xa, xb) - kShareMargin);
    return first <= last;
}

/// Whether the pieces of the triangle with world corners a, b, c near any of its edges are
/// always kept by the rasteriser: upright by the rasteriser's own test (its ground area, summed
/// as NavHeightfield sums it, exactly zero: then every piece is kept, however thin), or with
/// every corner angle's sine at least kLeastSine. World coordinates, not cell units: shifting
/// to the grid's origin could round a sliver's tiny area to zero.
bool keepsItsPieces(const double* a, const double* b, const double* c) {
    const double* p[3] = {a, b, c};
    double twice = 0.0;
    for (int i = 0; i < 3; ++i) twice += p[i][0] * p[(i + 1) % 3][1] - p[(i + 1) % 3][0] * p[i][1];
    if (std::fabs(twice) * 0.5 == 0.0) return true;
    const double cross = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
    for (int i = 0; i < 3; ++i) {
        const double* o = p[i];
        const double* u = p[(i + 1) % 3];
        const double* v = p[(i + 2) % 3];
        const double lu = std::hypot(u[0] - o[0], u[1] - o[1]);
        const double lv = std::hypot(v[0] - o[0], v[1] - o[1]);
        if (!(std::fabs(cross) >= kLeastSine * lu * lv)) return false;
    }
    return true;
}

/// Length of the union of up to three closed integer intervals clipped to [low, high].
double unionLength(const double (*intervals)[2], int count, double low, double high) {
    std::array<std::array<double, 2>, 3> clipped;
    int n = 0;
    for (int k = 0; k < count; ++k) {
        const double a = std::fmax(intervals[k][0], low);
        const double b = std::fmin(intervals[k][1], high);
        if (a <= b) clipped[n++] = {a, b};
    }
    for (int k = 1; k < n; ++k) {
        for (int j = k; j > 0 && clipped[j][0] < clipped[j - 1][0]; --j) std::swap(clipped[j], clipped[j - 1]);
    }
    double total = 0.0;
    double reached = -INFINITY;
    for (int k = 0; k < n; ++k) {
        const double a = std::fmax(clipped[k][0], reached);
        if (clipped[k][1] >= a) total += clipped[k][1] - a + 1.0;
        reached = std::fmax(reached, clipped[k][1] + 1.0);
    }
    return total;
}

}  // namespace

std::vector<NavTileSpanBounds> tileSpanBounds(const NavTileLayout& layout, const double* vertices,
                                              const std::uint32_t* triangles, std::size_t triangleCount,
                                              const std::vector<std::uint8_t>& walkable) {
    const std::size_t tileCount = static_cast<std::size_t>(layout.tilesX * layout.tilesY);
    std::vector<NavTileSpanBounds> bounds(tileCount);
    std::vector<double> nonWalkable(tileCount, 0.0);
    const NavBakeGrid& grid = layout.grid;
    const auto cellTriangle = [&](std::size_t t) {
        CellTriangle c;
        for (int k = 0; k < 3; ++k) {
            const double* p = vertices + 3 * static_cast<std::size_t>(triangles[3 * t + k]);
            c.x[k] = (p[0] - grid.originX) / grid.cellSize;
            c.y[k] = (p[1] - grid.originY) / grid.cellSize;
        }
        return c;
    };

    // Which sides of each triangle a lower-numbered neighbour takes in: bit k for any
    // neighbour, bit 3 + k for one of the same kind (walkable or not).
    std::vector<std::uint8_t> taken(triangleCount, 0);
    {
        std::vector<EdgeEntry> edges;
        edges.reserve(3 * triangleCount);
        for (std::size_t t = 0; t < triangleCount; ++t) {
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t a = triangles[3 * t + k];
                const std::uint32_t b = triangles[3 * t + (k + 1) % 3];
                if (a == b) continue;
                edges.push_back(EdgeEntry{std::min(a, b), std::max(a, b), static_cast<std::uint32_t>(t),
                                          static_cast<std::uint8_t>(k)});
            }
        }
        std::sort(edges.begin(), edges.end(), [](const EdgeEntry& p, const EdgeEntry& q) {
            if (p.low != q.low) return p.low < q.low;
            if (p.high != q.high) return p.high < q.high;
            return p.triangle < q.triangle;
        });
        for (std::size_t first = 0; first < edges.size();) {
            std::size_t end = first;
            while (end < edges.size() && edges[end].low == edges[first].low &&
                   edges[end].high == edges[first].high)
                ++end;
            bool anyKeeper = false;
            bool kindKeeper[2] = {false, false};
            for (std::size_t e = first; e < end;) {
                // Entries of one triangle (a side used twice) take nothing from each other.
                std::size_t same = e;
                while (same < end && edges[same].triangle == edges[e].triangle) ++same;
                const std::uint32_t t = edges[e].triangle;
                const int kind = walkable[t] ? 1 : 0;
                for (std::size_t k = e; k < same; ++k) {
                    if (anyKeeper) taken[t] |= static_cast<std::uint8_t>(1u << edges[k].side);
                    if (kindKeeper[kind]) taken[t] |= static_cast<std::uint8_t>(8u << edges[k].side);
                }
                const double* corners[3];
                for (int k = 0; k < 3; ++k) corners[k] = vertices + 3 * static_cast<std::size_t>(triangles[3 * t + k]);
                if (keepsItsPieces(corners[0], corners[1], corners[2])) {
                    anyKeeper = true;
                    kindKeeper[kind] = true;
                }
                e = same;
            }
            first = end;
        }
    }

    const double tc = layout.tileCells;
    const double border = layout.border;
    const auto tileLow = [&](std::int64_t tile) { return static_cast<double>(tile) * tc - border; };
    const auto tileHigh = [&](std::int64_t tile, std::int32_t cells) {
        return std::fmin(static_cast<double>(tile) * tc + tc, static_cast<double>(cells)) + border - 1.0;
    };
    const auto firstTile = [&](double cell, std::int64_t count) {
        return static_cast<std::int64_t>(std::fmin(std::fmax(std::floor((cell - border) / tc), 0.0), count - 1.0));
    };
    const auto lastTile = [&](double cell, std::int64_t count) {
        return static_cast<std::int64_t>(std::fmin(std::fmax(std::floor((cell + border) / tc), 0.0), count - 1.0));
    };
    for (std::size_t t = 0; t < triangleCount; ++t) {
        const CellTriangle c = cellTriangle(t);
        const double minY = std::fmin(c.y[0], std::fmin(c.y[1], c.y[2]));
        const double maxY = std::fmax(c.y[0], std::fmax(c.y[1], c.y[2]));
        const double minX = std::fmin(c.x[0], std::fmin(c.x[1], c.x[2]));
        const double maxX = std::fmax(c.x[0], std::fmax(c.x[1], c.x[2]));
        // Rows and columns beyond the level's grid are counted too: a tile's border reaches
        // past it, and an upright face on the grid's edge line has pieces on both sides.
        const double row0 = std::floor(minY - kTouchSlack);
        const double row1 = std::floor(maxY + kTouchSlack);
        const bool walks = walkable[t] != 0;
        for (double row = row0; row <= row1; ++row) {
            double low, high;
            if (!slabRange(c, row - kTouchSlack, row + 1.0 + kTouchSlack, low, high)) continue;
            const double first = std::floor(low - kTouchSlack);
            const double last = std::floor(high + kTouchSlack);
            if (first > last) continue;
            double anyTaken[3][2], kindTaken[3][2];
            int anyCount = 0, kindCount = 0;
            for (int k = 0; k < 3; ++k) {
                if (!(taken[t] & (9u << k))) continue;
                double a, b;
                if (!sharedColumns(c, k, row, a, b)) continue;
                if (taken[t] & (1u << k)) {
                    anyTaken[anyCount][0] = a;
                    anyTaken[anyCount++][1] = b;
                }
                if (taken[t] & (8u << k)) {
                    kindTaken[kindCount][0] = a;
                    kindTaken[kindCount++][1] = b;
                }
            }
            for (std::int64_t ty = firstTile(row, layout.tilesY); ty <= lastTile(row, layout.tilesY); ++ty) {
                if (row < tileLow(ty) || row > tileHigh(ty, grid.height)) continue;
                for (std::int64_t tx = firstTile(first, layout.tilesX); tx <= lastTile(last, layout.tilesX);
                     ++tx) {
                    const double x0 = std::fmax(first, tileLow(tx));
                    const double x1 = std::fmin(last, tileHigh(tx, grid.width));
                    if (x0 > x1) continue;
                    const double touched = x1 - x0 + 1.0;
                    NavTileSpanBounds& b = bounds[static_cast<std::size_t>(ty * layout.tilesX + tx)];
                    b.solid += touched - unionLength(anyTaken, anyCount, x0, x1);
                    const double own = touched - unionLength(kindTaken, kindCount, x0, x1);
                    if (walks)
                        b.walkable += own;
                    else
                        nonWalkable[static_cast<std::size_t>(ty * layout.tilesX + tx)] += own;
                }
            }
        }
        if (!walks) continue;
        // The sampler lists a walkable face in every bucket its bounds, a cell wider each way,
        // reach within the tile (as NavSurfaceSampler clamps them).
        const auto bucketRange = [](double low, double high, double cells, double& first, double& last) {
            if (high < 0.0 || low > cells + 1.0) return false;
            const double top = std::floor((cells + kBucketCells - 1.0) / kBucketCells);
            first = std::fmin(std::fmax(std::floor(low / kBucketCells), 0.0), top);
            last = std::fmin(std::fmax(std::floor(high / kBucketCells), 0.0), top);
            return true;
        };
        for (std::int64_t ty = firstTile(minY - 1.0, layout.tilesY); ty <= lastTile(maxY + 1.0, layout.tilesY);
             ++ty) {
            const double y0 = tileLow(ty);
            double by0, by1;
            if (!bucketRange(minY - 1.0 - y0, maxY + 1.0 - y0, tileHigh(ty, grid.height) - y0 + 1.0, by0, by1))
                continue;
            for (std::int64_t tx = firstTile(minX - 1.0, layout.tilesX);
                 tx <= lastTile(maxX + 1.0, layout.tilesX); ++tx) {
                const double x0 = tileLow(tx);
                double bx0, bx1;
                if (!bucketRange(minX - 1.0 - x0, maxX + 1.0 - x0, tileHigh(tx, grid.width) - x0 + 1.0, bx0, bx1))
                    continue;
                bounds[static_cast<std::size_t>(ty * layout.tilesX + tx)].bucketEntries +=
                    (bx1 - bx0 + 1.0) * (by1 - by0 + 1.0);
            }
        }
    }
    // A span over a walkable one may be lifted onto its level (a kerb), at most one per
    // walkable span and at most every span without a walkable face.
    for (std::size_t k = 0; k < tileCount; ++k) {
        NavTileSpanBounds& b = bounds[k];
        b.walkable = std::fmin(b.walkable + std::fmin(b.walkable, nonWalkable[k]), b.solid);
    }
    return bounds;
}
