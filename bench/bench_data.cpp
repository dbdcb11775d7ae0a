// Loading the shared level files and generating grids for the benchmarks.
#include "bench/bench_data.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <sys/stat.h>

#ifndef PATHLOOM_SOURCE_DIR
#define PATHLOOM_SOURCE_DIR "."
#endif

namespace {

bool isDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

/// Height of the generated grids: smooth and never flat, so planes differ from cell to cell.
float gridHeight(int x, int y) {
    return 0.25f * std::sin(0.37f * static_cast<float>(x)) +
           0.25f * std::cos(0.23f * static_cast<float>(y));
}

}  // namespace

std::string benchMeshDir() {
    const char* env = std::getenv("PATHLOOM_MESH_DIR");
    const std::string dir = env != nullptr && *env != '\0'
                                ? std::string(env)
                                : std::string(PATHLOOM_SOURCE_DIR) + "/../shared/meshes";
    return isDirectory(dir) ? dir : std::string();
}

bool loadObj(const std::string& path, BenchSurface& out) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string tag;
        fields >> tag;
        if (tag == "v") {
            vector3 v;
            fields >> v.x >> v.y >> v.z;
            out.vertices.push_back(v);
        } else if (tag == "f") {
            std::uint32_t i, j, k;
            fields >> i >> j >> k;
            out.corners.push_back(i - 1);
            out.corners.push_back(j - 1);
            out.corners.push_back(k - 1);
        }
    }
    return !out.corners.empty();
}

bool loadQueries(const std::string& path, std::vector<BenchQuery>& out) {
    std::ifstream in(path);
    if (!in) return false;
    BenchQuery q;
    while (in >> q.start.x >> q.start.y >> q.start.z >> q.end.x >> q.end.y >> q.end.z) {
        out.push_back(q);
    }
    return !out.empty();
}

const std::vector<std::string>& benchLevelNames() {
    static const std::vector<std::string> names{"dungeon", "nav_test", "undulating"};
    return names;
}

void addSurface(NavMeshCore& mesh, const BenchSurface& surface) {
    for (std::size_t t = 0; t < surface.triangleCount(); ++t) {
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
    for (std::size_t i = 0; i < count; ++i) points.emplace_back(ux(rng), uy(rng), 0.1f);
    return points;
}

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
    BenchLevel* raw = level.get();
    loaded[name] = std::move(level);
    return raw;
}
