// NavMeshStore: the writer, and the reader that checks everything before it builds anything.
#include "store/NavMeshStore.h"

#include "agent/NavAgent.h"
#include "mesh/NavCell.h"
#include "mesh/NavMeshCore.h"
#include "mesh/NavPath.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

constexpr std::uint8_t kMagic[8] = {'P', 'L', 'O', 'O', 'M', 'N', 'A', 'V'};
/// The version written; files of the first version (no areas, flags or linked byte) and of the
/// second (no off-mesh links) still load.
constexpr std::uint32_t kFormatVersion = 3;
constexpr std::uint32_t kFirstFormatVersion = 1;
constexpr std::uint32_t kTagsFormatVersion = 2;
constexpr std::size_t kHeaderSize = 32;
/// Where the checksum sits in the header; the checksum covers every other byte.
constexpr std::size_t kChecksumOffset = 24;
/// File bytes of one cell, one triangle record and one waypoint.
constexpr std::size_t kCellBytes = 9 * 4 + 3 * 4;
constexpr std::size_t kRecordBytes = 9 * 4 + 3 * 4;
constexpr std::size_t kWaypointBytes = 3 * 4 + 4;
/// File bytes of one cell's area and flags.
constexpr std::size_t kTagBytes = 1 + 2;
/// File bytes of one off-mesh link.
constexpr std::size_t kLinkBytes = 4 + 12 + 12 + 4 + 1 + 1 + 2 + 4 + 4 + 12 + 4 + 12;
/// The index written for a missing cell.
constexpr std::int32_t kNoCell = -1;

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

std::uint64_t fnv1a(std::uint64_t hash, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= kFnvPrime;
    }
    return hash;
}

std::uint64_t checksumOf(const std::uint8_t* data, std::size_t size) {
    const std::uint64_t head = fnv1a(kFnvOffset, data, kChecksumOffset);
    return fnv1a(head, data + kChecksumOffset + 8, size - kChecksumOffset - 8);
}

// --- writing

class ByteWriter {
public:
    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u16(std::uint16_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void f32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(bits);
    }
    void point(const vector3& p) {
        f32(p.x);
        f32(p.y);
        f32(p.z);
    }
    void putU64At(std::size_t offset, std::uint64_t v) {
        for (int i = 0; i < 8; ++i) bytes[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }

    std::vector<std::uint8_t> bytes;
};

/// Cell pointers of one mesh back to their indices.
class CellIndex {
public:
    explicit CellIndex(const NavMeshCore& mesh) {
        byAddress.reserve(mesh.cellCount());
        for (std::uint32_t i = 0; i < mesh.cellCount(); ++i) {
            byAddress.emplace_back(mesh.getCell(i), static_cast<std::int32_t>(i));
        }
        std::sort(byAddress.begin(), byAddress.end());
    }

    /// kNoCell for null; throws for a cell of another mesh.
    std::int32_t of(const NavCell* cell) const {
        if (cell == nullptr) return kNoCell;
        const auto found = std::lower_bound(byAddress.begin(), byAddress.end(),
                                            std::make_pair(cell, std::int32_t(0)));
        if (found == byAddress.end() || found->first != cell) {
            throw std::invalid_argument("the mesh refers to a cell it does not hold");
        }
        return found->second;
    }

private:
    std::vector<std::pair<const NavCell*, std::int32_t>> byAddress;
};

void writeWaypoint(ByteWriter& out, const CellIndex& index, const NavWaypoint& w) {
    out.point(w.position);
    out.i32(index.of(w.cell));
}

// --- reading

/// Thrown inside the reader for damaged data; turned into the one public message.
struct Damaged {};

class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : at(data), left(size) {}

    std::size_t remaining() const { return left; }
    std::uint8_t u8() { return take(1)[0]; }
    std::uint16_t u16() {
        const std::uint8_t* p = take(2);
        return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    }
    std::uint32_t u32() {
        const std::uint8_t* p = take(4);
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
        return v;
    }
    std::uint64_t u64() {
        const std::uint64_t low = u32();
        return low | (static_cast<std::uint64_t>(u32()) << 32);
    }
    std::int32_t i32() {
        const std::uint32_t bits = u32();
        std::int32_t v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    float f32() {
        const std::uint32_t bits = u32();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    vector3 point() {
        const float x = f32();
        const float y = f32();
        return vector3(x, y, f32());
    }
    bool flag() {
        const std::uint8_t v = u8();
        if (v > 1) throw Damaged();
        return v == 1;
    }
    /// A count of items of itemBytes each that the remaining bytes can hold; checked before
    /// anything is sized by it.
    std::uint32_t count(std::size_t itemBytes) {
        const std::uint32_t n = u32();
        if (n > left / itemBytes) throw Damaged();
        return n;
    }

private:
    const std::uint8_t* take(std::size_t n) {
        if (n > left) throw Damaged();
        const std::uint8_t* p = at;
        at += n;
        left -= n;
        return p;
    }

    const std::uint8_t* at;
    std::size_t left;
};

struct StoredCell {
    vector3 corners[3];
    std::int32_t links[3];
};

struct StoredWaypoint {
    vector3 position;
    std::int32_t cell;
};

/// Everything the body says, read and checked, before any of it is built.
struct StoredMesh {
    std::vector<StoredCell> cells;
    bool onMesh = false;
    std::int32_t agentCell = kNoCell;
    NavAgentState agent;
    bool hasPath = false;
    StoredWaypoint start{};
    StoredWaypoint end{};
    std::vector<StoredWaypoint> waypoints;
    // Empty for a file of the first version: every cell keeps the defaults.
    std::vector<std::uint8_t> areas;
    std::vector<std::uint16_t> flags;
    bool linked = false;  // the linked byte; a first-version file has none
    // Empty, with next id 0, for files before the third version.
    std::vector<NavOffMeshLink> links;
    std::int32_t nextLinkId = 0;
};

bool isFinitePoint(const vector3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

/// A cell NavMeshProxy::addCell would have added.
bool isAcceptableCell(const StoredCell& cell) {
    const vector3& a = cell.corners[0];
    const vector3& b = cell.corners[1];
    const vector3& c = cell.corners[2];
    if (!isFinitePoint(a) || !isFinitePoint(b) || !isFinitePoint(c)) return false;
    if (a == b || b == c || c == a) return false;
    return NavCell::isMeasurable(a, b, c);
}

bool hasCorner(const StoredCell& cell, const vector3& p) {
    return cell.corners[0] == p || cell.corners[1] == p || cell.corners[2] == p;
}

bool isCellIndex(std::int32_t index, std::size_t cellCount) {
    return index >= 0 && static_cast<std::size_t>(index) < cellCount;
}

/// True when p lies near the cell: within the cell's ground box grown by its longest ground
/// side. Every point the agent and its path take on a live mesh lies in (or, by rounding, on
/// the edge of) its cell's column; the margin is wide so that no such point is refused, and
/// still refuses a point far from its cell, from which a walk would leave the float range.
bool isNearCell(const StoredCell& cell, const vector3& p) {
    double x0 = cell.corners[0].x, x1 = x0, y0 = cell.corners[0].y, y1 = y0;
    for (const vector3& c : cell.corners) {
        x0 = std::min<double>(x0, c.x);
        x1 = std::max<double>(x1, c.x);
        y0 = std::min<double>(y0, c.y);
        y1 = std::max<double>(y1, c.y);
    }
    const double margin = std::max(x1 - x0, y1 - y0);
    return p.x >= x0 - margin && p.x <= x1 + margin && p.y >= y0 - margin && p.y <= y1 + margin;
}

StoredWaypoint readWaypoint(ByteReader& in, const std::vector<StoredCell>& cells) {
    StoredWaypoint w;
    w.position = in.point();
    w.cell = in.i32();
    // Path following and the look-ahead read every waypoint's cell; a waypoint is a point of
    // that cell (a snapped side midpoint, or an end snapped onto its cell).
    if (!isCellIndex(w.cell, cells.size())) throw Damaged();
    if (!isFinitePoint(w.position) || !isNearCell(cells[static_cast<std::size_t>(w.cell)], w.position)) {
        throw Damaged();
    }
    return w;
}

void readCells(ByteReader& in, StoredMesh& stored) {
    stored.cells.resize(in.count(kCellBytes));
    for (StoredCell& cell : stored.cells) {
        for (vector3& corner : cell.corners) corner = in.point();
        for (std::int32_t& link : cell.links) link = in.i32();
        if (!isAcceptableCell(cell)) throw Damaged();
    }
    const std::size_t n = stored.cells.size();
    for (const StoredCell& cell : stored.cells) {
        for (int i = 0; i < 3; ++i) {
            const std::int32_t link = cell.links[i];
            if (link == kNoCell) continue;
            // link() never joins a cell to itself: two distinct sides of one triangle never
            // have the same two corners.
            if (!isCellIndex(link, n) || &stored.cells[static_cast<std::size_t>(link)] == &cell) throw Damaged();
            // Exact comparisons, as the linking pass makes them.
            const StoredCell& other = stored.cells[static_cast<std::size_t>(link)];
            if (!hasCorner(other, cell.corners[i]) || !hasCorner(other, cell.corners[(i + 1) % 3])) {
                throw Damaged();
            }
        }
    }
}

void readAgent(ByteReader& in, StoredMesh& stored) {
    const std::size_t n = stored.cells.size();
    NavAgentState& agent = stored.agent;
    stored.onMesh = in.flag();
    stored.agentCell = in.i32();
    // An agent on a mesh always stands in a cell; one on no mesh may keep a cell or none.
    if (stored.agentCell != kNoCell && !isCellIndex(stored.agentCell, n)) throw Damaged();
    if (stored.onMesh && stored.agentCell == kNoCell) throw Damaged();
    agent.position = in.point();
    agent.velocity = in.point();
    agent.speed = in.f32();
    // Every number an agent holds on a live mesh is finite, its speed never negative, and one
    // on a mesh stands in its cell: anything else is damage, and walks from it would leave the
    // float range.
    if (!isFinitePoint(agent.position) || !isFinitePoint(agent.velocity)) throw Damaged();
    if (!std::isfinite(agent.speed) || agent.speed < 0.0f) throw Damaged();
    if (stored.onMesh && !isNearCell(stored.cells[static_cast<std::size_t>(stored.agentCell)], agent.position)) {
        throw Damaged();
    }
    agent.active = in.flag();
    agent.triangleRecords.resize(in.count(kRecordBytes));
    for (NavTriangleRecord& record : agent.triangleRecords) {
        for (vector3& p : record.points) {
            p = in.point();
            if (!isFinitePoint(p)) throw Damaged();
        }
        for (std::uint32_t& v : record.values) v = in.u32();
    }
    stored.hasPath = in.flag();
    if (stored.hasPath) {
        stored.start = readWaypoint(in, stored.cells);
        stored.end = readWaypoint(in, stored.cells);
        stored.waypoints.resize(in.count(kWaypointBytes));
        for (StoredWaypoint& w : stored.waypoints) w = readWaypoint(in, stored.cells);
    }
    const std::uint32_t next = in.u32();
    if (next > stored.waypoints.size()) throw Damaged();
    agent.nextWaypoint = next;
}

/// The linked byte and every cell's area and flags. A mesh may be linked without a single link
/// (no two cells shared a side), but never the other way round: links come only from linking.
void readTags(ByteReader& in, StoredMesh& stored) {
    const bool linked = in.flag();
    stored.linked = linked;
    const std::size_t n = stored.cells.size();
    if (n > in.remaining() / kTagBytes) throw Damaged();
    stored.areas.resize(n);
    stored.flags.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        stored.areas[i] = in.u8();
        stored.flags[i] = in.u16();
    }
    bool anyLink = false;
    for (const StoredCell& cell : stored.cells) {
        for (std::int32_t link : cell.links) anyLink = anyLink || link != kNoCell;
    }
    if (anyLink && !linked) throw Damaged();
}

/// Whether a cell's column holds points (clockwise with some ground area), as the query layer
/// asks before it places anything on it.
bool holdsPoints(const StoredCell& cell) {
    const double ax = cell.corners[0].x, ay = cell.corners[0].y;
    const double bx = cell.corners[1].x, by = cell.corners[1].y;
    const double cx = cell.corners[2].x, cy = cell.corners[2].y;
    return (bx - ax) * (cy - ay) - (cx - ax) * (by - ay) < 0.0;
}

double distanceBetween(const vector3& a, const vector3& b, bool ground) {
    const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y,
                 dz = ground ? 0.0 : static_cast<double>(a.z) - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

/// One placed link end: a cell that holds points, and a point near it within the link's radius
/// of the end given, as placement leaves it.
void readPlacedEnd(ByteReader& in, const StoredMesh& stored, const vector3& given, float radius, std::uint32_t& cell,
                   vector3& placed) {
    cell = in.u32();
    placed = in.point();
    if (cell >= stored.cells.size() || !holdsPoints(stored.cells[cell])) throw Damaged();
    if (!isFinitePoint(placed) || !isNearCell(stored.cells[cell], placed)) throw Damaged();
    if (!(distanceBetween(placed, given, false) <= static_cast<double>(radius))) throw Damaged();
}

/// The off-mesh links: the id the next one gets, then each link in the order they were added,
/// with the checks addOffMeshLink makes of its arguments.
void readLinks(ByteReader& in, StoredMesh& stored) {
    const std::uint32_t next = in.u32();
    if (next > static_cast<std::uint32_t>(INT32_MAX)) throw Damaged();
    stored.nextLinkId = static_cast<std::int32_t>(next);
    stored.links.resize(in.count(kLinkBytes));
    std::int64_t previous = -1;
    for (NavOffMeshLink& link : stored.links) {
        link.id = in.i32();
        // Ids rise in the order of adding and stay below the next one.
        if (link.id <= previous || link.id >= stored.nextLinkId) throw Damaged();
        previous = link.id;
        link.start = in.point();
        link.end = in.point();
        link.radius = in.f32();
        link.bidirectional = in.flag();
        link.area = in.u8();
        link.flags = in.u16();
        link.cost = in.f32();
        if (!isFinitePoint(link.start) || !isFinitePoint(link.end)) throw Damaged();
        if (!std::isfinite(link.radius) || link.radius < 0.0f) throw Damaged();
        if (!std::isnan(link.cost) &&
            (!std::isfinite(link.cost) || !(link.cost >= distanceBetween(link.start, link.end, true)))) {
            throw Damaged();
        }
        readPlacedEnd(in, stored, link.start, link.radius, link.startCell, link.placedStart);
        readPlacedEnd(in, stored, link.end, link.radius, link.endCell, link.placedEnd);
    }
}

void writeLinks(ByteWriter& out, const NavOffMeshLinks& links) {
    out.u32(static_cast<std::uint32_t>(links.nextId()));
    out.u32(static_cast<std::uint32_t>(links.size()));
    for (const NavOffMeshLink& link : links.all()) {
        out.i32(link.id);
        out.point(link.start);
        out.point(link.end);
        out.f32(link.radius);
        out.u8(link.bidirectional ? 1 : 0);
        out.u8(link.area);
        out.u16(link.flags);
        out.f32(link.cost);
        out.u32(link.startCell);
        out.point(link.placedStart);
        out.u32(link.endCell);
        out.point(link.placedEnd);
    }
}

void build(StoredMesh& stored, NavMeshCore& mesh, NavAgent& agent) {
    for (const StoredCell& cell : stored.cells) {
        mesh.addCell(cell.corners[0], cell.corners[1], cell.corners[2]);
    }
    for (std::uint32_t i = 0; i < mesh.cellCount(); ++i) {
        NavCell* cell = mesh.getCell(i);
        for (int side = 0; side < 3; ++side) {
            const std::int32_t link = stored.cells[i].links[side];
            cell->setLink(side, link == kNoCell ? nullptr : mesh.getCell(static_cast<std::uint32_t>(link)));
            // A first-version file keeps no linked state apart from its links: one link is
            // proof that the saved mesh was linked.
            if (link != kNoCell) mesh.markLinked();
        }
    }
    if (stored.linked) mesh.markLinked();
    if (!stored.areas.empty()) {
        std::vector<std::uint32_t> indices(stored.areas.size());
        for (std::uint32_t i = 0; i < indices.size(); ++i) indices[i] = i;
        mesh.setCellAreas(indices.data(), stored.areas.data(), indices.size());
        mesh.setCellFlags(indices.data(), stored.flags.data(), indices.size());
    }
    if (!stored.links.empty() || stored.nextLinkId != 0) {
        mesh.offMeshLinksToChange().restore(std::move(stored.links), stored.nextLinkId);
    }
    auto cellAt = [&mesh](std::int32_t index) {
        return index == kNoCell ? nullptr : mesh.getCell(static_cast<std::uint32_t>(index));
    };
    if (stored.hasPath) {
        NavPath& path = agent.path();
        path.startPath(&mesh, stored.start.position, cellAt(stored.start.cell),
                       stored.end.position, cellAt(stored.end.cell));
        path.waypoints().clear();
        for (const StoredWaypoint& w : stored.waypoints) path.addWaypoint(w.position, cellAt(w.cell));
    }
    NavAgentState state = std::move(stored.agent);
    state.mesh = stored.onMesh ? &mesh : nullptr;
    state.cell = cellAt(stored.agentCell);
    agent.restoreState(std::move(state));
}

}  // namespace

std::vector<std::uint8_t> meshToBytes(const NavMeshCore& mesh, const NavAgent& agent) {
    if (agent.agentMesh() != nullptr && agent.agentMesh() != &mesh) {
        throw std::invalid_argument("the agent stands on another mesh");
    }
    const NavPath& path = agent.path();
    if (path.pathMesh() != nullptr && path.pathMesh() != &mesh) {
        throw std::invalid_argument("the agent's path lies on another mesh");
    }
    const CellIndex index(mesh);

    ByteWriter out;
    out.bytes.reserve(kHeaderSize + 4 + mesh.cellCount() * kCellBytes + 128 +
                      agent.records().size() * kRecordBytes +
                      path.waypoints().size() * kWaypointBytes + 1 + mesh.cellCount() * kTagBytes + 8 +
                      mesh.offMeshLinks().size() * kLinkBytes);
    for (std::uint8_t m : kMagic) out.u8(m);
    out.u32(kFormatVersion);
    out.u32(0);  // flags
    out.u64(0);  // total length, known at the end
    out.u64(0);  // checksum, likewise

    out.u32(mesh.cellCount());
    for (std::uint32_t i = 0; i < mesh.cellCount(); ++i) {
        const NavCell* cell = mesh.getCell(i);
        for (int k = 0; k < 3; ++k) out.point(cell->vertex(k));
        for (int k = 0; k < 3; ++k) out.i32(index.of(cell->link(k)));
    }

    out.u8(agent.agentMesh() != nullptr ? 1 : 0);
    out.i32(index.of(agent.agentCell()));
    out.point(agent.position());
    out.point(agent.agentVelocity());
    out.f32(agent.agentSpeed());
    out.u8(agent.isActive() ? 1 : 0);
    out.u32(static_cast<std::uint32_t>(agent.records().size()));
    for (const NavTriangleRecord& record : agent.records()) {
        for (const vector3& p : record.points) out.point(p);
        for (std::uint32_t v : record.values) out.u32(v);
    }
    // A path never started has no ends to write (its waypoints are unset until then).
    const bool hasPath = path.pathMesh() != nullptr;
    out.u8(hasPath ? 1 : 0);
    if (hasPath) {
        writeWaypoint(out, index, path.startPoint());
        writeWaypoint(out, index, path.endPoint());
        out.u32(static_cast<std::uint32_t>(path.waypoints().size()));
        for (const NavWaypoint& w : path.waypoints()) writeWaypoint(out, index, w);
    }
    out.u32(hasPath ? static_cast<std::uint32_t>(agent.nextWaypointIndex()) : 0);

    out.u8(mesh.wasLinked() ? 1 : 0);
    const NavCellTags& tags = mesh.cellTags();
    for (std::uint32_t i = 0; i < mesh.cellCount(); ++i) {
        out.u8(tags.area(i));
        out.u16(tags.flags(i));
    }
    writeLinks(out, mesh.offMeshLinks());

    out.putU64At(16, out.bytes.size());
    out.putU64At(kChecksumOffset, checksumOf(out.bytes.data(), out.bytes.size()));
    return std::move(out.bytes);
}

void meshFromBytes(const std::uint8_t* data, std::size_t size, NavMeshCore& mesh, NavAgent& agent) {
    // Stored indices count from the mesh's first cell.
    assert(mesh.cellCount() == 0);
    if (size < kHeaderSize || std::memcmp(data, kMagic, sizeof kMagic) != 0) {
        throw std::invalid_argument(kNotMeshData);
    }
    ByteReader header(data + sizeof kMagic, kHeaderSize - sizeof kMagic);
    const std::uint32_t version = header.u32();
    if (version != kFormatVersion && version != kTagsFormatVersion && version != kFirstFormatVersion) {
        throw std::invalid_argument(kNotMeshData);
    }
    const std::uint32_t flags = header.u32();
    const std::uint64_t length = header.u64();
    const std::uint64_t checksum = header.u64();
    if (flags != 0 || length != size || checksum != checksumOf(data, size)) {
        throw std::invalid_argument(kDamagedMeshData);
    }

    StoredMesh stored;
    try {
        ByteReader in(data + kHeaderSize, size - kHeaderSize);
        readCells(in, stored);
        readAgent(in, stored);
        if (version >= kTagsFormatVersion) readTags(in, stored);
        if (version >= kFormatVersion) readLinks(in, stored);
        if (in.remaining() != 0) throw Damaged();
    } catch (const Damaged&) {
        throw std::invalid_argument(kDamagedMeshData);
    }
    build(stored, mesh, agent);
}
