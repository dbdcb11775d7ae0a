// Inputs shared by the benchmarks: the real level meshes with their query pairs, and
// generated whole-number grids of any size.
#pragma once

#include "math/vector3.h"
#include "mesh/NavMeshCore.h"

#include <cstdint>
#include <string>
#include <vector>

/// A triangle surface as read from an OBJ file: corners by 0-based vertex index.
struct BenchSurface {
    std::vector<vector3> vertices;
    std::vector<std::uint32_t> corners;  ///< three per triangle
    std::size_t triangleCount() const { return corners.size() / 3; }
};

/// One path query: where it starts and where it ends.
struct BenchQuery {
    vector3 start;
    vector3 end;
};

/// The folder with the shared level meshes: $PATHLOOM_MESH_DIR, else ../shared/meshes beside
/// the repository. Empty when it does not exist.
std::string benchMeshDir();
/// Reads `v x y z` and `f i j k` lines (1-based indices); false when the file cannot be read.
bool loadObj(const std::string& path, BenchSurface& out);
/// Reads `sx sy sz ex ey ez` lines; false when the file cannot be read.
bool loadQueries(const std::string& path, std::vector<BenchQuery>& out);
/// The three levels, in a fixed order.
const std::vector<std::string>& benchLevelNames();

/// Adds every triangle of the surface to the mesh in file order.
void addSurface(NavMeshCore& mesh, const BenchSurface& surface);
/// A rows x cols grid of unit squares, two clockwise triangles each (2 * rows * cols cells),
/// with gently rolling heights; corners shared by neighbours are bit-identical.
void addGrid(NavMeshCore& mesh, int rows, int cols);
/// The grid shape used for a given cell count (2 * rows * cols == cells).
void gridShape(std::int64_t cells, int& rows, int& cols);
/// Seeded uniform points over a rows x cols grid, a little above its surface.
std::vector<vector3> gridPoints(int rows, int cols, std::size_t count, unsigned seed);

/// A level loaded once per process: the surface, its queries, and a linked mesh. Null
/// (with the reason in why) when the mesh folder or a file is missing.
struct BenchLevel {
    BenchSurface surface;
    std::vector<BenchQuery> queries;
    NavMeshCore mesh;
};
BenchLevel* benchLevel(const std::string& name, std::string& why);
