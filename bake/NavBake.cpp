// The bake: planning the grid and tiles, each tile through the span stages, and the tiles'
// triangles joined on their shared lattice points.
#include "bake/NavBake.h"

#include "bake/NavBakeIslands.h"
#include "bake/NavBakePolygons.h"
#include "bake/NavSpanBounds.h"
#include "bake/NavSurfaceSampler.h"
#include "bake/NavWalkableSpans.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace {

/// Largest grid side in cells: lattice coordinates and span counts stay well inside 32 bits.
constexpr double kLargestSide = 1 << 28;
/// Bytes a tile needs per grid column: its span list heads and its open spans' column starts.
constexpr double kBytesPerColumn = 8.0;
/// Bytes a tile's later stages hold per walkable span at their height (the triangulation, with
/// the open spans still held): the open span, corner slots with their holders, corner
/// numbers, the centre height, the rectangle it joins; its corners (with lattice point, floors
/// and height: up to one and a half per span where the surface is mostly edge); a share of the
/// rectangles and the lists that grow while they are traced.
constexpr double kWorkBytesPerWalkableSpan = 36.0 + 16.0 + 64.0 + 16.0 + 8.0 + 4.0 + 1.5 * 29.0 + 24.0;
/// Bytes the baked triangles of a tile take per walkable span until the tiles are joined.
constexpr double kOutputBytesPerWalkableSpan = 8.0;
/// How many times the join holds the baked triangles at its height (the tiles' pieces, the
/// joined surface growing, the kept copy and their indexes).
constexpr double kJoinCopies = 3.0;
/// Bytes per tile besides its columns and spans (its lists and bookkeeping, and room for a
/// small tile's surface being all edge).
constexpr double kBytesPerTile = 8192.0;
/// Bytes every tile keeps until the join: its face list, surface, pieces, box and times.
constexpr double kBytesPerTileRecord = 512.0;
/// Bytes per source triangle: its facing.
constexpr double kBytesPerTriangle = 1.0;
/// Bytes per place of a triangle in a tile's face list (the lists grow by doubling).
constexpr double kBytesPerFaceEntry = 8.0;
/// Bytes per triangle side the plan sorts to find shared edges.
constexpr double kBytesPerPlannedEdge = 16.0;
/// Most tiles a plan counts one by one; more are refused as too many to bake.
constexpr double kMostTiles = 1 << 24;

constexpr std::uint8_t kDownwardFace = 1;
constexpr std::uint8_t kWalkableFace = 2;
constexpr std::uint8_t kUpwardFace = 3;

std::uint8_t faceKind(const double* a, const double* b, const double* c, double minNormalZ) {
    const double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    const double vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
    const double nx = uy * vz - uz * vy;
    const double ny = uz * vx - ux * vz;
    const double nz = ux * vy - uy * vx;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (nz < 0.0) return kDownwardFace;
    if (!(nz > 0.0)) return 0;
    return length > 0.0 && nz >= minNormalZ * length ? kWalkableFace : kUpwardFace;
}

const double* corner(const NavBakeInput& input, std::size_t t, int k) {
    return input.vertices + 3 * static_cast<std::size_t>(input.triangles[3 * t + k]);
}

/// Cells [first, last] of the lattice that triangle t's bounds reach, in one axis.
void cellRange(const NavBakeInput& input, const NavBakeGrid& grid, std::size_t t, int axis, double& first,
               double& last) {
    const double low =
        std::fmin(corner(input, t, 0)[axis], std::fmin(corner(input, t, 1)[axis], corner(input, t, 2)[axis]));
    const double high =
        std::fmax(corner(input, t, 0)[axis], std::fmax(corner(input, t, 1)[axis], corner(input, t, 2)[axis]));
    const double origin = axis == 0 ? grid.originX : grid.originY;
    first = std::floor((low - origin) / grid.cellSize);
    last = std::floor((high - origin) / grid.cellSize);
}

/// A corner on a tile's edge: its lattice point and the bits of its height.
struct SeamPoint {
    std::int64_t x;
    std::int64_t y;
    std::uint32_t zBits;
    bool operator==(const SeamPoint& o) const { return x == o.x && y == o.y && zBits == o.zBits; }
};

struct SeamPointHash {
    std::size_t operator()(const SeamPoint& p) const {
        std::uint64_t h = static_cast<std::uint64_t>(p.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<std::uint64_t>(p.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= static_cast<std::uint64_t>(p.zBits) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};

/// The root of i in a forest of parent links (each pointing to a smaller or equal number).
std::uint32_t rootIn(std::vector<std::uint32_t>& parent, std::uint32_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

NavBakePlan planBake(const NavBakeInput& input, const NavBakeSettings& settings, unsigned workers,
                     double limitBytes) {
    NavBakePlan plan;
    double low[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::infinity()};
    double high[3] = {-low[0], -low[1], -low[2]};
    for (std::size_t t = 0; t < input.triangleCount; ++t) {
        for (int k = 0; k < 3; ++k) {
            const double* p = corner(input, t, k);
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::fmin(low[axis], p[axis]);
                high[axis] = std::fmax(high[axis], p[axis]);
            }
        }
    }
    NavBakeGrid& grid = plan.grid;
    grid.cellSize = settings.cellSize;
    grid.cellHeight = settings.cellHeight;
    grid.firstX = 0;
    grid.firstY = 0;
    grid.width = 0;
    grid.height = 0;
    plan.hasGeometry = input.triangleCount > 0;
    grid.originX = plan.hasGeometry ? low[0] : 0.0;
    grid.originY = plan.hasGeometry ? low[1] : 0.0;
    grid.originZ = plan.hasGeometry ? low[2] : 0.0;
    if (!plan.hasGeometry) return plan;

    const double width = std::floor((high[0] - low[0]) / settings.cellSize) + 1.0;
    const double height = std::floor((high[1] - low[1]) / settings.cellSize) + 1.0;
    const double depth = (high[2] - low[2]) / settings.cellHeight;
    if (!(width <= kLargestSide && height <= kLargestSide && depth <= kLargestSide)) {
        plan.estimatedBytes = std::numeric_limits<double>::infinity();
        return plan;
    }
    grid.width = static_cast<std::int32_t>(width);
    grid.height = static_cast<std::int32_t>(height);
    // A border wide enough that no edge outside it can come within the radius of a kept span.
    plan.border = static_cast<std::int32_t>(std::ceil(settings.agentRadius / settings.cellSize)) + 2;
    // Every tile bakes its border again, so a tile is at least twice the border wide: at most
    // four times the work of one tile without borders, however small the tiles asked for.
    const double tileCells =
        std::isnan(settings.tileSize)
            ? std::fmax(width, height)
            : std::fmax(2.0 * plan.border, std::floor(settings.tileSize / settings.cellSize));
    plan.tileCells = static_cast<std::int32_t>(std::fmin(tileCells, kLargestSide));
    const bool tiled = !std::isnan(settings.tileSize);
    plan.tilesX = (grid.width + plan.tileCells - 1) / plan.tileCells;
    plan.tilesY = (grid.height + plan.tileCells - 1) / plan.tileCells;
    const double tiles = static_cast<double>(plan.tilesX) * static_cast<double>(plan.tilesY);
    if (!(tiles <= kMostTiles)) {
        plan.estimatedBytes = std::numeric_limits<double>::infinity();
        return plan;
    }
    const double border = tiled ? plan.border : 0.0;
    // The largest tile's columns, which every bake of this grid holds whatever its triangles.
    const std::size_t together = static_cast<std::size_t>(std::fmin(tiles, std::max(workers, 1u)));
    {
        const double side = std::fmin(tileCells, std::fmax(width, height)) + 2.0 * border;
        const double across = std::fmin(side, width + 2.0 * border);
        const double along = std::fmin(side, height + 2.0 * border);
        const double columns = across * along * kBytesPerColumn;
        if (!(columns <= limitBytes)) {
            plan.estimatedBytes = columns;
            return plan;
        }
    }
    const NavVoxelAgent agent(settings);
    std::vector<std::uint8_t> walkable(input.triangleCount);
    double faceEntries = 0.0;
    for (std::size_t t = 0; t < input.triangleCount; ++t) {
        walkable[t] = faceKind(corner(input, t, 0), corner(input, t, 1), corner(input, t, 2), agent.minNormalZ) ==
                      kWalkableFace;
        // The tiles whose face lists hold t, as the bake lists them.
        double x0, x1, y0, y1;
        cellRange(input, grid, t, 0, x0, x1);
        cellRange(input, grid, t, 1, y0, y1);
        const double reach = border + 1.0;
        const auto tileOf = [&](double cell, std::int64_t count) {
            return std::fmin(std::fmax(std::floor(cell / tileCells), 0.0), count - 1.0);
        };
        faceEntries += (tileOf(x1 + reach, plan.tilesX) - tileOf(x0 - reach, plan.tilesX) + 1.0) *
                       (tileOf(y1 + reach, plan.tilesY) - tileOf(y0 - reach, plan.tilesY) + 1.0);
    }
    NavTileLayout layout{grid, plan.tileCells, static_cast<std::int32_t>(border), plan.tilesX, plan.tilesY};
    if (!tiled) layout.tileCells = static_cast<std::int32_t>(std::fmax(width, height));
    const std::vector<NavTileSpanBounds> bounds =
        tileSpanBounds(layout, input.vertices, input.triangles, input.triangleCount, walkable);
    // What the plan itself held: the sorted edges, the bounds, the kinds.
    const double planBytes = 3.0 * static_cast<double>(input.triangleCount) * kBytesPerPlannedEdge +
                             tiles * (sizeof(NavTileSpanBounds) + sizeof(double)) +
                             static_cast<double>(input.triangleCount);

    plan.tileSolidSpans.resize(bounds.size());
    plan.tileWalkableSpans.resize(bounds.size());
    for (std::size_t k = 0; k < bounds.size(); ++k) {
        plan.tileSolidSpans[k] = bounds[k].solid;
        plan.tileWalkableSpans[k] = bounds[k].walkable;
    }
    std::vector<double> tileWork(bounds.size());
    double output = 0.0;
    for (std::size_t k = 0; k < bounds.size(); ++k) {
        const std::int64_t tx = static_cast<std::int64_t>(k) % plan.tilesX;
        const std::int64_t ty = static_cast<std::int64_t>(k) / plan.tilesX;
        const double across =
            std::fmin(static_cast<double>(tx + 1) * tileCells, width) - static_cast<double>(tx) * tileCells +
            2.0 * border;
        const double along =
            std::fmin(static_cast<double>(ty + 1) * tileCells, height) - static_cast<double>(ty) * tileCells +
            2.0 * border;
        const double columns = across * along;
        // The sampler's buckets of 8 x 8 cells, one more each way, their starts and fill marks.
        const double buckets = (std::floor((across + 7.0) / 8.0) + 1.0) * (std::floor((along + 7.0) / 8.0) + 1.0);
        const NavTileSpanBounds& b = bounds[k];
        tileWork[k] = columns * kBytesPerColumn + b.solid * sizeof(NavSolidSpan) +
                      b.walkable * kWorkBytesPerWalkableSpan + b.bucketEntries * sizeof(std::uint32_t) +
                      (2.0 * buckets + 1.0) * sizeof(std::uint32_t) +
                      kBytesPerTile;
        output += b.walkable * kOutputBytesPerWalkableSpan;
    }
    // The tiles that run at once are taken to be the largest; every tile's triangles stay until
    // the join, which holds them about three times over at its height.
    std::partial_sort(tileWork.begin(), tileWork.begin() + together, tileWork.end(), std::greater<double>());
    double working = 0.0;
    for (std::size_t k = 0; k < together; ++k) working += tileWork[k];
    const double baking = std::fmax(working + output, kJoinCopies * output) +
                          static_cast<double>(input.triangleCount) * kBytesPerTriangle +
                          faceEntries * kBytesPerFaceEntry + tiles * kBytesPerTileRecord;
    plan.estimatedBytes = std::fmax(planBytes, baking);
    return plan;
}

NavBakeResult bakeWalkableSurface(const NavBakeInput& input, const NavBakeSettings& settings,
                                  const NavBakePlan& plan, const NavParallelFor& parallelFor,
                                  unsigned workers) {
    NavBakeResult result;
    NavBakeReport& report = result.report;
    report.sourceTriangles = input.triangleCount;
    report.estimatedBytes = plan.estimatedBytes;
    if (!plan.hasGeometry || plan.grid.width == 0) return result;
    const NavVoxelAgent agent(settings);
    const NavBakeGrid& whole = plan.grid;
    const bool tiled = !std::isnan(settings.tileSize);
    const std::int32_t border = tiled ? plan.border : 0;

    // Which faces walk, and which faces each tile (with its border) needs.
    // Which way each face turns, and whether it walks.
    std::vector<std::uint8_t> facing(input.triangleCount);
    for (std::size_t t = 0; t < input.triangleCount; ++t) {
        facing[t] = faceKind(corner(input, t, 0), corner(input, t, 1), corner(input, t, 2), agent.minNormalZ);
        report.walkableTriangles += facing[t] == kWalkableFace;
    }
    const std::size_t tileCount = static_cast<std::size_t>(plan.tilesX * plan.tilesY);
    std::vector<std::vector<std::uint32_t>> tileFaces(tileCount);
    for (std::size_t t = 0; t < input.triangleCount; ++t) {
        double x0, x1, y0, y1;
        cellRange(input, whole, t, 0, x0, x1);
        cellRange(input, whole, t, 1, y0, y1);
        const double reach = border + 1.0;
        const auto tileOf = [&](double cell, std::int64_t tiles) {
            return static_cast<std::int64_t>(
                std::fmin(std::fmax(std::floor(cell / plan.tileCells), 0.0), tiles - 1.0));
        };
        const std::int64_t tx0 = tileOf(x0 - reach, plan.tilesX), tx1 = tileOf(x1 + reach, plan.tilesX);
        const std::int64_t ty0 = tileOf(y0 - reach, plan.tilesY), ty1 = tileOf(y1 + reach, plan.tilesY);
        for (std::int64_t ty = ty0; ty <= ty1; ++ty) {
            for (std::int64_t tx = tx0; tx <= tx1; ++tx) {
                tileFaces[static_cast<std::size_t>(ty * plan.tilesX + tx)].push_back(
                    static_cast<std::uint32_t>(t));
            }
        }
    }

    std::vector<NavBakedSurface> pieces(tileCount);
    // Per tile: each triangle's piece within the tile, and the box the tile keeps.
    std::vector<std::vector<std::uint32_t>> tilePieces(tileCount);
    std::vector<std::array<std::int64_t, 4>> tileBoxes(tileCount);
    std::vector<std::array<double, kStageCount>> tileSeconds(tileCount);
    std::vector<double> tileBytes(tileCount, 0.0);
    std::vector<double> pieceBytes(tileCount, 0.0);
    std::vector<std::uint8_t> withinPlan(tileCount, 1);
    const auto bakeTile = [&](std::size_t index) {
        std::array<double, kStageCount>& seconds = tileSeconds[index];
        seconds.fill(0.0);
        const std::int64_t tx = static_cast<std::int64_t>(index) % plan.tilesX;
        const std::int64_t ty = static_cast<std::int64_t>(index) / plan.tilesX;
        const std::int64_t keepX0 = tx * plan.tileCells;
        const std::int64_t keepY0 = ty * plan.tileCells;
        const std::int64_t keepX1 = std::min<std::int64_t>(keepX0 + plan.tileCells, whole.width);
        const std::int64_t keepY1 = std::min<std::int64_t>(keepY0 + plan.tileCells, whole.height);
        NavBakeGrid grid = whole;
        grid.firstX = keepX0 - border;
        grid.firstY = keepY0 - border;
        grid.width = static_cast<std::int32_t>(keepX1 - keepX0 + 2 * border);
        grid.height = static_cast<std::int32_t>(keepY1 - keepY0 + 2 * border);

        auto clock = std::chrono::steady_clock::now();
        NavHeightfield heightfield(
            grid, index < plan.tileSolidSpans.size()
                      ? static_cast<std::size_t>(std::fmin(plan.tileSolidSpans[index], 1e12))
                      : 0);
        const std::vector<std::uint32_t>& faces = tileFaces[index];
        std::vector<std::uint32_t> walkableFaces;
        for (const std::uint32_t t : faces) {
            const bool walkable = facing[t] == kWalkableFace;
            const std::uint16_t ground =
                walkable ? static_cast<std::uint16_t>(1 + (input.areas != nullptr ? input.areas[t] : 0)) : 0;
            heightfield.rasteriseTriangle(corner(input, t, 0), corner(input, t, 1), corner(input, t, 2),
                                          ground, facing[t] == kDownwardFace ? -1 : (facing[t] == 0 ? 0 : 1),
                                          1);
            if (walkable) walkableFaces.push_back(t);
        }
        heightfield.fillClosedSpaces();
        heightfield.walkOntoLowObstacles(agent.climb);
        seconds[kStageRasterise] = secondsSince(clock);

        clock = std::chrono::steady_clock::now();
        NavWalkableSpans spans(heightfield, agent);
        spans.takeOutLedges(heightfield, agent);
        spans.markVolumes(input.volumes);
        const double heightfieldBytes = static_cast<double>(heightfield.bytes());
        withinPlan[index] = index >= plan.tileSolidSpans.size() ||
                            (static_cast<double>(heightfield.mostSpans()) <= plan.tileSolidSpans[index] &&
                             static_cast<double>(spans.size()) <= plan.tileWalkableSpans[index]);
        seconds[kStageSpans] = secondsSince(clock);

        clock = std::chrono::steady_clock::now();
        spans.erode(settings.agentRadius / settings.cellSize);
        seconds[kStageErode] = secondsSince(clock);

        clock = std::chrono::steady_clock::now();
        const NavSurfaceSampler sampler(grid, input.vertices, input.triangles, walkableFaces);
        pieces[index] = triangulateSpans(spans, sampler, settings, border, border,
                                         static_cast<std::int32_t>(border + keepX1 - keepX0),
                                         static_cast<std::int32_t>(border + keepY1 - keepY0));
        tilePieces[index] = piecesByEdges(pieces[index]);
        tileBoxes[index] = {keepX0, keepY0, keepX1, keepY1};
        seconds[kStageTriangulate] = secondsSince(clock);
        const NavBakedSurface& piece = pieces[index];
        // Everything the tile held at once at the height of the triangulation.
        tileBytes[index] = heightfieldBytes + static_cast<double>(spans.bytes() + sampler.bytes()) +
                           piece.workingBytes;
        pieceBytes[index] = static_cast<double>(piece.vertices.capacity() * sizeof(float) +
                                                piece.triangles.capacity() * sizeof(std::uint32_t) +
                                                piece.grounds.capacity() * sizeof(std::uint16_t) +
                                                piece.latticeX.capacity() * 2 * sizeof(std::int64_t));
    };
    if (parallelFor && tileCount > 1) {
        parallelFor(tileCount, bakeTile);
    } else {
        for (std::size_t i = 0; i < tileCount; ++i) bakeTile(i);
    }

    // Tiles meet on lattice points of their boxes' edges at the same height: one corner for
    // each. Pieces join within tiles as each tile found them and across tiles over the sides
    // both of whose corners lie on a box's edge: no other side can be shared by two tiles.
    const auto clock = std::chrono::steady_clock::now();
    NavBakedSurface merged;
    std::unordered_map<SeamPoint, std::uint32_t, SeamPointHash> seamCorners;
    std::unordered_map<std::uint64_t, std::uint32_t> seamSides;
    std::vector<std::uint32_t> pieceOf;
    for (std::size_t index = 0; index < tileCount; ++index) {
        NavBakedSurface& piece = pieces[index];
        const std::array<std::int64_t, 4>& box = tileBoxes[index];
        const std::size_t corners = piece.vertices.size() / 3;
        std::vector<std::uint32_t> global(corners);
        std::vector<std::uint8_t> onEdge(corners, 0);
        for (std::size_t v = 0; v < corners; ++v) {
            const std::uint32_t next = static_cast<std::uint32_t>(merged.vertices.size() / 3);
            std::uint32_t at = next;
            const std::int64_t lx = piece.latticeX[v];
            const std::int64_t ly = piece.latticeY[v];
            if (tiled && lx != -1 && (lx == box[0] || lx == box[2] || ly == box[1] || ly == box[3])) {
                onEdge[v] = 1;
                std::uint32_t bits;
                std::memcpy(&bits, &piece.vertices[3 * v + 2], sizeof bits);
                at = seamCorners.emplace(SeamPoint{lx, ly, bits}, next).first->second;
            }
            global[v] = at;
            if (at == next) {
                for (int axis = 0; axis < 3; ++axis) merged.vertices.push_back(piece.vertices[3 * v + axis]);
                merged.latticeX.push_back(lx);
                merged.latticeY.push_back(ly);
            }
        }
        const std::uint32_t first = static_cast<std::uint32_t>(merged.triangles.size() / 3);
        const std::size_t count = piece.triangles.size() / 3;
        for (std::size_t t = 0; t < count; ++t) {
            pieceOf.push_back(first + tilePieces[index][t]);
            for (int k = 0; k < 3; ++k) merged.triangles.push_back(global[piece.triangles[3 * t + k]]);
        }
        for (std::size_t t = 0; t < count; ++t) {
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t a = piece.triangles[3 * t + k];
                const std::uint32_t b = piece.triangles[3 * t + (k + 1) % 3];
                if (!onEdge[a] || !onEdge[b]) continue;
                std::uint64_t ga = global[a];
                std::uint64_t gb = global[b];
                if (ga > gb) std::swap(ga, gb);
                const auto found = seamSides.emplace((ga << 32) | gb, first + static_cast<std::uint32_t>(t));
                if (found.second) continue;
                // The smaller number stays the root, as in the pass over every edge.
                const std::uint32_t ra = rootIn(pieceOf, found.first->second);
                const std::uint32_t rb = rootIn(pieceOf, first + static_cast<std::uint32_t>(t));
                if (ra < rb)
                    pieceOf[rb] = ra;
                else if (rb < ra)
                    pieceOf[ra] = rb;
            }
        }
        merged.grounds.insert(merged.grounds.end(), piece.grounds.begin(), piece.grounds.end());
        piece = NavBakedSurface();
        tilePieces[index] = std::vector<std::uint32_t>();
    }
    for (std::size_t t = 0; t < pieceOf.size(); ++t)
        pieceOf[t] = rootIn(pieceOf, static_cast<std::uint32_t>(t));
    report.islands =
        static_cast<std::size_t>(keepPieces(merged, pieceOf, settings.minRegionArea, result.islands));
    result.vertices = std::move(merged.vertices);
    result.triangles = std::move(merged.triangles);
    result.areas.reserve(merged.grounds.size());
    for (const std::uint16_t g : merged.grounds) result.areas.push_back(static_cast<std::uint8_t>(g - 1));
    report.cells = result.triangles.size() / 3;
    report.tiles = tileCount;
    for (const auto& s : tileSeconds) {
        for (int k = 0; k < kStageCount; ++k) report.seconds[k] += s[k];
    }
    report.seconds[kStageMerge] = secondsSince(clock);
    for (const std::uint8_t w : withinPlan) report.spansWithinPlan = report.spansWithinPlan && w != 0;
    // The tiles that may run at once are taken to be the largest ones.
    std::sort(tileBytes.begin(), tileBytes.end(), std::greater<double>());
    const std::size_t together = std::min<std::size_t>(tileBytes.size(), std::max(workers, 1u));
    for (std::size_t k = 0; k < together; ++k) report.peakBytes += tileBytes[k];
    // Every tile's triangles stay until the join, which copies them once more.
    double faceEntries = 0.0;
    for (const auto& faces : tileFaces) faceEntries += static_cast<double>(faces.capacity());
    for (const double b : pieceBytes) report.peakBytes += 2.0 * b;
    report.peakBytes +=
        static_cast<double>(input.triangleCount) * kBytesPerTriangle + faceEntries * sizeof(std::uint32_t);
    return result;
}
