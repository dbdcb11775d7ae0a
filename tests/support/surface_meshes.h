// Seeded meshes for the surface queries: rooms of split squares with pillars (missing squares),
// jittered or exactly on a grid, with thin sliver cells, third cells on shared edges, clockwise
// cells only where walkable (counter-clockwise and collinear ones sprinkled over holes and walls),
// stacked floors joined by a ramp, pieces that do not touch, and grid floors with square pillars. Also the queries' helpers: a
// corridor by breadth-first search and random points in, on the sides of and at corners of cells.
#pragma once

#include "math/vector3.h"
#include "mesh/NavCell.h"
#include "mesh/NavMeshCore.h"
#include "query/NavSurface.h"

#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <unordered_map>
#include <vector>

namespace surfacemesh {

/// Uniform in [0, 1) from 24 bits of the engine: the same numbers from every standard library.
inline double unit(std::mt19937& rng) { return static_cast<double>(rng() >> 8) / 16777216.0; }
inline std::uint32_t below(std::mt19937& rng, std::uint32_t n) { return rng() % n; }
inline bool chance(std::mt19937& rng, double p) { return unit(rng) < p; }

struct RoomShape {
    int cols = 8;
    int rows = 6;
    float x0 = 0.0f;
    float y0 = 0.0f;
    float z0 = 0.0f;
    float rise = 0.0f;  // height gained per column (a ramp)
    double holes = 0.0;
    double jitter = 0.0;  // of the inner grid points, in units of one square
    double slivers = 0.0;
    double oddCells = 0.0;  // counter-clockwise or collinear cells over holes and the bottom wall
    double flaps = 0.0;     // third cells on a square's diagonal
};

/// Appends a room of unit squares. Its outline stays on whole numbers, so rooms placed side by
/// side share their corners exactly; the inner grid points move by up to `jitter`.
inline void addRoom(NavMeshCore& mesh, std::mt19937& rng, const RoomShape& shape) {
    std::vector<vector3> grid((shape.cols + 1) * (shape.rows + 1));
    for (int j = 0; j <= shape.rows; ++j) {
        for (int i = 0; i <= shape.cols; ++i) {
            double dx = 0.0, dy = 0.0;
            if (i > 0 && i < shape.cols && j > 0 && j < shape.rows) {
                dx = (2.0 * unit(rng) - 1.0) * shape.jitter;
                dy = (2.0 * unit(rng) - 1.0) * shape.jitter;
            }
            grid[j * (shape.cols + 1) + i] = vector3(shape.x0 + static_cast<float>(i + dx),
                                                     shape.y0 + static_cast<float>(j + dy),
                                                     shape.z0 + shape.rise * static_cast<float>(i));
        }
    }
    const auto at = [&](int i, int j) { return grid[j * (shape.cols + 1) + i]; };
    const auto addIfClockwise = [&](const vector3& a, const vector3& b, const vector3& c) {
        if ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y) < 0.0f) mesh.addCell(a, b, c);
    };
    for (int j = 0; j < shape.rows; ++j) {
        for (int i = 0; i < shape.cols; ++i) {
            const vector3 a = at(i, j), b = at(i, j + 1), c = at(i + 1, j), d = at(i + 1, j + 1);
            if (chance(rng, shape.holes)) {
                // A counter-clockwise cell over the hole links to its neighbours but holds nothing.
                if (chance(rng, shape.oddCells)) mesh.addCell(a, c, b);
                continue;
            }
            if (chance(rng, shape.slivers)) {
                // A point just inside the lower side makes a sliver along it.
                const vector3 m((a.x + c.x) * 0.5f, (a.y + c.y) * 0.5f + 0.002f,
                                (a.z + c.z) * 0.5f);
                addIfClockwise(a, m, c);
                addIfClockwise(a, b, m);
                addIfClockwise(m, b, d);
                addIfClockwise(m, d, c);
            } else if (chance(rng, 0.5)) {
                mesh.addCell(a, b, c);
                mesh.addCell(c, b, d);
                if (chance(rng, shape.flaps)) {
                    // A third cell on the diagonal, raised: the linker joins it to one of the two.
                    mesh.addCell(c, b, vector3(d.x, d.y, d.z + 3.0f));
                }
            } else {
                mesh.addCell(a, b, d);
                mesh.addCell(a, d, c);
            }
            if (j == 0 && chance(rng, shape.oddCells)) {
                // A collinear cell on the bottom wall: all three corners on y = y0.
                mesh.addCell(a, vector3((a.x + c.x) * 0.5f, a.y, a.z), c);
            }
        }
    }
}

/// Rooms with pillars, a few odd cells and a second room apart from the first. Even seeds jitter
/// the inner points; odd seeds keep them on the grid, where many vertices are collinear.
inline void buildPillarRooms(NavMeshCore& mesh, std::uint32_t seed) {
    std::mt19937 rng(seed);
    RoomShape main;
    main.cols = 10 + static_cast<int>(below(rng, 5));
    main.rows = 7 + static_cast<int>(below(rng, 4));
    main.holes = 0.18;
    main.jitter = seed % 2 == 0 ? 0.3 : 0.0;
    main.slivers = 0.08;
    main.oddCells = 0.4;
    main.flaps = 0.05;
    addRoom(mesh, rng, main);
    RoomShape apart;
    apart.cols = 3;
    apart.rows = 3;
    apart.x0 = 40.0f;
    apart.holes = 0.1;
    addRoom(mesh, rng, apart);
    mesh.linkCells();
}

/// A long corridor two squares wide with a few blocked squares.
inline void buildCorridor(NavMeshCore& mesh, std::uint32_t seed) {
    std::mt19937 rng(seed);
    RoomShape shape;
    shape.cols = 30;
    shape.rows = 2;
    shape.holes = 0.12;
    shape.jitter = seed % 2 == 0 ? 0.25 : 0.0;
    shape.slivers = 0.1;
    addRoom(mesh, rng, shape);
    mesh.linkCells();
}

/// A lower floor, a ramp up from its right end, a landing and an upper floor that turns back
/// over the lower one:
///
///   y=4  +--------- upper (z 4) ---------+ landing |
///   y=2  | lower (z 0) ..........+ ramp z 0 -> 4   | (z 4)
///   y=0  +----------------------+-----------------+
///        x=0                  x=12             x=16  x=18
///
/// The upper floor covers x 4..16, y 2..4 and lies over the lower floor for x 4..12.
inline void buildStackedFloors(NavMeshCore& mesh, std::uint32_t seed) {
    std::mt19937 rng(seed);
    RoomShape lower;
    lower.cols = 12;
    lower.rows = 4;
    lower.holes = 0.1;
    lower.jitter = 0.2;
    addRoom(mesh, rng, lower);
    RoomShape ramp;
    ramp.cols = 4;
    ramp.rows = 2;
    ramp.x0 = 12.0f;
    ramp.rise = 1.0f;
    addRoom(mesh, rng, ramp);
    RoomShape landing;
    landing.cols = 2;
    landing.rows = 4;
    landing.x0 = 16.0f;
    landing.z0 = 4.0f;
    addRoom(mesh, rng, landing);
    RoomShape upper;
    upper.cols = 12;
    upper.rows = 2;
    upper.x0 = 4.0f;
    upper.y0 = 2.0f;
    upper.z0 = 4.0f;
    upper.holes = 0.1;
    upper.jitter = 0.2;
    addRoom(mesh, rng, upper);
    mesh.linkCells();
}

/// A floor of width x depth units cut into squares of the given size, each split along the
/// falling or, when `mixed`, a seeded choice of diagonal, without `pillars` square pillars of
/// 2 x 2 units at seeded whole-unit places (none touching the floor's border).
inline void buildPillarFloor(NavMeshCore& mesh, int width, int depth, float size, int pillars, bool mixed,
                             std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::set<std::pair<int, int>> blocked;  // whole units
    for (int p = 0; p < pillars; ++p) {
        const int i = 1 + static_cast<int>(below(rng, width - 3));
        const int j = 1 + static_cast<int>(below(rng, depth - 3));
        for (int di = 0; di < 2; ++di) {
            for (int dj = 0; dj < 2; ++dj) blocked.insert({i + di, j + dj});
        }
    }
    const int cols = static_cast<int>(static_cast<float>(width) / size);
    const int rows = static_cast<int>(static_cast<float>(depth) / size);
    const auto corner = [&](int i, int j) {
        return vector3(static_cast<float>(i) * size, static_cast<float>(j) * size, 0.0f);
    };
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < cols; ++i) {
            const int unitX = static_cast<int>(static_cast<float>(i) * size);
            const int unitY = static_cast<int>(static_cast<float>(j) * size);
            if (blocked.count({unitX, unitY}) != 0) continue;
            const vector3 a = corner(i, j), b = corner(i, j + 1), c = corner(i + 1, j), d = corner(i + 1, j + 1);
            if (mixed && chance(rng, 0.5)) {
                mesh.addCell(a, b, d);
                mesh.addCell(a, d, c);
            } else {
                mesh.addCell(a, b, c);
                mesh.addCell(c, b, d);
            }
        }
    }
    mesh.linkCells();
}

/// Cell numbers of a mesh, for walks that need them.
inline std::unordered_map<const NavCell*, std::uint32_t> cellNumbers(const NavMeshCore& mesh) {
    std::unordered_map<const NavCell*, std::uint32_t> numbers;
    for (std::uint32_t i = 0; i < mesh.cellCount(); ++i) numbers[mesh.getCell(i)] = i;
    return numbers;
}

/// The corridor with the fewest cells from start to end over walkable sides (first found in side
/// order); empty when end cannot be reached.
inline std::vector<const NavCell*> fewestCellCorridor(const NavMeshCore& mesh, const NavCell* start,
                                                      const NavCell* end) {
    const auto numbers = cellNumbers(mesh);
    std::vector<std::int64_t> from(mesh.cellCount(), -2);
    std::vector<std::uint32_t> queue{numbers.at(start)};
    from[queue[0]] = -1;
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const NavCell* cell = mesh.getCell(queue[head]);
        if (cell == end) break;
        for (int i = 0; i < 3; ++i) {
            const NavCell* next = walkableNeighbour(*cell, i);
            if (next == nullptr) continue;
            const std::uint32_t n = numbers.at(next);
            if (from[n] != -2) continue;
            from[n] = queue[head];
            queue.push_back(n);
        }
    }
    std::vector<const NavCell*> corridor;
    const std::uint32_t last = numbers.at(end);
    if (from[last] == -2) return corridor;
    for (std::int64_t c = last; c >= 0; c = from[c]) {
        corridor.insert(corridor.begin(), mesh.getCell(static_cast<std::uint32_t>(c)));
    }
    return corridor;
}

/// A walkable cell (one that holds points) chosen at random.
inline const NavCell* randomWalkableCell(const NavMeshCore& mesh, std::mt19937& rng) {
    for (;;) {
        const NavCell* cell = mesh.getCell(below(rng, mesh.cellCount()));
        if (canHoldPoints(*cell)) return cell;
    }
}

/// A point of the cell: inside most often, else on a side or at a corner, at the cell's height.
inline vector3 randomPointIn(const NavCell& cell, std::mt19937& rng) {
    const double kind = unit(rng);
    double w[3];
    if (kind < 0.15) {
        const int k = static_cast<int>(below(rng, 3));
        w[0] = w[1] = w[2] = 0.0;
        w[k] = 1.0;
    } else if (kind < 0.35) {
        const int k = static_cast<int>(below(rng, 3));
        const double t = unit(rng);
        w[0] = w[1] = w[2] = 0.0;
        w[k] = 1.0 - t;
        w[(k + 1) % 3] = t;
    } else {
        w[0] = unit(rng) + 1e-3;
        w[1] = unit(rng) + 1e-3;
        w[2] = unit(rng) + 1e-3;
        const double sum = w[0] + w[1] + w[2];
        for (double& x : w) x /= sum;
    }
    for (int k = 0; k < 3; ++k) {
        if (w[k] == 1.0) return cell.vertex(k);
    }
    double x = 0.0, y = 0.0;
    for (int k = 0; k < 3; ++k) {
        x += w[k] * cell.vertex(k).x;
        y += w[k] * cell.vertex(k).y;
    }
    vector3 p(static_cast<float>(x), static_cast<float>(y), 0.0f);
    cell.mapHeight(p);
    return p;
}

}  // namespace surfacemesh
