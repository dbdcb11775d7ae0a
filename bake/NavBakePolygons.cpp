// Corners shared by the spans that meet there, rectangles of cells, and their triangles.
#include "bake/NavBakePolygons.h"

#include "bake/NavBakeRegions.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

/// Marks a span with no face under its centre.
constexpr double kNoSlope = std::numeric_limits<double>::quiet_NaN();

/// The corners of a cell in their numbering: (x, y), (x + 1, y), (x + 1, y + 1), (x, y + 1).
constexpr std::int32_t kCornerX[4] = {0, 1, 1, 0};
constexpr std::int32_t kCornerY[4] = {0, 0, 1, 1};

std::int32_t findRoot(std::vector<std::int32_t>& parent, std::int32_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

/// The spans that hold a corner, one for each of the four cells around its lattice point (the
/// cell whose corner k it is holds place k), -1 where none does yet.
using CornerHolders = NavCornerHolders;

/// Joins the sets of slots a and b unless they hold different spans in one place: where the
/// surface winds round a lattice point (floors stacked closer than the climb), the two spans of
/// one column keep corners of their own instead of sharing one, which would lay two cells over
/// each other with the same sides. The smaller slot number stays the root; the joins run in
/// the spans' order, so the result is the same on every run.
void join(std::vector<std::int32_t>& parent, std::vector<CornerHolders>& holders, std::int32_t a,
          std::int32_t b) {
    a = findRoot(parent, a);
    b = findRoot(parent, b);
    if (a == b) return;
    for (int k = 0; k < 4; ++k) {
        if (holders[a][k] != -1 && holders[b][k] != -1 && holders[a][k] != holders[b][k]) return;
    }
    if (b < a) std::swap(a, b);
    parent[b] = a;
    for (int k = 0; k < 4; ++k) {
        if (holders[a][k] == -1) holders[a][k] = holders[b][k];
    }
}


}  // namespace

NavBakedSurface triangulateSpans(const NavWalkableSpans& spans, const NavSurfaceSampler& sampler,
                                 const NavBakeSettings& settings, std::int32_t keepX0, std::int32_t keepY0,
                                 std::int32_t keepX1, std::int32_t keepY1) {
    const NavBakeGrid& grid = spans.grid();
    const std::size_t n = spans.size();
    auto inBox = [&](const NavOpenSpan& s) {
        return s.kept && s.x >= keepX0 && s.x < keepX1 && s.y >= keepY0 && s.y < keepY1;
    };

    // Corner slots 4 i + k; slots of joined spans that lie on one lattice point are one corner.
    std::vector<std::int32_t> parent(4 * n);
    std::vector<CornerHolders> holders(4 * n, CornerHolders{-1, -1, -1, -1});
    for (std::size_t i = 0; i < 4 * n; ++i) {
        parent[i] = static_cast<std::int32_t>(i);
        holders[i][i % 4] = static_cast<std::int32_t>(i / 4);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const NavOpenSpan& s = spans[i];
        if (!inBox(s)) continue;
        const std::int32_t self = static_cast<std::int32_t>(4 * i);
        const std::int32_t east = s.links[0];
        if (east != -1 && inBox(spans[east])) {
            join(parent, holders, self + 1, 4 * east + 0);
            join(parent, holders, self + 2, 4 * east + 3);
        }
        const std::int32_t north = s.links[1];
        if (north != -1 && inBox(spans[north])) {
            join(parent, holders, self + 3, 4 * north + 0);
            join(parent, holders, self + 2, 4 * north + 1);
        }
    }

    // One corner per root: its lattice point and the lowest and highest floor around it.
    std::vector<std::int32_t> cornerOf(4 * n, -1);
    std::vector<std::int32_t> cornerX;
    std::vector<std::int32_t> cornerY;
    std::vector<std::int32_t> lowFloor;
    std::vector<std::int32_t> highFloor;
    std::size_t roots = 0;
    for (std::size_t slot = 0; slot < 4 * n; ++slot)
        roots += inBox(spans[slot / 4]) && parent[slot] == static_cast<std::int32_t>(slot);
    cornerX.reserve(roots);
    cornerY.reserve(roots);
    lowFloor.reserve(roots);
    highFloor.reserve(roots);
    for (std::size_t slot = 0; slot < 4 * n; ++slot) {
        const NavOpenSpan& s = spans[slot / 4];
        if (!inBox(s)) continue;
        const std::int32_t root = findRoot(parent, static_cast<std::int32_t>(slot));
        if (cornerOf[root] == -1) {
            cornerOf[root] = static_cast<std::int32_t>(cornerX.size());
            cornerX.push_back(s.x + kCornerX[slot % 4]);
            cornerY.push_back(s.y + kCornerY[slot % 4]);
            lowFloor.push_back(s.floor);
            highFloor.push_back(s.floor);
        }
        const std::int32_t c = cornerOf[root];
        cornerOf[slot] = c;
        lowFloor[c] = std::min(lowFloor[c], s.floor);
        highFloor[c] = std::max(highFloor[c], s.floor);
    }
    // Stacked floors are at least the agent's height apart, so half of it above or below a
    // voxel top can only be that floor's own surface.
    const double reach = 0.5 * settings.agentHeight;
    const double slack = 0.5 * grid.cellHeight;
    auto voxelZ = [&](std::int32_t v) { return grid.originZ + static_cast<double>(v) * grid.cellHeight; };
    std::vector<double> cornerZ(cornerX.size());
    for (std::size_t c = 0; c < cornerX.size(); ++c) {
        const double top = voxelZ(highFloor[c]);
        cornerZ[c] = sampler.heightAt(grid.worldX(cornerX[c]), grid.worldY(cornerY[c]), cornerX[c],
                                      cornerY[c], voxelZ(lowFloor[c]) - reach, top + slack, top);
    }
    std::vector<double> centreZ(n, 0.0);
    std::vector<std::array<double, 2>> centreSlopes(n, {kNoSlope, kNoSlope});
    for (std::size_t i = 0; i < n; ++i) {
        const NavOpenSpan& s = spans[i];
        if (!inBox(s)) continue;
        const double top = voxelZ(s.floor);
        const double x = 0.5 * (grid.worldX(s.x) + grid.worldX(s.x + 1));
        const double y = 0.5 * (grid.worldY(s.y) + grid.worldY(s.y + 1));
        centreZ[i] = sampler.heightAt(x, y, s.x, s.y, top - reach, top + slack, top);
        // The slopes, per cell, of the face under the centre: the plane a region grown from
        // this span keeps to.
        const std::int32_t face = sampler.faceAt(x, y, s.x, s.y, top - reach, top + slack);
        if (face != -1) {
            sampler.slopesOf(face, centreSlopes[i][0], centreSlopes[i][1]);
            centreSlopes[i][0] *= grid.cellSize;
            centreSlopes[i][1] *= grid.cellSize;
        }
    }

    // The union of slots is done with; what stays is, per corner, the span in each of the four
    // places round it, which says who owns the corner.
    std::vector<CornerHolders> cornerHolders(cornerX.size(), CornerHolders{-1, -1, -1, -1});
    for (std::size_t slot = 0; slot < 4 * n; ++slot) {
        if (cornerOf[slot] != -1 && parent[slot] == static_cast<std::int32_t>(slot))
            cornerHolders[cornerOf[slot]] = holders[slot];
    }
    double unionBytes = static_cast<double>(parent.capacity() * sizeof(std::int32_t) +
                                            holders.capacity() * sizeof(CornerHolders));
    std::vector<std::int32_t>().swap(parent);
    std::vector<CornerHolders>().swap(holders);

    NavBakedSurface out;
    const std::vector<std::int32_t> regionOf =
        planarRegions(spans, cornerOf, cornerZ, centreZ, centreSlopes, 0.5 * settings.heightError, keepX0, keepY0, keepX1,
                      keepY1);
    polygonsOfRegions(spans, regionOf, cornerOf, cornerX, cornerY, cornerZ, cornerHolders, keepX0, keepY0,
                      keepX1, keepY1, out);
    const auto held = [](const auto& v) { return static_cast<double>(v.capacity() * sizeof(v[0])); };
    out.workingBytes =
        std::fmax(unionBytes + held(cornerOf) + held(cornerX) + held(cornerY) + held(lowFloor) + held(highFloor),
                  held(cornerOf) + held(cornerX) + held(cornerY) + held(lowFloor) + held(highFloor) +
                      held(cornerZ) + held(centreZ) + held(centreSlopes) + held(cornerHolders) + held(regionOf) + out.workingBytes);
    return out;
}
