// NavSurfaceLinks: placing link ends and indexing the links a filter allows.
#include "query/NavSurfaceLinks.h"

#include "query/NavSurface.h"

#include <cmath>
#include <limits>

// Ties the ends of off-mesh links to cells of the mesh and, for one filter, indexes the links a
// walk may enter from each cell and each piece of the surface. The cells and points that
// placeLinkEnd stores in the links are what build copies, so links placed again show here only
// after another build. heuristicFactor and reachableIslands then read nothing but those copies and
// their index.
double linkLength(const vector3& a, const vector3& b) {
    const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y,
                 dz = static_cast<double>(a.z) - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double linkGroundLength(const vector3& a, const vector3& b) {
    const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

bool placeLinkEnd(const NavMeshCore& mesh, const vector3& p, float radius, std::uint32_t& cell, vector3& placed) {
    const NavCell* found = mesh.findClosestCell(p);
    // A cell that holds no point is never walked on: a link there could not be reached.
    if (found == nullptr || !canHoldPoints(*found)) return false;
    // When p lies in the cell's column only its height changes, so the radius then limits the
    // vertical gap: a point 3 above a flat cell with radius 2 is refused.
    const vector3 q = nearestPointOfCell(*found, p);
    // The comparison closestPoint's snap limit makes, in double so that no difference overflows.
    if (!(linkLength(q, p) <= static_cast<double>(radius))) return false;
    // Both outputs are written only after the last refusal; placeOffMeshLinksAgain passes a link's
    // own fields and relies on a failure leaving cell and point as a matching pair.
    cell = found->index();
    placed = q;
    return true;
}

void placeOffMeshLinksAgain(NavMeshCore& mesh) {
    NavOffMeshLinks& links = mesh.offMeshLinksToChange();
    for (std::size_t i = 0; i < links.size(); ++i) {
        NavOffMeshLink& link = links.at(i);
        placeLinkEnd(mesh, link.start, link.radius, link.startCell, link.placedStart);
        placeLinkEnd(mesh, link.end, link.radius, link.endCell, link.placedEnd);
    }
}

void NavSurfaceLinks::build(const NavMeshCore& mesh, const NavFilter& filter, const std::uint8_t* usableCells,
                            const NavIslands& islands) {
    usable.clear();
    cellFirst.clear();
    cellEntries.clear();
    islandFirst.clear();
    islandEntries.clear();
    const std::uint32_t n = mesh.cellCount();
    for (const NavOffMeshLink& link : mesh.offMeshLinks().all()) {
        if (!filter.usable(link.flags)) continue;
        // A loader checks the cells; a mesh cleared since has none.
        if (link.startCell >= n || link.endCell >= n) continue;
        // Must follow the range check, since the cell numbers index usableCells directly.
        if (usableCells[link.startCell] == 0 || usableCells[link.endCell] == 0) continue;
        const std::int32_t from = islands.islandOfCell(link.startCell), to = islands.islandOfCell(link.endCell);
        if (from == NavIslands::kNone || to == NavIslands::kNone) continue;
        Link kept;
        kept.id = link.id;
        kept.cell[0] = link.startCell;
        kept.cell[1] = link.endCell;
        kept.point[0] = link.placedStart;
        kept.point[1] = link.placedEnd;
        kept.island[0] = from;
        kept.island[1] = to;
        kept.length = linkLength(link.placedStart, link.placedEnd);
        kept.ground = linkGroundLength(link.placedStart, link.placedEnd);
        kept.ownCost = link.cost;
        kept.area = link.area;
        kept.bidirectional = link.bidirectional;
        // The position taken here is the k that end numbers encode, so usable must keep its order
        // once the index is built.
        usable.push_back(kept);
    }
    // Leaves both offset tables empty, so entriesInCell and entriesInIsland may be called only
    // when empty() is false.
    if (usable.empty()) return;
    // Counting sorts by cell and by piece: the entries of one cell in link order.
    const auto index = [this](std::vector<std::uint32_t>& first, std::vector<std::int32_t>& entries, std::size_t slots,
                              auto slotOf) {
        // Counts go one slot late so that the running sum turns them into starts: entries in slots
        // 0, 2, 2 of three give 0 1 0 2, then 0 1 1 3, where slot 1 is empty and slot 2 spans 1 to
        // 3.
        first.assign(slots + 1, 0);
        for (std::size_t k = 0; k < usable.size(); ++k) {
            for (int e = 0; e < 2; ++e) {
                if (entersAt(k, e)) ++first[slotOf(usable[k], e) + 1];
            }
        }
        for (std::size_t s = 0; s < slots; ++s) first[s + 1] += first[s];
        entries.resize(first[slots]);
        // Write cursors, copied so that first keeps the starts.
        std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
        for (std::size_t k = 0; k < usable.size(); ++k) {
            for (int e = 0; e < 2; ++e) {
                // Needs the same entersAt test as the counting pass, or the entries would overrun
                // their slots.
                if (entersAt(k, e)) entries[next[slotOf(usable[k], e)]++] = endNumber(k, e);
            }
        }
    };
    index(cellFirst, cellEntries, n, [](const Link& link, int e) { return static_cast<std::size_t>(link.cell[e]); });
    index(islandFirst, islandEntries, static_cast<std::size_t>(islands.islandCount()),
          [](const Link& link, int e) { return static_cast<std::size_t>(link.island[e]); });
}

double NavSurfaceLinks::heuristicFactor(const NavFilter& filter) const {
    double factor = filter.leastCost();
    for (std::size_t k = 0; k < usable.size(); ++k) {
        // A link with no ground length leaves the ground distance to the target unchanged, so it
        // sets no bound, and the division is avoided.
        if (!(usable[k].ground > 0.0)) continue;
        // A hair under the ratio, so that factor x ground never rounds above the cost.
        const double ratio = costOf(k, filter) / usable[k].ground * (1.0 - 1e-12);
        // With a least area cost of 1, a link costing 2 over 10 units of ground lowers the factor
        // to about 0.2; a free link lowers it to 0.
        if (ratio < factor) factor = ratio;
    }
    return factor;
}

void NavSurfaceLinks::reachableIslands(std::int32_t from, std::vector<std::int32_t>& reached,
                                       std::vector<std::uint32_t>& seen, std::uint32_t& stamp) const {
    // reached doubles as the queue of the search. The piece from must be a real one, as it indexes
    // the tables unchecked.
    reached.assign(1, from);
    if (usable.empty()) return;
    const std::size_t islandCount = islandFirst.size() - 1;
    if (seen.size() < islandCount) seen.resize(islandCount, 0);
    // Raising the stamp forgets earlier calls without clearing seen; 0 is skipped because it marks
    // entries never visited.
    if (++stamp == 0) {
        for (std::uint32_t& s : seen) s = 0;
        stamp = 1;
    }
    seen[static_cast<std::size_t>(from)] = stamp;
    for (std::size_t head = 0; head < reached.size(); ++head) {
        const std::int32_t* last = nullptr;
        for (const std::int32_t* e = entriesInIsland(reached[head], last); e != last; ++e) {
            // End number 7 is link 3 entered at end 1, so the walk leaves at end 0.
            const Link& link = usable[static_cast<std::size_t>(*e / 2)];
            const std::int32_t to = link.island[1 - *e % 2];
            if (seen[static_cast<std::size_t>(to)] == stamp) continue;
            seen[static_cast<std::size_t>(to)] = stamp;
            reached.push_back(to);
        }
    }
}
