// Big generated floors for the benchmarks: 1,000 x 1,000 unit squares (2,000,000 cells), open or
// with pillars of 4 x 4 squares covering a tenth of it, with their corner-to-corner pairs, and a
// 100 x 100 grid with seeded pairs. Pure functions of the layout: every run builds the same cells.
#pragma once

#include "math/vector3.h"
#include "mesh/NavMeshCore.h"

#include <memory>
#include <random>
#include <vector>

namespace bigfloor {

struct BigFloor {
    NavMeshCore mesh;
    std::vector<vector3> starts, ends;
};

/// side x side unit squares, two clockwise cells each, without the squares `blocked` marks.
inline void buildFloor(NavMeshCore& mesh, int side, const std::vector<std::uint8_t>& blocked) {
    std::vector<vector3> corners;
    corners.reserve(6 * static_cast<std::size_t>(side) * side);
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            if (!blocked.empty() && blocked[static_cast<std::size_t>(j) * side + i] != 0) continue;
            const float x0 = static_cast<float>(i), y0 = static_cast<float>(j);
            corners.insert(corners.end(), {vector3(x0, y0, 0), vector3(x0, y0 + 1, 0), vector3(x0 + 1, y0, 0),
                                           vector3(x0 + 1, y0, 0), vector3(x0, y0 + 1, 0), vector3(x0 + 1, y0 + 1, 0)});
        }
    }
    mesh.appendCells(corners.data(), corners.size() / 3,
                     [](std::size_t count, auto work) { work(std::size_t{0}, count); });
    mesh.linkCells();
}

/// Pillars of 4 x 4 squares at seeded places, kept off a border of 8 squares, until a tenth of
/// the squares is covered.
inline std::vector<std::uint8_t> pillarSquares(int side) {
    std::vector<std::uint8_t> blocked(static_cast<std::size_t>(side) * side, 0);
    std::mt19937 random(17u);
    std::size_t covered = 0;
    while (covered * 10 < blocked.size()) {
        const int i = 8 + static_cast<int>(random() % static_cast<unsigned>(side - 20));
        const int j = 8 + static_cast<int>(random() % static_cast<unsigned>(side - 20));
        for (int dj = 0; dj < 4; ++dj) {
            for (int di = 0; di < 4; ++di) {
                std::uint8_t& square = blocked[static_cast<std::size_t>(j + dj) * side + i + di];
                covered += square == 0 ? 1 : 0;
                square = 1;
            }
        }
    }
    return blocked;
}

/// The 2,000,000-cell floor, open or with pillars, and its four corner-to-corner pairs.
inline BigFloor& bigFloor(bool pillars) {
    static std::unique_ptr<BigFloor> floors[2];
    std::unique_ptr<BigFloor>& floor = floors[pillars ? 1 : 0];
    if (!floor) {
        constexpr int kSide = 1000;
        floor.reset(new BigFloor());
        buildFloor(floor->mesh, kSide, pillars ? pillarSquares(kSide) : std::vector<std::uint8_t>());
        const float low = 0.5f, high = kSide - 0.5f;
        floor->starts = {vector3(low, low, 0), vector3(high, high, 0), vector3(low, high, 0), vector3(high, low, 0)};
        floor->ends = {vector3(high, high, 0), vector3(low, low, 0), vector3(high, low, 0), vector3(low, high, 0)};
    }
    return *floor;
}

/// The 100 x 100 grid and 2,000 seeded pairs on it.
inline BigFloor& smallGrid() {
    static std::unique_ptr<BigFloor> grid;
    if (!grid) {
        grid.reset(new BigFloor());
        buildFloor(grid->mesh, 100, {});
        std::mt19937 random(23u);
        std::uniform_real_distribution<float> coordinate(0.0f, 100.0f);
        for (int k = 0; k < 2000; ++k) {
            grid->starts.push_back(vector3(coordinate(random), coordinate(random), 0));
            grid->ends.push_back(vector3(coordinate(random), coordinate(random), 0));
        }
    }
    return *grid;
}

}  // namespace bigfloor
