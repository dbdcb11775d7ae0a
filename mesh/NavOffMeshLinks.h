// NavOffMeshLinks: the jumps, ladders and teleports of a mesh: straight connections between two
// points of the surface that no walk over the cells makes. Kept beside the cells like their areas
// and flags; the mesh's own searches never read them, the query layer's walks on the surface do.
#pragma once

#include "math/vector3.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

/// One link as its maker gave it, with where its ends were last placed on the surface.
struct NavOffMeshLink {
    /// The number addOffMeshLink answered; never used again on the mesh.
    std::int32_t id = 0;
    /// The end points as given, and how far from each a cell may be to take it.
    vector3 start{0.0f, 0.0f, 0.0f};
    vector3 end{0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    /// False: the link is taken from start to end only.
    bool bidirectional = true;
    std::uint8_t area = 0;
    std::uint16_t flags = 1;
    /// The cost of taking the link; NaN when it is its length times its area's cost.
    float cost = std::numeric_limits<float>::quiet_NaN();
    /// The cells the ends were placed in and the placed points (on those cells' planes).
    std::uint32_t startCell = 0;
    std::uint32_t endCell = 0;
    vector3 placedStart{0.0f, 0.0f, 0.0f};
    vector3 placedEnd{0.0f, 0.0f, 0.0f};

    bool hasOwnCost() const { return !std::isnan(cost); }
};

class NavOffMeshLinks {
public:
    /// The links in the order they were added (removed ones left out).
    const std::vector<NavOffMeshLink>& all() const { return links; }
    std::size_t size() const { return links.size(); }
    bool empty() const { return links.empty(); }
    /// The id the next link added will get.
    std::int32_t nextId() const { return followingId; }
    /// Rises with every change, so that what the query layer made of the links can be kept until then.
    std::uint64_t version() const { return changeCount; }

    /// Appends link with the next id, which it returns (link.id is overwritten).
    std::int32_t add(NavOffMeshLink link) {
        link.id = followingId;
        links.push_back(link);
        ++followingId;
        ++changeCount;
        return link.id;
    }
    /// Removes the link with this id; false (nothing changed) when there is none.
    bool remove(std::int32_t id) {
        for (std::size_t i = 0; i < links.size(); ++i) {
            if (links[i].id != id) continue;
            links.erase(links.begin() + static_cast<std::ptrdiff_t>(i));
            ++changeCount;
            return true;
        }
        return false;
    }
    /// The link at position i, to place its ends again.
    NavOffMeshLink& at(std::size_t i) {
        ++changeCount;
        return links[i];
    }
    /// For loaders: every link as stored, and the id the next one gets (above every stored id).
    void restore(std::vector<NavOffMeshLink> stored, std::int32_t next) {
        links = std::move(stored);
        followingId = next;
        ++changeCount;
    }
    /// No links; ids start again from 0.
    void clear() {
        links.clear();
        followingId = 0;
        ++changeCount;
    }

private:
    std::vector<NavOffMeshLink> links;
    std::int32_t followingId = 0;
    std::uint64_t changeCount = 0;
};
