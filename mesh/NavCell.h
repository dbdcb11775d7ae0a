// NavCell: one triangle of the walkable surface, with its derived geometry and its links. The
// state of a search lives apart from the cells (NavSearchContext), so that many searches can
// read one mesh at once.
#pragma once

#include "math/line2.h"
#include "math/plane.h"
#include "math/vector2.h"
#include "math/vector3.h"

#include <cmath>
#include <cstdint>

/// The answer of classifying a ground segment against one cell.
enum CellPathResult {
    NoRelationship = 0,  ///< the end is not strictly inside and the segment leaves through no side
    EndsInCell = 1,      ///< the end point is strictly inside all three sides
    ExitsCell = 2,       ///< the segment leaves through the reported side
};

// Aligned to a cache line: the three sides and the plane, which every column test reads, then
// share two lines.
class alignas(64) NavCell {
public:
    /// A cell without links at index 0; corners are given by initialize.
    NavCell();

    // --- construction and geometry
    /// Stores the corners in the given order, clears the links and derives the cell data.
    void initialize(const vector3& a, const vector3& b, const vector3& c);
    /// Derives the plane, the sides, the centroid, the side midpoints and their distances.
    void computeCellData();
    /// True when every number a cell with these finite corners derives is finite: the plane,
    /// the side normals and the ground lengths they are scaled by, the centroid and the
    /// midpoint distances. Always true when every coordinate lies within +-2^62 (about 4.6e18);
    /// false once a squared ground side length or a squared midpoint distance overflows, e.g.
    /// for a side longer than about 1.85e19 (the square root of the largest float) along x or
    /// y. Sides longer than about 4.3e9 still pass but make the plane normal zero (its squared
    /// length overflows), as collinear corners do.
    static bool isMeasurable(const vector3& a, const vector3& b, const vector3& c);

    /// Position of the cell in its mesh's list; search contexts keep their state per index.
    std::uint32_t index() const { return index_; }
    void setIndex(std::uint32_t i) { index_ = i; }

    const vector3& vertex(int i) const { return vertices[i]; }
    const vector3& centroid() const { return centroid_; }
    /// The neighbour across side i; null when side i is a wall.
    NavCell* link(int i) const { return links[i]; }
    void setLink(int i, NavCell* cell) { links[i] = cell; }
    /// Links the side whose end points are p and q (either order, exact float equality) to
    /// asker; false and no change when no side matches.
    bool requestLink(const vector3& p, const vector3& q, NavCell* asker);
    /// Midpoint of side i in 3D: (P_i + P_(i+1)) / 2, computed as when the cell was made.
    vector3 wallMidpoint(int i) const {
        vector3 m = vertices[i] + vertices[(i + 1) % 3];
        m /= 2.0f;
        return m;
    }
    float wallDistance(int i) const { return wallDistances[i]; }
    const line2& side(int i) const { return sides[i]; }
    const plane& cellPlane() const { return plane_; }

    // --- point and segment tests (ground plane only)
    /// True when p is not strictly outside any side: edges and corners count as inside.
    bool isPointInColumn(const vector2& p);
    bool isPointInColumn(const vector3& p) { return isPointInColumn(vector2(p.x, p.y)); }
    /// Classifies the segment against the sides in the order 0, 1, 2; nextCell and side are
    /// written only for ExitsCell, crossing (when given) holds the exit point only then.
    CellPathResult classifyPathToCell(const line2& path, NavCell*& nextCell, int& side,
                                      vector2* crossing = nullptr);
    /// Moves a point that is not strictly inside to 0.9 of the way from the centroid to the
    /// boundary (or onto the centroid); true when it moved.
    bool forcePointIntoCell(vector2& p);
    /// The 3D form changes x and y only; z is never touched.
    bool forcePointIntoCell(vector3& p);
    /// Leaves p at least 0.001 on the inner side of side i; true when it moved.
    bool pushPointOffSide(int i, vector2& p);
    /// Replaces the motion of path by its component along side i and keeps both ends inside.
    void slidePathAlongSide(int i, line2& path);
    /// Sets p.z to this cell's plane height at (p.x, p.y). A height that leaves the float range
    /// (a nearly vertical sliver, or a point far out in such a cell's column) is kept within the
    /// cell's own heights instead: +inf becomes the highest corner's z, -inf the lowest, NaN the
    /// centroid's; finite heights are left exactly as the plane gives them.
    void mapHeight(vector3& p) const {
        const float h = plane_.heightAt(p.x, p.y);
        p.z = std::isfinite(h) ? h : heightWithinCorners(h);
    }

    /// Max-norm distance from the centroid to the goal: the search's heuristic.
    float heuristicTo(const vector3& goal) const;
    /// The first side, in side order, whose link is parent; -1 when none is.
    int sideToward(const NavCell* parent) const {
        for (int i = 0; i < 3; ++i) {
            if (links[i] == parent) return i;
        }
        return -1;
    }

private:
    /// The cell's own height standing in for a plane height h that is not finite.
    float heightWithinCorners(float h) const;

    // The sides and the plane come first: point location reads nothing else of a cell it
    // rejects. The side midpoints are not stored; wallMidpoint recomputes the same bits.
    line2 sides[3];
    plane plane_;
    vector3 vertices[3];
    vector3 centroid_;
    NavCell* links[3];
    float wallDistances[3];
    std::uint32_t index_;
};

// The tests run for every cell a walk, a search or a point location passes through, inline
// so that their callers in other files pay no call for them.

inline bool NavCell::isPointInColumn(const vector2& p) {
    for (int i = 0; i < 3; ++i) {
        if (sides[i].classifyPoint(p, 0.0f) == NegativeSide) return false;
    }
    return true;
}

inline CellPathResult NavCell::classifyPathToCell(const line2& path, NavCell*& nextCell, int& side,
                                           vector2* crossing) {
    int insideCount = 0;
    for (int i = 0; i < 3; ++i) {
        if (sides[i].classifyPoint(path.pointB(), 0.0f) == PositiveSide) {
            ++insideCount;
            continue;
        }
        // The end lies on or beyond this side. The path can leave through it only if it starts
        // on the side line or on the inner side; the first side that qualifies is reported.
        if (sides[i].classifyPoint(path.pointA(), 0.0f) != NegativeSide) {
            const LineCrossing crossingKind = path.intersect(sides[i], crossing);
            if (crossingKind == CrossOnBoth || crossingKind == CrossOnOther) {
                nextCell = links[i];
                side = i;
                return ExitsCell;
            }
        }
    }
    return insideCount == 3 ? EndsInCell : NoRelationship;
}

inline float NavCell::heuristicTo(const vector3& goal) const {
    const float dx = std::fabs(goal.x - centroid_.x);
    const float dy = std::fabs(goal.y - centroid_.y);
    const float dz = std::fabs(goal.z - centroid_.z);
    float largest = dx;
    if (dy > largest) largest = dy;
    if (dz > largest) largest = dz;
    return largest;
}
