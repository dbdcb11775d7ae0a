// NavCorridorSearch: the corridor of cells a string-pulled path runs through, found by A* over
// the graph whose nodes are the walkable sides and the two ends. Crossing a cell from one node to
// another costs the 3D distance between them (side midpoints, or the end points) times the cost
// of the cell's area; the heuristic, the cheapest area's cost times the ground distance to the
// end, never overestimates, so the corridor found is a cheapest one. Off-mesh links add a node at
// each end: a cell holding an end the link is entered at leads to it, and taking the link costs
// its own cost; the heuristic's factor then drops to keep below what any link costs per unit of
// ground it jumps.
#pragma once

#include "math/vector3.h"
#include "mesh/NavCell.h"
#include "mesh/NavMeshCore.h"
#include "query/NavFilter.h"
#include "query/NavIslands.h"
#include "query/NavStampedMap.h"
#include "query/NavSurfaceLinks.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

/// The side midpoints of every cell and the 3D distances between each cell's midpoints, worked out
/// once per mesh version with the arithmetic the search would use on each step: a search that
/// reads them takes the same steps, bit for bit, without a square root per crossing.
class NavCellCrossings {
public:
    /// Made for mesh as it is now.
    void build(const NavMeshCore& mesh) {
        build(mesh, [](std::size_t count, auto work) { work(std::size_t{0}, count); });
    }
    /// The same, the cells split into ranges by forEachRange(count, work), which calls
    /// work(begin, end) over ranges covering [0, count) once each, from any threads: each cell's
    /// entries depend on that cell alone.
    template <class ForEachRange>
    void build(const NavMeshCore& mesh, ForEachRange forEachRange);
    /// Heap bytes of the table.
    std::size_t memoryBytes() const { return midpoints.capacity() * sizeof(vector3) + lengths.capacity() * sizeof(double); }
    /// wallMidpoint(side) of the cell at index.
    const vector3& midpoint(std::uint32_t cell, int side) const { return midpoints[3 * static_cast<std::size_t>(cell) + side]; }
    /// The 3D distance between the midpoints of two different sides a and b of the cell.
    double between(std::uint32_t cell, int a, int b) const {
        return lengths[3 * static_cast<std::size_t>(cell) + (3 - a - b)];
    }

    /// The 3D distance in double precision, as the search works it out on each step.
    static double crossingLength(const vector3& a, const vector3& b) {
        const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y,
                     dz = static_cast<double>(a.z) - b.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }

private:
    std::vector<vector3> midpoints;  // three per cell
    std::vector<double> lengths;     // three per cell, by the side not involved
};

template <class ForEachRange>
void NavCellCrossings::build(const NavMeshCore& mesh, ForEachRange forEachRange) {
    const std::size_t n = mesh.cellCount();
    midpoints.resize(3 * n);
    lengths.resize(3 * n);
    forEachRange(n, [this, &mesh](std::size_t begin, std::size_t end) {
        for (std::size_t c = begin; c < end; ++c) {
            const NavCell& cell = *mesh.getCell(static_cast<std::uint32_t>(c));
            for (int i = 0; i < 3; ++i) midpoints[3 * c + i] = cell.wallMidpoint(i);
            // The distance is symmetric bit for bit (a difference and its negation square alike),
            // so one entry serves both directions.
            for (int k = 0; k < 3; ++k) lengths[3 * c + k] = crossingLength(midpoints[3 * c + (k + 1) % 3], midpoints[3 * c + (k + 2) % 3]);
        }
    });
}

/// A rule that closes some walkable sides to a search (a disc's search closes the sides without
/// room for it): mayCross(context, cell, side) says whether side `side` of `cell` may be crossed.
struct NavCrossingGate {
    bool (*mayCross)(const void* context, std::uint32_t cell, int side);
    const void* context;
};

/// Where a corridor takes an off-mesh link: the link (an index into NavSurfaceLinks::links()), the
/// end it is entered at (0 its start, 1 its end) and the number of corridor cells before it.
struct NavCorridorJump {
    std::size_t cellsBefore;
    std::uint32_t link;
    int entry;
};

class NavCorridorSearch {
public:
    /// The cheapest corridor from start (in startCell) to end (in endCell) over the walkable
    /// sides of `sides` (islands made for the filter's usable cells): corridor gets the cells in
    /// walking order, startCell first and endCell last. False and an empty corridor when no
    /// walkable route joins the cells.
    /// With `crossings` (made for this mesh as it is), the midpoints and lengths are read from
    /// there instead of being worked out on each step; the corridor and its cost are the same.
    /// With `gate`, only the sides it lets through are crossed.
    /// With `links` (made for the same surface and not empty), the route may take them: jumps
    /// gets each link taken, in walking order, and corridor the cells of every stretch walked,
    /// one stretch after another (a stretch's first cell holds the start or a link's far end,
    /// its last the next link's entry or the end). Without links the search is the one above.
    bool find(const NavMeshCore& mesh, const NavIslands& sides, const NavFilter& filter,
              const NavCell* startCell, const vector3& start, const NavCell* endCell, const vector3& end,
              std::vector<const NavCell*>& corridor, const NavCellCrossings* crossings = nullptr,
              const NavCrossingGate* gate = nullptr, const NavSurfaceLinks* links = nullptr,
              std::vector<NavCorridorJump>* jumps = nullptr);

    /// The cost of the last corridor found, as the search added it up (0 after a failure).
    double lastCost() const { return foundCost; }
    /// Heap bytes of the search's state.
    std::size_t stateBytes() const {
        return states.memoryBytes() + open.capacity() * sizeof(OpenEntry) + reversed.capacity() * sizeof(const NavCell*);
    }

private:
    /// What the search knows of one node it has reached.
    struct NodeState {
        double g;
        double h;               // the heuristic, worked out on the first reach
        std::int32_t parent;    // node before it, -1 for the start
        std::int32_t crossed;   // the cell crossed to reach it; kJumped when a link led there
        bool closed;
    };
    /// A node waiting in the open list with the total it was pushed with.
    struct OpenEntry {
        double f;
        double g;
        std::int32_t node;
    };

    /// The node's state, made fresh when the search has not reached it yet. The reference
    /// holds until the next node is reached.
    NodeState& stateOf(std::int32_t node);
    /// Offers node the cost g by crossing cell from node `from`; h is its heuristic.
    void offer(NodeState& s, std::int32_t node, std::int32_t from, std::int32_t cell, double g);

    /// `crossed` of a link's end reached by taking the link.
    static constexpr std::int32_t kJumped = -2;

    NavStampedMap<NodeState> states;  // by node: 3 x cell + side, the start, the end, then the link ends
    std::vector<double> linkCosts;    // per usable link, under the search's filter
    std::vector<OpenEntry> open;
    std::vector<const NavCell*> reversed;
    double foundCost = 0.0;
};
