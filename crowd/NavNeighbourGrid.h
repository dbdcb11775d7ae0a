// NavNeighbourGrid: a uniform grid over the agents' ground positions, rebuilt every update, that
// answers each agent's nearest neighbours on its own floor.
#pragma once

#include "math/vector3.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/// One neighbour found: the agent's slot and its squared ground distance.
struct NavNeighbour {
    std::uint32_t slot;
    float distanceSquared;
};

class NavNeighbourGrid {
public:
    /// Sorts the positions into buckets at least minimumBucketSize wide (wider when the agents
    /// spread so far that the buckets would outnumber them by far). Slots keep their order inside
    /// a bucket. The positions must be finite.
    void build(const std::vector<vector3>& positions, float minimumBucketSize);

    /// The at most maxCount agents other than self whose ground distance to it is below range and
    /// whose height differs by floorSeparation at most, nearest first, equal distances by slot.
    /// range must not exceed the bucket size given to build; out is overwritten.
    void findNeighbours(std::uint32_t self, const std::vector<vector3>& positions, float range,
                        float floorSeparation, std::size_t maxCount,
                        std::vector<NavNeighbour>& out) const;

private:
    int bucketColumn(float x) const;
    int bucketRow(float y) const;

    float originX = 0.0f;
    float originY = 0.0f;
    float bucketSize = 1.0f;
    int columns = 0;
    int rows = 0;
    std::vector<std::uint32_t> bucketStart;  // columns * rows + 1 offsets into slots
    std::vector<std::uint32_t> slots;        // agent slots, bucket by bucket
    // Working arrays of build, kept so that a rebuild allocates nothing once they have grown.
    std::vector<std::uint32_t> bucketOfSlot;
    std::vector<std::uint32_t> fillCursor;
};
