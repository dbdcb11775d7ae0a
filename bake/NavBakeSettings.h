// NavBakeSettings: what a bake is asked for (the agent and the voxel sizes) and the whole-voxel
// measures the stages work in.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

/// Marks a setting the bake chooses itself from the agent's size.
constexpr double kBakeDefault = std::numeric_limits<double>::quiet_NaN();

struct NavBakeSettings {
    // --- the agent
    double agentRadius = 0.6;
    double agentHeight = 2.0;
    double maxClimb = 0.9;
    /// Degrees from the horizontal, in [0, 90).
    double maxSlope = 45.0;

    // --- the voxels and the output; kBakeDefault lets the bake choose
    double cellSize = kBakeDefault;
    double cellHeight = kBakeDefault;
    double heightError = kBakeDefault;
    double minRegionArea = kBakeDefault;
    /// Side of a square tile in world units; kBakeDefault bakes the level as one tile.
    double tileSize = kBakeDefault;
};

/// The settings with every default filled in: cell size half the radius (an eighth of the
/// height for a radius of 0), cell height a quarter of the climb but at most an eighth of the
/// height, height error one cell height, smallest region (8 cells)^2.
inline NavBakeSettings resolvedBakeSettings(NavBakeSettings s) {
    if (std::isnan(s.cellSize)) s.cellSize = s.agentRadius > 0.0 ? s.agentRadius / 2.0 : s.agentHeight / 8.0;
    if (std::isnan(s.cellHeight)) {
        const double fromHeight = s.agentHeight / 8.0;
        s.cellHeight = s.maxClimb > 0.0 ? std::fmin(s.maxClimb / 4.0, fromHeight) : fromHeight;
    }
    if (std::isnan(s.heightError)) s.heightError = s.cellHeight;
    if (std::isnan(s.minRegionArea)) s.minRegionArea = (8.0 * s.cellSize) * (8.0 * s.cellSize);
    return s;
}

/// The agent in whole voxels, as the span stages compare it.
struct NavVoxelAgent {
    /// Free voxels a walkable span needs above it.
    std::int32_t height;
    /// Most voxels between the tops of two joined spans.
    std::int32_t climb;
    /// Cosine of the steepest walkable slope: an upward face walks when its normal's z over
    /// its length reaches it.
    double minNormalZ;

    explicit NavVoxelAgent(const NavBakeSettings& s)
        : height(static_cast<std::int32_t>(std::fmin(std::ceil(s.agentHeight / s.cellHeight), 1e9))),
          climb(static_cast<std::int32_t>(std::fmin(std::floor(s.maxClimb / s.cellHeight), 1e9))),
          minNormalZ(std::cos(s.maxSlope * 3.14159265358979323846 / 180.0)) {}
};
