// NavCorridorSearch: the corridor of cells a string-pulled path runs through, found by A* over
// the graph whose nodes are the walkable sides and the two ends. Crossing a cell from one node to
// another costs the 3D distance between them (side midpoints, or the end points) times the cost
// of the cell's area; the heuristic, the cheapest area's cost times the ground distance to the
// end, never overestimates, so the corridor found is a cheapest one.
#pragma once

#include "math/vector3.h"
#include "mesh/NavCell.h"
#include "mesh/NavMeshCore.h"
#include "query/NavFilter.h"
#include "query/NavIslands.h"

#include <cstdint>
#include <vector>

class NavCorridorSearch {
public:
    /// The cheapest corridor from start (in startCell) to end (in endCell) over the walkable
    /// sides of `sides` (islands made for the filter's usable cells): corridor gets the cells in
    /// walking order, startCell first and endCell last. False and an empty corridor when no
    /// walkable route joins the cells.
    bool find(const NavMeshCore& mesh, const NavIslands& sides, const NavFilter& filter,
              const NavCell* startCell, const vector3& start, const NavCell* endCell, const vector3& end,
              std::vector<const NavCell*>& corridor);

    /// The cost of the last corridor found, as the search added it up (0 after a failure).
    double lastCost() const { return foundCost; }

private:
    /// What the search knows of one node; meaningful only while stamp is the current search's.
    struct NodeState {
        double g;
        double h;               // the heuristic, worked out on the first reach
        std::int32_t parent;    // node before it, -1 for the start
        std::int32_t crossed;   // the cell crossed to reach it
        std::uint32_t stamp;
        bool closed;
    };
    /// A node waiting in the open list with the total it was pushed with.
    struct OpenEntry {
        double f;
        double g;
        std::int32_t node;
    };

    /// The node's state, made fresh when the search has not reached it yet.
    NodeState& stateOf(std::int32_t node);
    /// Offers node the cost g by crossing cell from node `from`; h is its heuristic.
    void offer(NodeState& s, std::int32_t node, std::int32_t from, std::int32_t cell, double g);

    std::vector<NodeState> states;
    std::vector<OpenEntry> open;
    std::vector<const NavCell*> reversed;
    std::uint32_t stamp = 0;
    double foundCost = 0.0;
};
