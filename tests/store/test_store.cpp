// meshToBytes / meshFromBytes: a restored mesh and agent answer as the originals do, and no
// damaged or foreign bytes are ever taken for a mesh.
#include "agent/NavAgent.h"
#include "mesh/NavMeshCore.h"
#include "mesh/NavPath.h"
#include "store/NavMeshStore.h"
#include "tests/support/test_meshes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

/// A mesh with its agent, as a NavMesh holds them.
struct Scene {
    NavMeshCore mesh;
    NavAgent agent;
};

std::unique_ptr<Scene> restore(const Bytes& bytes) {
    auto scene = std::make_unique<Scene>();
    meshFromBytes(bytes.data(), bytes.size(), scene->mesh, scene->agent);
    return scene;
}

/// Height of the ramp grid: rising along x, so paths and motion leave z = 0.
struct Ramp {
    float operator()(int i, int j) const { return 0.25f * static_cast<float>(i) + 0.01f * j; }
};

// A 6 x 4 ramp grid of squares of 3, a second floor above part of it (stacked columns) and a
// detached island; linked, then an agent sent across and stepped a few times, so the path,
// the next waypoint and the velocity are all in use.
void buildBusyScene(Scene& s) {
    testmesh::addGrid(s.mesh, 6, 4, 3.0f, 0.0f, 0.0f, Ramp());
    testmesh::addGrid(s.mesh, 2, 2, 3.0f, 3.0f, 3.0f, [](int, int) { return 10.0f; });
    testmesh::addSplitRectangle(s.mesh, 40, 40, 45, 44);
    s.mesh.linkCells();
    s.agent.placeOnMesh(&s.mesh, vector3(1.2f, 0.7f, 0.0f), nullptr);
    s.agent.addTriangleRecord({{vector3(1, 2, 3), vector3(4, 5, 6), vector3(7, 8, 9)}, {1, 2, 3}});
    s.agent.goTo(vector3(16.5f, 10.2f, 0.0f), s.mesh.findClosestCell(vector3(16.5f, 10.2f, 0)));
    for (int i = 0; i < 4; ++i) s.agent.update(0.3f);
}

int indexOf(const NavMeshCore& mesh, const NavCell* cell) { return testmesh::cellIndex(mesh, cell); }

void expectSameAgent(const Scene& a, const Scene& b) {
    EXPECT_EQ(a.agent.agentMesh() == &a.mesh, b.agent.agentMesh() == &b.mesh);
    EXPECT_EQ(indexOf(a.mesh, a.agent.agentCell()), indexOf(b.mesh, b.agent.agentCell()));
    EXPECT_EQ(std::memcmp(&a.agent.position(), &b.agent.position(), sizeof(vector3)), 0);
    EXPECT_EQ(std::memcmp(&a.agent.agentVelocity(), &b.agent.agentVelocity(), sizeof(vector3)), 0);
    EXPECT_EQ(a.agent.agentSpeed(), b.agent.agentSpeed());
    EXPECT_EQ(a.agent.isActive(), b.agent.isActive());
    EXPECT_EQ(a.agent.nextWaypointIndex(), b.agent.nextWaypointIndex());
    ASSERT_EQ(a.agent.records().size(), b.agent.records().size());
    for (std::size_t i = 0; i < a.agent.records().size(); ++i) {
        EXPECT_EQ(std::memcmp(&a.agent.records()[i], &b.agent.records()[i], sizeof(NavTriangleRecord)), 0);
    }
    const NavPath::WaypointList& wa = a.agent.path().waypoints();
    const NavPath::WaypointList& wb = b.agent.path().waypoints();
    ASSERT_EQ(wa.size(), wb.size());
    for (auto i = wa.begin(), j = wb.begin(); i != wa.end(); ++i, ++j) {
        EXPECT_EQ(i->position, j->position);
        EXPECT_EQ(indexOf(a.mesh, i->cell), indexOf(b.mesh, j->cell));
    }
}

/// The answers of every kind of call on the mesh, as numbers: point location, path search
/// with the look-ahead walk over its waypoints, sight tests and motion.
std::vector<float> answers(NavMeshCore& mesh, const std::vector<vector3>& points) {
    std::vector<float> out;
    auto put = [&out](const vector3& p) { out.insert(out.end(), {p.x, p.y, p.z}); };
    for (const vector3& p : points) out.push_back(static_cast<float>(indexOf(mesh, mesh.findClosestCell(p))));
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const vector3& from = points[i];
        const vector3& to = points[points.size() - 1 - i];
        NavCell* startCell = mesh.findClosestCell(from);
        NavCell* endCell = mesh.findClosestCell(to);
        NavPath path;
        out.push_back(mesh.buildPath(path, startCell, from, endCell, to) ? 1.0f : 0.0f);
        for (auto w = path.waypoints().begin(); w != path.waypoints().end();
             w = path.furthestVisibleWaypoint(w)) {
            put(w->position);
            out.push_back(static_cast<float>(indexOf(mesh, w->cell)));
        }
        if (startCell == nullptr) continue;
        out.push_back(mesh.hasLineOfSight(startCell, from, to) ? 1.0f : 0.0f);
        vector3 reached = to;
        NavCell* reachedCell = nullptr;
        mesh.resolveMotion(mesh.snapPointToCell(startCell, from), startCell, reached, reachedCell);
        put(reached);
        out.push_back(static_cast<float>(indexOf(mesh, reachedCell)));
    }
    return out;
}

/// Agent positions and states over steps, with a new goal half way.
std::vector<float> walk(Scene& s, const vector3& secondGoal) {
    std::vector<float> out;
    for (int i = 0; i < 60; ++i) {
        if (i == 30) s.agent.goTo(secondGoal, s.mesh.findClosestCell(secondGoal));
        s.agent.update(i % 3 == 0 ? 0.25f : 0.6f);
        const vector3& p = s.agent.position();
        out.insert(out.end(), {p.x, p.y, p.z, s.agent.isActive() ? 1.0f : 0.0f,
                               static_cast<float>(indexOf(s.mesh, s.agent.agentCell()))});
    }
    return out;
}

void expectSameBits(const std::vector<float>& a, const std::vector<float>& b) {
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
}

std::vector<vector3> probePoints() {
    std::vector<vector3> points;
    for (float x = -1.5f; x < 48.0f; x += 2.75f) {
        for (float y = -0.5f; y < 46.0f; y += 3.5f) points.emplace_back(x, y, (x > 5 ? 10.0f : 0.0f));
    }
    // Corners and side midpoints, where ties are decided.
    points.insert(points.end(), {vector3(3, 3, 0), vector3(4.5f, 4.5f, 10), vector3(6, 1.5f, 0)});
    return points;
}

TEST(MeshStore, RestoredSceneAnswersEveryCallBitForBit) {
    Scene original;
    buildBusyScene(original);
    ASSERT_TRUE(original.agent.isActive());
    ASSERT_GT(original.agent.nextWaypointIndex(), 0u);
    const Bytes bytes = meshToBytes(original.mesh, original.agent);
    std::unique_ptr<Scene> copy = restore(bytes);

    ASSERT_EQ(copy->mesh.cellCount(), original.mesh.cellCount());
    for (std::uint32_t i = 0; i < original.mesh.cellCount(); ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(copy->mesh.getCell(i)->vertex(k), original.mesh.getCell(i)->vertex(k));
            EXPECT_EQ(indexOf(copy->mesh, copy->mesh.getCell(i)->link(k)),
                      indexOf(original.mesh, original.mesh.getCell(i)->link(k)));
        }
    }
    expectSameAgent(original, *copy);
    // Written again, the copy gives the very same bytes.
    EXPECT_EQ(meshToBytes(copy->mesh, copy->agent), bytes);

    const std::vector<vector3> points = probePoints();
    expectSameBits(answers(original.mesh, points), answers(copy->mesh, points));
    expectSameBits(walk(original, vector3(2, 11, 0)), walk(*copy, vector3(2, 11, 0)));
    expectSameAgent(original, *copy);
}

TEST(MeshStore, LinksComeBackAsTheyStandEvenWhenTheMeshGrewSinceLinking) {
    Scene original;
    testmesh::addGrid(original.mesh, 3, 3, 1.0f);
    original.mesh.linkCells();
    // Grown after linking and not linked again: the new cells have walls only, and the old
    // cells do not see them.
    testmesh::addGrid(original.mesh, 3, 1, 1.0f, 0.0f, 3.0f);
    std::unique_ptr<Scene> copy = restore(meshToBytes(original.mesh, original.agent));
    for (std::uint32_t i = 0; i < original.mesh.cellCount(); ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(indexOf(copy->mesh, copy->mesh.getCell(i)->link(k)),
                      indexOf(original.mesh, original.mesh.getCell(i)->link(k)));
        }
    }
    EXPECT_EQ(copy->mesh.getCell(18)->link(2), nullptr);
    // Linking both now gives the same links again.
    original.mesh.linkCells();
    copy->mesh.linkCells();
    EXPECT_EQ(meshToBytes(copy->mesh, copy->agent), meshToBytes(original.mesh, original.agent));
    EXPECT_NE(copy->mesh.getCell(18)->link(2), nullptr);
}

TEST(MeshStore, WhetherTheMeshWasLinkedComesBack) {
    Scene linked;
    testmesh::buildTwoCells(linked.mesh);
    linked.mesh.linkCells();
    EXPECT_TRUE(restore(meshToBytes(linked.mesh, linked.agent))->mesh.wasLinked());
    Scene never;
    testmesh::addSplitRectangle(never.mesh, 0.0f, 0.0f, 10.0f, 10.0f, 0.0f, 0.0f);
    EXPECT_FALSE(restore(meshToBytes(never.mesh, never.agent))->mesh.wasLinked());
    // The file keeps the linked state itself: a mesh linked without finding a neighbour comes
    // back linked. (A first-version file counts as linked when some side is linked.)
    Scene lone;
    lone.mesh.addCell(vector3(0, 0, 0), vector3(0, 10, 0), vector3(10, 0, 0));
    lone.mesh.linkCells();
    EXPECT_TRUE(restore(meshToBytes(lone.mesh, lone.agent))->mesh.wasLinked());
}

TEST(MeshStore, FreshAndIdleScenesComeBackToo) {
    Scene empty;
    std::unique_ptr<Scene> copy = restore(meshToBytes(empty.mesh, empty.agent));
    EXPECT_EQ(copy->mesh.cellCount(), 0u);
    EXPECT_EQ(copy->agent.agentMesh(), nullptr);
    EXPECT_EQ(copy->agent.agentSpeed(), empty.agent.agentSpeed());
    EXPECT_EQ(copy->agent.path().pathMesh(), nullptr);

    // Placed but never sent anywhere: the path was never started.
    Scene idle;
    testmesh::buildTwoCells(idle.mesh);
    idle.agent.placeOnMesh(&idle.mesh, vector3(2, 2, 0), nullptr);
    idle.agent.addVelocity(vector3(3, 0, 0));
    copy = restore(meshToBytes(idle.mesh, idle.agent));
    expectSameAgent(idle, *copy);
    EXPECT_EQ(copy->agent.agentMesh(), &copy->mesh);
    expectSameBits(walk(idle, vector3(8, 8, 0)), walk(*copy, vector3(8, 8, 0)));
}

// --- damaged and foreign data

/// FNV-1a 64 as published (offset basis 14695981039346656037, prime 1099511628211), over
/// every byte but the checksum's own eight at 24..31: lets a test damage a file and seal it.
void reseal(Bytes& b) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i >= 24 && i < 32) continue;
        h = (h ^ b[i]) * 1099511628211ull;
    }
    for (int i = 0; i < 8; ++i) b[24 + i] = static_cast<std::uint8_t>(h >> (8 * i));
}

void putU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void putF32(Bytes& b, std::size_t at, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    putU32(b, at, bits);
}

std::string loadError(const Bytes& bytes) {
    Scene s;
    try {
        meshFromBytes(bytes.data(), bytes.size(), s.mesh, s.agent);
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(s.mesh.cellCount(), 0u) << "changed before the check";
        EXPECT_EQ(s.agent.agentMesh(), nullptr) << "changed before the check";
        return error.what();
    }
    return "accepted";
}

// Where things lie in the bytes of the two-cell square with an agent that went to B.
constexpr std::size_t kCellsAt = 36;       // after the header and the cell count
constexpr std::size_t kCellSize = 48;
constexpr std::size_t kAgentAt = kCellsAt + 2 * kCellSize;
constexpr std::size_t kActiveAt = kAgentAt + 1 + 4 + 12 + 12 + 4;
constexpr std::size_t kPathAt = kActiveAt + 1 + 4;  // no records: the has-a-path flag
// The off-mesh links' section of a mesh without links: the next id and the count.
constexpr std::size_t kNoLinksBytes = 8;
// The section of the tags, counted from the end: the linked byte and three bytes per cell, then
// the links' section.
constexpr std::size_t kTagsFromEnd = 1 + 2 * 3 + kNoLinksBytes;
// File bytes of one off-mesh link, and where its fields lie in them.
constexpr std::size_t kLinkBytes = 72;
constexpr std::size_t kLinkStart = 4, kLinkRadius = 28, kLinkBoth = 32, kLinkCost = 36, kLinkStartCell = 40,
                      kLinkPlacedStart = 44;

Bytes twoCellBytes() {
    Scene s;
    testmesh::buildTwoCells(s.mesh);
    s.agent.placeOnMesh(&s.mesh, vector3(2, 2, 0), nullptr);
    s.agent.goTo(vector3(8, 8, 0), s.mesh.getCell(1));
    return meshToBytes(s.mesh, s.agent);
}

TEST(MeshStore, ForeignAndShortInputIsNotMeshData) {
    const Bytes valid = twoCellBytes();
    const std::vector<Bytes> inputs = {
        {},
        Bytes(valid.begin(), valid.begin() + 31),
        {'P', 'K', 3, 4, 20, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        Bytes(valid.size(), 0),
    };
    for (const Bytes& input : inputs) EXPECT_EQ(loadError(input), kNotMeshData) << input.size();
    Bytes otherVersion = valid;
    putU32(otherVersion, 8, 4);
    reseal(otherVersion);
    EXPECT_EQ(loadError(otherVersion), kNotMeshData);
}

TEST(MeshStore, EveryTruncationFlipAndExtraByteIsCaught) {
    const Bytes valid = twoCellBytes();
    ASSERT_EQ(loadError(valid), "accepted");
    for (std::size_t n = 32; n < valid.size(); ++n) {
        EXPECT_EQ(loadError(Bytes(valid.begin(), valid.begin() + n)), kDamagedMeshData) << n;
    }
    Bytes longer = valid;
    longer.push_back(0);
    EXPECT_EQ(loadError(longer), kDamagedMeshData);
    // Every single flipped bit past the magic: caught by the checks or the checksum.
    for (std::size_t i = 8; i < valid.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes flipped = valid;
            flipped[i] ^= static_cast<std::uint8_t>(1u << bit);
            const std::string error = loadError(flipped);
            EXPECT_TRUE(error == kDamagedMeshData || (i < 12 && error == kNotMeshData)) << i << error;
        }
    }
}

TEST(MeshStore, SealedButInconsistentDataIsDamaged) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const Bytes valid = twoCellBytes();
    // Cell A is (0,0,0), (0,10,0), (10,0,0); its side 1 joins B (cell 1).
    const std::size_t linksOfA = kCellsAt + 36;
    struct Row {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    const Row rows[] = {
        {"flags set", [](Bytes& b) { b[12] = 1; }},
        {"a cell count the bytes cannot hold", [](Bytes& b) { putU32(b, 32, 0xffffffffu); }},
        {"one cell fewer than there are", [](Bytes& b) { putU32(b, 32, 1); }},
        {"NaN corner", [](Bytes& b) { putF32(b, kCellsAt + 4, kNaN); }},
        {"two equal corners", [](Bytes& b) { putF32(b, kCellsAt + 16, 0.0f); }},
        {"cell too large to measure", [](Bytes& b) { putF32(b, kCellsAt + 16, 3e19f); }},
        {"link past the last cell", [=](Bytes& b) { putU32(b, linksOfA + 4, 2); }},
        {"link below -1", [=](Bytes& b) { putU32(b, linksOfA + 4, 0xfffffffeu); }},
        // A's side 0 runs from (0,0) to (0,10); B has no corner (0,0).
        {"link across a side the cells do not share", [=](Bytes& b) { putU32(b, linksOfA, 1); }},
        {"a side linked to its own cell", [=](Bytes& b) { putU32(b, linksOfA + 4, 0); }},
        {"on a mesh but in no cell", [](Bytes& b) { putU32(b, kAgentAt + 1, 0xffffffffu); }},
        {"NaN in the agent's position", [](Bytes& b) { putF32(b, kAgentAt + 5, kNaN); }},
        {"agent far outside its cell", [](Bytes& b) { putF32(b, kAgentAt + 9, 1e30f); }},
        {"infinite height of the agent", [](Bytes& b) { putF32(b, kAgentAt + 13, kInf); }},
        {"infinite velocity", [](Bytes& b) { putF32(b, kAgentAt + 17, -kInf); }},
        {"NaN speed", [](Bytes& b) { putF32(b, kAgentAt + 29, kNaN); }},
        {"negative speed", [](Bytes& b) { putF32(b, kAgentAt + 29, -1.0f); }},
        {"NaN in a start waypoint", [](Bytes& b) { putF32(b, kPathAt + 1 + 8, kNaN); }},
        {"start waypoint far from its cell", [](Bytes& b) { putF32(b, kPathAt + 1, 1e30f); }},
        {"agent cell past the last", [](Bytes& b) { putU32(b, kAgentAt + 1, 2); }},
        {"flag that is neither 0 nor 1", [](Bytes& b) { b[kActiveAt] = 2; }},
        {"records the bytes cannot hold", [](Bytes& b) { putU32(b, kActiveAt + 1, 0x10000000u); }},
        {"start waypoint in no cell", [](Bytes& b) { putU32(b, kPathAt + 1 + 12, 0xffffffffu); }},
        {"waypoint count past the bytes", [](Bytes& b) { putU32(b, kPathAt + 1 + 32, 1000); }},
        {"next waypoint past the end", [](Bytes& b) { putU32(b, b.size() - kTagsFromEnd - 4, 9); }},
        {"linked byte neither 0 nor 1", [](Bytes& b) { b[b.size() - kTagsFromEnd] = 2; }},
        {"never linked, yet with links", [](Bytes& b) { b[b.size() - kTagsFromEnd] = 0; }},
        {"a cell's flags cut short",
         [](Bytes& b) {
             b.erase(b.end() - static_cast<std::ptrdiff_t>(kNoLinksBytes) - 1);
             putU32(b, 16, static_cast<std::uint32_t>(b.size()));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes bytes = valid;
        row.damage(bytes);
        ASSERT_NE(bytes, valid);
        reseal(bytes);
        EXPECT_EQ(loadError(bytes), kDamagedMeshData);
    }
    // The offsets above are where the format puts things: the same edits of nothing damage nothing.
    Bytes resealed = valid;
    reseal(resealed);
    EXPECT_EQ(resealed, valid);
}

/// The two-cell square with one link from (2, 2) in A to (8, 8) in B, placed where it was given.
Bytes twoCellBytesWithALink() {
    Scene s;
    testmesh::buildTwoCells(s.mesh);
    NavOffMeshLink link;
    link.start = link.placedStart = vector3(2, 2, 0);
    link.end = link.placedEnd = vector3(8, 8, 0);
    link.startCell = 0;
    link.endCell = 1;
    link.cost = 9.0f;
    s.mesh.offMeshLinksToChange().add(link);
    return meshToBytes(s.mesh, s.agent);
}

TEST(MeshStore, SealedButInconsistentLinksAreDamaged) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const Bytes valid = twoCellBytesWithALink();
    ASSERT_EQ(loadError(valid), "accepted");
    const std::size_t at = valid.size() - kLinkBytes;
    struct Row {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    const Row rows[] = {
        {"an id not below the next one", [=](Bytes& b) { putU32(b, at, 1); }},
        {"a next id past the range of ids", [=](Bytes& b) { putU32(b, at - 8, 0x80000000u); }},
        {"a link count the bytes cannot hold", [=](Bytes& b) { putU32(b, at - 4, 2); }},
        {"a NaN start", [=](Bytes& b) { putF32(b, at + kLinkStart, kNaN); }},
        {"a negative radius", [=](Bytes& b) { putF32(b, at + kLinkRadius, -1.0f); }},
        {"a bidirectional byte neither 0 nor 1", [=](Bytes& b) { b[at + kLinkBoth] = 2; }},
        {"a cost below the ground distance", [=](Bytes& b) { putF32(b, at + kLinkCost, 8.0f); }},
        {"an infinite cost", [=](Bytes& b) { putF32(b, at + kLinkCost, kInf); }},
        {"a start cell past the last", [=](Bytes& b) { putU32(b, at + kLinkStartCell, 2); }},
        {"a placed start beyond the radius", [=](Bytes& b) { putF32(b, at + kLinkPlacedStart, 2.5f); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes bytes = valid;
        row.damage(bytes);
        ASSERT_NE(bytes, valid);
        reseal(bytes);
        EXPECT_EQ(loadError(bytes), kDamagedMeshData);
    }
}

TEST(MeshStore, LinksComeBackAndSecondVersionFilesLoadWithNone) {
    const Bytes bytes = twoCellBytesWithALink();
    std::unique_ptr<Scene> copy = restore(bytes);
    ASSERT_EQ(copy->mesh.offMeshLinks().size(), 1u);
    const NavOffMeshLink& link = copy->mesh.offMeshLinks().all()[0];
    EXPECT_EQ(link.id, 0);
    EXPECT_EQ(link.end, vector3(8, 8, 0));
    EXPECT_EQ(link.endCell, 1u);
    EXPECT_EQ(link.cost, 9.0f);
    EXPECT_EQ(copy->mesh.offMeshLinks().nextId(), 1);
    EXPECT_EQ(meshToBytes(copy->mesh, copy->agent), bytes);

    // Without the links' section, as the second version wrote it.
    const Bytes plain = twoCellBytes();
    Bytes second(plain.begin(), plain.end() - kNoLinksBytes);
    putU32(second, 8, 2);
    putU32(second, 16, static_cast<std::uint32_t>(second.size()));
    reseal(second);
    copy = restore(second);
    EXPECT_TRUE(copy->mesh.offMeshLinks().empty());
    EXPECT_EQ(copy->mesh.offMeshLinks().nextId(), 0);
    EXPECT_EQ(meshToBytes(copy->mesh, copy->agent), plain);
}

TEST(MeshStore, AgentOffTheMeshMayKeepACell) {
    // placeOnMesh with no mesh keeps the cell it was given.
    Scene s;
    testmesh::buildTwoCells(s.mesh);
    s.agent.placeOnMesh(nullptr, vector3(1, 1, 0), s.mesh.getCell(1));
    std::unique_ptr<Scene> copy = restore(meshToBytes(s.mesh, s.agent));
    EXPECT_EQ(copy->agent.agentMesh(), nullptr);
    EXPECT_EQ(copy->agent.agentCell(), copy->mesh.getCell(1));
}

// --- areas and flags

TEST(MeshStore, AreasAndFlagsComeBackAndFirstVersionFilesLoadWithTheDefaults) {
    Scene s;
    testmesh::buildTwoCells(s.mesh);
    const std::uint32_t cells[] = {1};
    const std::uint8_t areas[] = {200};
    const std::uint16_t flags[] = {0x8001};
    s.mesh.setCellAreas(cells, areas, 1);
    s.mesh.setCellFlags(cells, flags, 1);
    const Bytes bytes = meshToBytes(s.mesh, s.agent);
    std::unique_ptr<Scene> copy = restore(bytes);
    EXPECT_EQ(copy->mesh.cellTags().area(0), 0);
    EXPECT_EQ(copy->mesh.cellTags().flags(0), 1);
    EXPECT_EQ(copy->mesh.cellTags().area(1), 200);
    EXPECT_EQ(copy->mesh.cellTags().flags(1), 0x8001);
    EXPECT_EQ(meshToBytes(copy->mesh, copy->agent), bytes);

    // The same file as the first version wrote it: no last section.
    Bytes first(bytes.begin(), bytes.end() - kTagsFromEnd);
    putU32(first, 8, 1);
    putU32(first, 16, static_cast<std::uint32_t>(first.size()));
    reseal(first);
    copy = restore(first);
    ASSERT_EQ(copy->mesh.cellCount(), 2u);
    EXPECT_EQ(copy->mesh.getCell(0)->link(1), copy->mesh.getCell(1));
    EXPECT_EQ(copy->mesh.cellTags().area(1), 0);
    EXPECT_EQ(copy->mesh.cellTags().flags(1), 1);
    Scene plain;
    testmesh::buildTwoCells(plain.mesh);
    EXPECT_EQ(meshToBytes(copy->mesh, copy->agent), meshToBytes(plain.mesh, plain.agent));
}

}  // namespace
