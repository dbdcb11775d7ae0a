// NavMeshBuild: one checking pass over every triangle, then one pass that adds the cells.
#include "store/NavMeshBuild.h"

#include "math/vector3.h"
#include "mesh/NavCell.h"
#include "mesh/NavMeshCore.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

bool isFinitePoint(const vector3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

/// Row `index` of the vertex array, narrowed the way NavVec3 narrows a Python float.
template <typename Coordinate>
vector3 corner(const Coordinate* vertices, std::size_t index) {
    const Coordinate* row = vertices + 3 * index;
    return vector3(static_cast<float>(row[0]), static_cast<float>(row[1]),
                   static_cast<float>(row[2]));
}

template <typename Index>
bool isVertexIndex(Index index, std::size_t vertexCount) {
    if constexpr (std::is_signed_v<Index>) {
        if (index < 0) return false;
    }
    return static_cast<std::uint64_t>(index) < vertexCount;
}

template <typename Index>
std::string indexText(Index index) {
    if constexpr (std::is_signed_v<Index>) {
        return std::to_string(static_cast<long long>(index));
    } else {
        return std::to_string(static_cast<unsigned long long>(index));
    }
}

}  // namespace

template <typename Coordinate, typename Index>
std::vector<vector3> checkedCellCorners(const Coordinate* vertices, std::size_t vertexCount,
                                        const Index* triangles, std::size_t triangleCount) {
    // The corners are copied out as they are checked, so the cells added are the cells checked
    // even if the caller's arrays change in between.
    std::vector<vector3> corners;
    corners.reserve(3 * triangleCount);
    for (std::size_t t = 0; t < triangleCount; ++t) {
        const Index* row = triangles + 3 * t;
        for (int k = 0; k < 3; ++k) {
            if (!isVertexIndex(row[k], vertexCount)) {
                throw std::out_of_range("triangle " + std::to_string(t) + " refers to vertex " +
                                        indexText(row[k]) + " of " + std::to_string(vertexCount));
            }
        }
        const vector3 a = corner(vertices, static_cast<std::size_t>(row[0]));
        const vector3 b = corner(vertices, static_cast<std::size_t>(row[1]));
        const vector3 c = corner(vertices, static_cast<std::size_t>(row[2]));
        if (!isFinitePoint(a) || !isFinitePoint(b) || !isFinitePoint(c)) {
            throw std::invalid_argument("cell corners must be finite");
        }
        if (a == b || b == c || c == a) continue;
        if (!NavCell::isMeasurable(a, b, c)) {
            throw std::invalid_argument("cell is too large to measure");
        }
        corners.push_back(a);
        corners.push_back(b);
        corners.push_back(c);
    }
    return corners;
}

std::uint32_t addCheckedCells(NavMeshCore& mesh, const std::vector<vector3>& corners) {
    for (std::size_t i = 0; i + 2 < corners.size(); i += 3) {
        mesh.addCell(corners[i], corners[i + 1], corners[i + 2]);
    }
    return mesh.cellCount();
}

template std::vector<vector3> checkedCellCorners<float, std::int32_t>(const float*, std::size_t,
                                                        const std::int32_t*, std::size_t);
template std::vector<vector3> checkedCellCorners<float, std::int64_t>(const float*, std::size_t,
                                                        const std::int64_t*, std::size_t);
template std::vector<vector3> checkedCellCorners<float, std::uint32_t>(const float*, std::size_t,
                                                        const std::uint32_t*, std::size_t);
template std::vector<vector3> checkedCellCorners<float, std::uint64_t>(const float*, std::size_t,
                                                        const std::uint64_t*, std::size_t);
template std::vector<vector3> checkedCellCorners<double, std::int32_t>(const double*, std::size_t,
                                                        const std::int32_t*, std::size_t);
template std::vector<vector3> checkedCellCorners<double, std::int64_t>(const double*, std::size_t,
                                                        const std::int64_t*, std::size_t);
template std::vector<vector3> checkedCellCorners<double, std::uint32_t>(const double*, std::size_t,
                                                        const std::uint32_t*, std::size_t);
template std::vector<vector3> checkedCellCorners<double, std::uint64_t>(const double*, std::size_t,
                                                        const std::uint64_t*, std::size_t);
