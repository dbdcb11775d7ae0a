// NavNeighbourGrid: a uniform grid over the agents' ground positions, rebuilt every update, that
// answers each agent's nearest neighbours on its own floor. The positions are copied in bucket
// order, so that a search reads a few short runs of memory rather than every neighbour's slot.
#pragma once

#include "math/vector3.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/// One neighbour found: the agent's slot, its squared ground distance, and its place in the
/// grid's order (slotInOrder(entry) == slot), by which a caller may keep the neighbours' data in
/// that order, near each other in memory.
struct NavNeighbour {
    std::uint32_t slot;
    float distanceSquared;
    std::uint32_t entry = 0;
};

class NavNeighbourGrid {
public:
    /// Sorts the positions into buckets at least minimumBucketSize wide (wider when the agents
    /// spread so far that the buckets would outnumber them by far). Slots keep their order inside
    /// a bucket. The positions must be finite.
    void build(const std::vector<vector3>& positions, float minimumBucketSize);

    /// The at most maxCount agents other than self whose ground distance to it is below range and
    /// whose height differs by floorSeparation at most, nearest first, equal distances by slot.
    /// Any range works with any bucket size; buckets no point of which lies within range, or
    /// beyond the farthest of maxCount agents already found, are skipped. positions must be those
    /// given to build; out is overwritten.
    void findNeighbours(std::uint32_t self, const std::vector<vector3>& positions, float range,
                        float floorSeparation, std::size_t maxCount,
                        std::vector<NavNeighbour>& out) const;

    /// The slots in bucket order, agents near each other next to each other: the order an
    /// update visits them in, so that neighbouring agents share the cells they read.
    std::size_t size() const { return entries.size(); }
    std::uint32_t slotInOrder(std::size_t k) const { return entries[k].slot; }

private:
    int bucketColumn(float x) const;
    int bucketRow(float y) const;
    /// Offers the agents of entries [first, end) to the sorted list out.
    void scanBucket(std::uint32_t first, std::uint32_t end, std::uint32_t self, const vector3& p,
                    float rangeSquared, float floorSeparation, std::size_t maxCount,
                    std::vector<NavNeighbour>& out) const;

    float originX = 0.0f;
    float originY = 0.0f;
    float bucketSize = 1.0f;
    int columns = 0;
    int rows = 0;
    std::vector<std::uint32_t> bucketStart;  // columns * rows + 1 offsets into slots
    /// One agent as a search reads it.
    struct Entry {
        float x, y, z;
        std::uint32_t slot;
    };
    std::vector<Entry> entries;              // the agents, bucket by bucket
    // Working arrays of build, kept so that a rebuild allocates nothing once they have grown.
    std::vector<std::uint32_t> bucketOfSlot;
    std::vector<std::uint32_t> fillCursor;
};
