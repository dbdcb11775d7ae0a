// pathloom_ext.NavQuery: point placement, routes, sight and motion on a NavMesh, one at a time or
// in numpy batches that run on the module's worker threads.
#include "python/ext/ext_query.h"

#include "python/NavLocateError.h"
#include "python/NavPointObjects.h"
#include "python/ext/ext_args.h"
#include "python/ext/ext_arrays.h"
#include "python/ext/ext_links.h"
#include "python/ext/ext_query_object.h"
#include "python/ext/ext_threads.h"
#include "query/NavFilter.h"
#include "query/NavSurface.h"

#include <boost/python.hpp>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace bp = boost::python;

namespace {

// The pointer leads into the Python object, so it is good only while something holds a reference
// to mesh. NavQueryObject keeps one beside it for this reason.
NavMeshProxy* proxyOf(const bp::object& mesh) {
    bp::extract<NavMeshProxy&> proxy(mesh);
    if (!proxy.check()) throwTypeError("mesh must be a pathloom.NavMesh");
    return &proxy();
}

/// Whether the query places p once its snap limit is lifted, as closestPoint places points or,
/// onSurface, as the walks on the surface do (NavQuery::placePoint): the limit alone refused it then.
bool placedWithoutLimit(NavQueryObject& q, const vector3& p, bool onSurface) {
    NavQuery& core = q.core();
    const float limit = core.maxSnap();
    // The limit is state of the core, so it is swapped for infinity and put back before returning.
    // With maxSnap 0.5 and the nearest place 2 away, the caller's placement failed and this one
    // succeeds, which shows that the limit was to blame.
    core.setMaxSnap(std::numeric_limits<float>::infinity());
    const bool placed = (onSurface ? core.placePoint(p) : core.closestPoint(p)).cell != nullptr;
    core.setMaxSnap(limit);
    return placed;
}

/// RuntimeError for a point closestPoint's placement refused: beyond the call's snap limit, or
/// point location's own reason.
[[noreturn]] void throwUnlocated(NavQueryObject& q, const vector3& p) {
    // Meant for a point whose placement has just failed. The limit is ruled out first, because
    // point location on its own would find a cell for such a point and have no reason to report.
    if (placedWithoutLimit(q, p, false)) throw std::runtime_error(kBeyondSnap);
    throwUnlocatable(q.mesh(), p);
}

/// The same for a call with two ends: the first that cannot be placed is named.
[[noreturn]] void throwUnlocated(NavQueryObject& q, const vector3& a, const vector3& b) {
    // Relies on one of the two ends having failed: if a can be placed under the limit still set, b
    // must be the one. When both fail, a is reported.
    throwUnlocated(q, q.core().closestPoint(a).cell != nullptr ? b : a);
}

/// The checks of a search or walk before it runs: cells present (IndexError), then linked.
void requireSearchable(const NavMeshCore& mesh) {
    // An empty mesh that was also never linked gets the IndexError, since this check comes first.
    requireCells(mesh);
    if (!mesh.wasLinked()) throw std::runtime_error(kNeverLinked);
}

/// Whether filter= at parameter i names a filter: the calls that were there before filters
/// answer as they always did when it is left out or None.
bool filterGiven(const ExtArgs& args, std::size_t i) { return args.given(i) && !args.object(i).is_none(); }

/// Defined with the walks on the surface below.
[[noreturn]] void throwUnplaceable(NavQueryObject& q, const vector3& p, const char* name);

// --- single calls

bp::tuple closestPoint(NavQueryObject& q, const vector3& p, float maxSnap) {
    // The null cell is the mark of a refused point; the run below either replaces it or throws.
    NavLocation where{nullptr, p};
    q.runQuick([&] {
        requireCells(q.mesh());
        // The core keeps the limit of the call before, so each call that places points sets its
        // own first, including when that is infinity.
        q.core().setMaxSnap(maxSnap);
        where = q.core().closestPoint(p);
        // Thrown from inside the run, because finding the reason places the point again and has to
        // see the same mesh.
        if (where.cell == nullptr) throwUnlocated(q, p);
    });
    // The cell cannot be null here, as a refused point has already left by an exception.
    return bp::make_tuple(pointObject(where.point), static_cast<int>(where.cell->index()));
}

/// closestPoint, or with a filter the point placed on the nearest cell it allows.
bp::tuple closestPoint(NavQueryObject& q, const ExtArgs& args) {
    // References into the parsed arguments, which outlive the run. The parameters are p at 0, the
    // filter at 1 and maxSnap at 2.
    const vector3& p = args.point(0);
    const float maxSnap = q.maxSnapOf(args, 2);
    // Without a filter this is a different placement and not the same one with a default filter:
    // closestPoint of the core is used instead of placePoint, which goes by the prepared surface.
    if (!filterGiven(args, 1)) return closestPoint(q, p, maxSnap);
    const NavFilter& filter = args.filter(1);
    NavLocation where{nullptr, p};
    // A filter not seen before makes the surface anew: not a call of a microsecond.
    q.runReleased([&] {
        requireCells(q.mesh());
        // placePoint answers for the surface prepared last, so the filter's surface must be in
        // place before it. The same order matters for the error, which places the point again on
        // that surface.
        q.core().prepareSurface(filter);
        q.core().setMaxSnap(maxSnap);
        where = q.core().placePoint(p);
        if (where.cell == nullptr) throwUnplaceable(q, p, "p");
    });
    return bp::make_tuple(pointObject(where.point), static_cast<int>(where.cell->index()));
}

// The search writes into a plain vector while the interpreter lock is released. The Python list of
// NavVec3 pairs is made from it only after the run.
bp::list getPath(NavQueryObject& q, const vector3& a, const vector3& b, float maxSnap) {
    std::vector<vector3> points;
    q.runReleased([&] {
        requireSearchable(q.mesh());
        q.core().setMaxSnap(maxSnap);
        // A false answer is taken to mean that an end could not be placed, so the error looks for
        // which end it was.
        if (!q.core().getPath(0, a, b, points)) throwUnlocated(q, a, b);
    });
    return pointPairList(points.data(), points.size());
}

/// The sight of a filtered call: over the surface prepared for the filter, for a point or a disc.
bool filteredSight(NavQueryObject& q, const NavFilter& filter, const vector3& a, const vector3& b, float maxSnap,
                   float radius) {
    // Stays false when the run finds a placed start but no clear segment. Whether a could be
    // placed is a separate answer, kept in placed, because that case is an error and a blocked
    // view is not.
    bool seen = false;
    q.runReleased([&] {
        requireSearchable(q.mesh());
        q.core().setMaxSnap(maxSnap);
        q.core().prepareSurface(filter);
        bool placed = false;
        // A radius of 0 means a point and takes the plain sight, which spares reading the walls.
        if (radius > 0.0f) {
            // The walls of the discs are read for the prepared surface, whose left-out cells
            // are walls too.
            q.core().prepareClearance();
            placed = q.core().discSight(a, b, radius, seen);
        } else {
            placed = q.core().surfaceSight(a, b, seen);
            // b beyond the snap limit is an error as a is, as without a filter.
            if (placed && !seen && q.core().placePoint(b).cell == nullptr && placedWithoutLimit(q, b, true)) {
                // Reached only when a was placed, nothing was seen, and lifting the limit gives b
                // a cell. If b has no cell at any distance, the call goes on and answers false
                // instead of raising.
                throw std::runtime_error(kBeyondSnap);
            }
        }
        // Must stay inside the run and after the preparation: throwUnplaceable tests a against the
        // surface and the limit set above.
        if (!placed) throwUnplaceable(q, a, "a");
    });
    return seen;
}

// The call without a filter. A disc and a point go different ways: the disc needs a prepared
// surface and its walls, the point only prepareWalks, and so only the point's call is a quick one.
bool hasLineOfSight(NavQueryObject& q, const vector3& a, const vector3& b, float maxSnap, float radius) {
    bool seen = false;
    if (radius > 0.0f) {
        // The first call on a mesh version reads its walls: not a call of a microsecond.
        q.runReleased([&] {
            requireSearchable(q.mesh());
            q.core().setMaxSnap(maxSnap);
            // The surface comes before the clearance, since the walls are read for the surface
            // that is prepared at that time.
            q.core().prepareSurface();
            q.core().prepareClearance();
            // Tests a and then b, so the message belongs to the end that was really refused.
            if (!q.core().discSight(a, b, radius, seen)) throwUnlocated(q, a, b);
        });
        return seen;
    }
    q.runQuick([&] {
        requireSearchable(q.mesh());
        q.core().setMaxSnap(maxSnap);
        // Made ready before the walk, as in moveAlongSurface below.
        q.core().prepareWalks();
        if (!q.core().hasLineOfSight(a, b, seen)) throwUnlocated(q, a, b);
    });
    return seen;
}

// Only the start needs a cell. The target b gives a direction and a distance and may lie off the
// mesh, so the one end that can be reported as unplaceable is a.
bp::object moveAlongSurface(NavQueryObject& q, const vector3& a, const vector3& b, float maxSnap) {
    vector3 reached = b;
    q.runQuick([&] {
        requireSearchable(q.mesh());
        q.core().setMaxSnap(maxSnap);
        q.core().prepareWalks();
        // On success reached holds where the walk ended. On failure its value is not used, because
        // the error leaves the call.
        if (!q.core().moveAlongSurface(a, b, reached)) throwUnlocated(q, a);
    });
    return pointObject(reached);
}

/// moveAlongSurface, or with a filter the walk over the cells it allows.
bp::object moveAlongSurface(NavQueryObject& q, const ExtArgs& args) {
    // Here the filter is parameter 2 and maxSnap parameter 3, one later than in closestPoint,
    // because two points come first.
    const vector3& a = args.point(0);
    const vector3& b = args.point(1);
    const float maxSnap = q.maxSnapOf(args, 3);
    if (!filterGiven(args, 2)) return moveAlongSurface(q, a, b, maxSnap);
    const NavFilter& filter = args.filter(2);
    vector3 reached = b;
    q.runReleased([&] {
        requireSearchable(q.mesh());
        // Both surfaceMove and the error after it go by this surface: the cells the filter leaves
        // out count as walls for the walk and as no place for a.
        q.core().prepareSurface(filter);
        q.core().setMaxSnap(maxSnap);
        if (!q.core().surfaceMove(a, b, reached)) throwUnplaceable(q, a, "a");
    });
    return pointObject(reached);
}

// --- batches

bp::tuple closestPointBatch(NavQueryObject& q, const ExtArgs& args) {
    // The rows are read from the parsed arguments and the answers go into plain vectors, so
    // nothing of Python is needed while the worker threads run. Unlike the single call, a row that
    // cannot be placed does not raise; it is marked in its own row.
    const std::vector<vector3>& points = args.points(0);
    const float maxSnap = q.maxSnapOf(args, 2);
    // Sized before the run, because the batch receives bare pointers and cannot grow the vectors.
    // Row i of both belongs to point i.
    std::vector<vector3> placed(points.size());
    std::vector<std::int32_t> cells(points.size());
    const bool filtered = filterGiven(args, 1);  // read while the interpreter lock is held
    q.runReleased([&] {
        // A batch of no rows is answered with empty arrays even on an empty mesh; only a batch
        // with points to place needs cells.
        if (!points.empty()) requireCells(q.mesh());
        q.core().setMaxSnap(maxSnap);
        if (filtered) {
            q.core().closestPointBatch(*currentWorkerPool(), args.filter(1), points.data(), points.size(),
                                       placed.data(), cells.data());
        } else {
            q.core().closestPointBatch(*currentWorkerPool(), points.data(), points.size(), placed.data(),
                                       cells.data());
        }
    });
    return bp::make_tuple(pointArray(placed.data(), placed.size()), int32Array(cells.data(), cells.size()));
}

/// Both point arrays of a pair batch, as the parser checked them (equal lengths, finite rows).
struct PairInput {
    // References and not copies, so a PairInput must not outlive the arguments it was made from.
    const std::vector<vector3>& starts;
    const std::vector<vector3>& ends;
    explicit PairInput(const ExtArgs& args) : starts(args.points(0)), ends(args.points(1)) {}
    // The number of starts stands for the pairs, as the parser has required ends to have as many
    // rows.
    std::size_t size() const { return starts.size(); }
};

// The paths lie one after another in points, and offsets tells where each begins. Paths of 3, 0
// and 2 points give offsets 0, 3, 3, 5: path i runs from offsets[i] up to offsets[i + 1], and an
// empty path shows as two equal offsets.
bp::tuple getPathBatch(NavQueryObject& q, const ExtArgs& args, float maxSnap) {
    const PairInput pairs(args);
    std::vector<vector3> points;
    std::vector<std::int64_t> offsets;
    q.runReleased([&] {
        if (pairs.size() > 0) requireSearchable(q.mesh());
        q.core().setMaxSnap(maxSnap);
        q.core().getPathBatch(*currentWorkerPool(), pairs.starts.data(), pairs.ends.data(), pairs.size(),
                              points, offsets);
    });
    // Keeps the rule of one more offset than pairs: for no pairs the answer is a single 0 and not
    // an empty array.
    if (offsets.empty()) offsets.assign(1, 0);
    return bp::make_tuple(pointArray(points.data(), points.size()), int64Array(offsets.data(), offsets.size()));
}

/// radius= of a batch at parameter i: a number or one per row, each finite and not negative;
/// empty when not given.
std::vector<double> batchRadii(const ExtArgs& args, std::size_t i, std::size_t n) {
    // An empty result means that no radius was given, which callers tell apart from a list of
    // zeros: the latter still takes the disc's route.
    if (!args.given(i)) return {};
    bool single = true;
    // One number is spread to n equal entries, so the loop below reads one per row in either case.
    // single remembers which form was given, for the wording of the error.
    const std::vector<float> radii = readNumberOrRows(args.object(i), n, "radius", &single);
    for (std::size_t k = 0; k < n; ++k) {
        // A NaN passes a comparison with 0 unnoticed, so finiteness is tested as well. For an
        // array the message names the row, as in radius[3].
        if (!std::isfinite(radii[k]) || radii[k] < 0.0f) {
            throw std::invalid_argument(single ? std::string("radius must be finite and not negative")
                                               : "radius[" + std::to_string(k) + "] must be finite and not negative");
        }
    }
    // The batches take double radii; widening from float changes no value.
    return std::vector<double>(radii.begin(), radii.end());
}

// Chooses among three batches: discs when radii were given, otherwise points under a filter,
// otherwise points on the plain mesh. The two calls that read Python objects, filterGiven and
// batchRadii, are made before the interpreter lock is released.
bp::object hasLineOfSightBatch(NavQueryObject& q, const ExtArgs& args, float maxSnap) {
    const PairInput pairs(args);
    // One byte per pair: the batch writes its marks here through a bare pointer, and a packed
    // std::vector<bool> could not offer one.
    std::vector<std::int8_t> seen(pairs.size());
    const bool filtered = filterGiven(args, 2);  // read while the interpreter lock is held
    const std::vector<double> radii = batchRadii(args, 4, pairs.size());
    q.runReleased([&] {
        if (pairs.size() > 0) requireSearchable(q.mesh());
        q.core().setMaxSnap(maxSnap);
        if (!radii.empty() && pairs.size() > 0) {
            // As hasLineOfSight(radius=) call by call: a disc's sight on the surface prepared
            // for the filter (the default one without), a point's as the call without radius.
            q.core().prepareSurface(filtered ? args.filter(2) : NavFilter());
            // Read once for all rows after the surface is prepared, as the workers share the walls
            // and differ only in their radii.
            q.core().prepareClearance();
            // Given filtered as well as the radii, since a row may have radius 0 and is then
            // answered as a point, with or without the filter.
            q.core().discSightBatch(*currentWorkerPool(), filtered, pairs.starts.data(), pairs.ends.data(),
                                    radii.data(), pairs.size(), seen.data());
        } else if (filtered) {
            q.core().hasLineOfSightBatch(*currentWorkerPool(), args.filter(2), pairs.starts.data(),
                                         pairs.ends.data(), pairs.size(), seen.data());
        } else {
            q.core().hasLineOfSightBatch(*currentWorkerPool(), pairs.starts.data(), pairs.ends.data(),
                                         pairs.size(), seen.data());
        }
    });
    // In an array of bools a byte other than 0 would read as True, so marks that are not a plain 1
    // must be brought to 0 before the array is made.
    for (std::int8_t& s : seen) s = s == 1 ? 1 : 0;  // an unplaceable start sees nothing
    return boolArray(seen.data(), seen.size());
}

// As in the single call the target may lie off the mesh, but a start that cannot be placed gives a
// marked row here instead of an error, so the other rows keep their answers.
bp::object moveAlongSurfaceBatch(NavQueryObject& q, const ExtArgs& args, float maxSnap) {
    const PairInput pairs(args);
    std::vector<vector3> reached(pairs.size());
    const bool filtered = filterGiven(args, 2);  // read while the interpreter lock is held
    // An empty batch skips the check of the mesh, so it raises neither for missing cells nor for
    // missing links.
    q.runReleased([&] {
        if (pairs.size() > 0) requireSearchable(q.mesh());
        q.core().setMaxSnap(maxSnap);
        if (filtered) {
            q.core().moveAlongSurfaceBatch(*currentWorkerPool(), args.filter(2), pairs.starts.data(),
                                           pairs.ends.data(), pairs.size(), reached.data());
        } else {
            q.core().moveAlongSurfaceBatch(*currentWorkerPool(), pairs.starts.data(), pairs.ends.data(),
                                           pairs.size(), reached.data());
        }
    });
    return pointArray(reached.data(), reached.size());
}

// --- walks on the surface

const char* statusText(NavPathStatus status) {
    // Expects a status of a path that was found: runSurfacePath throws for an unplaceable end,
    // which would otherwise be given as partial here.
    if (status == NavPathStatus::Inexact) return "inexact";
    return status == NavPathStatus::Complete ? "complete" : "partial";
}

/// RuntimeError for a point that no cell the prepared filter allows takes within the call's
/// snap limit: the limit's error when it alone refused the point, the located cell's when that
/// cell holds no point, else the filter's.
[[noreturn]] void throwUnplaceable(NavQueryObject& q, const vector3& p, const char* name) {
    // The prepared surface is used for this test, so a point refused by the filter is not mistaken
    // for one beyond the limit.
    if (placedWithoutLimit(q, p, true)) throw std::runtime_error(kBeyondSnap);
    // Looks past the filter, at the cell point location itself chooses. If there is none, or it
    // holds no points, the mesh is the reason and the filter is not blamed.
    const NavCell* cell = q.mesh().findClosestCell(p);
    if (cell == nullptr || !canHoldPoints(*cell)) throwUnlocatable(q.mesh(), p);
    throw std::runtime_error(std::string("no cell the filter allows can hold ") + name);
}

/// RuntimeError for a surface walk whose end no cell that holds points takes (a's first).
[[noreturn]] void throwUnplaceable(NavQueryObject& q, const vector3& a, const vector3& b) {
    // For a call that has just failed: when a can be placed, b must be the end that was refused.
    // Both tests need the surface and limit of that failed call still in place.
    if (q.core().placePoint(a).cell == nullptr) throwUnplaceable(q, a, "a");
    throwUnplaceable(q, b, "b");
}

/// ValueError for a walk that measures length alone when the filter prices areas.
void requireUnitCosts(const NavFilter& filter, const char* call, const char* instead) {
    // These searches measure ground length and would pass over prices without a word, so a priced
    // filter is refused. The message names the call and the one to use instead.
    if (!filter.hasUnitCosts()) {
        throw std::invalid_argument(std::string(call) + " takes no area costs; use " + instead);
    }
}

/// The disc of a single call's keywords radius= and chordError= at parameters i and i + 1
/// (radius 0: a point; chordError NaN when not given: radius / 1000). Ends move to room no
/// farther than the query's maxSnap.
NavDisc discOf(const ExtArgs& args, std::size_t i) {
    // NaN passes on that no chordError was given, so the default can follow from the radius. The
    // infinite last value sets no separate bound on how far an end may move to find room.
    return NavDisc{args.number(i), args.given(i + 1) ? args.number(i + 1) : std::numeric_limits<double>::quiet_NaN(),
                   std::numeric_limits<double>::infinity()};
}

/// One surface path between the placed ends, with the checks of a single call: a mesh with
/// cells, linked, then RuntimeError for an end no cell that holds points takes within maxSnap, and for a disc
/// (radius > 0) for an end without room for it.
NavPathStatus runSurfacePath(NavQueryObject& q, bool shortest, const NavFilter& filter, const vector3& a,
                             const vector3& b, float maxSnap, std::vector<vector3>& points,
                             const NavDisc& disc = NavDisc{0.0, 0.0, 0.0}, std::vector<std::int32_t>* linkIds = nullptr) {
    // The status has a defined value before the search runs, and it is the failing one.
    NavPathStatus status = NavPathStatus::Unplaceable;
    // The order counts: the mesh is checked first, then the surface is prepared for the filter,
    // then the limit is set, and only then are the ends placed. The errors at the end of each
    // branch rely on the same surface and limit.
    q.runReleased([&] {
        requireSearchable(q.mesh());
        q.core().prepareSurface(filter);
        q.core().setMaxSnap(maxSnap);
        if (disc.radius > 0.0) {
            q.core().prepareClearance();
            // Both disc searches move the placed ends to where the disc has room, so Unplaceable
            // can mean either that no cell took an end or that there was no room near it. The
            // lines below tell the two apart.
            status = shortest ? q.core().discPath(0, filter, a, b, disc, points)
                              : q.core().discFindPath(0, filter, a, b, disc, points);
            // A disc's path takes no off-mesh links.
            if (linkIds != nullptr) linkIds->assign(points.size(), -1);
            // Leaves only the lambda, skipping the plain search below; the status still reaches
            // the caller.
            if (status != NavPathStatus::Unplaceable) return;
            // Places both ends once more as points. If one fails, the filter, the limit or the
            // mesh is at fault; if both succeed, what is missing is room for the disc.
            if (q.core().placePoint(a).cell == nullptr || q.core().placePoint(b).cell == nullptr) {
                throwUnplaceable(q, a, b);
            }
            throw std::runtime_error("no room for a disc of this radius here");
        }
        // A null linkIds tells the search that the ids are not wanted. The vector, when there is
        // one, is filled in step with points.
        status = shortest ? q.core().shortestPath(0, filter, a, b, points, linkIds)
                          : q.core().findPath(0, filter, a, b, points, linkIds);
        // A path of a point has just one reason to be unplaceable, an end without a cell, so no
        // test for room is needed.
        if (status == NavPathStatus::Unplaceable) throwUnplaceable(q, a, b);
    });
    return status;
}

/// links= at parameter i: whether the call answers the link ids too (False when left out).
bool linksWanted(const ExtArgs& args, std::size_t i) { return args.given(i) && readSwitch(args.object(i), "links"); }

// Serves findPath and shortestPath, which share one parameter order: a, b, filter, radius,
// chordError, maxSnap and links at 0 to 6. The template argument picks the search and whether area
// costs are refused.
template <bool Shortest>
bp::tuple surfacePath(NavQueryObject& q, const ExtArgs& args) {
    const NavFilter& filter = args.filter(2);
    // Read before the search, so a links= that is no bool raises at once and not after a long
    // search.
    const bool withLinks = linksWanted(args, 6);
    // findPath weighs areas by their costs, so only the shortest search has to turn a priced
    // filter away.
    if (Shortest) requireUnitCosts(filter, "shortestPath", "findPath");
    std::vector<vector3> points;
    std::vector<std::int32_t> linkIds;
    const NavDisc disc = discOf(args, 3);
    // maxSnap follows filter, radius and chordError.
    const NavPathStatus status = runSurfacePath(q, Shortest, filter, args.point(0), args.point(1), q.maxSnapOf(args, 5),
                                                points, disc, withLinks ? &linkIds : nullptr);
    // The length of the tuple depends on links=: three entries with it and two without, so callers
    // that do not ask for link ids unpack as before.
    if (withLinks) {
        return bp::make_tuple(statusText(status), pointArray(points.data(), points.size()),
                              int32Array(linkIds.data(), linkIds.size()));
    }
    return bp::make_tuple(statusText(status), pointArray(points.data(), points.size()));
}

/// RuntimeError of distance for a search that cannot claim the shortest length.
constexpr const char* kInexactDistance =
    "the shortest-path search found no exact answer here (shortestPath's status \"inexact\")";

// Runs the whole shortest path and measures it. Three answers are kept apart: a complete path
// gives its length, one that could not reach b gives infinity, and one that is not proven shortest
// raises.
double distance(NavQueryObject& q, const ExtArgs& args) {
    const NavFilter& filter = args.filter(2);
    requireUnitCosts(filter, "distance", "findPath");
    std::vector<vector3> points;
    const NavPathStatus status =
        runSurfacePath(q, true, filter, args.point(0), args.point(1), q.maxSnapOf(args, 5), points, discOf(args, 3));
    // A length that is only an upper bound is not given as the distance.
    if (status == NavPathStatus::Inexact) throw std::runtime_error(kInexactDistance);
    // Unplaceable ends and inexact answers have thrown by now, so what is left besides Complete is
    // a partial path: b cannot be reached.
    if (status != NavPathStatus::Complete) return std::numeric_limits<double>::infinity();
    // Heights do not count: points (0, 0, 0), (3, 4, 9) and (3, 10, 9) measure 5 + 6 = 11.
    return NavQuery::groundLength(points);
}

/// The surface paths of a pair batch, laid out as NavQuery::surfacePathBatch lays them out.
struct SurfaceBatch {
    std::vector<vector3> points;
    // Starts with one 0, so a batch of no pairs already has the right offsets when the run returns
    // early.
    std::vector<std::int64_t> offsets{0};
    // One value of NavPathStatus per pair, as a signed byte because the marks for an unplaceable
    // end and an inexact answer are negative.
    std::vector<std::int8_t> status;
    std::vector<std::int32_t> linkIds;  // laid out as points, when asked for
};

/// A batch's discs: radius= (parameter 3) a number or one per row, chordError= (parameter 4) a
/// number; the TypeErrors of both before the ValueErrors of either. No radii: no disc at all.
struct BatchDiscs {
    // Empty when neither radius= nor chordError= was given; otherwise one entry per pair, zeros
    // included.
    std::vector<double> radii;
    // NaN stands for a chordError that was not given.
    double chordError = std::numeric_limits<double>::quiet_NaN();
};

BatchDiscs batchDiscs(const ExtArgs& args, std::size_t n) {
    BatchDiscs discs;
    // The empty radii send runSurfaceBatch to the plain search, the one that can take off-mesh
    // links.
    if (!args.given(3) && !args.given(4)) return discs;
    // Both TypeErrors (radius, then chordError) before either's ValueError.
    bool single = true;
    // Called only for the TypeError it may raise; the numbers are dropped and read again by
    // batchRadii. Without this pass a negative radius would be reported before a chordError of the
    // wrong type.
    if (args.given(3)) readNumberOrRows(args.object(3), n, "radius", &single);
    // Stays NaN unless given, and is checked further down only when given, since NaN would fail
    // that check.
    float chordError = std::numeric_limits<float>::quiet_NaN();
    if (args.given(4)) chordError = readNumberOrRows(args.object(4), 0, "chordError", nullptr, false)[0];
    // A chordError without a radius still makes a list, n zeros, so for 3 pairs the disc batch
    // runs with radii 0, 0, 0.
    discs.radii = args.given(3) ? batchRadii(args, 3, n) : std::vector<double>(n, 0.0);
    // Comes after the radii, so a batch with both values out of range reports the radius. The
    // negated test leaves 0 and negative numbers out.
    if (args.given(4) && (!std::isfinite(chordError) || !(chordError > 0.0f))) {
        throw std::invalid_argument("chordError must be positive and finite");
    }
    discs.chordError = chordError;
    return discs;
}

// The common part of findPathBatch, shortestPathBatch and distanceBatch, whose parameters 0 to 5
// have the same meaning. call is the name put into the error about area costs. Arguments are
// checked before the interpreter lock is released, the mesh after it.
SurfaceBatch runSurfaceBatch(NavQueryObject& q, bool shortest, const ExtArgs& args, const char* call,
                             bool withLinks = false) {
    const PairInput pairs(args);
    const NavFilter& filter = args.filter(2);
    const BatchDiscs discs = batchDiscs(args, pairs.size());
    if (shortest) requireUnitCosts(filter, call, "findPathBatch");
    SurfaceBatch batch;
    // Only the status has a length known beforehand. The points and offsets depend on the paths
    // found, so the batch is given those vectors themselves.
    batch.status.resize(pairs.size());
    q.runReleased([&] {
        // Returns before the mesh is checked: no pairs give no error even on a mesh that was never
        // linked, and the offsets keep their first 0.
        if (pairs.size() == 0) return;
        requireSearchable(q.mesh());
        // Taken from parameter 5 or else from the query's own limit, and set once for all pairs.
        q.core().setMaxSnap(q.maxSnapOf(args, 5));
        // Decides for the whole batch and not row by row: once radii exist, pairs with radius 0 go
        // through the disc batch too.
        if (!discs.radii.empty()) {
            q.core().discPathBatch(*currentWorkerPool(), shortest, filter, pairs.starts.data(), pairs.ends.data(),
                                   discs.radii.data(), pairs.size(), discs.chordError,
                                   std::numeric_limits<double>::infinity(), batch.points, batch.offsets,
                                   batch.status.data());
            // A disc's path takes no off-mesh links.
            if (withLinks) batch.linkIds.assign(batch.points.size(), -1);
            // Leaves the lambda so that the plain batch does not run over the discs' answers.
            return;
        }
        // A null pointer for the ids saves the batch from collecting them when links= was not
        // asked for.
        q.core().surfacePathBatch(*currentWorkerPool(), shortest, filter, pairs.starts.data(), pairs.ends.data(),
                                  pairs.size(), batch.points, batch.offsets, batch.status.data(),
                                  withLinks ? &batch.linkIds : nullptr);
    });
    return batch;
}

// The name passed on is shortestPathBatch for both versions. That is harmless, as runSurfaceBatch
// uses it only in the cost check, which findPathBatch does not make.
template <bool Shortest>
bp::tuple surfacePathBatch(NavQueryObject& q, const ExtArgs& args) {
    const bool withLinks = linksWanted(args, 6);
    const SurfaceBatch batch = runSurfaceBatch(q, Shortest, args, "shortestPathBatch", withLinks);
    // The ids are laid out as the points, so the same offsets cut both arrays into paths.
    if (withLinks) {
        return bp::make_tuple(pointArray(batch.points.data(), batch.points.size()),
                              int64Array(batch.offsets.data(), batch.offsets.size()),
                              int8Array(batch.status.data(), batch.status.size()),
                              int32Array(batch.linkIds.data(), batch.linkIds.size()));
    }
    return bp::make_tuple(pointArray(batch.points.data(), batch.points.size()),
                          int64Array(batch.offsets.data(), batch.offsets.size()),
                          int8Array(batch.status.data(), batch.status.size()));
}

// Takes the full paths of the batch and measures them afterwards, row by row. It asks for no link
// ids, as jumps count by the distance between their ends like any other segment.
bp::object distanceBatch(NavQueryObject& q, const ExtArgs& args) {
    const SurfaceBatch batch = runSurfaceBatch(q, true, args, "distanceBatch");
    std::vector<float> lengths(batch.status.size());
    std::vector<vector3> path;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        if (batch.status[i] == static_cast<std::int8_t>(NavPathStatus::Complete)) {
            // Copies one path out of the joined points. With offsets 0, 3, 3, 5 pair 2 takes
            // points 3 and 4. The vector is declared outside the loop so that its memory is used
            // again.
            path.assign(batch.points.begin() + batch.offsets[i], batch.points.begin() + batch.offsets[i + 1]);
            // Measured in double and narrowed only at the end, so the sum itself does not gather
            // float rounding.
            lengths[i] = static_cast<float>(NavQuery::groundLength(path));
        } else {
            // NaN for an unplaceable end and for an inexact answer alike: no length to give.
            lengths[i] = batch.status[i] == static_cast<std::int8_t>(NavPathStatus::Partial)
                             ? std::numeric_limits<float>::infinity()
                             : std::numeric_limits<float>::quiet_NaN();
        }
    }
    return float32Array(lengths.data(), lengths.size());
}

// Accepts what Python accepts as an index, numpy integers included. Anything else makes
// PyNumber_Index return null, and the handle then raises the Python error already set.
void seed(NavQueryObject& q, const ExtArgs& args) {
    // The whole range of the generator's 64-bit state, which a long long does not cover.
    bp::handle<> index(PyNumber_Index(args.object(0).ptr()));
    const unsigned long long n = PyLong_AsUnsignedLongLong(index.get());
    // The largest 64-bit number is both the sign of an error and a legal seed, 2**64 - 1. Only a
    // pending Python error tells them apart.
    if (n == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        // The OverflowError or other error of the conversion is dropped first, so that the
        // ValueError thrown next is the one the caller sees.
        PyErr_Clear();
        throw std::invalid_argument("n must be between 0 and 2**64 - 1");
    }
    q.random().seed(n);
}

/// A point drawn over the piece of the surface the filter allows that `near` is placed on, or
/// over all of it when near is null; placement and draw under one hold of the locks, so that
/// both see the same areas and flags.
bp::object drawPoint(NavQueryObject& q, const NavFilter& filter, bool filtered, const vector3* near,
                     float maxSnap) {
    // A placeholder until the draw succeeds; drawn tells whether it was replaced.
    vector3 point(0.0f, 0.0f, 0.0f);
    bool drawn = false;
    q.runQuick([&] {
        requireCells(q.mesh());
        // Placement, the island numbers and the draw all go by this surface. Preparing another one
        // in between would make the island number meaningless.
        q.core().prepareSurface(filter);
        q.core().setMaxSnap(maxSnap);
        // The value for no particular island, which lets randomPoint draw from the whole allowed
        // surface.
        std::int32_t island = NavIslands::kNone;
        if (near != nullptr) {
            const NavCell* cell = q.core().placePoint(*near).cell;
            if (cell == nullptr) throwUnplaceable(q, *near, "p");
            // Islands belong to the prepared filter, so two cells on one piece of the mesh can lie
            // on different islands when the filter closes the way between them.
            island = q.core().islands().islandOfCell(cell->index());
        }
        drawn = q.core().randomPoint(q.random(), island, point);
    });
    // Thrown after the run, from the flag alone. The wording depends on whether the caller gave a
    // filter, since a default one is not something to blame.
    if (!drawn) {
        throw std::runtime_error(filtered ? "no cell the filter allows can hold a point"
                                          : "no cell of the mesh can hold a point");
    }
    return pointObject(point);
}

bp::object randomPoint(NavQueryObject& q, const ExtArgs& args) {
    // No point is placed in this call, so the limit has nothing to act on and infinity is passed.
    return drawPoint(q, args.filter(0), args.given(0), nullptr, std::numeric_limits<float>::infinity());
}

bp::object randomPointNear(NavQueryObject& q, const ExtArgs& args) {
    // Passes the address of the parsed point; a pointer that is not null is what makes drawPoint
    // stay on one island.
    return drawPoint(q, args.filter(1), args.given(1), &args.point(0), q.maxSnapOf(args, 2));
}

// Answers kNone for everything that other calls raise for: an empty mesh, a point no allowed cell
// takes, and a point beyond the limit.
std::int32_t islandOfPoint(NavQueryObject& q, const ExtArgs& args) {
    std::int32_t island = NavIslands::kNone;
    q.runQuick([&] {
        // Leaves only the lambda, so an empty mesh gives the initial value where requireCells
        // would raise.
        if (q.mesh().cellCount() == 0) return;
        q.core().prepareSurface(args.filter(1));
        q.core().setMaxSnap(q.maxSnapOf(args, 2));
        const NavCell* cell = q.core().placePoint(args.point(0)).cell;
        // The number is valid for this filter only, as islands are counted on the surface prepared
        // above.
        if (cell != nullptr) island = q.core().islands().islandOfCell(cell->index());
    });
    return island;
}

// Copies the mesh into flat vectors during the run and makes the arrays afterwards, so both arrays
// describe one state of the mesh even if another thread is waiting to change it.
bp::tuple cellArrays(NavQueryObject& q) {
    std::vector<float> corners;
    std::vector<std::int32_t> links;
    q.runReleased([&] {
        const NavMeshCore& mesh = q.mesh();
        const std::uint32_t n = mesh.cellCount();
        // Nine floats per cell, three corners of x, y and z, and three links. The count is widened
        // before it is multiplied.
        corners.resize(9 * static_cast<std::size_t>(n));
        links.resize(3 * static_cast<std::size_t>(n));
        for (std::uint32_t c = 0; c < n; ++c) {
            const NavCell& cell = *mesh.getCell(c);
            for (int k = 0; k < 3; ++k) {
                // Corner k of cell c starts at 9 * c + 3 * k: corner 1 of cell 2 fills 21, 22 and
                // 23, which the reshape below turns into row [2, 1].
                corners[9 * c + 3 * k] = cell.vertex(k).x;
                corners[9 * c + 3 * k + 1] = cell.vertex(k).y;
                corners[9 * c + 3 * k + 2] = cell.vertex(k).z;
                const NavCell* next = cell.link(k);
                // Links are given as cell numbers, since a pointer would mean nothing in the
                // array; -1 cannot be mistaken for a cell.
                links[3 * c + k] = next != nullptr ? static_cast<std::int32_t>(next->index()) : -1;
            }
        }
    });
    // Worked out from the copied data, not asked from the mesh again, which may have changed since
    // the run ended.
    const std::size_t n = links.size() / 3;
    bp::object cornerArray = float32Array(corners.data(), corners.size()).attr("reshape")(n, 3, 3);
    bp::object linkArray = int32Array(links.data(), links.size()).attr("reshape")(n, 3);
    return bp::make_tuple(cornerArray, linkArray);
}

// Makes no check for cells or links, so it raises for neither; the count is simply what the
// prepared surface has.
int islandCount(NavQueryObject& q, const ExtArgs& args) {
    int count = 0;
    q.runQuick([&] {
        q.core().prepareSurface(args.filter(0));
        count = q.core().islands().islandCount();
    });
    return count;
}

const char* const kQueryDoc =
    "NavQuery(mesh: pathloom.NavMesh, *, maxSnap: float = inf)\n\n"
    "Searches on a NavMesh with state of their own. Queries on one mesh may run at the same\n"
    "time on different threads; calls on one query are taken one at a time. The query keeps\n"
    "its mesh alive. Changing the mesh (addCell, link) waits until running queries end.\n\n"
    "A point argument may be a NavVec3, a sequence of three numbers or an array of shape (3,);\n"
    "numbers may be numpy scalars; every parameter may be given by name. Single calls return\n"
    "points as float32 arrays: one point of shape (3,), a path of shape (K, 3).\n\n"
    "Every call that places a point takes maxSnap (keyword only; the query's own, inf unless\n"
    "NavQuery(mesh, maxSnap=...) says otherwise): an end placed farther than maxSnap (3D) from\n"
    "the point given is one no cell takes: RuntimeError \"no cell within maxSnap of this point\"\n"
    "for a single call, the batches' marks (status -1, cell -1, NaN) for a row. maxSnap must be\n"
    ">= 0 (ValueError for a negative number or NaN).\n"
    "Searches and walks (getPath, findPath, shortestPath, distance, hasLineOfSight,\n"
    "moveAlongSurface and their batches) on a mesh with cells whose link() never ran raise\n"
    "RuntimeError \"the mesh was never linked; call link() first\".\n\n"
    "Batches take numpy arrays of shape (N, 3) (any real dtype, narrowed to 32-bit floats as\n"
    "NavVec3 narrows numbers), release the interpreter lock and run on the module's threads\n"
    "(pathloom_ext.setThreadCount); their answers do not depend on the thread count.";

}  // namespace

// The Python object is stored beside the pointer taken from it, and holding that reference is what
// keeps the proxy and its mesh alive as long as the query. An argument that is no NavMesh throws
// in proxyOf, before the search state is made.
NavQueryObject::NavQueryObject(const bp::object& mesh, float maxSnap)
    : meshObject(mesh), proxy(proxyOf(mesh)), query(sharedDataOf(*proxy)), defaultSnap(maxSnap) {}

// Boost.Python turns std::out_of_range into IndexError, so the type thrown here decides what a
// Python caller catches.
void requireCells(const NavMeshCore& mesh) {
    if (mesh.cellCount() == 0) throw std::out_of_range("the mesh has no cells");
}

void registerQuery() {
    using Param = ExtParam;
    constexpr double kNoLimit = std::numeric_limits<double>::infinity();
    // Every call that places a point takes it; left out, the query's own limit applies.
    const ExtParam maxSnap = Param::number("maxSnap", ExtRange::Limit).optional().keywordOnly();
    // Created without an initializer; defInit adds the one that goes through the module's own
    // argument parser.
    bp::object cls = bp::class_<NavQueryObject, boost::noncopyable>("NavQuery", kQueryDoc, bp::no_init);
    // The constructor gives the shared parameter a default of infinity, so number(1) has a value.
    // In the methods it stays optional, and maxSnapOf then falls back on the limit stored here.
    defInit<NavQueryObject>(cls, "NavQuery", {Param::mesh("mesh"), maxSnap.orElse(kNoLimit)}, [](const ExtArgs& a) {
        return std::make_unique<NavQueryObject>(a.object(0), a.number(1));
    });
    // One method: the name the stub gives, its parameters, its doc string and its body.
    const auto method = [&cls](const char* name, std::initializer_list<ExtParam> params, const char* doc,
                               auto body) { defMethod<NavQueryObject>(cls, "NavQuery", name, params, doc, body); };
    // In every registration below, a parameter's place in the list is the index the body reads it
    // by. A new parameter therefore goes at the end, or the indices in the function must move with
    // it.
    method("closestPoint", {Param::point("p"), Param::filter("filter"), maxSnap},
           "closestPoint(p, *, filter=None, maxSnap=inf) -> tuple[numpy.ndarray, int]\n\n"
           "The cell NavMesh.closestCell would choose for p, as (point float32 (3,), cell index). The point\n"
           "is that cell's point nearest p in (x, y) (p's own x and y when the cell's column\n"
           "holds p) at the height of the cell's plane: not the cell's centre.\n"
           "ValueError \"p must be finite\", IndexError \"the mesh has no cells\",\n"
           "RuntimeError when no cell can hold p.\n"
           "With filter, the point is placed as findPath places its ends: on that cell when it holds\n"
           "points and the filter allows it, else on the cell the filter allows nearest p in 3D (the\n"
           "lowest index on ties); RuntimeError \"no cell the filter allows can hold p\" when none does.",
           [](NavQueryObject& q, const ExtArgs& a) { return bp::object(closestPoint(q, a)); });
    method("getPath", {Param::point("a"), Param::point("b"), maxSnap},
           "getPath(a, b, *, maxSnap=inf) -> list[tuple[NavVec3, NavVec3]]\n\n"
           "Exactly NavMesh.getPath(a, b) on the same mesh (the same list, bit for bit), computed\n"
           "in the query's own search state: the mesh's own searches are not disturbed. The\n"
           "interpreter lock is released while it searches. Where three or more cells share an\n"
           "edge a search can read what an earlier search of the same state left, so there the\n"
           "lists agree when the query and the mesh have answered the same pairs in the same order.",
           [](NavQueryObject& q, const ExtArgs& a) { return bp::object(getPath(q, a.point(0), a.point(1), q.maxSnapOf(a, 2))); });
    // The order is a, b, filter, maxSnap, radius, so the limit is 3 and the radius 4. The path
    // calls have the radius at 3 and the limit at 5.
    method("hasLineOfSight",
           {Param::point("a"), Param::point("b"), Param::filter("filter"), maxSnap,
            Param::number("radius", ExtRange::NotNegative).orElse(0.0).keywordOnly()},
           "hasLineOfSight(a, b, *, filter=None, maxSnap=inf, radius=0.0) -> bool\n\n"
           "True when the ground segment from the placed a to the placed b (both placed as\n"
           "closestPoint places them) lies on the walkable surface: walked from a's cell it crosses\n"
           "only sides both cells link, into cells that hold points, and reaches b's cell. A point\n"
           "on a side or a corner belongs to every cell sharing it, so the segment may touch a wall,\n"
           "run along a side or pass through a vertex, and the answer is the same both ways on a\n"
           "planar piece. Points a few float units in the last place off a side count as on it.\n"
           "False when no cell can hold b; RuntimeError when none can hold a or either lies beyond maxSnap.\n"
           "With radius > 0, sight for a disc of that radius: true when that segment keeps at least\n"
           "the radius from every wall side of a's piece (so a itself must have room) and b lies on\n"
           "that piece. ValueError unless radius >= 0 and finite.\n"
           "With filter, both ends are placed as findPath places them and the segment crosses only\n"
           "into cells the filter allows: the sides toward the others are walls, for the disc too.\n"
           "RuntimeError \"no cell the filter allows can hold a\" when none takes a.",
           [](NavQueryObject& q, const ExtArgs& a) {
               const float maxSnap = q.maxSnapOf(a, 3);
               // The filter decides between two functions because the ends are placed by different
               // rules: on the prepared surface with one, by closestPoint without.
               if (filterGiven(a, 2)) return bp::object(filteredSight(q, a.filter(2), a.point(0), a.point(1), maxSnap, a.number(4)));
               return bp::object(hasLineOfSight(q, a.point(0), a.point(1), maxSnap, a.number(4)));
           });
    method("moveAlongSurface", {Param::point("a"), Param::point("b"), Param::filter("filter"), maxSnap},
           "moveAlongSurface(a, b, *, filter=None, maxSnap=inf) -> numpy.ndarray\n\n"
           "Where a mover starting at the placed a and heading for b in the ground plane ends up,\n"
           "as float32 (3,): the walk hasLineOfSight makes, which at a wall keeps the motion's part\n"
           "along the wall and goes on along it (up to 32 contacts), with no pull toward a cell's\n"
           "centre. The point is b's own x and y when nothing is in the way, else on the wall it\n"
           "stopped at, at the height of the cell it ends in. RuntimeError when no cell can hold a.\n"
           "With filter, a is placed as findPath places it and the sides toward cells the filter\n"
           "leaves out are walls the walk slides along; RuntimeError \"no cell the filter allows can\n"
           "hold a\" when none takes a.",
           [](NavQueryObject& q, const ExtArgs& a) { return bp::object(moveAlongSurface(q, a)); });
    // Has a default, so number() can be read without asking whether it was given. chordError has
    // none, because its default depends on the radius, and discOf must see that it is missing.
    const ExtParam radius = Param::number("radius", ExtRange::NotNegative).orElse(0.0).keywordOnly();
    const ExtParam chordError = Param::number("chordError", ExtRange::Positive).optional().keywordOnly();
    // links=True adds the ids of the off-mesh links a path takes to its answer.
    const ExtParam links = Param::object("links").optional().keywordOnly();
    // Shares its order with shortestPath and, up to maxSnap, with distance; surfacePath, discOf
    // and distance all count on radius at 3 and chordError at 4.
    method("findPath", {Param::point("a"), Param::point("b"), Param::filter("filter"), radius, chordError, maxSnap, links},
           "findPath(a, b, *, filter=None, radius=0.0, chordError=radius / 1000, maxSnap=inf, links=False)\n"
           "    -> tuple[str, numpy.ndarray]\n\n"
           "A path a character can walk: (status, points float32 (K, 3)), over the cells the filter\n"
           "allows (NavFilter() when none is given, which leaves out cells with flags 0). Both points are\n"
           "placed as closestPoint places them, or on the nearest cell the filter allows when it\n"
           "leaves that one out. The corridor of cells is the cheapest there is: crossing a cell\n"
           "from one side to another (or from or to an end) costs the distance between the side\n"
           "midpoints (or the end) times the cost of the cell's area. It is string-pulled and then\n"
           "every bend at an inner vertex (one no wall ends at) that sight lets the path cut is cut,\n"
           "through cells the filter allows and no costlier than the corridor's, and b in sight of a\n"
           "gives one straight segment. The corners are mesh vertices (each with the vertex's own\n"
           "coordinates) and the ends the placed points. The path crosses only sides that both cells\n"
           "link and never enters a\n"
           "cell that holds no point (counter-clockwise or zero area), so stacked floors stay apart.\n"
           "status is \"complete\" when the path reaches b's cell, else \"partial\": b lies on\n"
           "another piece of the surface, and the path leads to the point of a's piece nearest\n"
           "to b (in 3D; the lowest cell index on ties).\n"
           "RuntimeError when no cell that holds points takes a or b, or \"no cell the filter\n"
           "allows can hold a\" (or b).\n"
           "Off-mesh links (pathloom_ext.addOffMeshLink) whose flags and both ends' cells the filter\n"
           "allows join the search: walking to a link's entry costs as walking to an end, taking it\n"
           "its cost. The path then runs through the links' placed ends, each stretch between them\n"
           "string-pulled and cut by sight on its own; \"partial\" leads to the point nearest b of\n"
           "every piece the links reach. With links=True the answer is (status, points, linkIds\n"
           "int32 (K,)): linkIds[i] is the id of the link taken from point i to point i + 1, else -1.\n"
           "With radius > 0, a path for a disc of that radius (it takes no links): the ends move to room as for\n"
           "shortestPath(radius=) (the same RuntimeError where there is none), the corridor crosses\n"
           "only sides where the walls near them leave room for the disc, and its string is pulled\n"
           "round circles of the radius about the wall ends it bends at, the arcs as points spaced\n"
           "as shortestPath spaces them. Every segment keeps at least radius - chordError from the\n"
           "wall sides. Where no such corridor gives a path that keeps clear of every wall near it,\n"
           "shortestPath(radius=)'s path is the answer, so the status is shortestPath(radius=)'s (on a\n"
           "surface that passes over itself, where that search is not exact, this path may reach b\n"
           "where it does not).\n"
           "radius=0 is the call without it, bit for bit. ValueError unless radius >= 0 and\n"
           "chordError > 0, both finite.",
           [](NavQueryObject& q, const ExtArgs& a) { return bp::object(surfacePath<false>(q, a)); });
    method("shortestPath",
           {Param::point("a"), Param::point("b"), Param::filter("filter"), radius, chordError, maxSnap, links},
           "shortestPath(a, b, *, filter=None, radius=0.0, chordError=radius / 1000, maxSnap=inf, links=False)\n"
           "    -> tuple[str, numpy.ndarray]\n\n"
           "As findPath, but exactly shortest: no walkable path between the placed points over the\n"
           "cells the filter allows is shorter in the ground plane (an any-angle search over the\n"
           "cells' sides; the cells it leaves out are walls). ValueError \"shortestPath takes no\n"
           "area costs; use findPath\" for a filter whose costs are not all 1.\n"
           "With radius > 0, the shortest path of the centre of a disc of that radius, which keeps\n"
           "radius away from every wall side of its piece: straight segments tangent to the circles\n"
           "of that radius about the wall corners it bends round, and points on those arcs spaced\n"
           "so that no chord cuts more than chordError (at most radius / 100) inside its arc. Each\n"
           "placed end first moves to the nearest point of its piece where the disc has room, at\n"
           "most maxSnap from where it was placed (RuntimeError \"no room for a disc of this radius here\" where\n"
           "there is none);\n"
           "\"partial\" also when every way to b is narrower than the disc, the path then ending\n"
           "at the point the search reached nearest b. radius=0 is the call without it, bit for bit.\n"
           "ValueError unless radius >= 0 and chordError > 0, both finite.\n"
           "Off-mesh links the filter allows are straight jumps between their placed ends, as long\n"
           "as the ground distance between them: the path is the shortest over the surface and the\n"
           "links together (a disc's path, radius > 0, takes none). links=True as for findPath.\n"
           "status is \"inexact\" (radius 0 only) when the search cannot claim the shortest path:\n"
           "it stopped at its budget of expansions, or found no way although b's cell lies on a's\n"
           "piece, which happens only across a fold (two linked cells on the same side of the side\n"
           "they share, taken by the search for a wall). The points are then findPath's (with\n"
           "links, each stretch between them string-pulled): walkable, to where a complete or\n"
           "partial answer would go, but not claimed shortest.",
           [](NavQueryObject& q, const ExtArgs& a) { return bp::object(surfacePath<true>(q, a)); });
    // Without links=, and distance never reads parameter 6. The ones before it keep the places
    // they have in shortestPath.
    method("distance", {Param::point("a"), Param::point("b"), Param::filter("filter"), radius, chordError, maxSnap},
           "distance(a, b, *, filter=None, radius=0.0, chordError=radius / 1000, maxSnap=inf) -> float\n\n"
           "The ground-plane (x, y) length of shortestPath(a, b, filter=filter, radius=radius,\n"
           "chordError=chordError)'s points, off-mesh links' jumps included; math.inf when b lies\n"
           "on a piece of the surface neither a's nor one the links reach, or out of reach of the disc. ValueError \"distance takes no area costs;\n"
           "use findPath\" for a filter whose costs are not all 1. RuntimeError where shortestPath's\n"
           "status is \"inexact\": its length would only bound the distance from above.",
           [](NavQueryObject& q, const ExtArgs& a) { return bp::object(distance(q, a)); });
    // seed returns nothing, so the comma expression runs it and then yields an empty bp::object,
    // which is None.
    method("seed", {Param::integer("n")},
           "seed(n: int) -> None\n\n"
           "Restarts the query's own random generator (randomPoint, randomPointNear) from n.\n"
           "Every query starts from the same fixed seed.",
           [](NavQueryObject& q, const ExtArgs& a) { return bp::object((seed(q, a), bp::object())); });
    // The filter is parameter 0 here and in islandCount, as no point comes before it.
    method("randomPoint", {Param::filter("filter")},
           "randomPoint(*, filter=None) -> numpy.ndarray\n\n"
           "A point drawn uniformly by ground-plane area over the cells that can hold a point and\n"
           "that the filter allows, at its cell's height, as float32 (3,). RuntimeError \"no cell\n"
           "the filter allows can hold a point\" when there is none.",
           [](NavQueryObject& q, const ExtArgs& a) { return bp::object(randomPoint(q, a)); });
    method("randomPointNear", {Param::point("p"), Param::filter("filter"), maxSnap},
           "randomPointNear(p, *, filter=None, maxSnap=inf) -> numpy.ndarray\n\n"
           "As randomPoint, over the piece of the surface the filter allows that p is placed on\n"
           "(as findPath places its ends).",
           [](NavQueryObject& q, const ExtArgs& a) { return bp::object(randomPointNear(q, a)); });
    method("islandCount", {Param::filter("filter")},
           "islandCount(*, filter=None) -> int\n\n"
           "The number of pieces of the walkable surface (cells the filter allows, joined by sides\n"
           "both link).",
           [](NavQueryObject& q, const ExtArgs& a) { return bp::object(islandCount(q, a)); });
    method("islandOf", {Param::point("p"), Param::filter("filter"), maxSnap},
           "islandOf(p, *, filter=None, maxSnap=inf) -> int\n\n"
           "The piece of the cell p is placed in (as findPath places its ends under the filter),\n"
           "numbered in the order of each piece's first cell; -1 when no cell that holds points\n"
           "and that the filter allows takes p (or none within maxSnap: no error here).",
           [](NavQueryObject& q, const ExtArgs& a) { return bp::object(islandOfPoint(q, a)); });
    method("cellArrays", {},
           "cellArrays() -> tuple[numpy.ndarray, numpy.ndarray]\n\n"
           "The mesh as arrays: (corners float32 (N, 3, 3), links int32 (N, 3)). Row i holds\n"
           "cell i's corners in their order; links[i, k] is the cell across side k (corner k to\n"
           "corner k + 1), or -1 for a wall side. Links are as link() left them, one-way links\n"
           "included.",
           [](NavQueryObject& q, const ExtArgs&) { return bp::object(cellArrays(q)); });
    // Plain objects and not numbers, because a batch takes one radius or an array of them. The
    // parser therefore checks neither range, and batchRadii and batchDiscs do so.
    const ExtParam radii = Param::object("radius").optional().keywordOnly();
    const ExtParam batchChordError = Param::object("chordError").optional().keywordOnly();
    // rowsLike(0) makes the parser demand as many ends as starts, which PairInput and the batches
    // behind it depend on when they walk both by one index.
    method("findPathBatch",
           {Param::points("starts"), Param::points("ends").rowsLike(0), Param::filter("filter"), radii, batchChordError, maxSnap,
            links},
           "findPathBatch(starts, ends, *, filter=None, radius=0.0, chordError=radius / 1000, maxSnap=inf,\n"
           "              links=False) -> tuple[numpy.ndarray, ...]\n\n"
           "findPath for every pair of rows, under one filter: (points float32 (K, 3), offsets\n"
           "int64 (N + 1,), status int8 (N,)) with status 1 complete, 0 partial, -1 an end no cell\n"
           "can hold, or none the filter allows (its path empty). radius is a number or an (N,)\n"
           "array (one radius per pair), chordError a number (each pair's at most its radius / 100);\n"
           "a pair whose disc has no room at an end has status -1. With links=True a fourth array,\n"
           "linkIds int32 (K,), laid out as points: the id of the link taken from each point to the\n"
           "next of its path, else -1 (a disc's path takes no links).",
           [](NavQueryObject& q, const ExtArgs& a) { return bp::object(surfacePathBatch<false>(q, a)); });
    method("shortestPathBatch",
           {Param::points("starts"), Param::points("ends").rowsLike(0), Param::filter("filter"), radii, batchChordError, maxSnap,
            links},
           "shortestPathBatch(starts, ends, *, filter=None, radius=0.0, chordError=radius / 1000, maxSnap=inf,\n"
           "                  links=False) -> tuple[numpy.ndarray, ...]\n\n"
           "shortestPath for every pair of rows, laid out as findPathBatch. ValueError\n"
           "\"shortestPathBatch takes no area costs; use findPathBatch\" for a filter whose costs\n"
           "are not all 1. radius is a number or an (N,) array (one radius per pair), chordError a\n"
           "number (each pair's at most its radius / 100); a pair whose disc has no room at an end\n"
           "has status -1, and a pair whose answer is inexact (see shortestPath) status -2.\n"
           "links=True adds linkIds as for findPathBatch.",
           [](NavQueryObject& q, const ExtArgs& a) { return bp::object(surfacePathBatch<true>(q, a)); });
    // The same places as the path batches up to maxSnap at 5, because distanceBatch goes through
    // runSurfaceBatch too.
    method("distanceBatch",
           {Param::points("starts"), Param::points("ends").rowsLike(0), Param::filter("filter"), radii, batchChordError, maxSnap},
           "distanceBatch(starts, ends, *, filter=None, radius=0.0, chordError=radius / 1000, maxSnap=inf) -> numpy.ndarray\n\n"
           "distance for every pair of rows: float32 (N,); inf for a pair on different pieces (or\n"
           "out of reach of its disc), NaN for a pair with an end no cell can hold (or none the\n"
           "filter allows, or no room for its disc) and for a pair whose shortestPath is inexact\n"
           "(status -2 of shortestPathBatch); radius and chordError as for\n"
           "shortestPathBatch. ValueError\n"
           "\"distanceBatch takes no area costs; use findPathBatch\" for a filter whose costs are\n"
           "not all 1.",
           [](NavQueryObject& q, const ExtArgs& a) { return bp::object(distanceBatch(q, a)); });
    // Reports the version noted by the last call and does not look at the mesh, so the number
    // still belongs to that answer after a later change.
    method("meshVersion", {},
           "meshVersion() -> int\n\n"
           "The version of the mesh the last call on this query ran on. Every addCell and link\n"
           "makes a new version, so a program that changes the mesh while queries run can tell\n"
           "which state of it an answer belongs to.",
           [](NavQueryObject& q, const ExtArgs&) { return bp::object(q.lastMeshVersion()); });
    method("closestPointBatch", {Param::points("points"), Param::filter("filter"), maxSnap},
           "closestPointBatch(points, *, filter=None, maxSnap=inf) -> tuple[numpy.ndarray, numpy.ndarray]\n\n"
           "closestPoint for every row of an (N, 3) array, under one filter: (points float32 (N, 3),\n"
           "cells int32 (N,)). A point no cell can hold (or none the filter allows) gives cell -1 and\n"
           "a row of NaN.",
           [](NavQueryObject& q, const ExtArgs& a) { return bp::object(closestPointBatch(q, a)); });
    method("getPathBatch", {Param::points("starts"), Param::points("ends").rowsLike(0), maxSnap},
           "getPathBatch(starts, ends, *, maxSnap=inf) -> tuple[numpy.ndarray, numpy.ndarray]\n\n"
           "getPath for every pair of rows: (points float32 (K, 3), offsets int64 (N + 1,)).\n"
           "Path i is points[offsets[i]:offsets[i + 1]], the first points of getPath's tuples;\n"
           "a pair with an end no cell can hold gives an empty path. On a mesh with three or more\n"
           "cells on one edge the pairs run in order on one thread, as getPath calls would.",
           [](NavQueryObject& q, const ExtArgs& a) { return bp::object(getPathBatch(q, a, q.maxSnapOf(a, 2))); });
    // The radius follows maxSnap here, at 4, and is read by batchRadii directly; there is no
    // chordError, since sight draws no arcs.
    method("hasLineOfSightBatch",
           {Param::points("starts"), Param::points("ends").rowsLike(0), Param::filter("filter"), maxSnap, radii},
           "hasLineOfSightBatch(starts, ends, *, filter=None, maxSnap=inf, radius=0.0) -> numpy.ndarray\n\n"
           "hasLineOfSight for every pair of rows, under one filter: bool (N,); False where no cell\n"
           "holds the start (or none the filter allows). radius is a number or an (N,) array (one\n"
           "radius per pair, each finite and >= 0): each row is hasLineOfSight(radius=) for its pair.",
           [](NavQueryObject& q, const ExtArgs& a) { return bp::object(hasLineOfSightBatch(q, a, q.maxSnapOf(a, 3))); });
    method("moveAlongSurfaceBatch",
           {Param::points("starts"), Param::points("ends").rowsLike(0), Param::filter("filter"), maxSnap},
           "moveAlongSurfaceBatch(starts, ends, *, filter=None, maxSnap=inf) -> numpy.ndarray\n\n"
           "moveAlongSurface for every pair of rows, under one filter: float32 (N, 3); a row of NaN\n"
           "where no cell holds the start (or none the filter allows).",
           [](NavQueryObject& q, const ExtArgs& a) { return bp::object(moveAlongSurfaceBatch(q, a, q.maxSnapOf(a, 3))); });
}
