// NavPolyanya: exactly shortest paths over the walkable surface, by searching intervals of cell
// sides seen from a root (the start or a corner of the surface), in the manner of Polyanya
// (Cui, Harabor and Grastien, IJCAI 2017). Only ground-plane length is minimised.
#pragma once

#include "math/vector3.h"
#include "mesh/NavCell.h"
#include "mesh/NavBigArray.h"
#include "mesh/NavMeshCore.h"
#include "query/NavIslands.h"
#include "query/NavWorkerPool.h"
#include "query/NavStampedMap.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

/// What the interval search reads of a mesh over a set of usable cells: each cell's corners,
/// walkable neighbours and vertex fans, the fans themselves and the pieces of the surface. Made
/// once and only read afterwards, so every search on the mesh (of any thread) may share one.
class NavPolyanyaMesh {
public:
    /// Reads mesh as it is now over the cells whose entry in usable (one per cell) is non-zero
    /// (null: every cell); the others are walls, as if they were not there. With a pool, the
    /// parts that split by cell are read on its workers (the same data).
    NavPolyanyaMesh(const NavMeshCore& mesh, const std::uint8_t* usable, NavWorkerPool* pool);

    const NavMeshCore& mesh() const { return *source; }
    std::uint32_t cellCount() const { return static_cast<std::uint32_t>(cells.size()); }
    /// Heap bytes of the data.
    std::size_t memoryBytes() const;

private:
    friend class NavPolyanya;

    struct Point2 {
        double x;
        double y;
    };

    /// A corner's ground coordinates as the mesh has them; read in double precision, which
    /// holds them exactly.
    struct Corner2 {
        float x;
        float y;
        operator Point2() const { return Point2{x, y}; }
    };

    /// What the search needs of one cell.
    struct CellData {
        Corner2 corner[3];
        std::int32_t vertex[3];      // each corner's fan (the cells round its vertex), numbered
        std::int32_t neighbour[3];   // walkable neighbour across each side, or -1
        std::uint8_t entrySide[3];   // that neighbour's side back to this cell
        std::uint8_t walkableSides;  // 0 for a cell that holds no point
    };

    /// The cells round one vertex that walkable sides beside it join.
    struct Fan {
        bool corner;       // a path may bend here: a wall beside it, or cells folded over
        bool overlapping;  // the cells turn round the vertex more than once
        std::int32_t cells;
    };

    /// The cell's number in the mesh, -1 for a cell that is not one of its cells.
    std::int32_t cellIndexOf(const NavCell* cell) const;
    /// True when the sides the search crosses join the two cells.
    bool samePiece(std::int32_t a, std::int32_t b) const;

    const NavMeshCore* source;
    NavBigArray<CellData> cells;
    std::vector<Fan> fans;
    std::int32_t maxFanCells = 0;
    NavBigArray<std::uint32_t> pieceOf;  // connected piece of each cell, named by its lowest cell
};

class NavPolyanya {
public:
    /// A search with no mesh read yet; the first query reads its mesh.
    NavPolyanya() = default;

    /// Reads the cells, walkable sides and surface corners of mesh into data of the search's
    /// own. findShortest does this by itself for a mesh other than the last one (or one whose
    /// cell count changed); call it after editing a mesh in place.
    void prepare(const NavMeshCore& mesh) { prepare(mesh, nullptr); }
    /// The same over the cells whose entry in usable (one per cell) is non-zero (null: every
    /// cell): the others are walls, as if they were not there.
    void prepare(const NavMeshCore& mesh, const std::uint8_t* usable);
    /// Searches data made elsewhere (and shared with other searches) from now on; it must stay
    /// alive while this search uses it.
    void use(const NavPolyanyaMesh& shared);

    /// Heap bytes of the search's own state (the shared data not included).
    std::size_t stateBytes() const;

    /// The shortest walkable ground path from start (in startCell's column) to end (in endCell's
    /// column): points gets start, the surface corners the path turns at (each the vertex's own
    /// coordinates) and end. False and an empty points when a cell is null, not in mesh or holds
    /// no point, or when no walkable path joins the two cells.
    bool findShortest(const NavMeshCore& mesh, const NavCell* startCell, const vector3& start,
                      const NavCell* endCell, const vector3& end, std::vector<vector3>& points);

    /// Search nodes expanded by the last query (0 when both ends share a cell or lie on pieces of
    /// the surface that do not touch).
    std::size_t lastExpansions() const { return expansions; }
    /// True when the last query stopped at its budget of expansions (kExpansionsPerCell per
    /// cell of the mesh, plus kExpansionFloor) without an answer.
    bool lastGaveUp() const { return gaveUp; }

    /// The budget: far above what any query of the level meshes or the generated levels needs
    /// (at most about one expansion per cell), so only a search that cycles reaches it.
    static constexpr std::size_t kExpansionsPerCell = 16;
    static constexpr std::size_t kExpansionFloor = 4096;
    /// Ground-plane length of the last path found, as the search measured it; 0 after a failure.
    double lastLength() const { return pathLength; }

private:
    using Point2 = NavPolyanyaMesh::Point2;
    using CellData = NavPolyanyaMesh::CellData;
    using Fan = NavPolyanyaMesh::Fan;

    /// A point a path may turn at, with the length of the best route found to it.
    struct Root {
        Point2 at;
        vector3 point;
        std::int32_t vertex;  // -1 for the start
        std::int32_t parent;  // root before this one, -1 for the start
        double g;
        std::int32_t wholeCells;  // cells it has seen whole, round its own vertex
    };

    /// An interval of a cell's entry side seen from a root; the end node has cell -1.
    struct Node {
        Point2 left;
        Point2 right;
        std::int32_t root;
        std::int32_t cell;
        std::uint8_t side;
        bool leftIsCorner;   // left is exactly the side's left vertex
        bool rightIsCorner;  // right is exactly the side's right vertex
        double f;
    };

    void expand(const Node& node);
    void addSideSuccessor(const Node& parent, std::int32_t rootIndex, int chainSide, double tLow,
                          double tHigh);
    std::int32_t addCornerRoot(const Node& node, bool leftCorner);
    void addEndNode(std::int32_t rootIndex, double g);
    double heuristic(const Point2& root, const Point2& left, const Point2& right,
                     const Point2& sideFrom, const Point2& sideTo) const;
    void pushNode(const Node& node);
    /// A node waiting in the open list, with its f beside it so that the heap reads no node.
    struct OpenEntry {
        double f;
        std::int32_t node;
    };
    /// The open list's order: true when a is taken after b.
    static bool comesAfter(const OpenEntry& a, const OpenEntry& b);

    // The mesh data searched: made by prepare (ownData) or shared (use).
    std::unique_ptr<NavPolyanyaMesh> ownData;
    const NavPolyanyaMesh* data = nullptr;

    /// What the search keeps of a root's vertex: the best route to it so far.
    struct VertexBest {
        double g;
    };
    /// What it keeps of a cell a root has seen whole: that root.
    struct WholeCellSeen {
        std::int32_t root;
    };

    // Search state, reused from query to query; the maps hold only what the search reached.
    std::vector<Root> roots;
    std::vector<Node> nodes;
    std::vector<OpenEntry> open;
    std::vector<Node> successors;
    NavStampedMap<VertexBest> bestRoot;    // per fan
    NavStampedMap<WholeCellSeen> wholeCells;   // per cell: root that last saw the whole cell
    std::int32_t startCellIndex = -1;
    std::int32_t targetCell = -1;
    Point2 target{0.0, 0.0};
    std::size_t expansions = 0;
    bool gaveUp = false;
    double pathLength = 0.0;
};
