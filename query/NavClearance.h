// NavClearance: the walls of the walkable surface as a disc sees them, read once per mesh version:
// every wall side, the wall corners a disc's centre can bend round, and a grid of the sides so that
// asking how close a point, a segment or an arc comes to the walls reads only the sides near it.
// A disc of radius r fits at a point when no wall side of the point's piece comes nearer than r;
// on a surface that does not fold over itself that is exactly "every ground segment shorter than
// r from the point can be walked". All geometry is in double precision.
#pragma once

#include "mesh/NavMeshCore.h"
#include "query/NavIslands.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

/// A point of the ground plane in double precision.
struct NavPoint2 {
    double x;
    double y;
};

class NavClearance {
public:
    /// Reads the walls of mesh; pieces numbers its cells' pieces (the same mesh version).
    NavClearance(const NavMeshCore& mesh, const NavIslands& pieces);

    /// A side of a cell that holds points with no walkable neighbour, directed as its cell runs
    /// (clockwise), so that the walkable side lies to its right; inward is that unit normal.
    struct Wall {
        NavPoint2 from;
        NavPoint2 to;
        NavPoint2 inward;
        std::int32_t piece;
    };

    /// A wall corner where the walkable side turns round the wall by less than half a turn: a
    /// disc's centre may bend round it on the circle of radius r about `at`, on the part of that
    /// circle between the inward normals of the side arriving at the corner (`first`) and the
    /// side leaving it (`last`), counter-clockwise, `span` radians.
    struct Corner {
        NavPoint2 at;
        NavPoint2 first;
        NavPoint2 last;
        double span;
        std::int32_t wallIn;   // the wall arriving at the corner
        std::int32_t wallOut;  // the wall leaving it
        std::int32_t piece;
    };

    const std::vector<Wall>& walls() const { return wallList; }
    const std::vector<Corner>& corners() const { return cornerList; }
    /// The largest coordinate magnitude of any wall end (at least 1): the scale of the rounding.
    double extent() const { return scale; }
    /// Half the smaller side of the box round the walls of `piece`: no disc of a larger radius
    /// has room anywhere on it (infinity for a piece without walls).
    double widestRoom(std::int32_t piece) const {
        return piece >= 0 && static_cast<std::size_t>(piece) < pieceRoom.size() ? pieceRoom[piece]
                                                                              : std::numeric_limits<double>::infinity();
    }
    /// The slack every clearance test allows for rounding in double precision.
    double slack() const { return 1e-9 * scale; }

    /// True when no wall of `piece` comes nearer than r - slack() to the segment p-q.
    bool segmentClear(const NavPoint2& p, const NavPoint2& q, double r, std::int32_t piece) const;
    /// segmentClear as the straightforward test makes it: every wall, its full distance. The
    /// oracle segmentClear is held to.
    bool segmentClearPlain(const NavPoint2& p, const NavPoint2& q, double r, std::int32_t piece) const;
    /// arcClear the same way: every wall but the corner's two, its full distance.
    bool arcClearPlain(std::int32_t c, double from, double sweep, double r, std::int32_t piece) const;
    /// True when no wall of `piece` other than the corner's own two comes nearer than
    /// r - slack() to the arc of radius r about corner c from angle `from` counter-clockwise by
    /// `sweep` radians (sweep >= 0).
    bool arcClear(std::int32_t c, double from, double sweep, double r, std::int32_t piece) const;
    /// The same for the arc of radius r about any point (a corner or not), testing every wall of
    /// `piece`: the walls that end at the centre are r from the arc where it runs between their
    /// normals and nearer elsewhere, which is what a path rounding that point must not do.
    bool arcClearAbout(const NavPoint2& centre, double from, double sweep, double r, std::int32_t piece) const;
    /// True when some point of the segment a-b has no wall of `piece` nearer than r - slack().
    bool segmentHasRoom(const NavPoint2& a, const NavPoint2& b, double r, std::int32_t piece) const;
    /// True when a disc of radius r fits somewhere on walkable side `side` of `cell`: what the
    /// walls near the side leave of it, not only its length. The side's largest room is bounded
    /// from samples along it, worked out on first use and kept (the same numbers whichever thread
    /// asks first); a radius between the bounds is settled by segmentHasRoom.
    bool sideHasRoom(std::int32_t cell, int side, double r) const;
    /// True when vertex k of cell is an end of a wall of the cell's piece: a disc's centre keeps
    /// r from it, where it may pass over a vertex no wall ends at.
    bool wallAtVertex(std::int32_t cell, int k) const { return (sightCells[cell].wallVertices >> k) & 1u; }

    /// The wall sides of `piece` with a point within `reach` of p, in ascending order.
    void wallsNear(const NavPoint2& p, double reach, std::int32_t piece, std::vector<std::int32_t>& out) const;

    /// The corners seen from corner c across the surface (touching walls counts as seeing): a
    /// disc's tangent from c's circle to another circle or point with room can only end at one
    /// of these, since the segment between the two centres then lies on the surface too. Null
    /// when every corner of its piece must be taken as seen (the walk ran past its budget). Worked
    /// out on first use, once, by whichever thread asks first; safe to ask from many at once.
    const std::vector<std::int32_t>* seenFrom(std::int32_t c) const;

    /// A window of a cell's side that a sight walk looks through into the next cell.
    struct SightWindow {
        std::int32_t cell;
        std::int32_t side;
        NavPoint2 right;
        NavPoint2 left;
    };
    /// Appends to list (and marks mark[corner] = stamp, one entry per corner) every corner seen
    /// from p, a point inside cell; windows is scratch. False when p does not lie strictly inside
    /// the cell or the walk ran past its budget: every corner of the piece must then be taken as
    /// seen.
    bool markSeen(const NavPoint2& p, std::int32_t cell, std::vector<std::uint32_t>& mark, std::uint32_t stamp,
                  std::vector<std::int32_t>& list, std::vector<SightWindow>& windows) const;

    /// Heap bytes of the walls, corners, grid and the cells' sight data (the corners' lists of
    /// corners in sight, made on first use, not included).
    std::size_t memoryBytes() const;

    /// Squared distance from p to the segment a-b.
    static double squaredDistanceToSegment(const NavPoint2& p, const NavPoint2& a, const NavPoint2& b);

private:
    /// Calls visit(wall) for every wall registered in a grid cell that the capsule of radius
    /// reach round p-q touches, cells nearer p first; stops when visit returns false. False then.
    /// How far beyond the limit a wall's box must lie from an arc's circle's box for the arc
    /// tests to pass it unmeasured, and that test.
    double farMargin(const NavPoint2& centre, double r) const;
    static bool wallBeyondCircle(const Wall& wall, const NavPoint2& centre, double r, double far);

    template <class Visit>
    bool forWallsAlong(const NavPoint2& p, const NavPoint2& q, double reach, Visit visit) const;

    void buildSight(const NavMeshCore& mesh, const NavIslands& pieces,
                    const std::vector<std::vector<std::pair<std::int32_t, int>>>& fans);
    /// The walk over the cells that sees from p, from the windows already in `windows`: calls
    /// sees(corner) for every corner at a vertex in sight. False past the budget.
    template <class Sees>
    bool walkSight(const NavPoint2& p, std::vector<SightWindow>& windows, Sees sees) const;
    /// Calls sees for the corners at vertex k of cell when it lies in the wedge from p between
    /// the rays to right and left.
    template <class Sees>
    void seeVertex(std::int32_t cell, int k, const NavPoint2& p, const NavPoint2& right, const NavPoint2& left,
                   Sees& sees) const;

    /// What the sight walks read of a cell: its corners, its walkable neighbours and the side of
    /// each that leads back, and the corners standing at each of its vertices.
    struct CellSight {
        NavPoint2 corner[3];
        std::int32_t next[3];
        std::int8_t back[3];
        std::int32_t cornersAt[3];  // into cornerGroups, -1 for none
        std::int32_t piece;
        std::uint8_t wallVertices;  // bit k: a wall of the piece ends at corner k
    };
    /// A lower bound on the largest room of a side from samples along it, for sideHasRoom;
    /// -1 until worked out.
    float sideRoomBound(std::int32_t cell, int side) const;
    std::unique_ptr<std::atomic<float>[]> sideRooms;  // three per cell, by the side's lower half number
    std::vector<CellSight> sightCells;
    std::vector<std::int32_t> cornerGroupStart;  // per group of corners at one point, into cornerGroups
    std::vector<std::int32_t> cornerGroups;
    std::vector<std::uint32_t> fanStart;  // per corner, into fanCells; one more at the end
    std::vector<std::pair<std::int32_t, int>> fanCells;  // (cell, its corner at the vertex)
    struct SeenList {
        std::once_flag once;
        std::vector<std::int32_t> corners;
        bool all = false;
    };
    std::unique_ptr<SeenList[]> seenLists;

    std::vector<double> pieceRoom;  // widestRoom of each piece
    std::vector<Wall> wallList;
    std::vector<Corner> cornerList;
    double scale = 1.0;
    // The grid: square cells of side `cellSize` from `origin`, `columns` x `rows`, each listing the
    // walls whose bounding box meets it.
    NavPoint2 origin{0.0, 0.0};
    double cellSize = 1.0;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::vector<std::uint32_t> cellStart;  // columns * rows + 1 entries into cellWalls
    std::vector<std::int32_t> cellWalls;
};
