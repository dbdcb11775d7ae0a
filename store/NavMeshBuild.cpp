// NavMeshBuild: one checking pass over every triangle, then one pass that adds the cells.
#include "store/NavMeshBuild.h"

#include "math/vector3.h"
#include "mesh/NavCell.h"
#include "mesh/NavMeshCore.h"
#include "query/NavWorkerPool.h"

#include <algorithm>
#include <cmath>
#include <functional>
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

/// Triangles a worker takes at a time; also the unit in which the first fault is found.
constexpr std::size_t kChunk = 16384;

/// What is wrong with one triangle, if anything.
enum class Fault { None, Index, NonFinite, TooLarge };

/// Checks triangle t and, when it is to be added, writes its corners to out.
template <typename Coordinate, typename Index>
Fault checkTriangle(const Coordinate* vertices, std::size_t vertexCount, const Index* triangles,
                    std::size_t t, vector3* out, bool& kept) {
    kept = false;
    const Index* row = triangles + 3 * t;
    for (int k = 0; k < 3; ++k) {
        if (!isVertexIndex(row[k], vertexCount)) return Fault::Index;
    }
    const vector3 a = corner(vertices, static_cast<std::size_t>(row[0]));
    const vector3 b = corner(vertices, static_cast<std::size_t>(row[1]));
    const vector3 c = corner(vertices, static_cast<std::size_t>(row[2]));
    if (!isFinitePoint(a) || !isFinitePoint(b) || !isFinitePoint(c)) return Fault::NonFinite;
    if (a == b || b == c || c == a) return Fault::None;
    if (!NavCell::isMeasurable(a, b, c)) return Fault::TooLarge;
    out[0] = a;
    out[1] = b;
    out[2] = c;
    kept = true;
    return Fault::None;
}

/// forEachRange over the pool when there is one, else in one piece on this thread.
void forEachRange(NavWorkerPool* pool, std::size_t count,
                  const std::function<void(std::size_t, std::size_t)>& work) {
    if (pool == nullptr) {
        work(0, count);
        return;
    }
    pool->run(count, [&](std::size_t begin, std::size_t end, unsigned) { work(begin, end); },
              kChunk);
}

}  // namespace

template <typename Coordinate, typename Index>
std::vector<vector3> checkedCellCorners(const Coordinate* vertices, std::size_t vertexCount,
                                        const Index* triangles, std::size_t triangleCount,
                                        NavWorkerPool* pool) {
    // The corners are copied out as they are checked, so the cells added are the cells checked
    // even if the caller's arrays change in between. Chunks are checked in parallel; each
    // remembers its first faulty triangle, and the first of those is reported.
    std::vector<vector3> corners(3 * triangleCount);
    std::vector<std::uint8_t> kept(triangleCount, 0);
    const std::size_t chunks = (triangleCount + kChunk - 1) / kChunk;
    std::vector<std::size_t> firstFault(chunks, triangleCount);
    std::vector<Fault> faultKind(chunks, Fault::None);
    forEachRange(pool, triangleCount, [&](std::size_t begin, std::size_t end) {
        for (std::size_t t = begin; t < end; ++t) {
            bool keep = false;
            const Fault fault = checkTriangle(vertices, vertexCount, triangles, t, &corners[3 * t], keep);
            kept[t] = keep ? 1 : 0;
            if (fault != Fault::None) {
                firstFault[t / kChunk] = t;
                faultKind[t / kChunk] = fault;
                return;
            }
        }
    });
    for (std::size_t k = 0; k < chunks; ++k) {
        if (faultKind[k] == Fault::None) continue;
        const std::size_t t = firstFault[k];
        switch (faultKind[k]) {
        case Fault::Index: {
            const Index* row = triangles + 3 * t;
            int bad = 0;
            while (isVertexIndex(row[bad], vertexCount)) ++bad;
            throw std::out_of_range("triangle " + std::to_string(t) + " refers to vertex " +
                                    indexText(row[bad]) + " of " + std::to_string(vertexCount));
        }
        case Fault::NonFinite:
            throw std::invalid_argument("cell corners must be finite");
        case Fault::TooLarge:
            throw std::invalid_argument("cell is too large to measure");
        case Fault::None:
            break;
        }
    }
    // Triangles with two equal corners are left out, the others keep their order.
    std::size_t used = 0;
    for (std::size_t t = 0; t < triangleCount; ++t) {
        if (!kept[t]) continue;
        if (used != t) std::copy_n(&corners[3 * t], 3, &corners[3 * used]);
        ++used;
    }
    corners.resize(3 * used);
    return corners;
}

std::uint32_t addCheckedCells(NavMeshCore& mesh, const std::vector<vector3>& corners, NavWorkerPool* pool) {
    mesh.appendCells(corners.data(), corners.size() / 3,
                     [pool](std::size_t count, const std::function<void(std::size_t, std::size_t)>& work) {
                         forEachRange(pool, count, work);
                     });
    return mesh.cellCount();
}

template std::vector<vector3> checkedCellCorners<float, std::int32_t>(
    const float*, std::size_t, const std::int32_t*, std::size_t, NavWorkerPool*);
template std::vector<vector3> checkedCellCorners<float, std::int64_t>(
    const float*, std::size_t, const std::int64_t*, std::size_t, NavWorkerPool*);
template std::vector<vector3> checkedCellCorners<float, std::uint32_t>(
    const float*, std::size_t, const std::uint32_t*, std::size_t, NavWorkerPool*);
template std::vector<vector3> checkedCellCorners<float, std::uint64_t>(
    const float*, std::size_t, const std::uint64_t*, std::size_t, NavWorkerPool*);
template std::vector<vector3> checkedCellCorners<double, std::int32_t>(
    const double*, std::size_t, const std::int32_t*, std::size_t, NavWorkerPool*);
template std::vector<vector3> checkedCellCorners<double, std::int64_t>(
    const double*, std::size_t, const std::int64_t*, std::size_t, NavWorkerPool*);
template std::vector<vector3> checkedCellCorners<double, std::uint32_t>(
    const double*, std::size_t, const std::uint32_t*, std::size_t, NavWorkerPool*);
template std::vector<vector3> checkedCellCorners<double, std::uint64_t>(
    const double*, std::size_t, const std::uint64_t*, std::size_t, NavWorkerPool*);
