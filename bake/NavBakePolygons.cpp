// Corners shared by the spans that meet there, rectangles of cells, and their triangles.
#include "bake/NavBakePolygons.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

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
using CornerHolders = std::array<std::int32_t, 4>;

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

struct Rectangle {
    std::int32_t first;  // span of the low corner cell
    std::int32_t width;
    std::int32_t height;
    double baseZ;
    double slopeX;
    double slopeY;
};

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
    for (std::size_t i = 0; i < n; ++i) {
        const NavOpenSpan& s = spans[i];
        if (!inBox(s)) continue;
        const double top = voxelZ(s.floor);
        centreZ[i] = sampler.heightAt(0.5 * (grid.worldX(s.x) + grid.worldX(s.x + 1)),
                                      0.5 * (grid.worldY(s.y) + grid.worldY(s.y + 1)), s.x, s.y, top - reach,
                                      top + slack, top);
    }

    // Rectangles, grown from the lowest unassigned span first along +x, then row by row along
    // +y, while every corner and centre in them keeps to the plane through three of their own
    // corners (low left, low right, high left): the chord of the surface, which the cells'
    // corners lie on.
    const double tolerance = 0.5 * settings.heightError;
    std::vector<std::int32_t> rectangleOf(n, -1);
    std::vector<Rectangle> rectangles;
    auto available = [&](std::int32_t i, std::uint16_t ground) {
        return i != -1 && rectangleOf[i] == -1 && inBox(spans[i]) && spans[i].ground == ground;
    };
    // The cells of the rectangle being grown, row after row from the low one.
    std::vector<std::int32_t> cells;
    auto keepsToPlane = [&](const Rectangle& r, std::size_t from) {
        for (std::size_t k = from; k < cells.size(); ++k) {
            const std::int32_t i = cells[k];
            const std::int32_t dx = static_cast<std::int32_t>(k % static_cast<std::size_t>(r.width));
            const std::int32_t dy = static_cast<std::int32_t>(k / static_cast<std::size_t>(r.width));
            for (int c = 0; c < 4; ++c) {
                const double plane = r.baseZ + r.slopeX * (dx + kCornerX[c]) + r.slopeY * (dy + kCornerY[c]);
                if (std::fabs(cornerZ[cornerOf[4 * i + c]] - plane) > tolerance) return false;
            }
            const double plane = r.baseZ + r.slopeX * (dx + 0.5) + r.slopeY * (dy + 0.5);
            if (std::fabs(centreZ[i] - plane) > tolerance) return false;
        }
        return true;
    };
    std::vector<std::int32_t> nextRow;
    for (std::size_t start = 0; start < n; ++start) {
        if (!inBox(spans[start]) || rectangleOf[start] != -1) continue;
        const std::int32_t first = static_cast<std::int32_t>(start);
        const std::uint16_t ground = spans[first].ground;
        const double z0 = cornerZ[cornerOf[4 * first]];
        const double highLeft = cornerZ[cornerOf[4 * first + 3]];
        Rectangle r{first, 1, 1, z0, cornerZ[cornerOf[4 * first + 1]] - z0, highLeft - z0};
        cells.assign(1, first);
        // A single cell is kept whatever its shape: it is the smallest piece there is.
        for (std::int32_t east = spans[first].links[0]; available(east, ground);
             east = spans[east].links[0]) {
            Rectangle wider = r;
            wider.width = r.width + 1;
            wider.slopeX = (cornerZ[cornerOf[4 * east + 1]] - z0) / wider.width;
            cells.push_back(east);
            // With the plane unchanged (a level floor, a true ramp) only the new cell needs a look.
            if (!keepsToPlane(wider, wider.slopeX == r.slopeX ? cells.size() - 1 : 0)) {
                cells.pop_back();
                break;
            }
            r = wider;
        }
        for (;;) {
            nextRow.clear();
            const std::size_t top = cells.size() - static_cast<std::size_t>(r.width);
            bool whole = true;
            for (std::int32_t k = 0; k < r.width && whole; ++k) {
                const std::int32_t up = spans[cells[top + k]].links[1];
                whole = available(up, ground) && (k == 0 || spans[nextRow[k - 1]].links[0] == up);
                if (whole) nextRow.push_back(up);
            }
            if (!whole) break;
            Rectangle taller = r;
            taller.height = r.height + 1;
            taller.slopeY = (cornerZ[cornerOf[4 * nextRow[0] + 3]] - z0) / taller.height;
            cells.insert(cells.end(), nextRow.begin(), nextRow.end());
            if (!keepsToPlane(taller, taller.slopeY == r.slopeY ? cells.size() - nextRow.size() : 0)) {
                cells.resize(cells.size() - nextRow.size());
                break;
            }
            r = taller;
        }
        const std::int32_t id = static_cast<std::int32_t>(rectangles.size());
        for (const std::int32_t i : cells) rectangleOf[i] = id;
        rectangles.push_back(r);
    }

    // The corners of rectangles, and every lattice point on the edge of the box, are corners
    // of the output; other points on a rectangle's edge are not.
    std::vector<std::uint8_t> used(cornerX.size(), 0);
    for (std::size_t c = 0; c < cornerX.size(); ++c) {
        if (cornerX[c] == keepX0 || cornerX[c] == keepX1 || cornerY[c] == keepY0 || cornerY[c] == keepY1)
            used[c] = 1;
    }
    std::vector<std::int32_t> bottomRow;
    std::vector<std::int32_t> topRow;
    std::vector<std::int32_t> leftColumn;
    std::vector<std::int32_t> rightColumn;
    auto edgesOf = [&](const Rectangle& r) {
        bottomRow.assign(1, r.first);
        for (std::int32_t k = 1; k < r.width; ++k) bottomRow.push_back(spans[bottomRow.back()].links[0]);
        leftColumn.assign(1, r.first);
        for (std::int32_t k = 1; k < r.height; ++k) leftColumn.push_back(spans[leftColumn.back()].links[1]);
        topRow.assign(1, leftColumn.back());
        for (std::int32_t k = 1; k < r.width; ++k) topRow.push_back(spans[topRow.back()].links[0]);
        rightColumn.assign(1, bottomRow.back());
        for (std::int32_t k = 1; k < r.height; ++k) rightColumn.push_back(spans[rightColumn.back()].links[1]);
    };
    for (const Rectangle& r : rectangles) {
        edgesOf(r);
        used[cornerOf[4 * r.first + 0]] = 1;
        used[cornerOf[4 * bottomRow.back() + 1]] = 1;
        used[cornerOf[4 * topRow.back() + 2]] = 1;
        used[cornerOf[4 * leftColumn.back() + 3]] = 1;
    }

    NavBakedSurface out;
    std::vector<std::int32_t> outputOf(cornerX.size(), -1);
    auto emitCorner = [&](std::int32_t c) {
        if (outputOf[c] == -1) {
            outputOf[c] = static_cast<std::int32_t>(out.vertices.size() / 3);
            out.vertices.push_back(static_cast<float>(grid.worldX(cornerX[c])));
            out.vertices.push_back(static_cast<float>(grid.worldY(cornerY[c])));
            out.vertices.push_back(static_cast<float>(cornerZ[c]));
            out.latticeX.push_back(grid.firstX + cornerX[c]);
            out.latticeY.push_back(grid.firstY + cornerY[c]);
        }
        return static_cast<std::uint32_t>(outputOf[c]);
    };
    std::vector<std::int32_t> ring;
    std::vector<std::int32_t> ringCorners;
    for (const Rectangle& r : rectangles) {
        edgesOf(r);
        // The edge clockwise (x right, y up): up the left side, right along the top, down the
        // right side, left along the bottom; ringCorners marks where each side ends.
        ring.clear();
        ringCorners.clear();
        auto add = [&](std::int32_t c, bool isCorner) {
            if (!isCorner && !used[c]) return;
            if (isCorner) ringCorners.push_back(static_cast<std::int32_t>(ring.size()));
            ring.push_back(c);
        };
        for (std::int32_t k = 0; k < r.height; ++k) add(cornerOf[4 * leftColumn[k] + 0], k == 0);
        for (std::int32_t k = 0; k < r.width; ++k) add(cornerOf[4 * topRow[k] + 3], k == 0);
        for (std::int32_t k = r.height; k-- > 0;) add(cornerOf[4 * rightColumn[k] + 2], k == r.height - 1);
        for (std::int32_t k = r.width; k-- > 0;) add(cornerOf[4 * bottomRow[k] + 1], k == r.width - 1);
        const std::int32_t count = static_cast<std::int32_t>(ring.size());
        const std::uint16_t ground = spans[r.first].ground;
        auto triangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
            out.triangles.push_back(a);
            out.triangles.push_back(b);
            out.triangles.push_back(c);
            out.grounds.push_back(ground);
        };
        // A fan from a corner whose two sides hold no other point has no flat triangle.
        std::int32_t apex = -1;
        for (int k = 0; k < 4 && apex == -1; ++k) {
            const std::int32_t here = ringCorners[k];
            const std::int32_t before = ringCorners[(k + 3) % 4];
            const std::int32_t after = ringCorners[(k + 1) % 4];
            if ((here + 1) % count == after && (before + 1) % count == here) apex = here;
        }
        if (apex != -1) {
            const std::uint32_t a = emitCorner(ring[apex]);
            for (std::int32_t k = 1; k + 1 < count; ++k) {
                triangle(a, emitCorner(ring[(apex + k) % count]), emitCorner(ring[(apex + k + 1) % count]));
            }
            continue;
        }
        // Otherwise a fan from the rectangle's centre, on the plane it was grown to.
        const double cx = static_cast<double>(spans[r.first].x) + 0.5 * r.width;
        const double cy = static_cast<double>(spans[r.first].y) + 0.5 * r.height;
        const std::uint32_t centre = static_cast<std::uint32_t>(out.vertices.size() / 3);
        out.vertices.push_back(
            static_cast<float>(grid.originX + (static_cast<double>(grid.firstX) + cx) * grid.cellSize));
        out.vertices.push_back(
            static_cast<float>(grid.originY + (static_cast<double>(grid.firstY) + cy) * grid.cellSize));
        out.vertices.push_back(
            static_cast<float>(r.baseZ + r.slopeX * 0.5 * r.width + r.slopeY * 0.5 * r.height));
        out.latticeX.push_back(-1);
        out.latticeY.push_back(-1);
        for (std::int32_t k = 0; k < count; ++k) {
            triangle(centre, emitCorner(ring[k]), emitCorner(ring[(k + 1) % count]));
        }
    }
    const auto held = [](const auto& v) { return static_cast<double>(v.capacity() * sizeof(v[0])); };
    out.workingBytes = held(parent) + held(holders) + held(cornerOf) + held(cornerX) + held(cornerY) +
                       held(lowFloor) + held(highFloor) + held(cornerZ) + held(centreZ) + held(rectangleOf) +
                       held(rectangles) + held(cells) + held(nextRow) + held(used) + held(bottomRow) +
                       held(topRow) + held(leftColumn) + held(rightColumn) + held(outputOf) + held(ring) +
                       held(ringCorners) + held(out.vertices) + held(out.triangles) + held(out.grounds) +
                       held(out.latticeX) + held(out.latticeY);
    return out;
}
