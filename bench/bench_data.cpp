// Loading the shared level files and generating grids for the benchmarks.
#include "bench/bench_data.h"

#include "tests/support/level_files.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>

#ifndef PATHLOOM_SOURCE_DIR
// Used when the build passes no source directory; the mesh folder is then looked up from the
// directory the benchmark is started in.
#define PATHLOOM_SOURCE_DIR "."
#endif

namespace {

/// Height of the generated grids: smooth and never flat, so planes differ from cell to cell.
float gridHeight(int x, int y) {
    // Each term stays within 0.25, so heights lie between -0.5 and 0.5.
    return 0.25f * std::sin(0.37f * static_cast<float>(x)) +
           0.25f * std::cos(0.23f * static_cast<float>(y));
}

}  // namespace

std::string benchMeshDir() { return levels::meshDir(PATHLOOM_SOURCE_DIR); }

bool loadObj(const std::string& path, BenchSurface& out) {
    return levels::readObj(path, out.vertices, out.corners);
}

bool loadQueries(const std::string& path, std::vector<BenchQuery>& out) {
    std::vector<vector3> starts, ends;
    // Returns before out is touched, so a failed read leaves it as it was; a good one appends to
    // what it already holds.
    if (!levels::readQueries(path, starts, ends)) return false;
    for (std::size_t i = 0; i < starts.size(); ++i) out.push_back(BenchQuery{starts[i], ends[i]});
    return true;
}

// Each name is also the file stem from which benchLevel makes the .obj and .queries.txt paths.
const std::vector<std::string>& benchLevelNames() {
    static const std::vector<std::string> names{"dungeon", "nav_test", "undulating"};
    return names;
}

void addSurface(NavMeshCore& mesh, const BenchSurface& surface) {
    for (std::size_t t = 0; t < surface.triangleCount(); ++t) {
        // Triangle 2 reads corners 6, 7 and 8.
        mesh.addCell(surface.vertices[surface.corners[3 * t]],
                     surface.vertices[surface.corners[3 * t + 1]],
                     surface.vertices[surface.corners[3 * t + 2]]);
    }
}

void addGrid(NavMeshCore& mesh, int rows, int cols) {
    auto corner = [](int x, int y) {
        return vector3(static_cast<float>(x), static_cast<float>(y), gridHeight(x, y));
    };
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            // Both triangles run clockwise with x right and y up.
            mesh.addCell(corner(x, y), corner(x, y + 1), corner(x + 1, y + 1));
            mesh.addCell(corner(x, y), corner(x + 1, y + 1), corner(x + 1, y));
        }
    }
}

void gridShape(std::int64_t cells, int& rows, int& cols) {
    // 1e3 -> 20 x 25, 1e4 -> 50 x 100, 1e5 -> 200 x 250, 1e6 -> 500 x 1000.
    const std::int64_t squares = cells / 2;
    // Starts at the root of half the squares and steps down to the first divisor, so rows * cols
    // is exact and the grid is at least twice as wide as high. For 1000 cells: 500 squares, start
    // at 15, stop at 10, giving 10 rows and 50 columns. Needs at least 4 cells, as fewer would
    // start rows at 0 and divide by it below.
    rows = static_cast<int>(std::sqrt(static_cast<double>(squares) / 2.0));
    while (rows > 1 && squares % rows != 0) --rows;
    cols = static_cast<int>(squares / rows);
}

std::vector<vector3> gridPoints(int rows, int cols, std::size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> ux(0.0f, static_cast<float>(cols));
    std::uniform_real_distribution<float> uy(0.0f, static_cast<float>(rows));
    std::vector<vector3> points;
    points.reserve(count);
    // The height stays 0.1 wherever the point falls; it does not follow gridHeight.
    for (std::size_t i = 0; i < count; ++i) points.emplace_back(ux(rng), uy(rng), 0.1f);
    return points;
}

// Failures are not cached, so a later call tries the files again. The map owns the levels and
// drops none, so a returned pointer stays good until static data is destroyed at exit. The map has
// no lock.
BenchLevel* benchLevel(const std::string& name, std::string& why) {
    static std::map<std::string, std::unique_ptr<BenchLevel>> loaded;
    auto found = loaded.find(name);
    if (found != loaded.end()) return found->second.get();
    const std::string dir = benchMeshDir();
    if (dir.empty()) {
        why = "no shared mesh folder (set PATHLOOM_MESH_DIR or put the meshes in ../shared/meshes)";
        return nullptr;
    }
    std::unique_ptr<BenchLevel> level(new BenchLevel());
    if (!loadObj(dir + "/" + name + ".obj", level->surface) ||
        !loadQueries(dir + "/" + name + ".queries.txt", level->queries)) {
        why = "cannot read " + dir + "/" + name + ".obj or its .queries.txt";
        return nullptr;
    }
    addSurface(level->mesh, level->surface);
    level->mesh.linkCells();
    // Taken before the move below, which leaves level empty.
    BenchLevel* raw = level.get();
    loaded[name] = std::move(level);
    return raw;
}
