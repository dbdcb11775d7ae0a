// NavCellGrid: which cells may hold a point, and which may give the nearest boundary, with
// bounds that are wide enough for float rounding never to hide a cell the full scan would pick.
//
// Column stage. A cell's column is what its three float side tests accept. For a triangle whose
// corners are finite and not too large, whose smallest angle is not tiny and whose float
// centroid lies well inside, every accepted point lies within the triangle's box grown by the
// pad worked out in paddedBox(); such a cell goes into every bucket its padded box touches. Any
// other cell (collinear, a corner repeated in x and y, a sliver, NaN or huge corners) is kept in
// a list that every query tests. The cells that can hold p are thus all among the entries of
// p's bucket and that list; they are tested in index order with the scan's own rule.
//
// Levels. A cell goes into the lowest of several nested grids (each with buckets twice as
// wide as the one below) where its box spans at most two buckets each way, so that a large
// cell, or many cells over one another, cost a few entries each rather than one per bucket
// covered. A query reads p's bucket in every level that holds cells; the candidates are put in
// index order before the scan's rule is applied, so the answer does not depend on the level a
// cell went to.
//
// Boundary stage (no column holds p). The exit point of a padded cell lies within its padded
// box, so its distance to p is at least the distance from p to that box. The buckets are visited
// in square rings around p's bucket; a bucket, an entry or the remaining rings are passed over
// only when their distance bound is larger than the best distance so far, so a cell at an equal
// distance (which wins when its index is lower) is never passed over. The best is the smallest
// distance and, among equal ones, the lowest index: what the scan's strict "less than" keeps.
#include "mesh/NavCellGrid.h"

#include "mesh/NavCell.h"
#include "mesh/NavLocateSteps.h"

#include <algorithm>
#include <cmath>

namespace {

/// End of a late-entry chain.
constexpr std::uint32_t kNone = 0xffffffffu;
/// Largest |x| or |y| of a corner or of a query point the bounds hold for: differences and
/// products of such values stay far from float overflow.
constexpr double kCoordinateLimit = 1e18;
/// Shortest longest-side a padded cell may have; smaller cells would meet underflow.
constexpr double kSmallestCell = 1e-10;
/// Unit roundoff of float arithmetic.
constexpr double kFloatRound = 1.0 / 16777216.0;
/// Bound on the relative error of a float side test dot(p - a, n): three roundings and a
/// normal a hair longer than 1 give about 2.6e-7; four times that.
constexpr double kSideTestError = 1e-6;
/// Half the sine of half the smallest angle (about 0.23 degrees), below which a cell is tested
/// on every query.
constexpr double kSmallestSpread = 1e-3;
/// Bucket count per padded cell at a rebuild.
constexpr double kBucketsPerCell = 0.125;
/// Relative slack between a computed float distance and the exact distance it rounds.
constexpr double kDistanceSlack = 1e-6;
/// Share of a bucket by which the grid origin is moved below the lowest box.
constexpr double kOriginShift = 0.381966;
/// Late entries allowed, beyond half the rebuilt ones, before the grid is rebuilt.
constexpr std::size_t kLateAllowance = 1024;
/// Most buckets a cell's box may span along x or along y in its level: a cell has at most
/// kLevelSpan^2 entries, so the grid stays linear in the number of cells.
constexpr std::int64_t kLevelSpan = 2;

struct Corner {
    double x, y;
};

/// A column candidate: a cell and its index.
struct Candidate {
    NavCell* cell;
    std::uint32_t index;
};

/// The candidates of one query, on the stack while they are few (they nearly always are), so a
/// query allocates nothing and shares no scratch space with other threads.
class CandidateList {
public:
    void push_back(const Candidate& c) {
        if (count < kInline) {
            inlineItems[count++] = c;
            return;
        }
        if (count == kInline) spill.assign(inlineItems, inlineItems + kInline);
        spill.push_back(c);
        ++count;
    }
    std::size_t size() const { return count; }
    Candidate* begin() { return count <= kInline ? inlineItems : spill.data(); }
    Candidate* end() { return begin() + count; }

private:
    static constexpr std::size_t kInline = 64;
    Candidate inlineItems[kInline];
    std::vector<Candidate> spill;
    std::size_t count = 0;
};

double cross(const Corner& o, const Corner& a, const Corner& b) {
    return (a.x - o.x) * (b.y - o.y) - (b.x - o.x) * (a.y - o.y);
}

double distanceBetween(const Corner& a, const Corner& b) { return std::hypot(b.x - a.x, b.y - a.y); }

/// Angle at corner o between the sides toward a and b.
double angleAt(const Corner& o, const Corner& a, const Corner& b) {
    const double dot = (a.x - o.x) * (b.x - o.x) + (a.y - o.y) * (b.y - o.y);
    return std::atan2(std::fabs(cross(o, a, b)), dot);
}

/// Distance from p to the rectangle (0 inside it).
double rectDistance(double px, double py, double x0, double y0, double x1, double y1) {
    const double dx = std::max({x0 - px, 0.0, px - x1});
    const double dy = std::max({y0 - py, 0.0, py - y1});
    return std::sqrt(dx * dx + dy * dy);
}

/// The box, grown by a pad, that holds every point the cell's float side tests accept and
/// every exit point its float crossing test can report. False when no such bound is known.
///
/// With g the sine of half the smallest angle (the code keeps spread = g / 2, a margin of two),
/// L the longest side and hc the float centroid's least distance to a side line:
/// - A side test's error is at most kSideTestError times the distance from the side's first
///   corner. At a distance r from the centroid some side's exact distance is at most L - g r;
///   beyond R = 2L / spread = 4L / g that is below -3L and falls faster than the error grows,
///   so nothing there is accepted. Within R the error is at most delta = kSideTestError (R + L)
///   plus the tilt of the float normal, and the accepted points lie in the triangle grown by
///   delta per side, whose corners move by at most delta / g (the pad takes 4 delta / g).
///   A counter-clockwise cell accepts nothing once its inradius exceeds 2 delta (4 delta is
///   asked for).
/// - The crossing of the centroid-to-point segment with a side is computed from the segment's
///   parameter; the lines meet at a sine of at least hc / L, which keeps the error of the
///   crossing point below about 15 units of roundoff times L * L / hc, plus the rounding of a
///   coordinate of its size.
/// A box holding every point the cell's three float side tests accept, for any triangle whose
/// side normals are not zero, or false when none is found.
///
/// Side i accepts p when fl(fl(fl(p.x - a.x) n.x) + fl(fl(p.y - a.y) n.y)) is not below zero,
/// with a its first corner and n its float normal. Each of the three roundings of each term is
/// relative, so the float value is within 3u (|p.x - a.x| |n.x| + |p.y - a.y| |n.y|) <=
/// 3u sqrt(2) |n| |p - a| of the exact dot product (u = 2^-24; about 2.6e-7 |n| |p - a|), and an
/// accepted point satisfies nu . (p - a) >= -k |p - a| with nu = n / |n| and k = kSideTestError.
/// That set is the union of the two half-planes through a whose normals are nu turned by
/// +-asin(k): a direction within 90 degrees plus asin(k) of nu is within 90 degrees of one of
/// them. The column thus lies in the union of the eight intersections of one such half-plane
/// per side. Where the three normals of an intersection span the plane positively, it is a
/// triangle (or empty) with corners where its lines cross pairwise; the box of all of those
/// corners holds the column. Otherwise some intersection may be unbounded, and there is no box.
bool wedgeBox(const NavCell& cell, double& x0, double& y0, double& x1, double& y1) {
    Corner a[3], nu[3];
    for (int i = 0; i < 3; ++i) {
        line2 side = cell.side(i);  // a copy: normal() fills the copy's cache with the same bits
        const vector2 n = side.normal();
        const double length = std::hypot(static_cast<double>(n.x), static_cast<double>(n.y));
        if (!(length > 0.5)) return false;  // a zero normal accepts the whole plane
        nu[i] = Corner{n.x / length, n.y / length};
        a[i] = Corner{side.pointA().x, side.pointA().y};
    }
    // Turned a little further than asin(k), for the rounding of the turn itself.
    const double turn = std::asin(kSideTestError) * (1.0 + 1e-6) + 1e-15;
    const double cosTurn = std::cos(turn), sinTurn = std::sin(turn);
    x0 = y0 = 1e300;
    x1 = y1 = -1e300;
    for (int signs = 0; signs < 8; ++signs) {
        Corner m[3];
        double offset[3];
        for (int i = 0; i < 3; ++i) {
            const double s = (signs >> i) & 1 ? sinTurn : -sinTurn;
            m[i] = Corner{nu[i].x * cosTurn - nu[i].y * s, nu[i].x * s + nu[i].y * cosTurn};
            offset[i] = m[i].x * a[i].x + m[i].y * a[i].y;
        }
        const Corner origin{0.0, 0.0};
        const double c01 = cross(origin, m[0], m[1]), c12 = cross(origin, m[1], m[2]), c20 = cross(origin, m[2], m[0]);
        // Positively spanning normals, with room for the rounding of these products.
        constexpr double kSpanMargin = 1e-12;
        const bool spanning = (c01 > kSpanMargin && c12 > kSpanMargin && c20 > kSpanMargin) ||
                              (c01 < -kSpanMargin && c12 < -kSpanMargin && c20 < -kSpanMargin);
        if (!spanning) return false;
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3;
            const double det = cross(origin, m[i], m[j]);
            const double px = (offset[i] * m[j].y - offset[j] * m[i].y) / det;
            const double py = (m[i].x * offset[j] - m[j].x * offset[i]) / det;
            x0 = std::min(x0, px);
            x1 = std::max(x1, px);
            y0 = std::min(y0, py);
            y1 = std::max(y1, py);
        }
    }
    // The corners were found in double precision, with a condition number of at most
    // 1 / kSpanMargin: a relative margin far beyond their rounding.
    const double margin = 1e-3 * (x1 - x0 + y1 - y0) + 1e-30;
    x0 -= margin;
    x1 += margin;
    y0 -= margin;
    y1 += margin;
    return std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1);
}

bool paddedBox(const NavCell& cell, double& x0, double& y0, double& x1, double& y1) {
    Corner c[3];
    double magnitude = 0.0;
    for (int i = 0; i < 3; ++i) {
        c[i] = Corner{cell.vertex(i).x, cell.vertex(i).y};
        if (!std::isfinite(c[i].x) || !std::isfinite(c[i].y)) return false;
        magnitude = std::max({magnitude, std::fabs(c[i].x), std::fabs(c[i].y)});
    }
    if (magnitude > kCoordinateLimit) return false;
    const double l0 = distanceBetween(c[0], c[1]);
    const double l1 = distanceBetween(c[1], c[2]);
    const double l2 = distanceBetween(c[2], c[0]);
    const double longest = std::max({l0, l1, l2});
    if (!(longest >= kSmallestCell)) return false;
    const double signedArea2 = cross(c[0], c[1], c[2]);
    const double area2 = std::fabs(signedArea2);
    if (!(area2 > 0.0)) return false;
    const double smallestAngle =
        std::min({angleAt(c[0], c[1], c[2]), angleAt(c[1], c[2], c[0]), angleAt(c[2], c[0], c[1])});
    const double spread = 0.5 * std::sin(0.5 * smallestAngle);
    const bool fat = spread >= kSmallestSpread;

    // The float centroid, as the cell stores it, must lie well inside all three side lines.
    const Corner centre{cell.centroid().x, cell.centroid().y};
    const double inside = signedArea2 < 0.0 ? -1.0 : 1.0;  // clockwise cells have negative area
    double centreClearance = 1e300;
    const double lengths[3] = {l0, l1, l2};
    for (int i = 0; i < 3; ++i) {
        const double d = inside * cross(c[i], c[(i + 1) % 3], centre) / lengths[i];
        centreClearance = std::min(centreClearance, d);
    }
    const double trueClearance = area2 / (3.0 * longest);
    if (!(centreClearance >= 0.5 * trueClearance)) return false;

    const double cornerX0 = std::min({c[0].x, c[1].x, c[2].x}), cornerX1 = std::max({c[0].x, c[1].x, c[2].x});
    const double cornerY0 = std::min({c[0].y, c[1].y, c[2].y}), cornerY1 = std::max({c[0].y, c[1].y, c[2].y});
    const double crossingPad = 200.0 * kFloatRound * longest * (longest / centreClearance) + 1e-30;
    const double roundingPad = 8.0 * kFloatRound * magnitude;
    if (fat) {
        const double reach = 2.0 * longest / spread;
        const double delta = kSideTestError * (reach + longest) + 8.0 * kFloatRound * longest + 1e-30;
        if (signedArea2 > 0.0) {
            const double inradius = area2 / (l0 + l1 + l2);
            if (!(inradius > 4.0 * delta)) return false;
        }
        const double columnPad = 2.0 * delta / spread;
        const double pad = std::max(columnPad, crossingPad) + roundingPad;
        if (!std::isfinite(pad) || pad > longest) return false;
        x0 = cornerX0 - pad;
        x1 = cornerX1 + pad;
        y0 = cornerY0 - pad;
        y1 = cornerY1 + pad;
        return true;
    }
    // A sliver: its column is bounded by the relaxed side tests directly (wedgeBox), not through
    // its smallest angle.
    double wx0, wy0, wx1, wy1;
    if (!wedgeBox(cell, wx0, wy0, wx1, wy1)) return false;
    x0 = std::min(wx0, cornerX0 - crossingPad) - roundingPad;
    x1 = std::max(wx1, cornerX1 + crossingPad) + roundingPad;
    y0 = std::min(wy0, cornerY0 - crossingPad) - roundingPad;
    y1 = std::max(wy1, cornerY1 + crossingPad) + roundingPad;
    const double reachOut = std::max({cornerX0 - x0, x1 - cornerX1, cornerY0 - y0, y1 - cornerY1});
    return std::isfinite(reachOut) && reachOut <= longest;
}

}  // namespace

NavCellGrid::NavCellGrid()
    : originX(0.0), originY(0.0), bucketSize(1.0), scale(256.0), nx(0), ny(0), built(false),
      synced(0), entriesAtBuild(0) {}

void NavCellGrid::reset() {
    *this = NavCellGrid();
}

NavCellGrid& NavCellGrid::operator=(NavCellGrid&& other) noexcept = default;

bool NavCellGrid::answersFor(const vector3& p) {
    return std::isfinite(p.z) && std::fabs(p.x) <= kCoordinateLimit && std::fabs(p.y) <= kCoordinateLimit;
}

namespace {

/// floor(t) as an integer, held within +-4e18 so that a far query point cannot overflow it.
std::int64_t clampedFloor(double t) {
    const double f = std::floor(t);
    if (f < -4e18) return static_cast<std::int64_t>(-4e18);
    if (f > 4e18) return static_cast<std::int64_t>(4e18);
    return static_cast<std::int64_t>(f);
}

}  // namespace

std::int64_t NavCellGrid::subX(double x) const { return clampedFloor((x - originX) * scale); }

std::int64_t NavCellGrid::subY(double y) const { return clampedFloor((y - originY) * scale); }

bool NavCellGrid::insideExtent(const Box& box) const {
    if (nx == 0 || ny == 0) return false;
    return box.x0 >= originX && box.y0 >= originY && subX(box.x1) < 256 * static_cast<std::int64_t>(nx) &&
           subY(box.y1) < 256 * static_cast<std::int64_t>(ny);
}

int NavCellGrid::levelFor(const Box& box) const {
    const std::int64_t bx0 = subX(box.x0) >> 8, bx1 = subX(box.x1) >> 8;
    const std::int64_t by0 = subY(box.y0) >> 8, by1 = subY(box.y1) >> 8;
    const int top = static_cast<int>(levels.size()) - 1;
    for (int k = 0; k < top; ++k) {
        if ((bx1 >> k) - (bx0 >> k) < kLevelSpan && (by1 >> k) - (by0 >> k) < kLevelSpan) return k;
    }
    return top;
}

void NavCellGrid::addEntries(Level& level, int k, NavCell* cell, std::uint32_t index, const Box& box, bool lateEntry) {
    // The sub-bucket mapping is monotone in x and y, so a point inside the box maps between the
    // box's own mapped corners, in every level.
    const std::int64_t sx0 = subX(box.x0) >> k, sx1 = subX(box.x1) >> k;
    const std::int64_t sy0 = subY(box.y0) >> k, sy1 = subY(box.y1) >> k;
    for (std::int64_t by = sy0 >> 8; by <= sy1 >> 8; ++by) {
        for (std::int64_t bx = sx0 >> 8; bx <= sx1 >> 8; ++bx) {
            Entry e;
            e.cell = cell;
            e.index = index;
            e.x0 = static_cast<std::uint8_t>(bx == (sx0 >> 8) ? (sx0 & 255) : 0);
            e.x1 = static_cast<std::uint8_t>(bx == (sx1 >> 8) ? (sx1 & 255) : 255);
            e.y0 = static_cast<std::uint8_t>(by == (sy0 >> 8) ? (sy0 & 255) : 0);
            e.y1 = static_cast<std::uint8_t>(by == (sy1 >> 8) ? (sy1 & 255) : 255);
            const std::size_t bucket = static_cast<std::size_t>(by * level.nx + bx);
            if (lateEntry) {
                level.late.push_back(LateEntry{e, level.lateHead[bucket]});
                level.lateHead[bucket] = static_cast<std::uint32_t>(level.late.size() - 1);
            } else {
                level.entries[level.bucketStart[bucket]++] = e;
            }
        }
    }
}

std::size_t NavCellGrid::lateCount() const {
    std::size_t count = 0;
    for (const Level& level : levels) count += level.late.size();
    return count;
}

void NavCellGrid::sync(const std::vector<NavCell*>& cells) {
    const std::uint32_t n = static_cast<std::uint32_t>(cells.size());
    if (synced == n) return;
    if (!built) {
        rebuild(cells, false);
        return;
    }
    std::size_t lateNow = lateCount();
    for (std::uint32_t c = synced; c < n; ++c) {
        Box box;
        if (!paddedBox(*cells[c], box.x0, box.y0, box.x1, box.y1)) {
            always.push_back(c);
            continue;
        }
        // Late chains are indexed in 32 bits; they are folded in long before that runs out.
        if (!insideExtent(box) || lateNow > entriesAtBuild / 2 + kLateAllowance || lateNow > kNone / 2) {
            rebuild(cells, !insideExtent(box));
            return;
        }
        const int k = levelFor(box);
        Level& level = levels[static_cast<std::size_t>(k)];
        const std::size_t before = level.late.size();
        if (level.empty()) usedLevels.insert(std::upper_bound(usedLevels.begin(), usedLevels.end(), k), k);
        addEntries(level, k, cells[c], c, box, true);
        lateNow += level.late.size() - before;
    }
    synced = n;
}

void NavCellGrid::rebuild(const std::vector<NavCell*>& cells, bool grow) {
    const std::uint32_t n = static_cast<std::uint32_t>(cells.size());
    std::vector<Box> boxes;
    std::vector<std::uint32_t> boxed;
    std::vector<std::uint32_t> alwaysNow;
    double ex0 = 1e300, ey0 = 1e300, ex1 = -1e300, ey1 = -1e300;
    for (std::uint32_t c = 0; c < n; ++c) {
        Box b;
        if (!paddedBox(*cells[c], b.x0, b.y0, b.x1, b.y1)) {
            alwaysNow.push_back(c);
            continue;
        }
        boxes.push_back(b);
        boxed.push_back(c);
        ex0 = std::min(ex0, b.x0);
        ey0 = std::min(ey0, b.y0);
        ex1 = std::max(ex1, b.x1);
        ey1 = std::max(ey1, b.y1);
    }
    const double oldX0 = originX, oldY0 = originY;
    const double oldX1 = originX + nx * bucketSize, oldY1 = originY + ny * bucketSize;
    const bool hadExtent = built && nx > 0 && ny > 0;

    *this = NavCellGrid();
    built = true;
    synced = n;
    always.swap(alwaysNow);
    if (boxed.empty()) return;

    if (grow && hadExtent) {
        // Cells keep arriving outside: leave room around them so that growing the mesh one
        // cell at a time rebuilds only a logarithmic number of times.
        ex0 = std::min(ex0, oldX0);
        ey0 = std::min(ey0, oldY0);
        ex1 = std::max(ex1, oldX1);
        ey1 = std::max(ey1, oldY1);
        const double w = ex1 - ex0, h = ey1 - ey0;
        ex0 -= 0.25 * w;
        ex1 += 0.25 * w;
        ey0 -= 0.25 * h;
        ey1 += 0.25 * h;
    }
    const double width = std::max(ex1 - ex0, 1e-300);
    const double height = std::max(ey1 - ey0, 1e-300);
    const double targetBuckets = std::max(1.0, kBucketsPerCell * static_cast<double>(boxed.size()));
    double size = std::sqrt(width * height / targetBuckets);
    // A long thin mesh must not get fewer than one bucket across its short side.
    size = std::max(size, std::max(width, height) / targetBuckets);
    size = std::min(size, std::max(width, height));
    // The origin sits a fraction of a bucket below the lowest box, so that the bucket borders
    // do not line up with whole-number corners, which would put every box across a border.
    ex0 -= kOriginShift * size;
    ey0 -= kOriginShift * size;
    originX = ex0;
    originY = ey0;
    bucketSize = size;
    scale = 256.0 / size;
    nx = static_cast<int>(std::min(width / size, targetBuckets)) + 1;
    ny = static_cast<int>(std::min(height / size, targetBuckets)) + 1;
    // The last bucket must hold the far edge whatever the rounding of the division.
    while (subX(ex1) >= 256 * static_cast<std::int64_t>(nx)) ++nx;
    while (subY(ey1) >= 256 * static_cast<std::int64_t>(ny)) ++ny;

    // Levels up to the one with a single bucket, which takes any box.
    for (int k = 0;; ++k) {
        Level level;
        level.nx = ((nx - 1) >> k) + 1;
        level.ny = ((ny - 1) >> k) + 1;
        levels.push_back(std::move(level));
        if (levels.back().nx == 1 && levels.back().ny == 1) break;
    }
    std::vector<int> levelOf(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) levelOf[i] = levelFor(boxes[i]);

    for (int k = 0; k < static_cast<int>(levels.size()); ++k) {
        Level& level = levels[static_cast<std::size_t>(k)];
        const std::size_t buckets = static_cast<std::size_t>(level.nx) * static_cast<std::size_t>(level.ny);
        level.bucketStart.assign(buckets + 1, 0);
        bool any = false;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (levelOf[i] != k) continue;
            any = true;
            const Box& b = boxes[i];
            const std::int64_t bx0 = (subX(b.x0) >> k) >> 8, bx1 = (subX(b.x1) >> k) >> 8;
            const std::int64_t by0 = (subY(b.y0) >> k) >> 8, by1 = (subY(b.y1) >> k) >> 8;
            for (std::int64_t by = by0; by <= by1; ++by) {
                for (std::int64_t bx = bx0; bx <= bx1; ++bx) {
                    ++level.bucketStart[static_cast<std::size_t>(by * level.nx + bx) + 1];
                }
            }
        }
        for (std::size_t b = 0; b < buckets; ++b) level.bucketStart[b + 1] += level.bucketStart[b];
        level.entries.assign(level.bucketStart[buckets], Entry{nullptr, 0, 0, 0, 0, 0});
        // Filling advances each bucket's start to its end; the starts are shifted back afterwards.
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (levelOf[i] == k) addEntries(level, k, cells[boxed[i]], boxed[i], boxes[i], false);
        }
        for (std::size_t b = buckets; b > 0; --b) level.bucketStart[b] = level.bucketStart[b - 1];
        level.bucketStart[0] = 0;
        level.entriesAtBuild = level.entries.size();
        entriesAtBuild += level.entriesAtBuild;
        level.lateHead.assign(buckets, kNone);
        if (any) usedLevels.push_back(k);
    }
}

std::size_t NavCellGrid::memoryBytes() const {
    std::size_t bytes = always.capacity() * sizeof(std::uint32_t) + levels.capacity() * sizeof(Level) +
                        usedLevels.capacity() * sizeof(int);
    for (const Level& level : levels) {
        bytes += level.bucketStart.bytes() + level.entries.bytes() + level.lateHead.bytes() +
                 level.late.capacity() * sizeof(LateEntry);
    }
    return bytes;
}

NavCell* NavCellGrid::locate(const std::vector<NavCell*>& cells, const vector3& p) const {
    bool found = false;
    NavCell* best = columnStage(cells, p, found);
    if (found) return best;
    return boundaryStage(cells, p);
}

NavCell* NavCellGrid::columnStage(const std::vector<NavCell*>& cells, const vector3& p, bool& found) const {
    // Candidates from p's bucket in each level: the rebuilt entries come in ascending index,
    // the late ones (all added after them) newest first, so they are read back in reverse.
    // Each candidate's first two cache lines (its sides and plane) are requested at once, so
    // that the memory waits of the few candidates overlap.
    CandidateList scratch;
    auto take = [&](const Entry& e, unsigned qx, unsigned qy) {
        if (e.x0 <= qx && qx <= e.x1 && e.y0 <= qy && qy <= e.y1) {
            __builtin_prefetch(e.cell);
            __builtin_prefetch(reinterpret_cast<const char*>(e.cell) + 64);
            scratch.push_back(Candidate{e.cell, e.index});
        }
    };
    const std::int64_t sx = subX(p.x), sy = subY(p.y);
    if (sx >= 0 && sy >= 0 && sx < 256 * static_cast<std::int64_t>(nx) && sy < 256 * static_cast<std::int64_t>(ny)) {
        for (int k : usedLevels) {
            const Level& level = levels[static_cast<std::size_t>(k)];
            const std::int64_t lx = sx >> k, ly = sy >> k;
            const std::size_t bucket = static_cast<std::size_t>((ly >> 8) * level.nx + (lx >> 8));
            const unsigned qx = static_cast<unsigned>(lx & 255), qy = static_cast<unsigned>(ly & 255);
            for (std::uint64_t i = level.bucketStart[bucket], end = level.bucketStart[bucket + 1]; i < end; ++i) {
                take(level.entries[i], qx, qy);
            }
            const std::size_t firstLate = scratch.size();
            for (std::uint32_t i = level.lateHead[bucket]; i != kNone; i = level.late[i].next) {
                take(level.late[i].entry, qx, qy);
            }
            std::reverse(scratch.begin() + static_cast<std::ptrdiff_t>(firstLate), scratch.end());
        }
        // Each level's candidates are in index order; several levels are merged by a sort.
        auto byIndex = [](const Candidate& x, const Candidate& y) { return x.index < y.index; };
        if (!std::is_sorted(scratch.begin(), scratch.end(), byIndex)) std::sort(scratch.begin(), scratch.end(), byIndex);
    }
    if (!always.empty()) {
        const std::size_t fromGrid = scratch.size();
        for (std::uint32_t index : always) scratch.push_back(Candidate{cells[index], index});
        std::inplace_merge(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(fromGrid), scratch.end(),
                           [](const Candidate& a, const Candidate& b) { return a.index < b.index; });
    }

    // The scan's rule over the candidates in index order: the first column that holds p is
    // taken, later ones only with a strictly smaller height difference.
    NavCell* best = nullptr;
    float bestHeightDifference = kNoDistanceYet;
    const vector2 ground(p.x, p.y);
    for (const Candidate& candidate : scratch) {
        NavCell* cell = candidate.cell;
        if (!cell->isPointInColumn(ground)) continue;
        const float h = columnHeightDifference(*cell, p);
        if (!found) {
            best = cell;
            bestHeightDifference = h;
            found = true;
        } else if (h < bestHeightDifference) {
            best = cell;
            bestHeightDifference = h;
        }
    }
    return best;
}

NavCell* NavCellGrid::boundaryStage(const std::vector<NavCell*>& cells, const vector3& p) const {
    float bestDistance = kNoDistanceYet;
    std::uint32_t bestIndex = kNone;
    const vector2 ground(p.x, p.y);
    for (std::uint32_t index : always) {
        float d = 0.0f;
        if (!boundaryDistance(*cells[index], ground, p, d)) continue;
        if (d < bestDistance || (d == bestDistance && d < kNoDistanceYet && index < bestIndex)) {
            bestDistance = d;
            bestIndex = index;
        }
    }
    // The finest level first: it holds most cells and gives a near best soonest, which lets
    // the coarser levels pass over nearly everything.
    for (int k : usedLevels) boundaryRings(levels[static_cast<std::size_t>(k)], k, p, bestDistance, bestIndex, cells);
    return bestIndex == kNone ? nullptr : cells[bestIndex];
}

void NavCellGrid::boundaryRings(const Level& level, int k, const vector3& p, float& bestDistance,
                                std::uint32_t& bestIndex, const std::vector<NavCell*>& cells) const {
    const vector2 ground(p.x, p.y);
    auto consider = [&](std::uint32_t index) {
        float d = 0.0f;
        if (!boundaryDistance(*cells[index], ground, p, d)) return;
        // Smallest distance, lowest index among equals; NaN and 3.4e38 or more never count.
        // The rule does not depend on the order the cells are considered in.
        if (d < bestDistance || (d == bestDistance && d < kNoDistanceYet && index < bestIndex)) {
            bestDistance = d;
            bestIndex = index;
        }
    };
    // A bound larger than the best so far (with room for the rounding of the float distance)
    // rules out a better or equal candidate.
    auto beyondBest = [&](double bound) { return bound * (1.0 - kDistanceSlack) > static_cast<double>(bestDistance); };

    const int lnx = level.nx, lny = level.ny;
    const double size = std::ldexp(bucketSize, k);
    const double px = p.x, py = p.y;
    const double quantum = size / 256.0;  // room for the rounding of the mapping
    const std::int64_t cx = std::clamp<std::int64_t>(
        static_cast<std::int64_t>(std::floor(std::clamp((px - originX) / size, -1.0, static_cast<double>(lnx)))), 0, lnx - 1);
    const std::int64_t cy = std::clamp<std::int64_t>(
        static_cast<std::int64_t>(std::floor(std::clamp((py - originY) / size, -1.0, static_cast<double>(lny)))), 0, lny - 1);
    auto bucketX = [&](std::int64_t i) { return originX + static_cast<double>(i) * size; };
    auto bucketY = [&](std::int64_t j) { return originY + static_cast<double>(j) * size; };
    auto visitBucket = [&](std::int64_t bx, std::int64_t by) {
        if (beyondBest(rectDistance(px, py, bucketX(bx) - quantum, bucketY(by) - quantum,
                                    bucketX(bx + 1) + quantum, bucketY(by + 1) + quantum))) {
            return;
        }
        auto visitEntry = [&](const Entry& e) {
            const double ex0 = bucketX(bx) + (e.x0 - 1.0) * quantum;
            const double ex1 = bucketX(bx) + (e.x1 + 2.0) * quantum;
            const double ey0 = bucketY(by) + (e.y0 - 1.0) * quantum;
            const double ey1 = bucketY(by) + (e.y1 + 2.0) * quantum;
            if (!beyondBest(rectDistance(px, py, ex0, ey0, ex1, ey1))) consider(e.index);
        };
        const std::size_t bucket = static_cast<std::size_t>(by * lnx + bx);
        for (std::uint64_t i = level.bucketStart[bucket], end = level.bucketStart[bucket + 1]; i < end; ++i) {
            visitEntry(level.entries[i]);
        }
        for (std::uint32_t i = level.lateHead[bucket]; i != kNone; i = level.late[i].next) visitEntry(level.late[i].entry);
    };
    for (std::int64_t r = 0;; ++r) {
        // Everything not yet visited lies outside the square of rings 0 .. r-1, within the
        // grid: its distance is at least that of the nearest of the four strips around it.
        const std::int64_t lx = cx - r, hx = cx + r, ly = cy - r, hy = cy + r;
        const bool left = lx >= 0, right = hx < lnx, below = ly >= 0, above = hy < lny;
        if (!left && !right && !below && !above) break;
        if (r > 0) {
            const double gx0 = bucketX(0) - quantum, gx1 = bucketX(lnx) + quantum;
            const double gy0 = bucketY(0) - quantum, gy1 = bucketY(lny) + quantum;
            double nearest = 1e300;
            if (left) nearest = std::min(nearest, rectDistance(px, py, gx0, gy0, bucketX(lx + 1) + quantum, gy1));
            if (right) nearest = std::min(nearest, rectDistance(px, py, bucketX(hx) - quantum, gy0, gx1, gy1));
            if (below) nearest = std::min(nearest, rectDistance(px, py, gx0, gy0, gx1, bucketY(ly + 1) + quantum));
            if (above) nearest = std::min(nearest, rectDistance(px, py, gx0, bucketY(hy) - quantum, gx1, gy1));
            if (beyondBest(nearest)) break;
        }
        const std::int64_t x0 = std::max<std::int64_t>(lx, 0), x1 = std::min<std::int64_t>(hx, lnx - 1);
        const std::int64_t y0 = std::max<std::int64_t>(ly, 0), y1 = std::min<std::int64_t>(hy, lny - 1);
        if (r == 0) {
            visitBucket(cx, cy);
            continue;
        }
        if (below) for (std::int64_t bx = x0; bx <= x1; ++bx) visitBucket(bx, ly);
        if (above) for (std::int64_t bx = x0; bx <= x1; ++bx) visitBucket(bx, hy);
        const std::int64_t yi0 = below ? ly + 1 : y0, yi1 = above ? hy - 1 : y1;
        if (left) for (std::int64_t by = yi0; by <= yi1; ++by) visitBucket(lx, by);
        if (right) for (std::int64_t by = yi0; by <= yi1; ++by) visitBucket(hx, by);
    }
}
