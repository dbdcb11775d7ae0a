// The neighbour grid against sorting every other agent: the same agents, in the same order, for
// scattered and clustered crowds, coincident agents and stacked floors.
#include "crowd/NavNeighbourGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<NavNeighbour> bruteForce(std::uint32_t self, const std::vector<vector3>& p, float range,
                                     float floors, std::size_t maxCount) {
    std::vector<NavNeighbour> all;
    for (std::uint32_t i = 0; i < p.size(); ++i) {
        if (i == self || !(std::fabs(p[i].z - p[self].z) <= floors)) continue;
        const float dx = p[i].x - p[self].x, dy = p[i].y - p[self].y;
        const float d = dx * dx + dy * dy;
        if (d < range * range) all.push_back(NavNeighbour{i, d});
    }
    std::sort(all.begin(), all.end(), [](const NavNeighbour& a, const NavNeighbour& b) {
        return a.distanceSquared != b.distanceSquared ? a.distanceSquared < b.distanceSquared
                                                      : a.slot < b.slot;
    });
    if (all.size() > maxCount) all.resize(maxCount);
    return all;
}

TEST(NeighbourGrid, FindsTheSameNearestAgentsAsSortingAll) {
    struct Case {
        const char* name;
        float spread;       // side of the square the agents are scattered over
        float snap;         // positions rounded to this step (0: not), for exact ties
        std::size_t count;
    };
    const Case cases[] = {
        {"scattered", 50.0f, 0.0f, 400},
        {"clustered with ties", 6.0f, 0.5f, 300},
        {"huge level, few agents", 100000.0f, 0.0f, 50},
        {"one agent", 5.0f, 0.0f, 1},
    };
    std::mt19937 engine(17);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<vector3> p;
        for (std::size_t i = 0; i < c.count; ++i) {
            float x = static_cast<float>(engine() % 100000) / 100000.0f * c.spread;
            float y = static_cast<float>(engine() % 100000) / 100000.0f * c.spread;
            if (c.snap > 0.0f) {
                x = std::round(x / c.snap) * c.snap;
                y = std::round(y / c.snap) * c.snap;
            }
            const float z = (engine() % 3 == 0) ? 4.0f : 0.1f * static_cast<float>(engine() % 10);
            p.push_back(vector3(x, y, z));
        }
        NavNeighbourGrid grid;
        // Buckets an eighth of the range wide (many rows read), half, as wide, and wider: every
        // one gives the same answer.
        for (const float range : {0.5f, 3.0f}) for (const float bucket : {0.125f * range, 0.5f * range, range, 2.5f * range}) {
            grid.build(p, bucket);
            std::vector<NavNeighbour> found;
            for (std::uint32_t self = 0; self < p.size(); ++self) {
                grid.findNeighbours(self, p, range, 2.0f, 10, found);
                const std::vector<NavNeighbour> expected = bruteForce(self, p, range, 2.0f, 10);
                ASSERT_EQ(found.size(), expected.size()) << self;
                for (std::size_t k = 0; k < found.size(); ++k) {
                    EXPECT_EQ(found[k].slot, expected[k].slot) << self;
                    EXPECT_EQ(found[k].distanceSquared, expected[k].distanceSquared) << self;
                    EXPECT_EQ(grid.slotInOrder(found[k].entry), found[k].slot) << self;
                }
            }
        }
    }
}

}  // namespace
