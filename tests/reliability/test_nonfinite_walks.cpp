// Walks over the mesh end even on points that are NaN or infinite. The Python layer refuses
// such points, but the C++ core can be handed them directly: a NaN end point makes every side
// test answer "on the line" and every crossing "outside", so a motion walk classifies
// NoRelationship for ever, and since NaN never equals itself its states never repeat either.
// Only the cap on classifications ends it: the NaN-target motion and the NaN-velocity and
// non-finite-step agent cases hang without that cap (the harness gives every test a time
// limit). The infinite targets and the NaN-cornered cell pin that the other walks end too.
#include "agent/NavAgent.h"
#include "mesh/NavCell.h"
#include "mesh/NavMeshCore.h"
#include "mesh/NavPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kHuge = std::numeric_limits<float>::max();

/// The two cells A and B joined across A's side 1, both clockwise (x right, y up).
class TwoCells : public ::testing::Test {
protected:
    void SetUp() override {
        mesh.addCell(vector3(0, 0, 0), vector3(0, 10, 0), vector3(10, 0, 0));
        mesh.addCell(vector3(10, 0, 0), vector3(0, 10, 0), vector3(10, 10, 0));
        mesh.linkCells();
        a = mesh.getCell(0);
        b = mesh.getCell(1);
    }
    bool isMeshCell(const NavCell* cell) const { return cell == a || cell == b; }

    NavMeshCore mesh;
    NavCell* a = nullptr;
    NavCell* b = nullptr;
};

TEST_F(TwoCells, MotionTowardANaNTargetStopsOnItsStartingPoint) {
    const vector3 targets[] = {
        {kNaN, 3.0f, 0.0f}, {3.0f, kNaN, 0.0f}, {kNaN, kNaN, 0.0f}, {kNaN, kNaN, kNaN}};
    for (const vector3& target : targets) {
        vector3 end = target;
        NavCell* endCell = nullptr;
        mesh.resolveMotion(vector3(3, 3, 0), a, end, endCell);
        EXPECT_EQ(endCell, a);
        EXPECT_EQ(end.x, 3.0f);
        EXPECT_EQ(end.y, 3.0f);
        EXPECT_EQ(end.z, 0.0f);
    }
}

TEST_F(TwoCells, MotionTowardInfiniteOrHugeTargetsEndsInACellOfTheMesh) {
    const float values[] = {kInf, -kInf, kHuge, -kHuge, 5.0f};
    for (float x : values) {
        for (float y : values) {
            for (NavCell* start : {a, b}) {
                vector3 end(x, y, 0.0f);
                NavCell* endCell = nullptr;
                mesh.resolveMotion(start->centroid(), start, end, endCell);
                EXPECT_TRUE(isMeshCell(endCell)) << x << ", " << y;
            }
        }
    }
}

TEST_F(TwoCells, NothingIsInSightAtANaNPoint) {
    const vector3 points[] = {{kNaN, 8.0f, 0.0f}, {8.0f, kNaN, 0.0f}, {kNaN, kNaN, kNaN}};
    for (const vector3& p : points) {
        EXPECT_FALSE(mesh.hasLineOfSight(a, vector3(3, 3, 0), p));
        EXPECT_FALSE(mesh.hasLineOfSight(b, vector3(8, 8, 0), p));
    }
}

TEST_F(TwoCells, AnAgentWithANaNVelocityStaysWhereItStands) {
    NavAgent agent;
    agent.placeOnMesh(&mesh, vector3(3, 3, 0), nullptr);
    agent.addVelocity(vector3(kNaN, kNaN, 0.0f));
    agent.update(0.1f);
    EXPECT_EQ(agent.agentCell(), a);
    EXPECT_EQ(agent.position().x, 3.0f);
    EXPECT_EQ(agent.position().y, 3.0f);
}

TEST_F(TwoCells, AFollowingAgentEndsEveryStepWhateverItsTimeStep) {
    const float steps[] = {kNaN, kInf, -kInf, kHuge, -kHuge};
    for (float dt : steps) {
        NavAgent agent;
        agent.placeOnMesh(&mesh, vector3(2, 2, 0), nullptr);
        agent.goTo(b->centroid(), b);
        ASSERT_TRUE(agent.isActive());
        for (int i = 0; i < 8; ++i) {
            agent.update(dt);
            EXPECT_TRUE(isMeshCell(agent.agentCell())) << dt;
        }
    }
}

/// A cell with a NaN corner has NaN normals on the two sides that meet there, so no point is
/// ever strictly outside those: its column is the half-plane inside its third side and, added
/// first, it wins point location over the real cells there and far beyond them. Searches,
/// sight tests, motion and an agent on such a mesh still end.
TEST(NaNCornerCell, WinsPointLocationAndEveryWalkFromItEnds) {
    NavMeshCore mesh;
    mesh.addCell(vector3(kNaN, 0, 0), vector3(0, 10, 0), vector3(10, 0, 0));
    mesh.addCell(vector3(0, 0, 0), vector3(0, 10, 0), vector3(10, 0, 0));
    mesh.addCell(vector3(10, 0, 0), vector3(0, 10, 0), vector3(10, 10, 0));
    mesh.linkCells();
    NavCell* nanCell = mesh.getCell(0);
    NavCell* b = mesh.getCell(2);
    EXPECT_EQ(mesh.findClosestCell(vector3(3, 3, 0)), nanCell);
    EXPECT_EQ(mesh.findClosestCell(vector3(-50, -50, 0)), nanCell);
    EXPECT_EQ(mesh.findClosestCell(vector3(8, 8, 0)), b);

    NavPath path;
    mesh.buildPath(path, nanCell, vector3(3, 3, 0), b, vector3(8, 8, 0));
    mesh.hasLineOfSight(nanCell, vector3(3, 3, 0), vector3(8, 8, 0));
    vector3 end(8, 8, 0);
    NavCell* endCell = nullptr;
    mesh.resolveMotion(vector3(3, 3, 0), nanCell, end, endCell);
    EXPECT_NE(endCell, nullptr);

    NavAgent agent;
    agent.placeOnMesh(&mesh, vector3(3, 3, 0), nullptr);
    agent.goTo(b->centroid(), b);
    for (int i = 0; i < 8; ++i) {
        agent.update(0.5f);
        EXPECT_NE(agent.agentCell(), nullptr);
    }
}

}  // namespace
