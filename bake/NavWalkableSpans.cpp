// Open spans over walkable tops and the joins between the spans of neighbouring columns.
#include "bake/NavWalkableSpans.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Turns the solid spans of a heightfield into a flat list of open spaces an agent can stand in,
// then joins neighbouring ones by index. Spans are stored column by column, row after row and from
// low to high within a column, with an offset table giving each column's range. Joins are first
// made from each side alone and then cut back to the mutual ones, which the removal of spans
// relies on. Removing a span clears its flag and joins but leaves it in the list, so indices and
// offsets stay valid. Ledge removal reads the heightfield again, so it needs the one the spans
// were built from.
NavWalkableSpans::NavWalkableSpans(const NavHeightfield& heightfield, const NavVoxelAgent& agent)
    : area(heightfield.grid()), columns(area.columnCount() + 1, 0) {
    constexpr std::int32_t kOpenSky = std::numeric_limits<std::int32_t>::max();
    const auto fits = [&](const NavSolidSpan& s) {
        const std::int32_t ceiling = s.next == -1 ? kOpenSky : heightfield.span(s.next).bottom;
        // Widened to 64 bits because open sky is the largest 32-bit value, and subtracting a
        // negative top from it would overflow.
        return s.ground != 0 && static_cast<std::int64_t>(ceiling) - s.top >= agent.height;
    };
    // Counted first, so the list takes only the room it needs.
    std::size_t count = 0;
    for (std::int32_t y = 0; y < area.height; ++y) {
        for (std::int32_t x = 0; x < area.width; ++x) {
            for (std::int32_t i = heightfield.firstSpan(x, y); i != -1; i = heightfield.span(i).next)
                count += fits(heightfield.span(i));
        }
    }
    spans.reserve(count);
    for (std::int32_t y = 0; y < area.height; ++y) {
        for (std::int32_t x = 0; x < area.width; ++x) {
            // Written before the column's spans are added, so a column with none gets the same
            // offset as the next one and its range is empty.
            columns[static_cast<std::size_t>(y) * area.width + x] = static_cast<std::int32_t>(spans.size());
            for (std::int32_t i = heightfield.firstSpan(x, y); i != -1; i = heightfield.span(i).next) {
                const NavSolidSpan& s = heightfield.span(i);
                if (s.ground == 0) continue;
                const std::int32_t ceiling = s.next == -1 ? kOpenSky : heightfield.span(s.next).bottom;
                if (static_cast<std::int64_t>(ceiling) - s.top < agent.height) continue;
                spans.push_back(NavOpenSpan{x, y, s.top, ceiling, s.ground, true, {-1, -1, -1, -1}});
            }
        }
    }
    // The extra entry closes the last column, whose end is read from one place past its own
    // offset.
    columns[area.columnCount()] = static_cast<std::int32_t>(spans.size());

    for (NavOpenSpan& s : spans) {
        for (int d = 0; d < 4; ++d) {
            const std::int32_t nx = s.x + kStepX[d];
            const std::int32_t ny = s.y + kStepY[d];
            if (nx < 0 || ny < 0 || nx >= area.width || ny >= area.height) continue;
            for (std::int32_t n = columnBegin(nx, ny); n < columnEnd(nx, ny); ++n) {
                const NavOpenSpan& other = spans[n];
                // The shared space runs from the higher floor to the lower ceiling. Floors 5 and 7
                // with ceilings 20 and 16 share 16 - 7 = 9 voxels, too few for an agent 10 high.
                const std::int64_t low = std::max(s.floor, other.floor);
                const std::int64_t high = std::min(s.ceiling, other.ceiling);
                if (high - low >= agent.height &&
                    std::abs(static_cast<std::int64_t>(other.floor) - s.floor) <= agent.climb) {
                    s.links[d] = n;
                    break;
                }
            }
        }
    }
    // A join one way only (two spans of a column both within reach) is no join: the surface
    // must meet its neighbour from both sides to share an edge.
    for (std::size_t i = 0; i < spans.size(); ++i) {
        for (int d = 0; d < 4; ++d) {
            // With height 3 and climb 8, a floor at 8 under open sky reaches both spans of a
            // neighbouring column, floor 0 with ceiling 12 and floor 15. It joins the lower one,
            // so the upper one's join to it is cleared here. Clearing in place is
            // order-independent, since a mutual pair never fails this test.
            const std::int32_t n = spans[i].links[d];
            if (n != -1 && spans[n].links[opposite(d)] != static_cast<std::int32_t>(i))
                spans[i].links[d] = -1;
        }
    }
}

std::size_t NavWalkableSpans::bytes() const {
    return columns.capacity() * sizeof(std::int32_t) + spans.capacity() * sizeof(NavOpenSpan);
}

void NavWalkableSpans::takeOut(std::size_t i) {
    NavOpenSpan& s = spans[i];
    s.kept = false;
    for (int d = 0; d < 4; ++d) {
        // The neighbour's join back is found through the opposite direction alone, which works
        // only while joins are mutual.
        if (s.links[d] != -1) spans[s.links[d]].links[opposite(d)] = -1;
        s.links[d] = -1;
    }
}

void NavWalkableSpans::takeOutLedges(const NavHeightfield& heightfield, const NavVoxelAgent& agent) {
    // A quarter of the range leaves room to subtract floors and ceilings from it without overflow.
    constexpr std::int64_t kFar = std::numeric_limits<std::int64_t>::max() / 4;
    std::vector<bool> ledge(spans.size(), false);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const NavOpenSpan& s = spans[i];
        for (int d = 0; d < 4 && !ledge[i]; ++d) {
            const std::int32_t nx = s.x + kStepX[d];
            const std::int32_t ny = s.y + kStepY[d];
            if (nx < 0 || ny < 0 || nx >= area.width || ny >= area.height) {
                ledge[i] = true;
                break;
            }
            // Every gap of the neighbouring column, from the one under its lowest span up, that
            // the agent could stand in next to this span: a floor too far below is a drop.
            std::int64_t gapBottom = -kFar;
            for (std::int32_t j = heightfield.firstSpan(nx, ny);; j = heightfield.span(j).next) {
                // Past the highest span the gap is open upwards. An empty column is thus one
                // endless gap, which makes the span a ledge.
                const std::int64_t gapTop = j == -1 ? kFar : heightfield.span(j).bottom;
                const std::int64_t low = std::max<std::int64_t>(s.floor, gapBottom);
                const std::int64_t high = std::min<std::int64_t>(s.ceiling, gapTop);
                // With floor 10, climb 2 and enough headroom, a neighbouring top at 7 gives 7 - 10
                // = -3, below -2, so it is a drop; a top at 8 is not. Solid tops count here even
                // when they are not walkable.
                if (high - low >= agent.height &&
                    gapBottom - s.floor < -static_cast<std::int64_t>(agent.climb)) {
                    ledge[i] = true;
                    break;
                }
                // Tested after the gap, so that the space above the highest span is checked too.
                if (j == -1) break;
                gapBottom = heightfield.span(j).top;
            }
        }
    }
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (ledge[i]) takeOut(i);
    }
}

void NavWalkableSpans::markVolumes(const std::vector<NavBakeVolume>& volumes) {
    for (const NavBakeVolume& volume : volumes) {
        // The polygon is a flat list of x, y pairs, so fewer than six numbers make no triangle.
        if (volume.polygon.size() < 6) continue;
        double lowX = volume.polygon[0], highX = lowX, lowY = volume.polygon[1], highY = lowY;
        for (std::size_t k = 0; k < volume.polygon.size(); k += 2) {
            lowX = std::min(lowX, volume.polygon[k]);
            highX = std::max(highX, volume.polygon[k]);
            lowY = std::min(lowY, volume.polygon[k + 1]);
            highY = std::max(highY, volume.polygon[k + 1]);
        }
        // Only the columns whose centres the polygon's bounds can hold.
        const auto first = [&](double v, double origin, std::int32_t count) {
            // Gives the last column whose centre is at or below v: with origin 0 and cell size 1,
            // 3.2 gives floor(2.7) = 2, centre 2.5. Clamping comes before the cast to keep it in
            // range. The low bounds may reach the full count, so a polygon well past the far side
            // yields an empty loop.
            return static_cast<std::int32_t>(
                std::fmin(std::fmax(std::floor((v - origin) / area.cellSize - 0.5), 0.0), count));
        };
        const std::int32_t x0 = first(lowX, area.worldX(0), area.width);
        const std::int32_t x1 = first(highX, area.worldX(0), area.width - 1);
        const std::int32_t y0 = first(lowY, area.worldY(0), area.height);
        const std::int32_t y1 = first(highY, area.worldY(0), area.height - 1);
        for (std::int32_t cy = y0; cy <= y1; ++cy) {
            for (std::int32_t cx = x0; cx <= x1; ++cx) {
                const double x = 0.5 * (area.worldX(cx) + area.worldX(cx + 1));
                const double y = 0.5 * (area.worldY(cy) + area.worldY(cy + 1));
                if (!volume.holds(x, y)) continue;
                for (std::int32_t i = columnBegin(cx, cy); i < columnEnd(cx, cy); ++i) {
                    NavOpenSpan& s = spans[i];
                    const double z = area.originZ + static_cast<double>(s.floor) * area.cellHeight;
                    // Both height limits are inclusive, and only the ground value changes, not the
                    // joins.
                    if (z >= volume.zMin && z <= volume.zMax)
                        s.ground = static_cast<std::uint16_t>(1 + volume.area);
                }
            }
        }
    }
}
