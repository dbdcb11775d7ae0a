// Seeded triangle soups with the flaws exporters make, for the repair tests: a floor of unit
// squares cut into two tiles whose shared border is moved by a small gap, a row of double-width
// squares whose long sides meet two short ones (T-junctions), a share of triangles mirrored, and
// optionally a second floor above the first that must never be taken for a neighbour.
#pragma once

#include "mesh/NavMeshCore.h"

#include <cstdint>
#include <algorithm>
#include <random>
#include <vector>

namespace flawedsoup {

struct Soup {
    std::vector<double> vertices;         // x, y, z per row
    std::vector<std::int64_t> triangles;  // three rows per triangle
    std::size_t vertexCount() const { return vertices.size() / 3; }
    std::size_t triangleCount() const { return triangles.size() / 3; }
};

struct Flaws {
    int columns = 8, rows = 6;
    double gap = 0.0;            // the right tile's border corners moved by this much
    bool wideTopRow = false;     // the top row made of 2 x 1 rectangles (T-junctions)
    double mirroredShare = 0.0;  // share of triangles with corners 1 and 2 swapped
    bool upperFloor = false;     // a copy of the floor 3 units higher
    double offset = 0.0;         // added to x and y: far from the origin floats are coarse
    bool shuffled = false;       // rows and triangles in a seeded order
};

/// The soup for a seed. Heights rise gently with x so that no two floors share a plane.
inline Soup makeSoup(unsigned seed, const Flaws& flaws) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Soup soup;
    auto vertex = [&](double x, double y, double z) {
        soup.vertices.insert(soup.vertices.end(), {x + flaws.offset, y + flaws.offset, z});
        return static_cast<std::int64_t>(soup.vertexCount() - 1);
    };
    const int split = flaws.columns / 2;
    for (int floor = 0; floor < (flaws.upperFloor ? 2 : 1); ++floor) {
        const double lift = 3.0 * floor;
        // Corner (i, j) of the left tile, and of the right tile (its own copy on the border).
        std::vector<std::int64_t> left((flaws.columns + 1) * (flaws.rows + 1), -1), right(left);
        for (int j = 0; j <= flaws.rows; ++j) {
            for (int i = 0; i <= flaws.columns; ++i) {
                const double z = lift + 0.05 * i;
                const std::size_t k = static_cast<std::size_t>(j * (flaws.columns + 1) + i);
                if (i <= split) left[k] = vertex(i, j, z);
                if (i > split) right[k] = vertex(i, j, z);
                if (i == split)
                    right[k] = flaws.gap == 0.0 ? left[k] : vertex(i + flaws.gap, j + flaws.gap, z);
            }
        }
        auto corner = [&](int i, int j, bool rightTile) {
            const std::size_t k = static_cast<std::size_t>(j * (flaws.columns + 1) + i);
            return rightTile ? right[k] : left[k];
        };
        auto square = [&](int i0, int j, int width) {
            const bool rightTile = i0 >= split;
            const std::int64_t a = corner(i0, j, rightTile), b = corner(i0, j + 1, rightTile);
            const std::int64_t c = corner(i0 + width, j, rightTile),
                               d = corner(i0 + width, j + 1, rightTile);
            soup.triangles.insert(soup.triangles.end(), {a, b, c, c, b, d});
        };
        for (int j = 0; j < flaws.rows; ++j) {
            const bool wide = flaws.wideTopRow && j == flaws.rows - 1;
            for (int i = 0; i < flaws.columns;) {
                // A wide square may not straddle the tiles' border.
                const int width =
                    wide && i + 2 <= flaws.columns && (i + 2 <= split || i >= split) ? 2 : 1;
                square(i, j, width);
                i += width;
            }
        }
    }
    for (std::size_t t = 0; t < soup.triangleCount(); ++t) {
        if (unit(random) < flaws.mirroredShare)
            std::swap(soup.triangles[3 * t + 1], soup.triangles[3 * t + 2]);
    }
    if (flaws.shuffled) {
        std::vector<std::int64_t> rowOrder(soup.vertexCount());
        for (std::size_t v = 0; v < rowOrder.size(); ++v)
            rowOrder[v] = static_cast<std::int64_t>(v);
        std::shuffle(rowOrder.begin(), rowOrder.end(), random);
        std::vector<double> moved(soup.vertices.size());
        std::vector<std::int64_t> newRow(rowOrder.size());
        for (std::size_t v = 0; v < rowOrder.size(); ++v) {
            newRow[static_cast<std::size_t>(rowOrder[v])] = static_cast<std::int64_t>(v);
            for (int k = 0; k < 3; ++k)
                moved[3 * v + k] = soup.vertices[3 * static_cast<std::size_t>(rowOrder[v]) + k];
        }
        soup.vertices = moved;
        for (std::int64_t& index : soup.triangles) index = newRow[static_cast<std::size_t>(index)];
        std::vector<std::size_t> triangleOrder(soup.triangleCount());
        for (std::size_t t = 0; t < triangleOrder.size(); ++t) triangleOrder[t] = t;
        std::shuffle(triangleOrder.begin(), triangleOrder.end(), random);
        std::vector<std::int64_t> reordered;
        for (std::size_t t : triangleOrder) {
            reordered.insert(reordered.end(), soup.triangles.begin() + 3 * t,
                             soup.triangles.begin() + 3 * t + 3);
        }
        soup.triangles = reordered;
    }
    return soup;
}

/// A soup of the given vertices and 0-based corner indices (as levels::readObj reads them).
inline Soup soupOf(const std::vector<vector3>& vertices,
                   const std::vector<std::uint32_t>& corners) {
    Soup soup;
    for (const vector3& v : vertices) soup.vertices.insert(soup.vertices.end(), {v.x, v.y, v.z});
    soup.triangles.assign(corners.begin(), corners.end());
    return soup;
}

/// The soup cut in two at the median centroid x: the triangles beyond it get their own copies
/// of their corners, moved by gap in x and y, and a share of all triangles is mirrored.
inline Soup cutApart(const Soup& whole, double gap, double mirroredShare, unsigned seed) {
    Soup soup = whole;
    std::vector<double> centres(soup.triangleCount());
    for (std::size_t t = 0; t < centres.size(); ++t) {
        for (int k = 0; k < 3; ++k)
            centres[t] += soup.vertices[3 * static_cast<std::size_t>(soup.triangles[3 * t + k])];
    }
    std::vector<double> sorted = centres;
    std::nth_element(sorted.begin(),
                     sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const double median = sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
    std::vector<std::int64_t> copyOf(whole.vertexCount(), -1);
    for (std::size_t t = 0; t < centres.size(); ++t) {
        if (!(centres[t] > median)) continue;
        for (int k = 0; k < 3; ++k) {
            std::int64_t& v = soup.triangles[3 * t + k];
            const std::size_t row = static_cast<std::size_t>(v);
            if (copyOf[row] < 0) {
                copyOf[row] = static_cast<std::int64_t>(soup.vertexCount());
                soup.vertices.insert(soup.vertices.end(), {whole.vertices[3 * row] + gap,
                                                           whole.vertices[3 * row + 1] + gap,
                                                           whole.vertices[3 * row + 2]});
            }
            v = copyOf[row];
        }
    }
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (std::size_t t = 0; t < soup.triangleCount(); ++t) {
        if (unit(random) < mirroredShare)
            std::swap(soup.triangles[3 * t + 1], soup.triangles[3 * t + 2]);
    }
    return soup;
}

/// The soup's triangles as cells, one addCell each (narrowed to floats, triangles with two
/// equal corners left out), then linked.
inline void addToMesh(const Soup& soup, NavMeshCore& mesh) {
    for (std::size_t t = 0; t < soup.triangleCount(); ++t) {
        vector3 corners[3];
        for (int k = 0; k < 3; ++k) {
            const double* row =
                &soup.vertices[3 * static_cast<std::size_t>(soup.triangles[3 * t + k])];
            corners[k] = vector3(static_cast<float>(row[0]), static_cast<float>(row[1]),
                                 static_cast<float>(row[2]));
        }
        if (corners[0] == corners[1] || corners[1] == corners[2] || corners[2] == corners[0])
            continue;
        mesh.addCell(corners[0], corners[1], corners[2]);
    }
    mesh.linkCells();
}

}  // namespace flawedsoup
