// NavRegions: merging cells into convex regions. While merging, every region's boundary is a ring
// of half-sides (3 x cell + side, clockwise like the cells) linked both ways; two regions merge
// across the chain of half-sides they share by splicing their rings at its two ends, which costs
// the chain's length, and the union is convex exactly when the two new corners at the chain's
// ends turn the right way (or not at all).
#include "query/NavRegions.h"

#include "query/NavSurface.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace {

/// Twice the signed ground-plane area of (a, b, c) in double: negative when c lies right of
/// a -> b, the turn a clockwise ring makes at a convex corner.
double turn(const vector3& a, const vector3& b, const vector3& c) {
    const double abx = static_cast<double>(b.x) - a.x, aby = static_cast<double>(b.y) - a.y;
    const double acx = static_cast<double>(c.x) - a.x, acy = static_cast<double>(c.y) - a.y;
    return abx * acy - aby * acx;
}

/// The side of `next` that leads back to `cell` across the same two corners as side i, as
/// walkableNeighbour accepts it (the first such side), or -1.
int sideBack(const NavCell& cell, int i, const NavCell& next) {
    const vector3& p = cell.vertex(i);
    const vector3& q = cell.vertex((i + 1) % 3);
    for (int j = 0; j < 3; ++j) {
        if (next.link(j) != &cell) continue;
        const vector3& r = next.vertex(j);
        const vector3& s = next.vertex((j + 1) % 3);
        if ((r == q && s == p) || (r == p && s == q)) return j;
    }
    return -1;
}

/// A cell's plane as a unit normal and offset in double, for the test that two regions lie in one
/// plane.
struct CellPlane {
    double n[3];
    double d;
};

CellPlane planeOf(const NavCell& cell) {
    const vector3& a = cell.vertex(0);
    const vector3& b = cell.vertex(1);
    const vector3& c = cell.vertex(2);
    const double ux = static_cast<double>(b.x) - a.x, uy = static_cast<double>(b.y) - a.y, uz = static_cast<double>(b.z) - a.z;
    const double vx = static_cast<double>(c.x) - a.x, vy = static_cast<double>(c.y) - a.y, vz = static_cast<double>(c.z) - a.z;
    double n[3] = {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    CellPlane plane{{0.0, 0.0, 0.0}, 0.0};
    if (!(length > 0.0) || !std::isfinite(length)) return plane;
    for (int k = 0; k < 3; ++k) plane.n[k] = n[k] / length;
    plane.d = -(plane.n[0] * a.x + plane.n[1] * a.y + plane.n[2] * a.z);
    return plane;
}

/// Normals this close (each component) count as one direction: far below any slope a level
/// means to have, far above the rounding of a normal worked out from float corners.
constexpr double kNormalTolerance = 1e-6;
/// A corner this close to a plane, relative to its coordinates, lies in it.
constexpr double kOffsetTolerance = 1e-5;

bool samePlane(const CellPlane& p, const CellPlane& q, const NavCell& qCell) {
    for (int k = 0; k < 3; ++k) {
        if (!(std::fabs(p.n[k] - q.n[k]) <= kNormalTolerance)) return false;
    }
    const vector3& v = qCell.vertex(0);
    const double scale = 1.0 + std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z)));
    return std::fabs(p.n[0] * v.x + p.n[1] * v.y + p.n[2] * v.z + p.d) <= kOffsetTolerance * scale;
}

/// A shared chain to try merging across, found at the start of a round: its ground length and
/// its first half-side (in the ring of the region with the lower root).
struct MergeCandidate {
    double length;
    std::int32_t half;
};

}  // namespace

std::int32_t NavRegions::newRegion() {
    std::int32_t r;
    if (!freeRegions.empty()) {
        r = freeRegions.back();
        freeRegions.pop_back();
    } else {
        r = static_cast<std::int32_t>(regionTable.size());
        regionTable.emplace_back();
    }
    NavRegion& region = regionTable[static_cast<std::size_t>(r)];
    region.alive = true;
    region.portals.clear();
    ++liveRegions;
    return r;
}

std::uint32_t NavRegions::newPortal() {
    if (!freePortals.empty()) {
        const std::uint32_t p = freePortals.back();
        freePortals.pop_back();
        return p;
    }
    portalTable.emplace_back();
    return static_cast<std::uint32_t>(portalTable.size() - 1);
}

void NavRegions::build(const NavMeshCore& mesh) {
    const std::uint32_t n = mesh.cellCount();
    cellRegion.assign(n, kNone);
    regionTable.clear();
    freeRegions.clear();
    portalTable.clear();
    freePortals.clear();
    liveRegions = 0;
    std::vector<std::uint32_t> cells;
    cells.reserve(n);
    for (std::uint32_t c = 0; c < n; ++c) {
        if (canHoldPoints(*mesh.getCell(c))) cells.push_back(c);
    }
    mergeCells(mesh, cells);
    builtMeshVersion = mesh.version();
    builtTagsVersion = mesh.tagsVersion();
}

void NavRegions::update(const NavMeshCore& mesh) {
    if (builtMeshVersion != mesh.version() || cellRegion.size() != mesh.cellCount()) {
        build(mesh);
        return;
    }
    if (builtTagsVersion == mesh.tagsVersion()) return;
    std::vector<std::uint32_t> changed;
    if (!mesh.tagChangesSince(builtTagsVersion, changed)) {
        build(mesh);
        return;
    }
    std::vector<std::int32_t> touched;
    for (std::uint32_t c : changed) {
        const std::int32_t r = c < cellRegion.size() ? cellRegion[c] : kNone;
        if (r != kNone) touched.push_back(r);
    }
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    std::vector<std::uint32_t> cells;
    dissolve(mesh, touched, cells);
    // In ascending index, as a fresh build meets them: the merge rounds then break ties alike.
    std::sort(cells.begin(), cells.end());
    mergeCells(mesh, cells);
    builtTagsVersion = mesh.tagsVersion();
}

void NavRegions::cellsOf(const NavMeshCore& mesh, std::int32_t r, std::vector<std::uint32_t>& cells) const {
    cells.clear();
    const NavRegion& region = regionTable[static_cast<std::size_t>(r)];
    if (!region.alive) return;
    // A region's cells are joined by walkable sides among themselves (merges only cross those).
    std::unordered_set<std::uint32_t> seen{region.firstCell};
    cells.push_back(region.firstCell);
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const NavCell& cell = *mesh.getCell(cells[k]);
        for (int i = 0; i < 3; ++i) {
            const NavCell* next = walkableNeighbour(cell, i);
            if (next == nullptr || cellRegion[next->index()] != r || !seen.insert(next->index()).second) continue;
            cells.push_back(next->index());
        }
    }
}

void NavRegions::dissolve(const NavMeshCore& mesh, const std::vector<std::int32_t>& regions,
                          std::vector<std::uint32_t>& cells) {
    for (std::int32_t r : regions) regionTable[static_cast<std::size_t>(r)].alive = false;
    for (std::int32_t r : regions) {
        NavRegion& region = regionTable[static_cast<std::size_t>(r)];
        // The cells, found by a walk across walkable sides that clears each one's region as it
        // takes it (which is also how the walk knows where it has been).
        const std::size_t first = cells.size();
        cells.push_back(region.firstCell);
        cellRegion[region.firstCell] = kNone;
        for (std::size_t k = first; k < cells.size(); ++k) {
            const NavCell& cell = *mesh.getCell(cells[k]);
            for (int i = 0; i < 3; ++i) {
                const NavCell* next = walkableNeighbour(cell, i);
                if (next == nullptr || cellRegion[next->index()] != r) continue;
                cellRegion[next->index()] = kNone;
                cells.push_back(next->index());
            }
        }
        for (std::uint32_t p : region.portals) {
            NavRegionPortal& portal = portalTable[p];
            if (portal.from == kNone) continue;  // freed from the other side already
            const std::int32_t other = portal.from == r ? portal.to : portal.from;
            NavRegion& neighbour = regionTable[static_cast<std::size_t>(other)];
            if (neighbour.alive) {
                auto at = std::find(neighbour.portals.begin(), neighbour.portals.end(), p);
                if (at != neighbour.portals.end()) neighbour.portals.erase(at);
            }
            portal.from = portal.to = kNone;
            freePortals.push_back(p);
        }
        region.portals.clear();
        region.portals.shrink_to_fit();
        freeRegions.push_back(r);
        --liveRegions;
    }
}

void NavRegions::mergeCells(const NavMeshCore& mesh, const std::vector<std::uint32_t>& cells) {
    const std::size_t m = cells.size();
    if (m == 0) return;
    const NavCellTags& tags = mesh.cellTags();
    // Each cell's place in `cells`: a table over the whole mesh when most cells are merged, a
    // hash map when a mend merges a few, so that a mend costs what it touches.
    const bool dense = 8 * m >= cellRegion.size();
    std::vector<std::int32_t> localTable;
    std::unordered_map<std::uint32_t, std::int32_t> localMap;
    if (dense) {
        localTable.assign(cellRegion.size(), -1);
        for (std::size_t l = 0; l < m; ++l) localTable[cells[l]] = static_cast<std::int32_t>(l);
    } else {
        localMap.reserve(2 * m);
        for (std::size_t l = 0; l < m; ++l) localMap.emplace(cells[l], static_cast<std::int32_t>(l));
    }
    const auto localOf = [&](std::uint32_t cell) -> std::int32_t {
        if (dense) return localTable[cell];
        const auto found = localMap.find(cell);
        return found == localMap.end() ? -1 : found->second;
    };

    // The rings: half-side h = 3 l + i of local cell l. twinLocal is the half-side across, when
    // that cell is being merged too, has the same tags and meets this one edge to edge the other
    // way round (so that the rings can be spliced); twinGlobal any walkable half-side across.
    std::vector<std::int32_t> next(3 * m), prev(3 * m), twinLocal(3 * m, -1), twinGlobal(3 * m, -1);
    std::vector<std::uint8_t> inRing(3 * m, 1);
    std::vector<std::int32_t> parent(m);
    std::vector<std::uint32_t> size(m, 1);
    std::vector<CellPlane> planes(m);
    std::vector<const NavCell*> cellAt(m);
    for (std::size_t l = 0; l < m; ++l) cellAt[l] = mesh.getCell(cells[l]);
    const auto start = [&](std::int32_t h) -> const vector3& {
        return cellAt[static_cast<std::size_t>(h / 3)]->vertex(h % 3);
    };
    const auto end = [&](std::int32_t h) -> const vector3& {
        return cellAt[static_cast<std::size_t>(h / 3)]->vertex((h % 3 + 1) % 3);
    };
    // Ground lengths of the half-sides, worked out once: the rounds add them up again and again.
    std::vector<double> sideLength(3 * m);
    for (std::size_t l = 0; l < m; ++l) {
        const NavCell& cell = *cellAt[l];
        parent[l] = static_cast<std::int32_t>(l);
        planes[l] = planeOf(cell);
        for (int i = 0; i < 3; ++i) {
            const std::int32_t h = static_cast<std::int32_t>(3 * l) + i;
            const vector3& a = cell.vertex(i);
            const vector3& b = cell.vertex((i + 1) % 3);
            const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
            sideLength[static_cast<std::size_t>(h)] = std::sqrt(dx * dx + dy * dy);
            next[static_cast<std::size_t>(h)] = static_cast<std::int32_t>(3 * l) + (i + 1) % 3;
            prev[static_cast<std::size_t>(h)] = static_cast<std::int32_t>(3 * l) + (i + 2) % 3;
            const NavCell* across = walkableNeighbour(cell, i);
            if (across == nullptr) continue;
            const int j = sideBack(cell, i, *across);
            if (j < 0) continue;
            twinGlobal[static_cast<std::size_t>(h)] = static_cast<std::int32_t>(3 * across->index()) + j;
            const std::int32_t other = localOf(across->index());
            if (other < 0 || tags.area(across->index()) != tags.area(cell.index()) ||
                tags.flags(across->index()) != tags.flags(cell.index())) {
                continue;
            }
            if (!(across->vertex(j) == cell.vertex((i + 1) % 3) && across->vertex((j + 1) % 3) == cell.vertex(i))) continue;
            twinLocal[static_cast<std::size_t>(h)] = 3 * other + j;
        }
    }
    const auto find = [&parent](std::int32_t l) {
        while (parent[static_cast<std::size_t>(l)] != l) {
            parent[static_cast<std::size_t>(l)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(l)])];
            l = parent[static_cast<std::size_t>(l)];
        }
        return l;
    };
    const auto groundLength = [&](std::int32_t h) { return sideLength[static_cast<std::size_t>(h)]; };
    // The chain through h shared with the region across: [first, last] in h's ring, their twins
    // running the other way in the other ring. False when the chain would be a whole ring (a
    // region enclosed by another, which a surface of one plane cannot have).
    const auto chainOf = [&](std::int32_t h, std::int32_t& first, std::int32_t& last) {
        first = h;
        for (;;) {
            const std::int32_t a = prev[static_cast<std::size_t>(first)];
            if (a == h) return false;
            const std::int32_t t = twinLocal[static_cast<std::size_t>(a)];
            if (t < 0 || t != next[static_cast<std::size_t>(twinLocal[static_cast<std::size_t>(first)])]) break;
            first = a;
        }
        last = h;
        for (;;) {
            const std::int32_t a = next[static_cast<std::size_t>(last)];
            if (a == first) return false;
            const std::int32_t t = twinLocal[static_cast<std::size_t>(a)];
            if (t < 0 || t != prev[static_cast<std::size_t>(twinLocal[static_cast<std::size_t>(last)])]) break;
            last = a;
        }
        return true;
    };
    // The round in which a chain was last tried and refused, by its half-sides: a refused chain
    // is not walked again in that round from its other half-sides (that would cost its length
    // squared); the next round tries it once more.
    std::vector<std::uint8_t> refusedIn(3 * m, 0);
    // The round in which a region (by its root) last merged: a region merges at most once a
    // round, with the neighbour across its longest chain that takes it, so that every chain
    // tried is the one measured at the round's start. (Letting a region grow all through one
    // round had it retry, and refuse, ever longer chains with the row beside it: cubic on grids.)
    std::vector<std::uint8_t> mergedIn(m, 0);
    // (Both hold the round's number plus one, 0 for never; there are fewer than 255 rounds.)
    int round = 0;
    const auto mark = [&round] { return static_cast<std::uint8_t>(round + 1); };
    const auto refuse = [&](std::int32_t first, std::int32_t last) {
        for (std::int32_t x = first;; x = next[static_cast<std::size_t>(x)]) {
            refusedIn[static_cast<std::size_t>(x)] = mark();
            refusedIn[static_cast<std::size_t>(twinLocal[static_cast<std::size_t>(x)])] = mark();
            if (x == last) break;
        }
        return false;
    };
    const auto tryMerge = [&](std::int32_t h) {
        std::int32_t first = 0, last = 0;
        if (!chainOf(h, first, last)) {
            refusedIn[static_cast<std::size_t>(h)] = mark();
            return false;
        }
        const std::int32_t p = find(h / 3), q = find(twinLocal[static_cast<std::size_t>(h)] / 3);
        if (!samePlane(planes[static_cast<std::size_t>(p)], planes[static_cast<std::size_t>(q)],
                       *mesh.getCell(cells[static_cast<std::size_t>(q)]))) {
            return refuse(first, last);
        }
        const std::int32_t firstTwin = twinLocal[static_cast<std::size_t>(first)];
        const std::int32_t lastTwin = twinLocal[static_cast<std::size_t>(last)];
        const std::int32_t inAtFirst = prev[static_cast<std::size_t>(first)];
        const std::int32_t outAtFirst = next[static_cast<std::size_t>(firstTwin)];
        const std::int32_t inAtLast = prev[static_cast<std::size_t>(lastTwin)];
        const std::int32_t outAtLast = next[static_cast<std::size_t>(last)];
        // The other ring wholly in the chain: nothing would be left of it to splice.
        if (outAtFirst == lastTwin || inAtLast == firstTwin) return refuse(first, last);
        // Written so that a turn that is not a number (corners far out of range) refuses too.
        if (!(turn(start(inAtFirst), start(first), end(outAtFirst)) <= 0.0)) return refuse(first, last);
        if (!(turn(start(inAtLast), end(last), end(outAtLast)) <= 0.0)) return refuse(first, last);
        for (std::int32_t x = first;; x = next[static_cast<std::size_t>(x)]) {
            inRing[static_cast<std::size_t>(x)] = 0;
            inRing[static_cast<std::size_t>(twinLocal[static_cast<std::size_t>(x)])] = 0;
            if (x == last) break;
        }
        next[static_cast<std::size_t>(inAtFirst)] = outAtFirst;
        prev[static_cast<std::size_t>(outAtFirst)] = inAtFirst;
        next[static_cast<std::size_t>(inAtLast)] = outAtLast;
        prev[static_cast<std::size_t>(outAtLast)] = inAtLast;
        // The larger region's root (and so its plane) stays; on a tie the lower cell's.
        std::int32_t keep = p, gone = q;
        if (size[static_cast<std::size_t>(q)] > size[static_cast<std::size_t>(p)] ||
            (size[static_cast<std::size_t>(q)] == size[static_cast<std::size_t>(p)] && q < p)) {
            std::swap(keep, gone);
        }
        parent[static_cast<std::size_t>(gone)] = keep;
        size[static_cast<std::size_t>(keep)] += size[static_cast<std::size_t>(gone)];
        mergedIn[static_cast<std::size_t>(keep)] = mark();
        return true;
    };

    // Rounds: every shared chain is measured, then merged across longest first while the union
    // stays convex; a round that merges nothing ends it. The longest chains first make squares of
    // a grid's triangle pairs, then rows of squares, then rectangles of whole rows.
    std::vector<MergeCandidate> candidates;
    // The half-sides that may still lead to a merge: on a ring, with a twin to merge with. Each
    // round drops those that merges took off the rings, so late rounds cost what is left.
    std::vector<std::int32_t> open;
    for (std::int32_t h = 0; h < static_cast<std::int32_t>(3 * m); ++h) {
        if (twinLocal[static_cast<std::size_t>(h)] >= 0) open.push_back(h);
    }
    for (; round < 254; ++round) {
        candidates.clear();
        std::size_t kept = 0;
        for (const std::int32_t h : open) {
            if (inRing[static_cast<std::size_t>(h)] == 0) continue;
            open[kept++] = h;
            const std::int32_t t = twinLocal[static_cast<std::size_t>(h)];
            const std::int32_t p = find(h / 3), q = find(t / 3);
            if (p >= q) continue;
            // Only from the chain's first half-side: the one before it does not continue it.
            const std::int32_t before = prev[static_cast<std::size_t>(h)];
            const std::int32_t beforeTwin = twinLocal[static_cast<std::size_t>(before)];
            if (beforeTwin >= 0 && beforeTwin == next[static_cast<std::size_t>(t)] && before != h) continue;
            double length = groundLength(h);
            std::int32_t last = h;
            for (;;) {
                const std::int32_t a = next[static_cast<std::size_t>(last)];
                if (a == h) break;
                const std::int32_t at = twinLocal[static_cast<std::size_t>(a)];
                if (at < 0 || at != prev[static_cast<std::size_t>(twinLocal[static_cast<std::size_t>(last)])]) break;
                last = a;
                length += groundLength(a);
            }
            candidates.push_back(MergeCandidate{length, h});
        }
        open.resize(kept);
        if (candidates.empty()) break;
        std::sort(candidates.begin(), candidates.end(), [](const MergeCandidate& a, const MergeCandidate& b) {
            if (a.length != b.length) return a.length > b.length;
            return a.half < b.half;
        });
        std::size_t merged = 0;
        for (const MergeCandidate& candidate : candidates) {
            const std::int32_t h = candidate.half;
            if (inRing[static_cast<std::size_t>(h)] == 0 || refusedIn[static_cast<std::size_t>(h)] == mark()) continue;
            const std::int32_t p = find(h / 3), q = find(twinLocal[static_cast<std::size_t>(h)] / 3);
            if (p == q || mergedIn[static_cast<std::size_t>(p)] == mark() || mergedIn[static_cast<std::size_t>(q)] == mark()) continue;
            if (tryMerge(h)) ++merged;
        }
        if (merged == 0) break;
    }

    // The regions, numbered, and every cell's.
    std::vector<std::int32_t> regionOfRoot(m, kNone);
    std::vector<std::int32_t> created;
    for (std::size_t l = 0; l < m; ++l) {
        const std::int32_t root = find(static_cast<std::int32_t>(l));
        std::int32_t& r = regionOfRoot[static_cast<std::size_t>(root)];
        if (r == kNone) {
            r = newRegion();
            NavRegion& region = regionTable[static_cast<std::size_t>(r)];
            region.area = tags.area(cells[l]);
            region.flags = tags.flags(cells[l]);
            region.cellCount = size[static_cast<std::size_t>(root)];
            region.firstCell = cells[l];
            created.push_back(r);
        }
        cellRegion[cells[l]] = r;
    }
    std::vector<std::uint8_t> isNew(regionTable.size(), 0);
    for (std::int32_t r : created) isNew[static_cast<std::size_t>(r)] = 1;

    // Portals: each new region's ring walked once and cut into runs of half-sides toward one
    // region that go on straight. A run between two new regions is made from the lower one's
    // side, one toward an older region from the new one's.
    const auto regionAcross = [&](std::int32_t h) {
        const std::int32_t t = twinGlobal[static_cast<std::size_t>(h)];
        return t < 0 ? kNone : cellRegion[static_cast<std::size_t>(t / 3)];
    };
    const auto sameRun = [&](std::int32_t a, std::int32_t b) {
        const std::int32_t ra = regionAcross(a);
        return ra != kNone && ra == regionAcross(b) && turn(start(a), end(a), end(b)) == 0.0;
    };
    std::vector<std::uint8_t> walked(3 * m, 0);
    std::vector<std::int32_t> ring;
    for (std::int32_t h0 = 0; h0 < static_cast<std::int32_t>(3 * m); ++h0) {
        if (inRing[static_cast<std::size_t>(h0)] == 0 || walked[static_cast<std::size_t>(h0)] != 0) continue;
        ring.clear();
        for (std::int32_t h = h0;;) {
            walked[static_cast<std::size_t>(h)] = 1;
            ring.push_back(h);
            h = next[static_cast<std::size_t>(h)];
            if (h == h0) break;
        }
        const std::int32_t r = cellRegion[cells[static_cast<std::size_t>(h0 / 3)]];
        const std::size_t k = ring.size();
        std::size_t begin = 0;
        while (begin < k && sameRun(ring[(begin + k - 1) % k], ring[begin])) ++begin;
        if (begin == k) begin = 0;  // one run all round: cannot happen on a surface, cut anywhere
        for (std::size_t done = 0; done < k;) {
            const std::size_t runFirst = (begin + done) % k;
            std::size_t runLength = 1;
            while (done + runLength < k && sameRun(ring[(runFirst + runLength - 1) % k], ring[(runFirst + runLength) % k])) {
                ++runLength;
            }
            done += runLength;
            const std::int32_t a = ring[runFirst], b = ring[(runFirst + runLength - 1) % k];
            const std::int32_t to = regionAcross(a);
            if (to == kNone || to == r) continue;
            if (isNew[static_cast<std::size_t>(to)] != 0 && to < r) continue;
            const std::uint32_t p = newPortal();
            NavRegionPortal& portal = portalTable[p];
            portal.from = r;
            portal.to = to;
            portal.left = start(a);
            portal.right = end(b);
            portal.middle = vector3((portal.left.x + portal.right.x) * 0.5f, (portal.left.y + portal.right.y) * 0.5f,
                                    (portal.left.z + portal.right.z) * 0.5f);
            portal.leftCell = cells[static_cast<std::size_t>(a / 3)];
            portal.rightCell = cells[static_cast<std::size_t>(b / 3)];
            portal.leftCellTo = static_cast<std::uint32_t>(twinGlobal[static_cast<std::size_t>(a)] / 3);
            portal.rightCellTo = static_cast<std::uint32_t>(twinGlobal[static_cast<std::size_t>(b)] / 3);
            regionTable[static_cast<std::size_t>(r)].portals.push_back(p);
            regionTable[static_cast<std::size_t>(to)].portals.push_back(p);
        }
    }
}

std::size_t NavRegions::memoryBytes() const {
    std::size_t bytes = cellRegion.capacity() * sizeof(std::int32_t) +
                        regionTable.capacity() * sizeof(NavRegion) + portalTable.capacity() * sizeof(NavRegionPortal) +
                        freeRegions.capacity() * sizeof(std::int32_t) + freePortals.capacity() * sizeof(std::uint32_t);
    for (const NavRegion& region : regionTable) bytes += region.portals.capacity() * sizeof(std::uint32_t);
    return bytes;
}
