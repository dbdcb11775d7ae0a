// Random points on the walkable surface, uniform by ground-plane area, from a generator the
// caller owns (the C library's rand() is never drawn).
#pragma once

#include "math/vector3.h"
#include "mesh/NavMeshCore.h"
#include "query/NavIslands.h"

#include <cstdint>
#include <vector>

/// splitmix64: small, fast, and the same sequence on every platform.
class NavRandom {
public:
    explicit NavRandom(std::uint64_t seed = kDefaultSeed) : state(seed) {}
    void seed(std::uint64_t s) { state = s; }
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    /// Uniform in [0, 1), 53 random bits.
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

    static constexpr std::uint64_t kDefaultSeed = 0x70617468u;  // "path"

private:
    std::uint64_t state;
};

class NavAreaSampler {
public:
    NavAreaSampler(const NavMeshCore& mesh, const NavIslands& islands);

    /// A point drawn uniformly by ground area over the cells of `island` (NavIslands::kNone:
    /// over every cell that holds points), inside a cell's column at its plane's height, and
    /// that cell's index. False when there is no such cell.
    bool draw(NavRandom& random, std::int32_t island, vector3& point, std::uint32_t& cell) const;

private:
    const NavMeshCore* mesh;
    const NavIslands* islands;
    // Cells in piece order (as NavIslands lists them) and the running sum of their areas, one
    // entry more than cells, so that piece i's cells are a contiguous run of both.
    std::vector<std::uint32_t> cellOrder;
    std::vector<double> areaBefore;
    std::vector<std::size_t> islandStart;
};
