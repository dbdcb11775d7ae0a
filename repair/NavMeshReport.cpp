// NavMeshReport: one pass over the cells for their shape, one bucketed search around each wall
// side for the corners near it, and the islands for their areas.
#include "repair/NavMeshReport.h"

#include "mesh/NavCell.h"
#include "mesh/NavMeshCore.h"
#include "query/NavFilter.h"
#include "query/NavIslands.h"
#include "repair/NavGroundBuckets.h"
#include "repair/NavNearness.h"

#include <algorithm>
#include <cmath>

namespace {

/// Bucket side when the mesh gives no better one; any positive side is correct.
constexpr double kFallbackBucket = 1.0;

/// Whether the side p-q of one cell and the side r-s of another are near each other end to end
/// (within tolerance), without being exactly the same two corners, which link() would join.
bool isCrack(const NavPoint3d& p, const NavPoint3d& q, const NavPoint3d& r, const NavPoint3d& s,
             double tolerance) {
    if ((p == r && q == s) || (p == s && q == r)) return false;
    return (distanceBetween(p, r) <= tolerance && distanceBetween(q, s) <= tolerance) ||
           (distanceBetween(p, s) <= tolerance && distanceBetween(q, r) <= tolerance);
}

bool isTJunction(const NavPoint3d& v, const NavPoint3d& p, const NavPoint3d& q, double tolerance) {
    return distanceToSegment(v, p, q) <= tolerance && distanceBetween(v, p) > tolerance &&
           distanceBetween(v, q) > tolerance;
}

}  // namespace

double defaultReportTolerance(const NavMeshCore& mesh) {
    const std::uint32_t n = mesh.cellCount();
    if (n == 0) return 0.0;
    double low[3], high[3];
    const vector3& first = mesh.getCell(0)->vertex(0);
    low[0] = high[0] = first.x;
    low[1] = high[1] = first.y;
    low[2] = high[2] = first.z;
    for (std::uint32_t c = 0; c < n; ++c) {
        for (int k = 0; k < 3; ++k) {
            const vector3& v = mesh.getCell(c)->vertex(k);
            const double xyz[3] = {v.x, v.y, v.z};
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::min(low[axis], xyz[axis]);
                high[axis] = std::max(high[axis], xyz[axis]);
            }
        }
    }
    const double extent = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
    return 1e-5 * extent;
}

NavMeshReport reportMesh(const NavMeshCore& mesh, double tolerance) {
    NavMeshReport report;
    const std::uint32_t n = mesh.cellCount();
    std::vector<NavPoint3d> corners(3 * static_cast<std::size_t>(n));
    double sideLengthSum = 0.0;
    for (std::uint32_t c = 0; c < n; ++c) {
        const NavCell& cell = *mesh.getCell(c);
        NavPoint3d* own = &corners[3 * static_cast<std::size_t>(c)];
        for (int k = 0; k < 3; ++k) {
            own[k] = widened(cell.vertex(k));
            if (cell.link(k) != nullptr) report.linked = true;
        }
        const double area2 = signedGroundArea2(own[0], own[1], own[2]);
        double longest = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double length = groundDistanceBetween(own[k], own[(k + 1) % 3]);
            longest = std::max(longest, length);
            sideLengthSum += length;
        }
        const std::int32_t index = static_cast<std::int32_t>(c);
        if (area2 > 0.0) report.counterClockwise.push_back(index);
        if (std::fabs(area2) <= tolerance * longest) report.degenerate.push_back(index);
        if (!(area2 < 0.0)) report.emptyCells.push_back(index);
    }

    // Buckets about one side long: a wall side then passes a handful of them.
    std::vector<double> xs(corners.size()), ys(corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i) {
        xs[i] = corners[i].x;
        ys[i] = corners[i].y;
    }
    double bucket = n > 0 ? sideLengthSum / (3.0 * n) : kFallbackBucket;
    if (!(bucket > 0.0) || !std::isfinite(bucket)) bucket = kFallbackBucket;
    bucket = std::max(bucket, 2.0 * tolerance);
    const NavGroundBuckets buckets(xs.data(), ys.data(), corners.size(), bucket);

    for (std::uint32_t a = 0; a < n; ++a) {
        const NavCell& cell = *mesh.getCell(a);
        for (int i = 0; i < 3; ++i) {
            if (cell.link(i) != nullptr) continue;
            const NavPoint3d& p = corners[3 * static_cast<std::size_t>(a) + i];
            const NavPoint3d& q = corners[3 * static_cast<std::size_t>(a) + (i + 1) % 3];
            bool crack = false, junction = false;
            buckets.forEachNearSegment(p.x, p.y, q.x, q.y, tolerance, [&](std::size_t k) {
                const std::size_t b = k / 3;
                if (b == a || (crack && junction)) return;
                const NavPoint3d& v = corners[k];
                if (!junction && isTJunction(v, p, q, tolerance)) junction = true;
                // Every side near p-q end to end has a corner near p: look at the two sides
                // of the other cell that meet at this corner.
                if (!crack && distanceBetween(v, p) <= tolerance) {
                    const std::size_t j = k % 3;
                    const NavPoint3d& next = corners[3 * b + (j + 1) % 3];
                    const NavPoint3d& previous = corners[3 * b + (j + 2) % 3];
                    crack =
                        isCrack(p, q, v, next, tolerance) || isCrack(p, q, previous, v, tolerance);
                }
            });
            const NavCellSide found{static_cast<std::int32_t>(a), i};
            if (crack) report.cracks.push_back(found);
            if (junction) report.tJunctions.push_back(found);
        }
    }

    // Numbered as a NavQuery with the default filter numbers them: cells whose flags that filter
    // refuses belong to no island.
    std::vector<std::uint8_t> usable;
    usableCells(mesh, NavFilter(), usable);
    const NavIslands islands(mesh, usable.data());
    report.islandAreas.assign(static_cast<std::size_t>(islands.islandCount()), 0.0);
    for (std::int32_t island = 0; island < islands.islandCount(); ++island) {
        double area = 0.0;
        for (const std::uint32_t* c = islands.cellsBegin(island); c != islands.cellsEnd(island);
             ++c) {
            const NavPoint3d* own = &corners[3 * static_cast<std::size_t>(*c)];
            area += 0.5 * -signedGroundArea2(own[0], own[1], own[2]);
        }
        report.islandAreas[static_cast<std::size_t>(island)] = area;
    }
    return report;
}
