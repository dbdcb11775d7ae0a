// NavPolyanya: the interval search. A node is an interval of one side of a cell together with the
// root it is seen from; expanding it projects the interval through the cell onto the cell's two
// other sides. What the root sees there keeps the root; what lies beyond an end of the interval is
// reached by turning at that end when it is a surface corner, which becomes the new root.
#include "query/NavPolyanya.h"

#include "query/NavJoinedSets.h"
#include "query/NavSurface.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

/// Relative size below which a turn counts as none: a vertex on a cone's edge (up to the rounding
/// of computed interval ends) stays on that edge, so that it can still become a root.
constexpr double kCollinear = 1e-12;
/// The turn of the fan round an inner vertex, and the rounding allowed in adding it up.
constexpr double kFullTurn = 6.283185307179586;
constexpr double kFullTurnSlack = 1e-6;

/// Twice the signed area of (a, b, c): positive when c lies left of a -> b.
template <class P>
double turn(const P& a, const P& b, const P& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

/// The same, but exactly 0 when within rounding of no turn.
template <class P>
double snappedTurn(const P& a, const P& b, const P& c) {
    const double value = turn(a, b, c);
    const double scale = (std::fabs(b.x - a.x) + std::fabs(b.y - a.y)) *
                         (std::fabs(c.x - a.x) + std::fabs(c.y - a.y));
    return std::fabs(value) <= kCollinear * scale ? 0.0 : value;
}

/// Ground distance; a square root of the sum rather than hypot, so that every C library gives the
/// same bits (the root is correctly rounded by IEEE 754).
template <class P>
double distance(const P& a, const P& b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

template <class P>
P pointAlong(const P& from, const P& to, double t) {
    // The ends are returned exactly, so that an interval end on a vertex is that vertex.
    if (t <= 0.0) return from;
    if (t >= 1.0) return to;
    return P{from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)};
}

/// How far from a side's line, in units in the last place of the largest coordinate, a target
/// still counts as on it: a float point placed on a side is off it by up to half a unit in each
/// coordinate.
constexpr double kOnSideUlps = 4.0;

/// True when p lies on the segment [a, b] of the line through `from` and `to`, up to float
/// rounding.
template <class P>
bool onInterval(const P& p, const P& a, const P& b, const P& from, const P& to) {
    const double magnitude = std::fmax(std::fmax(std::fabs(p.x), std::fabs(p.y)),
                                       std::fmax(std::fabs(from.x), std::fabs(from.y)));
    const double slack = kOnSideUlps * std::numeric_limits<float>::epsilon() * (1.0 + magnitude);
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (std::fabs(turn(from, to, p)) > slack * length) return false;
    const auto along = [&](const P& q) {
        return ((q.x - from.x) * dx + (q.y - from.y) * dy) / length;
    };
    const double lo = std::fmin(along(a), along(b)), hi = std::fmax(along(a), along(b));
    const double at = along(p);
    return at >= lo - slack && at <= hi + slack;
}

/// True when p lies left of the line from -> to by more than float rounding of p.
template <class P>
bool clearlyLeftOf(const P& from, const P& to, const P& p) {
    // A float point placed on the side is off its line by the rounding of its own coordinates
    // (and of the double it was worked out in, to the corners' scale), not by a float step of a
    // far corner: a start 0.9 from a side whose corner lies at 1.7e7 is not on it.
    const double own = std::fmax(std::fabs(p.x), std::fabs(p.y));
    const double corners = std::fmax(std::fmax(std::fabs(from.x), std::fabs(from.y)),
                                     std::fmax(std::fabs(to.x), std::fabs(to.y)));
    const double slack = kOnSideUlps * (std::numeric_limits<float>::epsilon() * (1.0 + own) +
                                        std::numeric_limits<double>::epsilon() * corners);
    const double dx = to.x - from.x, dy = to.y - from.y;
    return turn(from, to, p) > slack * std::sqrt(dx * dx + dy * dy);
}

/// Where along a chain side the turn value changes from `a` to `b` crosses zero.
double crossingAt(double a, double b) { return a / (a - b); }

}  // namespace

// --- mesh data

std::int32_t NavPolyanyaMesh::cellIndexOf(const NavCell* cell) const {
    const std::uint32_t index = cell->index();
    return index < cells.size() && source->getCell(index) == cell ? static_cast<std::int32_t>(index) : -1;
}

std::size_t NavPolyanyaMesh::memoryBytes() const {
    return cells.bytes() + fans.capacity() * sizeof(Fan) + pieceOf.bytes();
}

NavPolyanyaMesh::NavPolyanyaMesh(const NavMeshCore& mesh, const std::uint8_t* usable, NavWorkerPool* pool)
    : source(&mesh) {
    const auto allowed = [usable](std::uint32_t c) { return usable == nullptr || usable[c] != 0; };
    const std::uint32_t cellTotal = mesh.cellCount();
    cells.allocate(cellTotal);
    navForEachRange(pool, cellTotal, [&](std::size_t begin, std::size_t end) {
        for (std::uint32_t i = static_cast<std::uint32_t>(begin); i < end; ++i) {
            const NavCell& cell = *mesh.getCell(i);
            CellData& data = cells[i];
            data.walkableSides = 0;
            for (int k = 0; k < 3; ++k) {
                data.corner[k] = Corner2{cell.vertex(k).x, cell.vertex(k).y};
                data.neighbour[k] = -1;
                data.entrySide[k] = 0;
                // A cell the filter does not allow is a hole in the surface: its sides are walls
                // for its neighbours, which then turn at its corners.
                const NavCell* next = allowed(i) ? walkableNeighbour(cell, k) : nullptr;
                if (next == nullptr || !allowed(next->index()) || cellIndexOf(next) < 0) continue;
                // The neighbour must walk the side the other way round, so that it lies beyond
                // the side. One that walks it the same way lies on this cell's side of it (the
                // surface folds over there): no straight line crosses into it, the intervals
                // projected through it land on a side it was not entered by, and the search went
                // round such a pair of cells for ever. A fold is a wall to this search.
                int back = -1;
                for (int j = 0; j < 3; ++j) {
                    if (next->link(j) == &cell && next->vertex(j) == cell.vertex((k + 1) % 3) &&
                        next->vertex((j + 1) % 3) == cell.vertex(k)) {
                        back = j;
                    }
                }
                if (back < 0) continue;
                data.neighbour[k] = cellIndexOf(next);
                data.entrySide[k] = static_cast<std::uint8_t>(back);
                ++data.walkableSides;
            }
        }
    });

    // A vertex is numbered once per fan: the cell corners round it that walkable sides beside it
    // join. Cells that only share a point (or a third cell on an edge, linked one way) give the
    // same vertex several fans, each a root of its own. A fan with a wall in it is a corner of the
    // surface, the only place a shortest path bends.
    // On the workers: each corner is joined to the neighbour's corner at the same vertex across
    // the two sides beside it (a neighbour holds points, so at most one of its corners matches),
    // and its angle in its cell is worked out.
    const std::size_t cornerTotal = static_cast<std::size_t>(cellTotal) * 3;
    NavJoinedSets fanSets(cornerTotal, pool);
    // Pieces of the surface joined by the sides this search crosses (a query between two pieces
    // fails at once instead of searching all of the start's piece): these sides join both ways,
    // so the pieces are the classes of cells they join.
    NavJoinedSets pieceSets(cellTotal, pool);
    NavBigArray<std::uint8_t> wallBeside;
    wallBeside.allocate(cornerTotal);
    NavBigArray<double> angle;
    angle.allocate(cornerTotal);
    navForEachRange(pool, cellTotal, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const CellData& data = cells[i];
            const NavCell& cell = *mesh.getCell(static_cast<std::uint32_t>(i));
            for (int k = 0; k < 3; ++k) {
                const std::size_t c = 3 * i + static_cast<std::size_t>(k);
                std::uint8_t wall = 0;
                for (int side : {k, (k + 2) % 3}) {
                    const std::int32_t next = data.neighbour[side];
                    if (next < 0) {
                        wall = 1;
                        continue;
                    }
                    if (side == k) pieceSets.join(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(next));
                    const vector3& v = cell.vertex(k);
                    const NavCell& other = *mesh.getCell(static_cast<std::uint32_t>(next));
                    for (int m = 0; m < 3; ++m) {
                        if (other.vertex(m) == v) {
                            fanSets.join(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(3 * next + m));
                        }
                    }
                }
                wallBeside[c] = wall;
                const Point2 at = data.corner[k];
                const Point2 a = data.corner[(k + 1) % 3];
                const Point2 b = data.corner[(k + 2) % 3];
                const double ax = a.x - at.x, ay = a.y - at.y, bx = b.x - at.x, by = b.y - at.y;
                angle[c] = std::atan2(std::fabs(ax * by - ay * bx), ax * bx + ay * by);
            }
        }
    });
    // Fans are numbered in the order of their lowest corners, which name their classes.
    NavBigArray<std::int32_t> fanOfRoot;
    fanOfRoot.allocate(cornerTotal);
    std::int32_t fanCount = 0;
    for (std::size_t c = 0; c < cornerTotal; ++c) {
        fanOfRoot[c] = fanSets.find(static_cast<std::uint32_t>(c)) == c ? fanCount++ : -1;
    }
    navForEachRange(pool, cellTotal, [&](std::size_t begin, std::size_t end) {
        for (std::size_t c = 3 * begin; c < 3 * end; ++c) {
            cells[c / 3].vertex[c % 3] = fanOfRoot[fanSets.find(static_cast<std::uint32_t>(c))];
        }
    });
    fans.assign(static_cast<std::size_t>(fanCount), Fan{false, false, 0});
    std::vector<double> fanTurn(static_cast<std::size_t>(fanCount), 0.0);
    for (std::size_t c = 0; c < cornerTotal; ++c) {
        const std::int32_t f = cells[c / 3].vertex[c % 3];
        ++fans[f].cells;
        if (wallBeside[c]) fans[f].corner = true;
        // Added in ascending corner order, whatever the number of threads.
        fanTurn[f] += angle[c];
    }
    maxFanCells = 0;
    for (std::size_t f = 0; f < fans.size(); ++f) {
        // Cells that wind round their vertex more than once (a third cell on an edge, folded
        // over its neighbour): paths may bend there either way, and the best route to the
        // vertex does not stand for all the others.
        if (fanTurn[f] > kFullTurn + kFullTurnSlack) fans[f].corner = fans[f].overlapping = true;
        maxFanCells = std::max(maxFanCells, fans[f].cells);
    }

    pieceOf.allocate(cellTotal);
    navForEachRange(pool, cellTotal, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) pieceOf[i] = pieceSets.find(static_cast<std::uint32_t>(i));
    });
}

bool NavPolyanyaMesh::samePiece(std::int32_t a, std::int32_t b) const { return pieceOf[a] == pieceOf[b]; }

void NavPolyanya::prepare(const NavMeshCore& mesh, const std::uint8_t* usable) {
    ownData = std::make_unique<NavPolyanyaMesh>(mesh, usable, nullptr);
    data = ownData.get();
}

void NavPolyanya::use(const NavPolyanyaMesh& shared) {
    if (data == &shared) return;
    ownData.reset();
    data = &shared;
}

std::size_t NavPolyanya::stateBytes() const {
    return roots.capacity() * sizeof(Root) + nodes.capacity() * sizeof(Node) + open.capacity() * sizeof(OpenEntry) +
           successors.capacity() * sizeof(Node) + bestRoot.memoryBytes() + wholeCells.memoryBytes() +
           (ownData ? ownData->memoryBytes() : 0);
}

// --- the search

bool NavPolyanya::findShortest(const NavMeshCore& mesh, const NavCell* startCell,
                               const vector3& start, const NavCell* endCell, const vector3& end,
                               std::vector<vector3>& points) {
    points.clear();
    expansions = 0;
    gaveUp = false;
    pathLength = 0.0;
    if (startCell == nullptr || endCell == nullptr) return false;
    if (data == nullptr || &mesh != data->source || mesh.cellCount() != data->cellCount()) prepare(mesh);
    const NavPolyanyaMesh& shared = *data;
    const NavBigArray<CellData>& cells = shared.cells;
    const std::int32_t startIndex = shared.cellIndexOf(startCell);
    startCellIndex = startIndex;
    targetCell = shared.cellIndexOf(endCell);
    if (startIndex < 0 || targetCell < 0) return false;
    if (!canHoldPoints(*startCell) || !canHoldPoints(*endCell)) return false;

    if (!shared.samePiece(startIndex, targetCell)) return false;

    const Point2 from{start.x, start.y};
    target = Point2{end.x, end.y};
    if (startIndex == targetCell) {
        // A cell is convex: its two points see each other.
        points.push_back(start);
        points.push_back(end);
        pathLength = distance(from, target);
        return true;
    }

    bestRoot.clear();
    wholeCells.clear();
    roots.clear();
    nodes.clear();
    open.clear();
    roots.push_back(Root{from, start, -1, -1, 0.0, 0});

    // The start sees all of its own cell, so every walkable side is a whole interval.
    const CellData& first = cells[startIndex];
    for (int i = 0; i < 3; ++i) {
        const std::int32_t next = first.neighbour[i];
        if (next < 0) continue;
        if (next != targetCell && cells[next].walkableSides == 1) continue;
        Node node;
        node.left = first.corner[i];
        node.right = first.corner[(i + 1) % 3];
        node.root = 0;
        node.cell = next;
        node.side = first.entrySide[i];
        node.leftIsCorner = true;
        node.rightIsCorner = true;
        node.f = heuristic(from, node.left, node.right, node.left, node.right);
        pushNode(node);
    }

    const std::size_t budget = kExpansionsPerCell * cells.size() + kExpansionFloor;
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), comesAfter);
        Node current = nodes[open.back().node];
        open.pop_back();

        if (current.cell < 0) {
            // The end node: its f is the exact length of the route through its roots.
            pathLength = current.f;
            points.push_back(start);
            for (std::int32_t r = current.root; r > 0; r = roots[r].parent) {
                points.push_back(roots[r].point);
            }
            std::reverse(points.begin() + 1, points.end());
            points.push_back(end);
            // A corner on the point before it (an end placed on a vertex) adds nothing.
            std::size_t kept = 1;
            for (std::size_t i = 1; i < points.size(); ++i) {
                const bool last = i + 1 == points.size();
                if (points[i].x == points[kept - 1].x && points[i].y == points[kept - 1].y) {
                    if (!last) continue;
                    if (kept > 1) --kept;
                }
                points[kept++] = points[i];
            }
            points.resize(kept);
            return true;
        }

        const Root& root = roots[current.root];
        if (root.vertex >= 0) {
            const VertexBest* best = bestRoot.find(static_cast<std::uint32_t>(root.vertex));
            if (best != nullptr && root.g > best->g) continue;  // a better route to this root exists
        }

        // A node with a single successor that keeps its root is followed at once: it would be
        // taken from the heap next to nothing else anyway (its f does not fall).
        for (;;) {
            expand(current);
            ++expansions;
            if (expansions > budget) {
                // Some folded or sliver-ridden surfaces make the interval search cycle; a search
                // this long is given up rather than left to run (its caller falls back).
                gaveUp = true;
                points.clear();
                return false;
            }
            if (successors.size() == 1 && successors[0].cell >= 0 &&
                successors[0].root == current.root) {
                current = successors[0];
                continue;
            }
            for (const Node& s : successors) pushNode(s);
            break;
        }
    }
    return false;
}

void NavPolyanya::pushNode(const Node& node) {
    nodes.push_back(node);
    open.push_back(OpenEntry{node.f, static_cast<std::int32_t>(nodes.size() - 1)});
    std::push_heap(open.begin(), open.end(), comesAfter);
}

bool NavPolyanya::comesAfter(const OpenEntry& a, const OpenEntry& b) {
    // Lower f first; among equal f the node made first, so that ties never depend on the heap.
    if (a.f != b.f) return a.f > b.f;
    return a.node > b.node;
}

double NavPolyanya::heuristic(const Point2& root, const Point2& left, const Point2& right,
                              const Point2& sideFrom, const Point2& sideTo) const {
    // The cell beyond the side lies left of sideFrom -> sideTo. A target on the root's side is
    // mirrored over the side's line: every path through the interval to it is at least as long
    // as the straight line to the mirror image.
    Point2 goal = target;
    if (turn(sideFrom, sideTo, goal) < 0.0) {
        const double dx = sideTo.x - sideFrom.x, dy = sideTo.y - sideFrom.y;
        const double along =
            ((goal.x - sideFrom.x) * dx + (goal.y - sideFrom.y) * dy) / (dx * dx + dy * dy);
        const double fx = sideFrom.x + along * dx, fy = sideFrom.y + along * dy;
        goal = Point2{2.0 * fx - goal.x, 2.0 * fy - goal.y};
    }
    if (turn(root, left, goal) <= 0.0 && turn(root, right, goal) >= 0.0) {
        return distance(root, goal);
    }
    return std::min(distance(root, left) + distance(left, goal),
                    distance(root, right) + distance(right, goal));
}

void NavPolyanya::addEndNode(std::int32_t rootIndex, double g) {
    Node node;
    node.left = node.right = target;
    node.root = rootIndex;
    node.cell = -1;
    node.side = 0;
    node.leftIsCorner = node.rightIsCorner = false;
    node.f = g;
    successors.push_back(node);
}

std::int32_t NavPolyanya::addCornerRoot(const Node& node, bool leftCorner) {
    if (leftCorner ? !node.leftIsCorner : !node.rightIsCorner) return -1;
    const CellData& cell = data->cells[node.cell];
    const int k = leftCorner ? (node.side + 1) % 3 : node.side;
    const std::int32_t vertex = cell.vertex[k];
    const Fan& fan = data->fans[vertex];
    if (!fan.corner) return -1;
    const Root& from = roots[node.root];
    const Point2 at = cell.corner[k];
    const double g = from.g + distance(from.at, at);
    // Any route on from this corner is better taken from the best route to it; an equal one
    // reaches the same places from a corner that is already a root.
    if (!fan.overlapping) {
        bool fresh = false;
        VertexBest& best = bestRoot.reach(static_cast<std::uint32_t>(vertex), VertexBest{g}, fresh);
        if (!fresh && g >= best.g) return -1;
        best.g = g;
    }
    const vector3 point = data->source->getCell(static_cast<std::uint32_t>(node.cell))->vertex(k);
    roots.push_back(Root{at, point, vertex, node.root, g, 0});
    return static_cast<std::int32_t>(roots.size() - 1);
}

void NavPolyanya::addSideSuccessor(const Node& parent, std::int32_t rootIndex, int chainSide,
                                   double tLow, double tHigh) {
    const CellData& cell = data->cells[parent.cell];
    const int k = (parent.side + 1 + chainSide) % 3;
    const std::int32_t next = cell.neighbour[k];
    if (next < 0) return;
    // A cell with no way on but back holds nothing the search needs unless the target is in it.
    if (next != targetCell && data->cells[next].walkableSides == 1) return;
    const Point2 from = cell.corner[k];
    const Point2 to = cell.corner[(k + 1) % 3];
    Node node;
    node.left = pointAlong(from, to, tLow);
    node.right = pointAlong(from, to, tHigh);
    node.root = rootIndex;
    node.cell = next;
    node.side = cell.entrySide[k];
    node.leftIsCorner = tLow <= 0.0;
    node.rightIsCorner = tHigh >= 1.0;
    const Root& root = roots[rootIndex];
    node.f = root.g + heuristic(root.at, node.left, node.right, from, to);
    successors.push_back(node);
}

void NavPolyanya::expand(const Node& node) {
    successors.clear();
    const CellData& cell = data->cells[node.cell];
    const int s = node.side;
    // The chain of the two other sides, from the entry side's left vertex to its right one.
    const Point2 chain[3] = {cell.corner[(s + 1) % 3], cell.corner[(s + 2) % 3], cell.corner[s]};
    const Point2 r = roots[node.root].at;
    const double g = roots[node.root].g;

    enum View { Cone, WholeCell, BeyondLeft, BeyondRight };
    View view = Cone;
    // The root lies left of the entry side as walked by the cell (right -> left end), unless it
    // is on that side's line: then it sees the whole cell when it lies on the interval and nothing
    // of it (only along the line) when it lies beyond an end.
    // The start may lie on a side of its own cell up to the rounding of a float point; corners
    // are exact. That slack is for the start cell's sides alone: a side farther off whose line
    // passes within rounding of the start (a row of collinear diagonals) is seen as any root sees
    // it, or the thin view past it, through which the start sees the corner the row ends at, is
    // lost.
    const bool startOnSide = node.root == 0 && cell.neighbour[s] == startCellIndex;
    const bool rootBeforeSide = startOnSide ? clearlyLeftOf(chain[2], chain[0], r)
                                            : snappedTurn(chain[2], chain[0], r) > 0.0;
    if (!rootBeforeSide) {
        const double dx = chain[0].x - chain[2].x, dy = chain[0].y - chain[2].y;
        const auto along = [&](const Point2& p) {
            return (p.x - chain[2].x) * dx + (p.y - chain[2].y) * dy;
        };
        const double slack = kCollinear * (dx * dx + dy * dy);
        const double at = along(r);
        if (at > along(node.left) + slack) {
            view = BeyondLeft;
        } else if (at < along(node.right) - slack) {
            view = BeyondRight;
        } else {
            view = WholeCell;
        }
    }

    if (view == WholeCell) {
        // A root on the entry side sees the whole cell, whichever side it came in by; the second
        // time only leads back to cells it has seen (a start on a vertex sweeps its fan both ways).
        bool fresh = false;
        WholeCellSeen& seen = wholeCells.reach(static_cast<std::uint32_t>(node.cell), WholeCellSeen{node.root}, fresh);
        if (!fresh && seen.root == node.root) return;
        seen.root = node.root;
        // Round a fan that winds over itself the sweeps of roots at one vertex can take turns
        // in a cell; no root needs more than two sweeps of its fan.
        Root& sweeping = roots[node.root];
        const std::int32_t fanCells =
            sweeping.vertex >= 0 ? data->fans[sweeping.vertex].cells : data->maxFanCells;
        if (++sweeping.wholeCells > 2 * fanCells + 2) return;
    }

    // Where on each chain side the left part (beyond the left ray) ends and the right part
    // (beyond the right ray) begins, as a fraction of the side.
    double leftEnd[2], rightStart[2];
    for (int a = 0; a < 2; ++a) {
        leftEnd[a] = view == BeyondLeft ? 1.0 : 0.0;
        rightStart[a] = view == BeyondRight ? 0.0 : 1.0;
    }
    if (view == Cone) {
        double outLeft[3], outRight[3];
        for (int j = 0; j < 3; ++j) {
            outLeft[j] = snappedTurn(r, node.left, chain[j]);
            outRight[j] = snappedTurn(r, node.right, chain[j]);
        }
        for (int a = 0; a < 2; ++a) {
            const double la = outLeft[a], lb = outLeft[a + 1];
            const double ra = outRight[a], rb = outRight[a + 1];
            // Seen from a root outside the cell the chain sweeps from left to right, so the left
            // part is the start of the side and the right part its end. A side that starts on a
            // ray (the interval's own vertex) and then leaves the cone lies wholly beyond it.
            if (la > 0.0) {
                leftEnd[a] = lb > 0.0 ? 1.0 : crossingAt(la, lb);
            } else {
                leftEnd[a] = lb > 0.0 ? 1.0 : 0.0;
            }
            if (rb < 0.0) {
                rightStart[a] = ra < 0.0 ? 0.0 : crossingAt(ra, rb);
            } else {
                rightStart[a] = ra < 0.0 ? 0.0 : 1.0;
            }
            if (rightStart[a] < leftEnd[a]) rightStart[a] = leftEnd[a];
        }
    }

    // Corners become roots only when something lies beyond them (or the target does).
    std::int32_t leftRoot = -2, rightRoot = -2;
    const auto rootAt = [&](bool left) {
        std::int32_t& slot = left ? leftRoot : rightRoot;
        if (slot == -2) slot = addCornerRoot(node, left);
        return slot;
    };

    if (node.cell == targetCell) {
        View where = view;
        if (view == Cone) {
            if (snappedTurn(r, node.left, target) > 0.0) {
                where = BeyondLeft;
            } else if (snappedTurn(r, node.right, target) < 0.0) {
                where = BeyondRight;
            } else {
                where = WholeCell;
            }
        }
        // A target on the interval itself (up to the rounding of a float point on a side) is
        // seen from any root, even one on the interval's line.
        if (onInterval(target, node.left, node.right, chain[0], chain[2])) where = WholeCell;
        if (where == WholeCell) {
            addEndNode(node.root, g + distance(r, target));
        } else {
            const std::int32_t corner = rootAt(where == BeyondLeft);
            if (corner >= 0) {
                addEndNode(corner, roots[corner].g + distance(roots[corner].at, target));
            }
        }
    }

    for (int a = 0; a < 2; ++a) {
        if (leftEnd[a] > 0.0) {
            const std::int32_t corner = rootAt(true);
            if (corner >= 0) addSideSuccessor(node, corner, a, 0.0, leftEnd[a]);
        }
        if (rightStart[a] > leftEnd[a]) {
            addSideSuccessor(node, node.root, a, leftEnd[a], rightStart[a]);
        }
        if (rightStart[a] < 1.0) {
            const std::int32_t corner = rootAt(false);
            if (corner >= 0) addSideSuccessor(node, corner, a, rightStart[a], 1.0);
        }
    }
}
