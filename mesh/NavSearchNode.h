// NavSearchNode: what one search knows about one cell. Meaningful only while searchId equals
// the number of the search in progress; an older number means "not reached yet".
#pragma once

#include <cstdint>

struct NavSearchNode {
    int searchId = 0;
    float arrivalCost = 0.0f;
    float heuristic = 0.0f;
    // Position of the cell's node in the open heap while it is open, so that a cost that fell is
    // found without scanning the heap.
    int heapPosition = -1;
    // Number of the last waypoint walk that left this cell, to stop a walk that circles over
    // stale arrival sides.
    int walkMark = 0;
    std::uint8_t arrivalSide = 0;
    bool open = false;

    float totalCost() const { return arrivalCost + heuristic; }
};
