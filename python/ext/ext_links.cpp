// pathloom_ext.addOffMeshLink, removeOffMeshLink and offMeshLinks: jumps, ladders and teleports
// between two points of a mesh's surface, changed without relinking while queries, batches and
// crowds may run.
#include "python/ext/ext_links.h"

#include "mesh/NavMeshCore.h"
#include "mesh/NavOffMeshLinks.h"
#include "python/NavMeshProxy.h"
#include "python/ext/ext_args.h"
#include "python/ext/ext_arrays.h"
#include "python/ext/ext_gil.h"
#include "query/NavSurfaceLinks.h"

#include <boost/python.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace bp = boost::python;

// Numbers such as 0 and 1 are refused: only Python's own bool and numpy's scalar pass. The
// scalar's type is called bool_ in numpy 1 and bool in numpy 2, so both names are accepted, but
// only together with the module name numpy; a bool type of another library ends in the TypeError.
bool readSwitch(const bp::object& value, const char* name) {
    if (PyBool_Check(value.ptr())) return value.ptr() == Py_True;
    // numpy's bool scalar, which a program that computes the switch may well hand over.
    const bp::object type = bp::object(bp::handle<>(bp::borrowed(reinterpret_cast<PyObject*>(Py_TYPE(value.ptr())))));
    const std::string typeName = bp::extract<std::string>(type.attr("__name__"));
    const bp::object module = type.attr("__module__");
    if (typeName == "bool_" || typeName == "bool") {
        const std::string moduleName = bp::extract<std::string>(module);
        if (moduleName == "numpy") return PyObject_IsTrue(value.ptr()) == 1;
    }
    throwTypeError((std::string(name) + " must be True or False; got " + typeName).c_str());
}

namespace {

/// The check addOffMeshLink makes of a tag: ValueError "area is 300, outside 0 to 255".
long long inRange(long long value, const char* name, long long largest) {
    // The check needs the wide type: cast to 8 bits first, an area of 300 would arrive as 44 and
    // look valid.
    if (value < 0 || value > largest) {
        throw std::invalid_argument(std::string(name) + " is " + std::to_string(value) + ", outside 0 to " +
                                    std::to_string(largest));
    }
    return value;
}

// Works in three stages: the arguments are read and checked while Python objects may be used, the
// ends are placed under the mesh's exclusive lock, and add comes last. The link is a local value
// until then, so a refusal at an earlier step leaves the mesh as it was.
std::int32_t addOffMeshLink(const ExtArgs& args) {
    NavMeshProxy& proxy = args.mesh(0);
    NavOffMeshLink link;
    link.start = args.point(1);
    link.end = args.point(2);
    link.radius = args.number(3);
    // Left out means both ways; readSwitch runs only when an argument was given.
    link.bidirectional = !args.given(4) || readSwitch(args.object(4), "bidirectional");
    link.area = static_cast<std::uint8_t>(inRange(args.integer(5), "area", 255));
    link.flags = static_cast<std::uint16_t>(inRange(args.integer(6), "flags", 65535));
    if (args.given(7)) {
        link.cost = args.number(7);
        // No cheaper than a straight run over the ground between the ends: every search's
        // heuristic (a cost per unit of ground distance of at most 1 from the links' side)
        // stays a lower bound.
        if (!(static_cast<double>(link.cost) >= linkGroundLength(link.start, link.end))) {
            // The test is a negated >= so that NaN, which compares false with everything, is
            // refused too. Ends 3 apart in x and 4 apart in y need a cost of at least 5, whatever
            // their heights.
            throw std::invalid_argument("cost must be at least the distance between the link's ends");
        }
    }
    // Given up before the wait for the mesh's lock, since waiting with it held would stop the
    // other Python threads, including one that must finish before the mesh is free. The locks are
    // undone in reverse order, so the mesh is unlocked before the interpreter lock is taken back.
    NavWithoutInterpreterLock released;
    // Running batches and crowd updates hold the lock shared: this waits for them to end, and
    // every query after it sees the link.
    std::unique_lock<std::shared_mutex> exclusive(proxy.mesh().accessLock());
    NavMeshCore& mesh = proxy.mesh();
    // The placed point and its cell go into fields of their own, while link.start stays as the
    // caller gave it; offMeshLinks reports that one.
    if (!placeLinkEnd(mesh, link.start, link.radius, link.startCell, link.placedStart)) {
        throw std::invalid_argument("link start lies farther than radius from every cell");
    }
    if (!placeLinkEnd(mesh, link.end, link.radius, link.endCell, link.placedEnd)) {
        throw std::invalid_argument("link end lies farther than radius from every cell");
    }
    // Tested before add, so the largest 32-bit value is never handed out as an id.
    // removeOffMeshLink relies on this when it refuses that value.
    if (mesh.offMeshLinks().nextId() == std::numeric_limits<std::int32_t>::max()) {
        throw std::runtime_error("this mesh has used up its off-mesh link ids");
    }
    return mesh.offMeshLinksToChange().add(link);
}

// An id that is out of range and one the mesh has no link for end in the same IndexError.
void removeOffMeshLink(const ExtArgs& args) {
    NavMeshProxy& proxy = args.mesh(0);
    const long long id = args.integer(1);
    NavWithoutInterpreterLock released;
    std::unique_lock<std::shared_mutex> exclusive(proxy.mesh().accessLock());
    // The range is tested on the wide number first, and && keeps the cast from running when it
    // fails: 4294967296 would otherwise narrow to 0 and remove link 0.
    const bool known = id >= 0 && id < std::numeric_limits<std::int32_t>::max() &&
                       proxy.mesh().offMeshLinksToChange().remove(static_cast<std::int32_t>(id));
    if (!known) throw std::out_of_range("no off-mesh link with this id");
}

// Copies the links under the shared lock and builds the arrays afterwards, so numpy is used only
// with the interpreter lock held and the mesh is not kept locked meanwhile.
bp::tuple offMeshLinks(const ExtArgs& args) {
    NavMeshProxy& proxy = args.mesh(0);
    std::vector<NavOffMeshLink> links;
    {
        NavWithoutInterpreterLock released;
        std::shared_lock<std::shared_mutex> shared(proxy.mesh().accessLock());
        links = proxy.mesh().offMeshLinks().all();
    }
    const std::size_t n = links.size();
    std::vector<std::int32_t> ids(n);
    std::vector<vector3> starts(n), ends(n);
    std::vector<float> radius(n), costs(n);
    // Bytes rather than std::vector<bool>, which packs bits and has no data() to copy an array
    // from.
    std::vector<std::int8_t> both(n);
    std::vector<std::uint8_t> areas(n);
    std::vector<std::uint16_t> flags(n);
    // Index i means the same link in all eight arrays, which is how a caller matches an id to its
    // ends, cost and flags.
    for (std::size_t i = 0; i < n; ++i) {
        ids[i] = links[i].id;
        starts[i] = links[i].start;
        ends[i] = links[i].end;
        radius[i] = links[i].radius;
        both[i] = links[i].bidirectional ? 1 : 0;
        areas[i] = links[i].area;
        flags[i] = links[i].flags;
        costs[i] = links[i].cost;
    }
    return bp::make_tuple(int32Array(ids.data(), n), pointArray(starts.data(), n), pointArray(ends.data(), n),
                          float32Array(radius.data(), n), boolArray(both.data(), n), uint8Array(areas.data(), n),
                          uint16Array(flags.data(), n), float32Array(costs.data(), n));
}

const char* const kAddDoc =
    "addOffMeshLink(mesh, start, end, *, radius=0.0, bidirectional=True, area=0, flags=1, cost=None) -> int\n\n"
    "Adds a link (a jump, a ladder, a teleport) from start to end and returns its id (0, 1, 2 ...\n"
    "per mesh, never used again). Each end is placed as NavQuery.closestPoint places a point: on\n"
    "the cell point location gives, at its point nearest the end in (x, y); that point must lie\n"
    "within radius (3D) of the end, so give a small radius for ends on sloping cells, whose\n"
    "heights are rounded. link() places the ends again (an end the new place would put farther\n"
    "than radius keeps its old one). findPath, shortestPath, distance and their batches take\n"
    "links whose flags the filter allows (as a cell's) and whose ends' cells it allows;\n"
    "bidirectional=False links are taken from start to end only. Taking a link costs findPath\n"
    "cost, or its length (3D, between the placed ends) times areaCosts[area] when cost is None;\n"
    "shortestPath and distance count the ground distance between the placed ends. The designed\n"
    "calls (pathloom.NavMesh), cellArrays and islandCount do not see links. Waits for running\n"
    "batches and crowd updates without holding the interpreter lock.\n"
    "TypeError for arguments of other types; ValueError 'start must be finite', 'area is 300,\n"
    "outside 0 to 255', 'flags is 70000, outside 0 to 65535', 'radius must be finite and not\n"
    "negative', 'cost must be finite', 'cost must be at least the distance between the link's\n"
    "ends' (in the ground plane), 'link start lies farther than radius from every cell' (and\n"
    "'link end ...'). Nothing changes when it raises.";
const char* const kRemoveDoc =
    "removeOffMeshLink(mesh, id) -> None\n\n"
    "Removes the link addOffMeshLink answered id for. IndexError 'no off-mesh link with this id'\n"
    "(nothing changed) for an id the mesh has no link for.";
const char* const kLinksDoc =
    "offMeshLinks(mesh) -> tuple[numpy.ndarray, ...]\n\n"
    "The links in the order they were added, as (ids int32 (L,), starts float32 (L, 3), ends\n"
    "float32 (L, 3), radius float32 (L,), bidirectional bool (L,), areas uint8 (L,), flags\n"
    "uint16 (L,), costs float32 (L,)): the ends as given, costs NaN where the cost is the\n"
    "link's length times its area's cost.";

}  // namespace

void registerOffMeshLinks() {
    using Param = ExtParam;
    // The position of a parameter in this list is the index addOffMeshLink reads it by: radius is
    // 3, bidirectional 4, area 5, flags 6 and cost 7. A parameter put in between shifts the ones
    // after it, so both places must change together.
    defFunction("addOffMeshLink",
                {Param::mesh("mesh"), Param::point("start"), Param::point("end"),
                 Param::number("radius", ExtRange::NotNegative).orElse(0.0).keywordOnly(),
                 Param::object("bidirectional").optional().keywordOnly(), Param::integer("area").orElse(0).keywordOnly(),
                 Param::integer("flags").orElse(1).keywordOnly(), Param::number("cost").orNone().keywordOnly()},
                kAddDoc, [](const ExtArgs& a) { return bp::object(addOffMeshLink(a)); });
    defFunction("removeOffMeshLink", {Param::mesh("mesh"), Param::integer("id")}, kRemoveDoc, [](const ExtArgs& a) {
        removeOffMeshLink(a);
        return bp::object();
    });
    defFunction("offMeshLinks", {Param::mesh("mesh")}, kLinksDoc,
                [](const ExtArgs& a) { return bp::object(offMeshLinks(a)); });
}
