// NavSegmentWalk: the segment is clipped against each cell it passes in double precision, with
// every side moved out by a slack of a few float units in the last place; the walk steps to the
// neighbour across the side it leaves through or, where it leaves near a corner, to any cell
// round that corner, always to one that carries the segment further.
#include "query/NavSegmentWalk.h"

#include "query/NavSurface.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

/// The slack by which sides are moved out, in units of the float epsilon times the largest
/// coordinate of the segment's ends: a float point placed on a side is off its line by at most
/// about 0.71 of that unit, and the double arithmetic here errs by some 1e-9 of it.
constexpr double kSlackUlps = 2.0;

/// How far from the point where a walk meets a wall another wall may be and still be slid along,
/// in slacks: near a corner the walk meets the grown sides a few slacks away from the vertex.
constexpr double kWallReach = 8.0;

/// How near a corner a segment must pass, in slacks, to go on in any cell round it.
constexpr double kCornerReach = 2.0;

/// A ground segment p + t d, t in [0, 1], and the slack of its walk.
struct GroundSegment {
    double px, py, dx, dy;
    double slack;
};

GroundSegment segmentBetween(double px, double py, double qx, double qy, double slack) {
    return GroundSegment{px, py, qx - px, qy - py, slack};
}

double slackFor(const vector3& a, const vector3& b) {
    const double largest = std::max(std::max(std::fabs(static_cast<double>(a.x)), std::fabs(static_cast<double>(a.y))),
                                    std::max(std::fabs(static_cast<double>(b.x)), std::fabs(static_cast<double>(b.y))));
    return kSlackUlps * std::numeric_limits<float>::epsilon() * largest;
}

/// The part [enter, leave] of a segment inside a cell grown by the slack, and the side the
/// segment leaves through at `leave` (-1 when it is still inside at its end, leave = 1).
struct Span {
    double enter;
    double leave;
    int leaveSide;
};

bool clipToCell(const NavCell& cell, const GroundSegment& s, Span& span) {
    span = Span{0.0, 1.0, -1};
    for (int i = 0; i < 3; ++i) {
        const vector3& a = cell.vertex(i);
        const vector3& b = cell.vertex(i == 2 ? 0 : i + 1);
        const double ex = static_cast<double>(b.x) - a.x, ey = static_cast<double>(b.y) - a.y;
        // Distances inside the side at the segment's ends, scaled by the side's length: positive
        // on the inner side of a clockwise cell. The slack is scaled by the side's larger extent
        // instead, within a factor 0.71 of its length: it is a tolerance, and no square root is
        // needed for it.
        const double margin = s.slack * std::max(std::fabs(ex), std::fabs(ey));
        const double atStart = ey * (s.px - a.x) - ex * (s.py - a.y);
        const double atEnd = atStart + (ey * s.dx - ex * s.dy);
        const bool startOut = atStart < -margin, endOut = atEnd < -margin;
        if (!startOut && !endOut) continue;
        if (startOut && endOut) return false;
        // The segment crosses the grown side's line once: it leaves there or enters there.
        const double cut = (atStart + margin) / (atStart - atEnd);
        if (endOut) {
            if (cut < span.leave) {
                span.leave = cut;
                span.leaveSide = i;
            }
        } else if (cut > span.enter) {
            span.enter = cut;
        }
    }
    return span.enter <= span.leave;
}

/// True when (x, y) lies in the cell grown by the slack.
bool holdsPoint(const NavCell& cell, double x, double y, double slack) {
    Span span;
    return clipToCell(cell, GroundSegment{x, y, 0.0, 0.0, slack}, span);
}

int cornerOf(const NavCell& cell, const vector3& v) {
    for (int k = 0; k < 3; ++k) {
        if (cell.vertex(k) == v) return k;
    }
    return -1;
}

/// A short list that keeps the usual few items inline and spills to the heap only for many (a
/// corner shared by very many cells).
template <class Item>
class ShortList {
public:
    int size() const { return count; }
    const Item& operator[](int i) const { return i < kInline ? inlineItems[i] : spill[i - kInline]; }
    bool contains(const Item& item) const {
        for (int i = 0; i < count; ++i) {
            if ((*this)[i] == item) return true;
        }
        return false;
    }
    void push(const Item& item) {
        if (count < kInline) {
            inlineItems[count] = item;
        } else {
            spill.push_back(item);
        }
        ++count;
    }
    Item pop() {
        --count;
        if (count < kInline) return inlineItems[count];
        const Item item = spill.back();
        spill.pop_back();
        return item;
    }
    void clear() {
        count = 0;
        spill.clear();
    }

private:
    static constexpr int kInline = 16;
    Item inlineItems[kInline];
    std::vector<Item> spill;
    int count = 0;
};

using CellList = ShortList<const NavCell*>;

/// A cell a walk passing a corner could have gone on in instead, with the segment's span in it.
struct Alternative {
    const NavCell* cell;
    Span span;
};

/// The segment walk proper, with the filter of the cells it may enter.
class SegmentWalker {
public:
    SegmentWalker(const NavCellFilter& filter, const std::uint8_t* walkableSides)
        : mayEnter(filter), sides(walkableSides) {}

    /// The neighbour across side i when the walk may step there: walkableNeighbour's test for a
    /// cell that holds points (every cell a walk stands in does).
    const NavCell* next(const NavCell& cell, int i) const {
        if (sides != nullptr) {
            if (((sides[cell.index()] >> i) & 1u) == 0) return nullptr;
            const NavCell* n = cell.link(i);
            return mayEnter && !mayEnter(*n) ? nullptr : n;
        }
        const NavCell* n = cell.link(i);
        if (n == nullptr || n == &cell) return nullptr;
        const vector3& p = cell.vertex(i);
        const vector3& q = cell.vertex(i == 2 ? 0 : i + 1);
        bool linksBack = false;
        for (int j = 0; j < 3 && !linksBack; ++j) {
            if (n->link(j) != &cell) continue;
            const vector3& r = n->vertex(j);
            const vector3& t = n->vertex(j == 2 ? 0 : j + 1);
            linksBack = (r == q && t == p) || (r == p && t == q);
        }
        if (!linksBack || !canHoldPoints(*n)) return nullptr;
        if (mayEnter && !mayEnter(*n)) return nullptr;
        return n;
    }

    /// Adds the cells joined to `from` round its corner v by steps across sides that end at v.
    void addFan(const NavCell* from, const vector3& v, CellList& cells) {
        const CellList& round = fanAround(from, v);
        for (int i = 0; i < round.size(); ++i) {
            if (!cells.contains(round[i])) cells.push(round[i]);
        }
    }

    /// The cells joined to `from` round its corner v, found by turning round v one way across
    /// the sides that end there and, unless that comes back to `from`, the other way. The last
    /// fan is kept: a walk that meets a corner asks for its fan more than once.
    const CellList& fanAround(const NavCell* from, const vector3& v) {
        if (fanValid && fanVertex == v && fan.contains(from)) return fan;
        fan.clear();
        fan.push(from);
        fanVertex = v;
        fanValid = true;
        const int k = cornerOf(*from, v);
        if (k < 0) return fan;
        for (int side : {k, (k + 2) % 3}) {
            const NavCell* previous = from;
            const NavCell* cell = next(*from, side);
            while (cell != nullptr && !fan.contains(cell)) {
                fan.push(cell);
                const int m = cornerOf(*cell, v);
                // Of the two sides that end at v, go on across the one that does not lead back.
                const int onward = cell->link(m) == previous ? (m + 2) % 3 : m;
                previous = cell;
                cell = next(*cell, onward);
            }
            if (cell == from) break;  // all the way round: an inner vertex
        }
        return fan;
    }

    /// Follows the segment from `cell`, whose span it has, as far as the surface carries it.
    /// True when it gets to the segment's end; `cell` and `span` then hold the cell it ends in,
    /// else the cell and span where it met the edge of the surface.
    /// With `alternatives`, the other cells it could have gone on in at a corner, and that no
    /// walk of this segment took before, are kept there.
    bool follow(const NavCell*& cell, Span& span, const GroundSegment& s,
                ShortList<Alternative>* alternatives = nullptr) {
        // Each step moves to a cell that holds the segment strictly further and a cell's span is
        // one interval, so no cell comes twice and the walk ends.
        while (span.leaveSide >= 0) {
            const double at = span.leave;
            // Usually the segment crosses the side it leaves through away from its corners,
            // into the neighbour there.
            const NavCell* across = next(*cell, span.leaveSide);
            Span acrossSpan;
            if (across != nullptr && clipToCell(*across, s, acrossSpan) && acrossSpan.enter <= at &&
                acrossSpan.leave > at) {
                cell = across;
                span = acrossSpan;
                continue;
            }
            // Through a corner it may go on in any cell round that corner. Only a corner that the
            // segment touches counts: round a corner where sides meet unlinked (a side against two
            // shorter ones), a cell of the fan can lie beyond the wall the segment meets.
            around.clear();
            for (int end = 0; end < 2; ++end) {
                const vector3& v = cell->vertex((span.leaveSide + end) % 3);
                if (distanceToSegment(s, v.x, v.y) <= kCornerReach * s.slack) addFan(cell, v, around);
            }
            const NavCell* best = nullptr;
            Span bestSpan{0.0, 0.0, -1};
            for (int i = 0; i < around.size(); ++i) {
                const NavCell* candidate = around[i];
                Span candidateSpan;
                if (candidate == cell || !clipToCell(*candidate, s, candidateSpan)) continue;
                if (candidateSpan.enter > at || !(candidateSpan.leave > at)) continue;
                if (alternatives != nullptr) {
                    if (tried.contains(candidate)) continue;
                    tried.push(candidate);
                }
                if (best == nullptr || candidateSpan.leave > bestSpan.leave) {
                    if (best != nullptr && alternatives != nullptr) alternatives->push(Alternative{best, bestSpan});
                    best = candidate;
                    bestSpan = candidateSpan;
                } else if (alternatives != nullptr) {
                    alternatives->push(Alternative{candidate, candidateSpan});
                }
            }
            if (best == nullptr) return false;
            cell = best;
            span = bestSpan;
        }
        return true;
    }

    /// True when the segment, followed from `cell` with its span there, gets to `target` or a
    /// cell joined to it round the segment's end (x, y). Where the surface overlaps itself, cells
    /// round a corner the segment passes may lead to different floors; each is tried in turn.
    bool reaches(const NavCell* cell, Span span, const GroundSegment& s, const NavCell* target,
                 double x, double y) {
        alternatives.clear();
        tried.clear();
        for (;;) {
            if (follow(cell, span, s, &alternatives) && joined(cell, target, x, y, s.slack)) return true;
            if (alternatives.size() == 0) return false;
            const Alternative other = alternatives.pop();
            cell = other.cell;
            span = other.span;
        }
    }

    /// True when `target` is `cell` or joined to it across a side or round a corner, and holds
    /// (x, y).
    bool joined(const NavCell* cell, const NavCell* target, double x, double y, double slack) {
        if (cell == target) return true;
        if (!holdsPoint(*target, x, y, slack)) return false;
        for (int i = 0; i < 3; ++i) {
            if (next(*cell, i) == target) return true;
        }
        around.clear();
        for (int k = 0; k < 3; ++k) {
            const vector3& v = cell->vertex(k);
            const double dx = x - v.x, dy = y - v.y, reach = kCornerReach * slack;
            if (dx * dx + dy * dy <= reach * reach) addFan(cell, v, around);
        }
        return around.contains(target);
    }

    /// The walls within reach of (x, y) among the cells round the ends of `cell`'s side `side`.
    struct Wall {
        const NavCell* cell;
        int side;
    };
    void wallsNear(const NavCell* cell, int side, double x, double y, double reach, ShortList<Wall>& walls) {
        walls.clear();
        if (next(*cell, side) == nullptr) walls.push(Wall{cell, side});
        for (int end = 0; end < 2; ++end) {
            const vector3& v = cell->vertex((side + end) % 3);
            const double dx = x - v.x, dy = y - v.y;
            if (dx * dx + dy * dy > reach * reach) continue;
            // Near a corner, the walls that end there, of any cell round it.
            const CellList& round = fanAround(cell, v);
            for (int i = 0; i < round.size(); ++i) {
                const NavCell& c = *round[i];
                const int k = cornerOf(c, v);
                for (int j : {k, (k + 2) % 3}) {
                    if (next(c, j) != nullptr || (&c == cell && j == side)) continue;
                    const Wall wall{&c, j};
                    bool known = false;
                    for (int w = 0; w < walls.size(); ++w) {
                        known = known || (walls[w].cell == wall.cell && walls[w].side == wall.side);
                    }
                    if (!known) walls.push(wall);
                }
            }
        }
    }

    /// Ground distance from (x, y) to the segment.
    static double distanceToSegment(const GroundSegment& s, double x, double y) {
        const double lengthSquared = s.dx * s.dx + s.dy * s.dy;
        double t = lengthSquared > 0.0 ? ((x - s.px) * s.dx + (y - s.py) * s.dy) / lengthSquared : 0.0;
        t = std::min(std::max(t, 0.0), 1.0);
        const double ex = s.px + t * s.dx - x, ey = s.py + t * s.dy - y;
        return std::sqrt(ex * ex + ey * ey);
    }

    /// Ground distance from (x, y) to side j of the cell, and the nearest point of it.
    static double distanceToSide(const NavCell& c, int j, double x, double y, double* nx = nullptr,
                                 double* ny = nullptr) {
        const vector3& a = c.vertex(j);
        const vector3& b = c.vertex(j == 2 ? 0 : j + 1);
        const double ex = static_cast<double>(b.x) - a.x, ey = static_cast<double>(b.y) - a.y;
        const double lengthSquared = ex * ex + ey * ey;
        double t = lengthSquared > 0.0 ? ((x - a.x) * ex + (y - a.y) * ey) / lengthSquared : 0.0;
        t = std::min(std::max(t, 0.0), 1.0);
        const double px = a.x + t * ex, py = a.y + t * ey;
        if (nx != nullptr) *nx = px;
        if (ny != nullptr) *ny = py;
        const double fx = px - x, fy = py - y;
        return std::sqrt(fx * fx + fy * fy);
    }

private:
    const NavCellFilter& mayEnter;
    const std::uint8_t* sides;
    CellList around;
    CellList fan;
    vector3 fanVertex;
    bool fanValid = false;
    CellList tried;
    ShortList<Alternative> alternatives;
};

/// The point of the closed cell nearest (x, y): (x, y) itself when the cell holds it.
void keepOnCell(const NavCell& cell, double& x, double& y) {
    if (holdsPoint(cell, x, y, 0.0)) return;
    double best = std::numeric_limits<double>::infinity(), bx = x, by = y;
    for (int j = 0; j < 3; ++j) {
        double nx, ny;
        const double d = SegmentWalker::distanceToSide(cell, j, x, y, &nx, &ny);
        if (d < best) {
            best = d;
            bx = nx;
            by = ny;
        }
    }
    x = bx;
    y = by;
}

}  // namespace

bool seesAcrossSurface(const NavCell& startCell, const vector3& start, const NavCell& endCell,
                       const vector3& end, const NavCellFilter& mayEnter, const std::uint8_t* walkableSides) {
    if (!canHoldPoints(startCell) || !canHoldPoints(endCell)) return false;
    if (mayEnter && (!mayEnter(startCell) || !mayEnter(endCell))) return false;
    const GroundSegment s = segmentBetween(start.x, start.y, end.x, end.y, slackFor(start, end));
    Span span;
    // A start outside its cell by more than the slack is no point of it.
    if (!clipToCell(startCell, s, span) || span.enter > 0.0) return false;
    SegmentWalker walker(mayEnter, walkableSides);
    const NavCell* cell = &startCell;
    return walker.reaches(cell, span, s, &endCell, end.x, end.y);
}

NavWalkEnd slideAcrossSurface(const NavCell& startCell, const vector3& start, const vector3& target,
                              int maxSlides, const NavCellFilter& mayEnter, const std::uint8_t* walkableSides) {
    NavWalkEnd end{&startCell, start};
    // The slack follows the size of the start and its cell, never that of the target: a target
    // far off the surface would otherwise make the whole surface a hair wide.
    double slack = slackFor(start, start);
    for (int k = 0; k < 3; ++k) slack = std::max(slack, slackFor(startCell.vertex(k), startCell.vertex(k)));
    GroundSegment s = segmentBetween(start.x, start.y, target.x, target.y, slack);
    Span span;
    if (!canHoldPoints(startCell) || !clipToCell(startCell, s, span) || span.enter > 0.0) {
        startCell.mapHeight(end.point);
        return end;
    }
    SegmentWalker walker(mayEnter, walkableSides);
    ShortList<SegmentWalker::Wall> walls;
    const NavCell* cell = &startCell;
    double x = s.px + s.dx, y = s.py + s.dy;
    bool arrived = false;
    for (int slides = 0;; ++slides) {
        if (walker.follow(cell, span, s)) {
            x = s.px + s.dx;
            y = s.py + s.dy;
            arrived = true;
            break;
        }
        // Met the edge of the surface: the point where the segment leaves the grown cell.
        const double hitX = s.px + span.leave * s.dx, hitY = s.py + span.leave * s.dy;
        x = hitX;
        y = hitY;
        if (slides == maxSlides) break;
        // Slide along the wall at the contact that keeps the most of the rest of the motion, of
        // those along which the walk can go on from the contact moved onto the wall: at a corner
        // this is the rest's projection onto the directions the surface leaves open there, and
        // nothing when it points out of both walls.
        const double restX = s.px + s.dx - hitX, restY = s.py + s.dy - hitY;
        walker.wallsNear(cell, span.leaveSide, hitX, hitY, kWallReach * slack + slack, walls);
        double bestKept = -1.0;
        const NavCell* bestCell = nullptr;
        GroundSegment bestSegment{};
        Span bestSpan{};
        for (int w = 0; w < walls.size(); ++w) {
            const SegmentWalker::Wall& wall = walls[w];
            double onX, onY;
            SegmentWalker::distanceToSide(*wall.cell, wall.side, hitX, hitY, &onX, &onY);
            const vector3& a = wall.cell->vertex(wall.side);
            const vector3& b = wall.cell->vertex(wall.side == 2 ? 0 : wall.side + 1);
            const double ex = static_cast<double>(b.x) - a.x, ey = static_cast<double>(b.y) - a.y;
            const double lengthSquared = ex * ex + ey * ey;
            const double along = (restX * ex + restY * ey) / lengthSquared;
            const double kept = std::fabs(along) * std::sqrt(lengthSquared);
            // Only a wall that keeps more than the best so far can win: the clip of the others
            // would decide nothing.
            if (!(kept > bestKept)) continue;
            const GroundSegment slid = segmentBetween(onX, onY, onX + along * ex, onY + along * ey, slack);
            Span slidSpan;
            if (!clipToCell(*wall.cell, slid, slidSpan) || slidSpan.enter > 0.0) continue;
            // A slide that leaves the wall's cell at once (past the wall's end) goes nowhere.
            if (!(slidSpan.leave * kept > kCornerReach * slack)) continue;
            bestKept = kept;
            bestCell = wall.cell;
            bestSegment = slid;
            bestSpan = slidSpan;
        }
        if (bestCell == nullptr) break;
        cell = bestCell;
        x = bestSegment.px;
        y = bestSegment.py;
        s = bestSegment;
        span = bestSpan;
    }
    // A walk that got to its target ends there, even where rounding has put the target a hair
    // outside the cell; a walk stopped at a wall ends on the wall.
    if (!arrived) keepOnCell(*cell, x, y);
    end.cell = cell;
    end.point = vector3(static_cast<float>(x), static_cast<float>(y), 0.0f);
    cell->mapHeight(end.point);
    // A slide whose end leaves the float range (a target near the largest floats) stays where it
    // started, as a crowd agent's walk does: no caller can use an infinite point.
    if (!std::isfinite(end.point.x) || !std::isfinite(end.point.y) || !std::isfinite(end.point.z)) {
        end.cell = &startCell;
        end.point = start;
        startCell.mapHeight(end.point);
    }
    return end;
}
