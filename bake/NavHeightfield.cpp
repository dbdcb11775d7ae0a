// Rasterising triangles into solid spans: each triangle clipped to every column it meets.
#include "bake/NavHeightfield.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

/// Voxel numbers are kept well inside 32 bits, so differences of two never overflow.
constexpr double kHighestVoxel = 1073741824.0;

/// Most corners a triangle has once clipped to two slabs: three plus one per clipping line.
constexpr int kMaxClipCorners = 8;

/// Cuts polygon in at coordinate axis = bound: the part at or below the line to below, the part
/// at or above it to above (corners on the line go to both). Counts go to belowCount, aboveCount.
void splitAt(const double (*in)[3], int count, int axis, double bound, double (*below)[3], int& belowCount,
             double (*above)[3], int& aboveCount) {
    belowCount = 0;
    aboveCount = 0;
    for (int i = 0, j = count - 1; i < count; j = i, ++i) {
        const double* p = in[j];
        const double* q = in[i];
        const double dp = p[axis] - bound;
        const double dq = q[axis] - bound;
        // The edge from p to q: first its crossing of the line, then q itself.
        if ((dp < 0.0 && dq > 0.0) || (dp > 0.0 && dq < 0.0)) {
            const double t = dp / (dp - dq);
            double* b = below[belowCount++];
            for (int k = 0; k < 3; ++k) b[k] = p[k] + (q[k] - p[k]) * t;
            // The crossing lies exactly on the line, whatever the rounding of t.
            b[axis] = bound;
            double* a = above[aboveCount++];
            a[0] = b[0];
            a[1] = b[1];
            a[2] = b[2];
        }
        if (dq <= 0.0) {
            double* b = below[belowCount++];
            b[0] = q[0];
            b[1] = q[1];
            b[2] = q[2];
        }
        if (dq >= 0.0) {
            double* a = above[aboveCount++];
            a[0] = q[0];
            a[1] = q[1];
            a[2] = q[2];
        }
    }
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

NavHeightfield::NavHeightfield(const NavBakeGrid& grid, std::size_t expectedSpans)
    : area(grid), heads(grid.columnCount(), -1) {
    spans.reserve(expectedSpans);
}

std::size_t NavHeightfield::bytes() const {
    return heads.capacity() * sizeof(std::int32_t) + spans.capacity() * sizeof(NavSolidSpan);
}

void NavHeightfield::addSpan(std::size_t column, std::int32_t bottom, std::int32_t top, std::uint16_t ground,
                             bool closed, bool openBelow, std::int32_t mergeVoxels) {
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
        if (s.bottom < bottom) {
            bottom = s.bottom;
            openBelow = s.openBelow;
        } else if (s.bottom == bottom) {
            openBelow = openBelow || s.openBelow;
        }
        if (std::abs(s.top - top) <= mergeVoxels) {
            ground = std::max(ground, s.ground);
            closed = closed || s.closed;
        } else if (s.top > top) {
            ground = s.ground;
            closed = s.closed;
        }
        if (s.top > top) top = s.top;
        const std::int32_t next = s.next;
        freeSpan(current);
        if (previous == -1) {
            heads[column] = next;
        } else {
            spans[previous].next = next;
        }
        current = next;
    }
    std::int32_t index;
    if (freeHead != -1) {
        index = freeHead;
        freeHead = spans[index].next;
        --freeCount;
    } else {
        index = static_cast<std::int32_t>(spans.size());
        spans.push_back(NavSolidSpan{});
    }
    spans[index] = NavSolidSpan{bottom, top, ground, closed, openBelow, current};
    if (previous == -1) {
        heads[column] = index;
    } else {
        spans[previous].next = index;
    }
}

void NavHeightfield::rasteriseTriangle(const double* a, const double* b, const double* c,
                                       std::uint16_t ground, int facing, std::int32_t mergeVoxels) {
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

    // Cut the triangle row by row and each row column by column: what lies beyond a cell's
    // far line is the rest for the next one, so every cut is made once.
    double rest[kMaxClipCorners][3];
    double row[kMaxClipCorners][3];
    double cell[kMaxClipCorners][3];
    double rowRest[kMaxClipCorners][3];
    double scratch[kMaxClipCorners][3];
    int restCount = 3;
    std::memcpy(rest, triangle, sizeof triangle);
    int dropped = 0;
    // Everything under the first row is not part of the grid.
    splitAt(rest, restCount, 1, area.worldY(y0), scratch, dropped, row, restCount);
    std::memcpy(rest, row, sizeof(double) * 3 * restCount);
    for (std::int32_t y = y0; y <= y1 && restCount > 0; ++y) {
        int rowCount = 0;
        int nextCount = 0;
        splitAt(rest, restCount, 1, area.worldY(y + 1), row, rowCount, scratch, nextCount);
        std::memcpy(rest, scratch, sizeof(double) * 3 * nextCount);
        restCount = nextCount;
        if (rowCount == 0) continue;
        double rowLow = row[0][0];
        for (int k = 1; k < rowCount; ++k) rowLow = row[k][0] < rowLow ? row[k][0] : rowLow;
        std::int32_t x = static_cast<std::int32_t>(std::floor((rowLow - lowX) / cs));
        x = x < x0 ? x0 : x;
        int rowRestCount = 0;
        splitAt(row, rowCount, 0, area.worldX(x), scratch, dropped, rowRest, rowRestCount);
        for (; x <= x1 && rowRestCount > 0; ++x) {
            int n = 0;
            int beyond = 0;
            splitAt(rowRest, rowRestCount, 0, area.worldX(x + 1), cell, n, scratch, beyond);
            std::memcpy(rowRest, scratch, sizeof(double) * 3 * beyond);
            rowRestCount = beyond;
            if (n == 0) continue;
            if (!upright && groundArea(cell, n) <= leastArea) continue;
            double bottomZ = cell[0][2];
            double topZ = cell[0][2];
            for (int k = 1; k < n; ++k) {
                bottomZ = cell[k][2] < bottomZ ? cell[k][2] : bottomZ;
                topZ = cell[k][2] > topZ ? cell[k][2] : topZ;
            }
            const std::int32_t bottom = voxelOf(std::floor((bottomZ - area.originZ) / area.cellHeight));
            std::int32_t top = voxelOf(std::ceil((topZ - area.originZ) / area.cellHeight));
            if (top <= bottom) top = bottom + 1;
            addSpan(static_cast<std::size_t>(y) * area.width + x, bottom, top, ground, facing<0, facing> 0,
                    mergeVoxels);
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

void NavHeightfield::fillClosedSpaces() {
    for (std::int32_t head : heads) {
        for (std::int32_t i = head; i != -1; i = spans[i].next) {
            NavSolidSpan& s = spans[i];
            // Absorbing the next span may close this one again: a stack of slabs fills at once.
            while (s.closed && s.next != -1 && spans[s.next].openBelow) {
                const std::int32_t above = s.next;
                s.top = spans[above].top;
                s.ground = spans[above].ground;
                s.closed = spans[above].closed;
                s.next = spans[above].next;
                freeSpan(above);
            }
        }
    }
}
