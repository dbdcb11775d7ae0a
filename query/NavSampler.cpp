// NavAreaSampler: a cell chosen by its share of the area, then a point uniform in the triangle.
#include "query/NavSampler.h"

#include "query/NavSurface.h"

#include <algorithm>
#include <cmath>

namespace {

/// Draws that round to a point just outside the cell's column are drawn again; after this many
/// the cell's centre is taken.
constexpr int kDrawAttempts = 64;

}  // namespace

NavAreaSampler::NavAreaSampler(const NavMeshCore& navMesh, const NavIslands& pieces)
    : mesh(&navMesh), islands(&pieces) {
    areaBefore.push_back(0.0);
    for (std::int32_t i = 0; i < pieces.islandCount(); ++i) {
        islandStart.push_back(cellOrder.size());
        for (const std::uint32_t* c = pieces.cellsBegin(i); c != pieces.cellsEnd(i); ++c) {
            cellOrder.push_back(*c);
            areaBefore.push_back(areaBefore.back() + 0.5 * -signedDoubleArea(*navMesh.getCell(*c)));
        }
    }
    islandStart.push_back(cellOrder.size());
}

bool NavAreaSampler::draw(NavRandom& random, std::int32_t island, vector3& point, std::uint32_t& cell) const {
    const bool everywhere = island == NavIslands::kNone;
    if (!everywhere && (island < 0 || island >= islands->islandCount())) return false;
    const std::size_t first = everywhere ? 0 : islandStart[static_cast<std::size_t>(island)];
    const std::size_t last = everywhere ? cellOrder.size() : islandStart[static_cast<std::size_t>(island) + 1];
    if (first == last) return false;
    const double low = areaBefore[first], high = areaBefore[last];
    for (int attempt = 0; attempt < kDrawAttempts; ++attempt) {
        const double target = low + random.uniform() * (high - low);
        // The cell whose share of the running sum holds target.
        std::size_t k = static_cast<std::size_t>(
            std::upper_bound(areaBefore.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                             areaBefore.begin() + static_cast<std::ptrdiff_t>(last) + 1, target) -
            areaBefore.begin()) - 1;
        if (k >= last) k = last - 1;
        NavCell& chosen = *mesh->getCell(cellOrder[k]);
        // Uniform in the triangle: the square root makes the density even across it.
        const double s = std::sqrt(random.uniform());
        const double t = random.uniform();
        const vector3& a = chosen.vertex(0);
        const vector3& b = chosen.vertex(1);
        const vector3& c = chosen.vertex(2);
        const double wa = 1.0 - s, wb = s * (1.0 - t), wc = s * t;
        vector3 p(static_cast<float>(wa * a.x + wb * b.x + wc * c.x),
                  static_cast<float>(wa * a.y + wb * b.y + wc * c.y), 0.0f);
        if (!chosen.isPointInColumn(p)) continue;
        chosen.mapHeight(p);
        point = p;
        cell = cellOrder[k];
        return true;
    }
    NavCell& fallback = *mesh->getCell(cellOrder[first]);
    point = fallback.centroid();
    fallback.mapHeight(point);
    cell = cellOrder[first];
    return true;
}
