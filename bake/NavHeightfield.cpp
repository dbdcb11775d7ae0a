// Rasterising triangles into solid spans: each triangle clipped to every column it meets.
#include "bake/NavHeightfield.h"

#include <algorithm>
#include <cmath>

namespace {

/// Voxel numbers are kept well inside 32 bits, so differences of two never overflow.
constexpr double kHighestVoxel = 1073741824.0;

/// Most corners a triangle has once clipped to two slabs: three plus one per clipping line.
constexpr int kMaxClipCorners = 8;

/// Keeps the part of polygon in (count corners of x, y, z) with coordinate axis >= low (side
/// +1) or <= high (side -1); the corners of the kept part go to out. Returns their count.
int clipToHalfPlane(const double (*in)[3], int count, int axis, double bound, double side, double (*out)[3]) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const double* p = in[i];
        const double* q = in[(i + 1) % count];
        const double dp = side * (p[axis] - bound);
        const double dq = side * (q[axis] - bound);
        if (dp >= 0.0) {
            out[kept][0] = p[0];
            out[kept][1] = p[1];
            out[kept][2] = p[2];
            ++kept;
        }
        if ((dp >= 0.0) != (dq >= 0.0)) {
            const double t = dp / (dp - dq);
            for (int k = 0; k < 3; ++k) out[kept][k] = p[k] + (q[k] - p[k]) * t;
            // The crossing lies exactly on the line, whatever the rounding of t.
            out[kept][axis] = bound;
            ++kept;
        }
    }
    return kept;
}

int clipToSlab(const double (*in)[3], int count, int axis, double low, double high, double (*out)[3]) {
    double middle[kMaxClipCorners][3];
    const int n = clipToHalfPlane(in, count, axis, low, 1.0, middle);
    if (n == 0) return 0;
    return clipToHalfPlane(middle, n, axis, high, -1.0, out);
}

double groundArea(const double (*p)[3], int count) {
    double twice = 0.0;
    for (int i = 0; i < count; ++i) {
        const double* a = p[i];
        const double* b = p[(i + 1) % count];
        twice += a[0] * b[1] - b[0] * a[1];
    }
    return std::fabs(twice) * 0.5;
}

std::int32_t voxelOf(double v) {
    return static_cast<std::int32_t>(std::fmin(std::fmax(v, 0.0), kHighestVoxel));
}

}  // namespace

NavHeightfield::NavHeightfield(const NavBakeGrid& grid) : area(grid), heads(grid.columnCount(), -1) {}

std::size_t NavHeightfield::bytes() const {
    return heads.capacity() * sizeof(std::int32_t) + spans.capacity() * sizeof(NavSolidSpan) +
           freeSpans.capacity() * sizeof(std::int32_t);
}

void NavHeightfield::addSpan(std::size_t column, std::int32_t bottom, std::int32_t top, std::uint16_t ground,
                             std::int32_t mergeVoxels) {
    std::int32_t previous = -1;
    std::int32_t current = heads[column];
    // Every span that overlaps or touches the new one is absorbed into it.
    while (current != -1) {
        NavSolidSpan& s = spans[current];
        if (s.bottom > top) break;
        if (s.top < bottom) {
            previous = current;
            current = s.next;
            continue;
        }
        if (s.bottom < bottom) bottom = s.bottom;
        if (std::abs(s.top - top) <= mergeVoxels) {
            ground = std::max(ground, s.ground);
        } else if (s.top > top) {
            ground = s.ground;
        }
        if (s.top > top) top = s.top;
        const std::int32_t next = s.next;
        freeSpans.push_back(current);
        if (previous == -1) {
            heads[column] = next;
        } else {
            spans[previous].next = next;
        }
        current = next;
    }
    std::int32_t index;
    if (!freeSpans.empty()) {
        index = freeSpans.back();
        freeSpans.pop_back();
    } else {
        index = static_cast<std::int32_t>(spans.size());
        spans.push_back(NavSolidSpan{});
    }
    spans[index] = NavSolidSpan{bottom, top, ground, current};
    if (previous == -1) {
        heads[column] = index;
    } else {
        spans[previous].next = index;
    }
}

void NavHeightfield::rasteriseTriangle(const double* a, const double* b, const double* c, std::uint16_t ground,
                                       std::int32_t mergeVoxels) {
    const double triangle[3][3] = {{a[0], a[1], a[2]}, {b[0], b[1], b[2]}, {c[0], c[1], c[2]}};
    const double cs = area.cellSize;
    const double lowX = area.worldX(0);
    const double lowY = area.worldY(0);
    const double minX = std::fmin(a[0], std::fmin(b[0], c[0]));
    const double maxX = std::fmax(a[0], std::fmax(b[0], c[0]));
    const double minY = std::fmin(a[1], std::fmin(b[1], c[1]));
    const double maxY = std::fmax(a[1], std::fmax(b[1], c[1]));
    // Rows and columns from one before to one after the bounds: the clipping decides.
    const double firstRow = std::floor((minY - lowY) / cs) - 1.0;
    const double lastRow = std::floor((maxY - lowY) / cs) + 1.0;
    const double firstColumn = std::floor((minX - lowX) / cs) - 1.0;
    const double lastColumn = std::floor((maxX - lowX) / cs) + 1.0;
    if (lastRow < 0.0 || firstRow >= area.height || lastColumn < 0.0 || firstColumn >= area.width) return;
    const std::int32_t y0 = static_cast<std::int32_t>(std::fmax(firstRow, 0.0));
    const std::int32_t y1 = static_cast<std::int32_t>(std::fmin(lastRow, area.height - 1.0));
    const std::int32_t x0 = static_cast<std::int32_t>(std::fmax(firstColumn, 0.0));
    const std::int32_t x1 = static_cast<std::int32_t>(std::fmin(lastColumn, area.width - 1.0));
    const bool upright = groundArea(triangle, 3) == 0.0;
    // Pieces smaller than this share of a cell are rounding at a cell line, not coverage.
    const double leastArea = cs * cs * 1e-9;

    double row[kMaxClipCorners][3];
    double cell[kMaxClipCorners][3];
    for (std::int32_t y = y0; y <= y1; ++y) {
        const int rowCount = clipToSlab(triangle, 3, 1, area.worldY(y), area.worldY(y + 1), row);
        if (rowCount == 0) continue;
        for (std::int32_t x = x0; x <= x1; ++x) {
            const int n = clipToSlab(row, rowCount, 0, area.worldX(x), area.worldX(x + 1), cell);
            if (n == 0) continue;
            if (!upright && groundArea(cell, n) <= leastArea) continue;
            double low = cell[0][2];
            double high = cell[0][2];
            for (int k = 1; k < n; ++k) {
                low = std::fmin(low, cell[k][2]);
                high = std::fmax(high, cell[k][2]);
            }
            const std::int32_t bottom = voxelOf(std::floor((low - area.originZ) / area.cellHeight));
            std::int32_t top = voxelOf(std::ceil((high - area.originZ) / area.cellHeight));
            if (top <= bottom) top = bottom + 1;
            addSpan(static_cast<std::size_t>(y) * area.width + x, bottom, top, ground, mergeVoxels);
        }
    }
}

void NavHeightfield::walkOntoLowObstacles(std::int32_t climb) {
    for (std::int32_t& head : heads) {
        bool belowWalkable = false;
        std::uint16_t belowGround = 0;
        std::int32_t belowTop = 0;
        for (std::int32_t i = head; i != -1; i = spans[i].next) {
            NavSolidSpan& s = spans[i];
            // What the span was before this pass decides for the next one up, so a stack of
            // low obstacles does not climb itself into a wall.
            const bool wasWalkable = s.ground != 0;
            const std::uint16_t wasGround = s.ground;
            if (!wasWalkable && belowWalkable && s.top - belowTop <= climb) s.ground = belowGround;
            belowWalkable = wasWalkable;
            belowGround = wasGround;
            belowTop = s.top;
        }
    }
}
