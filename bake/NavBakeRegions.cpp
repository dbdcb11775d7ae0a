// Planar regions grown over the joined spans, their outlines, and the outlines cut into triangles.
#include "bake/NavBakeRegions.h"

#include <algorithm>
#include <cmath>

namespace {

/// The corners of a cell in their numbering: (x, y), (x + 1, y), (x + 1, y + 1), (x, y + 1).
constexpr std::int32_t kCornerX[4] = {0, 1, 1, 0};
constexpr std::int32_t kCornerY[4] = {0, 0, 1, 1};
/// The eight cells round a cell, in order round it from +x.
constexpr std::int32_t kRingX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr std::int32_t kRingY[8] = {0, 1, 1, 1, 0, -1, -1, -1};
/// Most cells in one region: clipping the ears of its outline takes time in the square of the
/// outline's corners.
constexpr std::size_t kMostRegionCells = 16384;
/// Regions of one plane smaller than this become rectangles on the chord of the surface instead:
/// on a bent surface the outlines of small planar regions are staircases where they meet, while
/// rectangles meet along straight lines. It is set beyond any region for now, so every region
/// is a rectangle: measured on the sample levels, a kilometre of terrain and the city, planar
/// regions of up to a few thousand cells saved cells on the levels but cost five times the
/// cells on gentle terrain (their staircase borders with each other) and three times the time
/// on the city (outlines of thousands of corners round its boxes).
constexpr std::size_t kSmallRegion = 1u << 30;

/// How far, in cells, a straightened run along the outside may pass from the corners it drops:
/// half a cell keeps the walkable area within the band the voxels already give it (a full cell
/// cuts a few more triangles but moves the outline past the exact region in places).
constexpr double kWallTolerance = 0.5;

/// Twice the signed area of (a, b, c) on the lattice, positive counter-clockwise; exact, since
/// lattice numbers stay below 2^31.
std::int64_t turn(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by, std::int64_t cx,
                  std::int64_t cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

/// Whether the closed segments p0 p1 and q0 q1 of the lattice meet.
bool segmentsMeet(std::int64_t p0x, std::int64_t p0y, std::int64_t p1x, std::int64_t p1y, std::int64_t q0x,
                  std::int64_t q0y, std::int64_t q1x, std::int64_t q1y) {
    const auto sign = [](std::int64_t v) { return (v > 0) - (v < 0); };
    const int a = sign(turn(p0x, p0y, p1x, p1y, q0x, q0y));
    const int b = sign(turn(p0x, p0y, p1x, p1y, q1x, q1y));
    const int c = sign(turn(q0x, q0y, q1x, q1y, p0x, p0y));
    const int d = sign(turn(q0x, q0y, q1x, q1y, p1x, p1y));
    if (a * b > 0 || c * d > 0) return false;
    if (a == 0 && b == 0) {
        // On one line: they meet when their extents overlap along it.
        const auto overlap = [](std::int64_t u0, std::int64_t u1, std::int64_t v0, std::int64_t v1) {
            return std::max(std::min(u0, u1), std::min(v0, v1)) <= std::min(std::max(u0, u1), std::max(v0, v1));
        };
        return overlap(p0x, p1x, q0x, q1x) && overlap(p0y, p1y, q0y, q1y);
    }
    return true;
}

/// Whether the closed polygon of the lattice points (x[k], y[k]) is simple and runs
/// counter-clockwise: no two sides meet but neighbours at their shared corner, none folds back.
bool simpleCounterClockwise(const std::vector<std::int64_t>& x, const std::vector<std::int64_t>& y) {
    const std::size_t m = x.size();
    if (m < 3) return false;
    std::int64_t twiceArea = 0;
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t j = (i + 1) % m;
        const std::size_t k = (i + 2) % m;
        twiceArea += x[i] * y[j] - x[j] * y[i];
        // Neighbouring sides on one line must run on, not back.
        if (turn(x[i], y[i], x[j], y[j], x[k], y[k]) == 0 &&
            (x[j] - x[i]) * (x[k] - x[j]) + (y[j] - y[i]) * (y[k] - y[j]) <= 0)
            return false;
    }
    if (twiceArea <= 0) return false;
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t i1 = (i + 1) % m;
        for (std::size_t j = i + 2; j < m; ++j) {
            const std::size_t j1 = (j + 1) % m;
            if (j1 == i) continue;
            if (segmentsMeet(x[i], y[i], x[i1], y[i1], x[j], y[j], x[j1], y[j1])) return false;
        }
    }
    return true;
}

/// Straightens the outline's runs along the outside: between corners every outline keeps (and
/// the corners of sides shared with other regions), the corners of a run whose sides all have
/// the outside beyond them are thinned by Douglas and Peucker to those more than
/// kWallTolerance cells from the chord. Only this region uses such corners, so no neighbour's
/// outline changes. The outline is left as it was when the result would not be simple.
void straightenWalls(std::vector<std::int32_t>& outline, const std::vector<std::uint8_t>& wallSide,
                     const std::vector<std::uint8_t>& kept, const std::vector<std::int32_t>& cornerX,
                     const std::vector<std::int32_t>& cornerY, std::vector<std::int32_t>& simplified) {
    const std::size_t m = outline.size();
    if (m < 4) return;
    const auto droppable = [&](std::size_t k) { return !kept[outline[k]] && wallSide[outline[k]]; };
    std::vector<std::uint8_t> stays(m, 0);
    std::vector<std::size_t> anchors;
    for (std::size_t k = 0; k < m; ++k) {
        if (!droppable(k)) anchors.push_back(k);
    }
    if (anchors.size() == m) return;
    if (anchors.empty()) {
        // An outline all along the outside: anchored at its first corner and the one farthest off.
        std::size_t far = 0;
        double farthest = -1.0;
        for (std::size_t k = 1; k < m; ++k) {
            const double dx = cornerX[outline[k]] - cornerX[outline[0]];
            const double dy = cornerY[outline[k]] - cornerY[outline[0]];
            if (dx * dx + dy * dy > farthest) {
                farthest = dx * dx + dy * dy;
                far = k;
            }
        }
        anchors = {0, far};
    }
    for (const std::size_t k : anchors) stays[k] = 1;
    std::vector<std::pair<std::size_t, std::size_t>> pending;
    for (std::size_t a = 0; a < anchors.size(); ++a) {
        const std::size_t from = anchors[a];
        const std::size_t to = anchors[(a + 1) % anchors.size()] + (a + 1 == anchors.size() ? m : 0);
        pending.emplace_back(from, to);
        while (!pending.empty()) {
            const auto [p, q] = pending.back();
            pending.pop_back();
            if (q <= p + 1) continue;
            const double px = cornerX[outline[p % m]], py = cornerY[outline[p % m]];
            const double qx = cornerX[outline[q % m]], qy = cornerY[outline[q % m]];
            const double dx = qx - px, dy = qy - py;
            const double length2 = dx * dx + dy * dy;
            std::size_t worst = p;
            double worstDistance = -1.0;
            for (std::size_t k = p + 1; k < q; ++k) {
                const double vx = cornerX[outline[k % m]] - px, vy = cornerY[outline[k % m]] - py;
                double t = length2 > 0.0 ? (vx * dx + vy * dy) / length2 : 0.0;
                t = std::fmin(std::fmax(t, 0.0), 1.0);
                const double ex = vx - t * dx, ey = vy - t * dy;
                const double distance = std::sqrt(ex * ex + ey * ey);
                if (distance > worstDistance) {
                    worstDistance = distance;
                    worst = k;
                }
            }
            if (worstDistance > kWallTolerance) {
                stays[worst % m] = 1;
                pending.emplace_back(p, worst);
                pending.emplace_back(worst, q);
            }
        }
    }
    simplified.clear();
    for (std::size_t k = 0; k < m; ++k) {
        if (stays[k]) simplified.push_back(outline[k]);
    }
    std::vector<std::int64_t> x(simplified.size()), y(simplified.size());
    for (std::size_t k = 0; k < simplified.size(); ++k) {
        x[k] = cornerX[simplified[k]];
        y[k] = cornerY[simplified[k]];
    }
    if (simpleCounterClockwise(x, y)) outline.swap(simplified);
}

}  // namespace

std::vector<std::int32_t> planarRegions(const NavWalkableSpans& spans, const std::vector<std::int32_t>& cornerOf,
                                        const std::vector<double>& cornerZ, const std::vector<double>& centreZ,
                                        const std::vector<std::array<double, 2>>& centreSlopes, double tolerance, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                                        std::int32_t y1) {
    const NavBakeGrid& grid = spans.grid();
    const std::size_t n = spans.size();
    const auto inBox = [&](std::int32_t i) {
        const NavOpenSpan& s = spans[i];
        return s.kept && s.x >= x0 && s.x < x1 && s.y >= y0 && s.y < y1;
    };
    std::vector<std::int32_t> regionOf(n, -1);
    // The region that last took a span of each column, and that span.
    std::vector<std::int32_t> columnRegion(grid.columnCount(), -1);
    std::vector<std::int32_t> columnSpan(grid.columnCount(), -1);
    const auto spanIn = [&](std::int32_t x, std::int32_t y, std::int32_t region) {
        if (x < 0 || y < 0 || x >= grid.width || y >= grid.height) return -1;
        const std::size_t c = static_cast<std::size_t>(y) * grid.width + x;
        return columnRegion[c] == region ? columnSpan[c] : -1;
    };
    const auto cornerHeight = [&](std::int32_t i, int k) { return cornerZ[cornerOf[4 * static_cast<std::size_t>(i) + k]]; };

    // Whether span j can join region without two of its spans in one column, a side between
    // two of them left unjoined or a corner not shared, two cells meeting at a point only, or
    // a hole (the cells round j that are in the region must form one run).
    const auto canJoin = [&](std::int32_t j, std::int32_t region) {
        const NavOpenSpan& s = spans[j];
        if (columnRegion[static_cast<std::size_t>(s.y) * grid.width + s.x] == region) return false;
        for (int d = 0; d < 4; ++d) {
            const std::int32_t q = spanIn(s.x + kStepX[d], s.y + kStepY[d], region);
            if (q != -1 && s.links[d] != q) return false;
        }
        for (int k = 0; k < 4; ++k) {
            const std::int32_t px = s.x + kCornerX[k];
            const std::int32_t py = s.y + kCornerY[k];
            for (int place = 0; place < 4; ++place) {
                const std::int32_t q = spanIn(px - kCornerX[place], py - kCornerY[place], region);
                if (q != -1 && cornerOf[4 * static_cast<std::size_t>(q) + place] !=
                                   cornerOf[4 * static_cast<std::size_t>(j) + k])
                    return false;
            }
        }
        bool in[8];
        for (int m = 0; m < 8; ++m) in[m] = spanIn(s.x + kRingX[m], s.y + kRingY[m], region) != -1;
        int runs = 0;
        for (int m = 0; m < 8; ++m) {
            if (m % 2 == 1 && in[m] && !in[m - 1] && !in[(m + 1) % 8]) return false;
            runs += in[m] && !in[(m + 7) % 8];
        }
        return runs == 1;
    };

    std::vector<std::int32_t> queue;
    std::vector<std::uint8_t> bent(n, 0);
    std::int32_t region = 0;
    for (std::size_t start = 0; start < n; ++start) {
        const std::int32_t first = static_cast<std::int32_t>(start);
        if (!inBox(first) || regionOf[start] != -1) continue;
        const NavOpenSpan& origin = spans[start];
        const bool onFace = !std::isnan(centreSlopes[start][0]) && std::isfinite(centreSlopes[start][0]) &&
                            std::isfinite(centreSlopes[start][1]);
        const double baseX = onFace ? origin.x + 0.5 : origin.x;
        const double baseY = onFace ? origin.y + 0.5 : origin.y;
        const double z0 = onFace ? centreZ[start] : cornerHeight(first, 0);
        const double slopeX = onFace ? centreSlopes[start][0] : cornerHeight(first, 1) - z0;
        const double slopeY = onFace ? centreSlopes[start][1] : cornerHeight(first, 3) - z0;
        const auto plane = [&](double x, double y) { return z0 + slopeX * (x - baseX) + slopeY * (y - baseY); };
        const auto fits = [&](std::int32_t i) {
            const NavOpenSpan& s = spans[i];
            for (int k = 0; k < 4; ++k) {
                if (!(std::fabs(cornerHeight(i, k) - plane(s.x + kCornerX[k], s.y + kCornerY[k])) <= tolerance))
                    return false;
            }
            return std::fabs(centreZ[i] - plane(s.x + 0.5, s.y + 0.5)) <= tolerance;
        };
        const auto undoLast = [&](std::int32_t i) {
            regionOf[i] = -1;
            columnRegion[static_cast<std::size_t>(spans[i].y) * grid.width + spans[i].x] = -1;
            queue.pop_back();
        };
        const auto take = [&](std::int32_t i) {
            regionOf[i] = region;
            const std::size_t c = static_cast<std::size_t>(spans[i].y) * grid.width + spans[i].x;
            columnRegion[c] = region;
            columnSpan[c] = i;
            queue.push_back(i);
        };
        const auto grow = [&] {
            queue.clear();
            take(first);
            // A first span off the plane stays alone.
            const bool grows = fits(first);
            for (std::size_t q = 0; grows && q < queue.size() && queue.size() < kMostRegionCells; ++q) {
                const std::int32_t i = queue[q];
                for (int d = 0; d < 4 && queue.size() < kMostRegionCells; ++d) {
                    const std::int32_t j = spans[i].links[d];
                    if (j == -1 || !inBox(j) || regionOf[j] != -1 || spans[j].ground != origin.ground) continue;
                    if (canJoin(j, region) && fits(j)) take(j);
                }
            }
        };
        // A span that was in a plane's region too small to keep lies on a bent surface: no
        // plane is tried from it again (that would grow much the same region once per span).
        queue.clear();
        if (!bent[start] && kSmallRegion <= kMostRegionCells) grow();
        if (bent[start] || queue.size() < kSmallRegion) {
            for (const std::int32_t i : queue) bent[i] = 1;
            // On a bent surface one plane holds few cells: a rectangle keeping to the chord
            // through its own corners may hold more, as it grows along +x and then row by row.
            const auto undo = [&] {
                for (const std::int32_t i : queue) {
                    regionOf[i] = -1;
                    columnRegion[static_cast<std::size_t>(spans[i].y) * grid.width + spans[i].x] = -1;
                }
                queue.clear();
            };
            undo();
            take(first);
            std::int32_t width = 1;
            double chordX = cornerHeight(first, 1) - cornerHeight(first, 0);
            double chordY = cornerHeight(first, 3) - cornerHeight(first, 0);
            const double base = cornerHeight(first, 0);
            const auto keepsToChord = [&](std::int32_t w, double sx, double sy) {
                for (std::size_t k = 0; k < queue.size(); ++k) {
                    const std::int32_t i = queue[k];
                    const double dx = static_cast<double>(k % static_cast<std::size_t>(w));
                    const double dy = static_cast<double>(k / static_cast<std::size_t>(w));
                    for (int c = 0; c < 4; ++c) {
                        if (!(std::fabs(cornerHeight(i, c) - (base + sx * (dx + kCornerX[c]) + sy * (dy + kCornerY[c]))) <=
                              tolerance))
                            return false;
                    }
                    if (!(std::fabs(centreZ[i] - (base + sx * (dx + 0.5) + sy * (dy + 0.5))) <= tolerance)) return false;
                }
                return true;
            };
            const auto usable = [&](std::int32_t j) {
                return j != -1 && inBox(j) && regionOf[j] == -1 && spans[j].ground == origin.ground &&
                       canJoin(j, region);
            };
            for (std::int32_t east = spans[first].links[0]; usable(east) && queue.size() < kMostRegionCells;
                 east = spans[east].links[0]) {
                const double sx = (cornerHeight(east, 1) - base) / (width + 1);
                take(east);
                if (!keepsToChord(width + 1, sx, chordY)) {
                    undoLast(queue.back());
                    break;
                }
                ++width;
                chordX = sx;
            }
            for (std::int32_t rows = 1; queue.size() + static_cast<std::size_t>(width) <= kMostRegionCells; ++rows) {
                const std::size_t top = queue.size() - static_cast<std::size_t>(width);
                bool whole = true;
                std::int32_t added = 0;
                for (std::int32_t k = 0; k < width && whole; ++k) {
                    const std::int32_t up = spans[queue[top + k]].links[1];
                    whole = usable(up);
                    if (whole) {
                        take(up);
                        ++added;
                    }
                }
                const double sy = whole ? (cornerHeight(queue[queue.size() - width], 3) - base) / (rows + 1) : chordY;
                if (!whole || !keepsToChord(width, chordX, sy)) {
                    for (; added > 0; --added) undoLast(queue.back());
                    break;
                }
                chordY = sy;
            }
        }
        ++region;
    }
    return regionOf;
}

void polygonsOfRegions(const NavWalkableSpans& spans, const std::vector<std::int32_t>& regionOf,
                       const std::vector<std::int32_t>& cornerOf, const std::vector<std::int32_t>& cornerX,
                       const std::vector<std::int32_t>& cornerY, const std::vector<double>& cornerZ,
                       const std::vector<NavCornerHolders>& cornerHolders, std::int32_t x0, std::int32_t y0,
                       std::int32_t x1, std::int32_t y1, NavBakedSurface& out) {
    const NavBakeGrid& grid = spans.grid();
    const std::size_t n = spans.size();
    const std::size_t corners = cornerX.size();
    std::int32_t regions = 0;
    for (const std::int32_t r : regionOf) regions = std::max(regions, r + 1);
    // The cells of each region, in span order.
    std::vector<std::int32_t> regionStart(static_cast<std::size_t>(regions) + 1, 0);
    for (const std::int32_t r : regionOf) {
        if (r != -1) ++regionStart[static_cast<std::size_t>(r) + 1];
    }
    for (std::int32_t r = 0; r < regions; ++r) regionStart[r + 1] += regionStart[r];
    std::vector<std::int32_t> regionCells(static_cast<std::size_t>(regionStart[regions]));
    {
        std::vector<std::int32_t> fill(regionStart.begin(), regionStart.end() - 1);
        for (std::size_t i = 0; i < n; ++i) {
            if (regionOf[i] != -1) regionCells[fill[regionOf[i]]++] = static_cast<std::int32_t>(i);
        }
    }

    // Corners every outline through them keeps: on the box's edge, where tiles meet corner for
    // corner, and where three or more owners meet.
    std::vector<std::uint8_t> kept(corners, 0);
    for (std::size_t c = 0; c < corners; ++c) {
        if (cornerX[c] == x0 || cornerX[c] == x1 || cornerY[c] == y0 || cornerY[c] == y1) {
            kept[c] = 1;
            continue;
        }
        std::int32_t owners[4];
        int distinct = 0;
        for (int k = 0; k < 4; ++k) {
            const std::int32_t h = cornerHolders[c][k];
            const std::int32_t owner = h == -1 ? -1 : regionOf[h];
            if (std::find(owners, owners + distinct, owner) == owners + distinct) owners[distinct++] = owner;
        }
        kept[c] = distinct >= 3;
    }

    std::vector<std::uint8_t> cellsOnly(static_cast<std::size_t>(regions), 0);
    // The outline's next corner and the side's direction, by the corner it leaves.
    std::vector<std::int32_t> nextCorner(corners, -1);
    std::vector<std::int8_t> sideOf(corners, -1);
    // Whether the side leaving a corner has the outside beyond it rather than another region.
    std::vector<std::uint8_t> wallSide(corners, 0);
    std::vector<std::int32_t> simplified;
    std::vector<std::int32_t> loop;
    std::vector<std::int32_t> outline;
    std::vector<std::int32_t> before;
    std::vector<std::int32_t> after;
    std::vector<std::int32_t> outputOf(corners, -1);
    // Sides of a cell counter-clockwise (the cell on the left), by direction: from corner
    // kFrom[d] to kTo[d].
    constexpr int kFrom[4] = {1, 2, 3, 0};
    constexpr int kTo[4] = {2, 3, 0, 1};

    for (;;) {
        out = NavBakedSurface();
        std::fill(outputOf.begin(), outputOf.end(), -1);
        bool changed = false;
        const auto emitCorner = [&](std::int32_t c) {
            if (outputOf[c] == -1) {
                outputOf[c] = static_cast<std::int32_t>(out.vertices.size() / 3);
                out.vertices.push_back(static_cast<float>(grid.worldX(cornerX[c])));
                out.vertices.push_back(static_cast<float>(grid.worldY(cornerY[c])));
                out.vertices.push_back(static_cast<float>(cornerZ[c]));
                out.latticeX.push_back(grid.firstX + cornerX[c]);
                out.latticeY.push_back(grid.firstY + cornerY[c]);
            }
            return static_cast<std::uint32_t>(outputOf[c]);
        };
        // Counter-clockwise a, b, c is emitted clockwise, as cells run.
        const auto triangle = [&](std::int32_t a, std::int32_t b, std::int32_t c, std::uint16_t ground) {
            const std::uint32_t pa = emitCorner(a), pb = emitCorner(b), pc = emitCorner(c);
            out.triangles.insert(out.triangles.end(), {pa, pc, pb});
            out.grounds.push_back(ground);
        };
        for (std::int32_t r = 0; r < regions; ++r) {
            const std::int32_t* cells = regionCells.data() + regionStart[r];
            const std::size_t count = static_cast<std::size_t>(regionStart[r + 1] - regionStart[r]);
            const std::uint16_t ground = spans[cells[0]].ground;
            const auto asCells = [&] {
                for (std::size_t k = 0; k < count; ++k) {
                    const std::size_t i = static_cast<std::size_t>(cells[k]);
                    triangle(cornerOf[4 * i], cornerOf[4 * i + 1], cornerOf[4 * i + 2], ground);
                    triangle(cornerOf[4 * i], cornerOf[4 * i + 2], cornerOf[4 * i + 3], ground);
                }
            };
            if (cellsOnly[r]) {
                asCells();
                continue;
            }
            // The outline: every side of a cell not joined to a cell of the region.
            std::size_t sides = 0;
            std::int32_t start = -1;
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t i = static_cast<std::size_t>(cells[k]);
                for (int d = 0; d < 4; ++d) {
                    const std::int32_t j = spans[i].links[d];
                    if (j != -1 && regionOf[j] == r) continue;
                    const std::int32_t from = cornerOf[4 * i + kFrom[d]];
                    nextCorner[from] = cornerOf[4 * i + kTo[d]];
                    sideOf[from] = static_cast<std::int8_t>(d);
                    wallSide[from] = j == -1 || regionOf[j] == -1;
                    if (start == -1) start = from;
                    ++sides;
                }
            }
            loop.clear();
            for (std::int32_t c = start; c != -1 && loop.size() <= sides;) {
                loop.push_back(c);
                c = nextCorner[c];
                if (c == start) break;
            }
            const bool closed = loop.size() == sides && nextCorner[loop.back()] == start;
            // The outline's corners that stay: turns, and the corners kept for everyone.
            outline.clear();
            for (std::size_t k = 0; closed && k < loop.size(); ++k) {
                const std::int32_t c = loop[k];
                const std::int32_t previous = loop[(k + loop.size() - 1) % loop.size()];
                if (kept[c] || sideOf[previous] != sideOf[c]) outline.push_back(c);
            }
            if (closed) straightenWalls(outline, wallSide, kept, cornerX, cornerY, simplified);
            for (const std::int32_t c : loop) {
                nextCorner[c] = -1;
                sideOf[c] = -1;
                wallSide[c] = 0;
            }
            // Ears: a corner turning left whose triangle with its two neighbours holds no other
            // corner of the outline, not even on its sides.
            bool cut = closed && outline.size() >= 3;
            const std::size_t m = outline.size();
            before.resize(m);
            after.resize(m);
            for (std::size_t k = 0; k < m; ++k) {
                before[k] = static_cast<std::int32_t>((k + m - 1) % m);
                after[k] = static_cast<std::int32_t>((k + 1) % m);
            }
            const std::size_t firstTriangle = out.triangles.size();
            const std::size_t firstGround = out.grounds.size();
            const auto at = [&](std::int32_t k, std::int64_t& x, std::int64_t& y) {
                x = cornerX[outline[k]];
                y = cornerY[outline[k]];
            };
            const auto isEar = [&](std::int32_t b) {
                std::int64_t ax, ay, bx, by, cx, cy;
                const std::int32_t a = before[b], c = after[b];
                at(a, ax, ay);
                at(b, bx, by);
                at(c, cx, cy);
                if (turn(ax, ay, bx, by, cx, cy) <= 0) return false;
                for (std::int32_t v = after[c]; v != a; v = after[v]) {
                    std::int64_t vx, vy;
                    at(v, vx, vy);
                    if (turn(ax, ay, bx, by, vx, vy) >= 0 && turn(bx, by, cx, cy, vx, vy) >= 0 &&
                        turn(cx, cy, ax, ay, vx, vy) >= 0)
                        return false;
                }
                return true;
            };
            std::size_t remaining = m;
            std::int32_t b = 0;
            std::size_t misses = 0;
            while (cut && remaining > 3) {
                if (isEar(b)) {
                    triangle(outline[before[b]], outline[b], outline[after[b]], ground);
                    after[before[b]] = after[b];
                    before[after[b]] = before[b];
                    b = before[b];
                    --remaining;
                    misses = 0;
                } else {
                    b = after[b];
                    if (++misses > remaining) cut = false;
                }
            }
            if (cut) {
                std::int64_t ax, ay, bx, by, cx, cy;
                at(before[b], ax, ay);
                at(b, bx, by);
                at(after[b], cx, cy);
                cut = turn(ax, ay, bx, by, cx, cy) > 0;
                if (cut) triangle(outline[before[b]], outline[b], outline[after[b]], ground);
            }
            if (cut) continue;
            // Not cut: the region keeps its cells and every corner of its outline, and the
            // outlines of its neighbours must be traced again with those corners.
            out.triangles.resize(firstTriangle);
            out.grounds.resize(firstGround);
            cellsOnly[r] = 1;
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t i = static_cast<std::size_t>(cells[k]);
                for (int c = 0; c < 4; ++c) kept[cornerOf[4 * i + c]] = 1;
            }
            changed = true;
            asCells();
        }
        if (!changed) break;
    }
    const auto held = [](const auto& v) { return static_cast<double>(v.capacity() * sizeof(v[0])); };
    out.workingBytes = held(regionStart) + held(regionCells) + held(kept) + held(cellsOnly) + held(nextCorner) +
                       held(sideOf) + held(wallSide) + held(simplified) + held(loop) + held(outline) + held(before) + held(after) + held(outputOf) +
                       held(out.vertices) + held(out.triangles) + held(out.grounds) + held(out.latticeX) +
                       held(out.latticeY);
}
