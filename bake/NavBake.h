// NavBake: a walkable surface baked from a level's triangles (floors, walls, ceilings and props
// alike), in square tiles that can be baked side by side, as triangles ready to become cells.
#pragma once

#include "bake/NavBakeSettings.h"
#include "bake/NavBakeVolume.h"
#include "bake/NavHeightfield.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

/// A level as triangles: x, y on the ground, z up; each triangle faces the side from which its
/// corners run counter-clockwise. Every index must be below vertexCount and every vertex a
/// triangle uses finite (the caller checks).
struct NavBakeInput {
    const double* vertices = nullptr;
    std::size_t vertexCount = 0;
    const std::uint32_t* triangles = nullptr;
    std::size_t triangleCount = 0;
    /// An area id per triangle that the cells baked on it carry, or null for area 0 everywhere.
    const std::uint8_t* areas = nullptr;
    /// Volumes whose walkable places take their area, later ones over earlier ones and over areas.
    std::vector<NavBakeVolume> volumes;
};

/// Where a bake's time went, stage by stage, summed over its tiles.
enum NavBakeStage : int {
    kStageRasterise = 0,
    kStageSpans = 1,
    kStageErode = 2,
    kStageTriangulate = 3,
    kStageMerge = 4,
    kStageCount = 5,
};

/// What a bake made and how.
struct NavBakeReport {
    std::size_t sourceTriangles = 0;
    std::size_t walkableTriangles = 0;
    std::size_t tiles = 0;
    std::size_t cells = 0;
    std::size_t islands = 0;
    double seconds[kStageCount] = {0, 0, 0, 0, 0};
    double estimatedBytes = 0;
    /// The most the bake's working arrays held at once (the tiles that may run together).
    double peakBytes = 0;
    /// Whether every tile's solid and walkable spans stayed within the plan's bounds.
    bool spansWithinPlan = true;
};

/// The grid, the tiles and the memory a bake of input will need, worked out from the bounds
/// and the triangles' extents alone, before anything large is allocated.
struct NavBakePlan {
    NavBakeGrid grid;
    std::int32_t tileCells = 0;
    std::int32_t border = 0;
    std::int64_t tilesX = 0;
    std::int64_t tilesY = 0;
    /// Upper bound of the bake's memory; infinite for a grid too large to index.
    double estimatedBytes = 0;
    /// False when no triangle has any extent to bake (an empty level).
    bool hasGeometry = false;
    /// Per tile, the most solid spans its heightfield can hold at once (the room it takes) and
    /// the most walkable tops it can have: bounds, not estimates.
    std::vector<double> tileSolidSpans;
    std::vector<double> tileWalkableSpans;
};

/// Runs body(i) for every i in [0, count), in any order and on any threads.
using NavParallelFor = std::function<void(std::size_t count, const std::function<void(std::size_t)>& body)>;

/// The plan for baking input with settings (defaults resolved) on up to `workers` tiles at once.
/// When the tiles' columns alone would need more than limitBytes, the plan stops there (without
/// counting spans, whose count takes time in proportion to the triangles' rows): its estimate is
/// then that part only, already over the limit, and the plan is not one to bake.
NavBakePlan planBake(const NavBakeInput& input, const NavBakeSettings& settings, unsigned workers,
                     double limitBytes = std::numeric_limits<double>::infinity());

/// The walkable surface of input: corners and clockwise triangles that share their corners
/// exactly, so linking joins every pair of neighbouring cells. A level with no walkable place
/// gives no triangles. The tiles run through parallelFor (serially when it is empty); the result
/// is the same for every way of running them. islands receives each triangle's piece.
struct NavBakeResult {
    std::vector<float> vertices;
    std::vector<std::uint32_t> triangles;
    std::vector<std::int32_t> islands;
    /// Per triangle, the area id of the ground it was baked on.
    std::vector<std::uint8_t> areas;
    NavBakeReport report;
};
NavBakeResult bakeWalkableSurface(const NavBakeInput& input, const NavBakeSettings& settings,
                                  const NavBakePlan& plan,
                                  const NavParallelFor& parallelFor = NavParallelFor(), unsigned workers = 1);
