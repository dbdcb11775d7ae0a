// plane: the normal and distance built from a triangle, and the surface height at a ground
// position, including the degenerate and vertical planes that answer 0.
#include <gtest/gtest.h>

#include <cmath>

#include "math/plane.h"

namespace {

// Builds planes from three points and checks the normal, the stored distance and the height that
// heightAt() derives from them. setFromPoints() has to run first, since heightAt() answers from
// what it stored. The order of the points decides which way the normal faces, while the height
// does not depend on it. Planes whose normal has no z component give no unique height and answer
// 0.
TEST(PlaneFromPoints, ClockwiseFlatTriangleHasDownwardNormalAndZeroDistance) {
    plane p;
    const vector3 a(0, 0, 0), b(1, 0, 0), c(0, -1, 0);
    p.setFromPoints(a, b, c);
    EXPECT_EQ(p.normal, vector3(0, 0, -1));
    EXPECT_EQ(p.d, 0.0f);
    EXPECT_EQ(p.point, a);
    for (float x : {-3.0f, 0.0f, 0.5f, 10.0f}) {
        for (float y : {-2.0f, 0.0f, 7.0f}) EXPECT_EQ(p.heightAt(x, y), 0.0f);
    }
}

TEST(PlaneFromPoints, WindingDecidesTheSignOfNormalZ) {
    plane clockwise;
    clockwise.setFromPoints(vector3(0, 0, 3), vector3(0, 1, 3), vector3(1, 0, 3));
    EXPECT_LT(clockwise.normal.z, 0.0f);
    plane counterclockwise;
    counterclockwise.setFromPoints(vector3(0, 0, 3), vector3(1, 0, 3), vector3(0, 1, 3));
    EXPECT_GT(counterclockwise.normal.z, 0.0f);
    // A point on the plane satisfies dot(normal, p) + d = 0; with normal (0, 0, 1) and z = 3 that
    // makes d = -3.
    EXPECT_EQ(counterclockwise.d, -3.0f);
}

TEST(PlaneHeight, TiltedTriangleGivesOneAndAHalfAtItsMiddle) {
    plane p;
    p.setFromPoints(vector3(0, 0, 1), vector3(1, 0, 1), vector3(0, -1, 2));
    // The plane is z = 1 - y, so y = -0.5 gives 1.5, the midpoint of the second and third
    // vertices.
    EXPECT_FLOAT_EQ(p.heightAt(0.5f, -0.5f), 1.5f);
    EXPECT_FLOAT_EQ(p.normal.length(), 1.0f);
}

TEST(PlaneHeight, EveryVertexLiesOnItsOwnPlane) {
    struct Triangle {
        vector3 a, b, c;
    };
    const Triangle triangles[] = {
        {{0, 0, 1}, {1, 0, 1}, {0, -1, 2}},
        {{2, 3, -4}, {7, 1, 0.5f}, {4, -6, 9}},
        {{-10, -10, 0}, {-10, 10, 20}, {10, -10, 5}},
        {{100, 200, 3}, {101, 200, 3.25f}, {100, 201, 2.5f}},
    };
    for (const Triangle& t : triangles) {
        plane p;
        p.setFromPoints(t.a, t.b, t.c);
        for (const vector3& v : {t.a, t.b, t.c}) {
            // The tolerance grows with the height, since float error does: for z = 9 it is 1e-3.
            EXPECT_NEAR(p.heightAt(v.x, v.y), v.z, 1e-4f * (1.0f + std::fabs(v.z)))
                << v.x << "," << v.y;
            EXPECT_NEAR(dot(p.normal, v) + p.d, 0.0f, 1e-3f);
        }
    }
}

TEST(PlaneHeight, DegenerateAndVerticalPlanesAnswerZero) {
    struct Row {
        const char* name;
        vector3 a, b, c;
        bool zeroNormal;
    };
    const Row rows[] = {
        {"collinear", {0, 0, 5}, {1, 1, 6}, {2, 2, 7}, true},
        {"coincident", {3, 3, 3}, {3, 3, 3}, {3, 3, 3}, true},
        {"vertical through y=2", {0, 2, 0}, {1, 2, 0}, {0, 2, 1}, false},
        {"vertical through x=-1", {-1, 0, 4}, {-1, 5, 4}, {-1, 0, 9}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        plane p;
        p.setFromPoints(row.a, row.b, row.c);
        // heightAt() would have to divide by this component, so exact zero is what selects the
        // answer 0.
        EXPECT_EQ(p.normal.z, 0.0f);
        // Separates two causes: coinciding or collinear points leave no normal at all, while a
        // vertical plane has a horizontal one.
        EXPECT_EQ(p.normal.isZero(), row.zeroNormal);
        for (float x : {-1.0f, 0.0f, 2.5f}) {
            for (float y : {-4.0f, 2.0f}) EXPECT_EQ(p.heightAt(x, y), 0.0f);
        }
    }
}

}  // namespace
