// NavMeshReport: what is wrong with a mesh that an exporter made: cells that run the wrong way
// or have no area, and walls that are really seams the exporter failed to close.
#pragma once

#include <cstdint>
#include <vector>

class NavMeshCore;

/// One side of one cell.
struct NavCellSide {
    std::int32_t cell;
    std::int32_t side;
};

inline bool operator==(const NavCellSide& a, const NavCellSide& b) {
    return a.cell == b.cell && a.side == b.side;
}

/// The findings on one mesh; cell lists and side lists in ascending order, each entry once.
struct NavMeshReport {
    /// Cells whose corners run counter-clockwise seen from above (positive ground area).
    std::vector<std::int32_t> counterClockwise;
    /// Cells no thicker than the tolerance in the ground plane: twice the ground area at most
    /// the tolerance times the longest ground side (every cell of zero ground area among them).
    std::vector<std::int32_t> degenerate;
    /// Cells that hold no point (counter-clockwise, or of zero ground area), which every
    /// query of the walkable surface leaves out.
    std::vector<std::int32_t> emptyCells;
    /// Wall sides (no link) whose two ends lie within the tolerance of the two ends of a side
    /// of another cell, in either direction, but not exactly on them.
    std::vector<NavCellSide> cracks;
    /// Wall sides with a corner of another cell within the tolerance of the side and farther
    /// than the tolerance from both of its ends.
    std::vector<NavCellSide> tJunctions;
    /// Ground-plane area of each piece of the walkable surface, numbered as the islands of a
    /// NavQuery with the default filter.
    std::vector<double> islandAreas;
    /// Whether any side of any cell is linked.
    bool linked = false;
};

/// 1e-5 times the longest side of the box around every corner of the mesh; 0 for a mesh
/// without cells.
double defaultReportTolerance(const NavMeshCore& mesh);

/// Examines mesh with the given tolerance (finite, not negative). Sides and corners are
/// compared in 3D, so floors over one another stay apart; the search for nearby corners goes
/// through ground-plane buckets, near-linear in the cells.
NavMeshReport reportMesh(const NavMeshCore& mesh, double tolerance);
