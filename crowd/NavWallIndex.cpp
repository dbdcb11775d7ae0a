// NavWallIndex: two passes over the cells, both split over the pool: the first counts each
// cell's walls, the second writes them at the offsets the counts give, so the lists come out in
// cell order whatever the number of workers.
#include "crowd/NavWallIndex.h"

#include "crowd/NavOrcaLines.h"
#include "query/NavSurface.h"
#include "query/NavWorkerPool.h"

#include <algorithm>
#include <cmath>

namespace {

/// Cells one spread may enter: a level of tiny cells lists only the walls of the nearest ones,
/// which the motion walk still never lets an agent cross.
constexpr std::size_t kMaxSpreadCells = 1024;
/// Relative and absolute widening of a cell's reach: the distances tested at build time and per
/// agent round differently, and a wall must never be left out by that rounding.
constexpr float kReachSlackRelative = 1.0e-4f;
constexpr float kReachSlackAbsolute = 1.0e-4f;

vector2 ground(const vector3& p) { return vector2(p.x, p.y); }

}  // namespace

bool NavWallIndex::faces(const NavWall& wall, const vector2& p, float range) {
    const vector2& a = wall.pointA;
    const vector2& b = wall.pointB;
    // The segment's box first: most candidates of a cell lie out of one agent's range.
    if (std::min(a.x, b.x) - p.x > range || p.x - std::max(a.x, b.x) > range ||
        std::min(a.y, b.y) - p.y > range || p.y - std::max(a.y, b.y) > range) {
        return false;
    }
    if (!(segmentDistanceSquared(p, a, b) < range * range)) return false;
    // A wall seen from behind belongs to ground this agent cannot stand on. The outward normal
    // is the exact negation of the cell side's normal, so this is the cell's own side test.
    return dot(p - a, wall.outwardNormal) <= 0.0f;
}

std::size_t NavWallIndex::collect(const NavCell& cell, float reach, std::vector<std::uint32_t>& stamp,
                                  std::uint32_t mark, std::vector<const NavCell*>& queue,
                                  NavWall* out) const {
    // Every point of the column lies within the cell's radius of its centroid, so a side that
    // comes within reach of any of them comes within reach + radius of the centroid.
    const vector2 centre = ground(cell.centroid());
    float radius = 0.0f;
    for (int i = 0; i < 3; ++i) radius = std::max(radius, (ground(cell.vertex(i)) - centre).length());
    const float limit = (reach + radius) * (1.0f + kReachSlackRelative) + kReachSlackAbsolute;
    const float limitSquared = limit * limit;
    std::size_t found = 0;
    queue.clear();
    queue.push_back(&cell);
    stamp[cell.index()] = mark;
    for (std::size_t k = 0; k < queue.size(); ++k) {
        const NavCell& current = *queue[k];
        for (int i = 0; i < 3; ++i) {
            const vector2 a = current.side(i).pointA();
            const vector2 b = current.side(i).pointB();
            if (!(segmentDistanceSquared(centre, a, b) < limitSquared)) continue;
            const NavCell* next = walkableNeighbour(current, i);
            if (next == nullptr) {
                if (out != nullptr) {
                    const vector2 inward = const_cast<line2&>(current.side(i)).normal();
                    out[found] = NavWall{a, b, -inward};
                }
                ++found;
                continue;
            }
            if (queue.size() >= kMaxSpreadCells || stamp[next->index()] == mark) continue;
            stamp[next->index()] = mark;
            queue.push_back(next);
        }
    }
    return found;
}

void NavWallIndex::build(const NavMeshCore& mesh, float reach, NavWorkerPool& pool) {
    const std::size_t count = mesh.cellCount();
    builtReach = reach;
    const unsigned workers = pool.workerCount();
    if (stamps.size() < workers) {
        stamps.resize(workers);
        queues.resize(workers);
        marks.resize(workers, 0);
    }
    for (unsigned w = 0; w < workers; ++w) {
        stamps[w].assign(count, 0);
        marks[w] = 0;
    }
    wallStart.assign(count + 1, 0);
    // Pass one: the counts, at index + 1 so that the prefix sum turns them into offsets.
    pool.run(count, [&](std::size_t begin, std::size_t end, unsigned worker) {
        for (std::size_t c = begin; c < end; ++c) {
            const NavCell& cell = *mesh.getCell(static_cast<std::uint32_t>(c));
            if (!canHoldPoints(cell)) continue;
            wallStart[c + 1] = static_cast<std::uint32_t>(
                collect(cell, reach, stamps[worker], ++marks[worker], queues[worker], nullptr));
        }
    });
    for (std::size_t c = 0; c < count; ++c) wallStart[c + 1] += wallStart[c];
    walls.resize(wallStart[count]);
    pool.run(count, [&](std::size_t begin, std::size_t end, unsigned worker) {
        for (std::size_t c = begin; c < end; ++c) {
            if (wallStart[c] == wallStart[c + 1]) continue;
            const NavCell& cell = *mesh.getCell(static_cast<std::uint32_t>(c));
            collect(cell, reach, stamps[worker], ++marks[worker], queues[worker], walls.data() + wallStart[c]);
        }
    });
}
