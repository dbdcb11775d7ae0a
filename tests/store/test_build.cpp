// addCells: the same cells as one addCell per triangle, and every refusal before any change.
#include "mesh/NavMeshCore.h"
#include "store/NavMeshBuild.h"
#include "tests/support/test_meshes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

/// The triangles as NavMeshProxy::addCell takes them one at a time: each corner narrowed from
/// the double the caller holds, two equal corners skipping the triangle.
NavMeshCore& addOneByOne(NavMeshCore& mesh, const std::vector<double>& vertices,
                         const std::vector<std::int64_t>& triangles) {
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        vector3 p[3];
        for (int k = 0; k < 3; ++k) {
            const double* v = &vertices[3 * static_cast<std::size_t>(triangles[t + k])];
            p[k] = vector3(static_cast<float>(v[0]), static_cast<float>(v[1]),
                           static_cast<float>(v[2]));
        }
        if (p[0] != p[1] && p[1] != p[2] && p[2] != p[0]) mesh.addCell(p[0], p[1], p[2]);
    }
    return mesh;
}

void expectSameCells(const NavMeshCore& expected, const NavMeshCore& actual) {
    ASSERT_EQ(actual.cellCount(), expected.cellCount());
    for (std::uint32_t i = 0; i < expected.cellCount(); ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(actual.getCell(i)->vertex(k), expected.getCell(i)->vertex(k)) << i;
            const int linked = testmesh::cellIndex(actual, actual.getCell(i)->link(k));
            EXPECT_EQ(linked, testmesh::cellIndex(expected, expected.getCell(i)->link(k))) << i;
        }
        EXPECT_EQ(actual.getCell(i)->centroid(), expected.getCell(i)->centroid()) << i;
    }
}

// A 3 x 2 grid of unit squares at height 0.1 (not a float: narrowing matters), the vertex rows
// (i, j) at index j * 4 + i, plus vertex 12 = 1 + 1e-9 (the same float as vertex 1's x = 1)
// and vertex 13 = (1, 0, 0.1) again, so triangles naming them meet equal corners.
std::vector<double> gridVertices() {
    std::vector<double> v;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 4; ++i) v.insert(v.end(), {double(i), double(j), 0.1});
    }
    v.insert(v.end(), {1.0 + 1e-9, 0.0, 0.1});
    v.insert(v.end(), {1.0, 0.0, 0.1});
    return v;
}

std::vector<std::int64_t> gridTriangles() {
    std::vector<std::int64_t> t;
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 3; ++i) {
            const std::int64_t ll = j * 4 + i;
            t.insert(t.end(), {ll, ll + 4, ll + 1, ll + 1, ll + 4, ll + 5});
        }
    }
    // Two equal corners after narrowing (vertex 12 and vertex 1), then two equal rows.
    t.insert(t.end(), {12, 5, 1, 13, 1, 4});
    // Counter-clockwise and collinear triangles are the caller's business: kept.
    t.insert(t.end(), {0, 1, 4, 0, 1, 2});
    return t;
}

TEST(AddCells, AddsTheCellsOneAddCellPerTriangleWouldAddInTheSameOrder) {
    const std::vector<double> vertices = gridVertices();
    const std::vector<std::int64_t> triangles = gridTriangles();
    NavMeshCore actual;
    actual.addCell(vector3(9, 9, 9), vector3(9, 10, 9), vector3(10, 9, 9));
    const std::uint32_t count =
        addCells(actual, vertices.data(), vertices.size() / 3, triangles.data(), triangles.size() / 3);
    // 12 grid cells, 2 of the 4 extra triangles kept, plus the cell that was there.
    EXPECT_EQ(count, 15u);

    NavMeshCore reference;
    reference.addCell(vector3(9, 9, 9), vector3(9, 10, 9), vector3(10, 9, 9));
    addOneByOne(reference, vertices, triangles);
    reference.linkCells();
    actual.linkCells();
    expectSameCells(reference, actual);
}

TEST(AddCells, EveryIndexAndCoordinateTypeGivesTheSameCells) {
    const std::vector<double> vertices = gridVertices();
    const std::vector<std::int64_t> triangles = gridTriangles();
    NavMeshCore expected;
    addOneByOne(expected, vertices, triangles);

    // float vertices are already narrowed; the same floats come out.
    const std::vector<float> narrow(vertices.begin(), vertices.end());
    const std::vector<std::int32_t> i32(triangles.begin(), triangles.end());
    const std::vector<std::uint32_t> u32(triangles.begin(), triangles.end());
    const std::vector<std::uint64_t> u64(triangles.begin(), triangles.end());
    const std::size_t v = vertices.size() / 3, t = triangles.size() / 3;
    NavMeshCore meshes[4];
    addCells(meshes[0], narrow.data(), v, i32.data(), t);
    addCells(meshes[1], vertices.data(), v, u32.data(), t);
    addCells(meshes[2], narrow.data(), v, u64.data(), t);
    addCells(meshes[3], narrow.data(), v, triangles.data(), t);
    for (NavMeshCore& mesh : meshes) expectSameCells(expected, mesh);
}

TEST(AddCells, RefusesTheFirstFaultyTriangleAndLeavesTheMeshAsItWas) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        std::vector<double> vertices;
        std::vector<std::int64_t> triangles;
        bool indexError;
        std::string message;
    };
    const std::vector<double> square = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0};
    auto withVertex = [&square](double x, double y, double z) {
        std::vector<double> v = square;
        v.insert(v.end(), {x, y, z});
        return v;
    };
    const Row rows[] = {
        {"index past the end", square, {0, 1, 2, 2, 1, 4}, true,
         "triangle 1 refers to vertex 4 of 4"},
        {"negative index", square, {0, 1, 2, 2, -1, 3}, true, "triangle 1 refers to vertex -1 of 4"},
        {"index error before a later non-finite corner", withVertex(kNaN, 0, 0),
         {0, 1, 7, 4, 1, 2}, true, "triangle 0 refers to vertex 7 of 5"},
        {"NaN corner", withVertex(0, kNaN, 0), {0, 1, 2, 2, 1, 4}, false,
         "cell corners must be finite"},
        {"infinite corner", withVertex(0, 0, -kInf), {0, 1, 2, 4, 1, 2}, false,
         "cell corners must be finite"},
        // 1e39 is a finite double but narrows to an infinite float.
        {"double beyond the float range", withVertex(1e39, 0, 0), {0, 1, 2, 4, 1, 2}, false,
         "cell corners must be finite"},
        // Non-finite counts even for a triangle that two equal corners would skip.
        {"non-finite corner of a skipped triangle", withVertex(kInf, 0, 0), {4, 4, 1, 0, 1, 2}, false,
         "cell corners must be finite"},
        {"cell too large", withVertex(0, 2e19, 0), {0, 1, 2, 0, 4, 2}, false,
         "cell is too large to measure"},
        // Vertex 4 is used by no triangle, so its NaN is no fault; the index is.
        {"unused non-finite vertex", withVertex(kNaN, kNaN, kNaN), {0, 1, 2, 2, 1, 3, 9, 0, 0},
         true, "triangle 2 refers to vertex 9 of 5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NavMeshCore mesh;
        testmesh::buildTwoCells(mesh);
        const vector3 firstCorner = mesh.getCell(1)->vertex(2);
        try {
            addCells(mesh, row.vertices.data(), row.vertices.size() / 3, row.triangles.data(),
                     row.triangles.size() / 3);
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& error) {
            EXPECT_TRUE(row.indexError);
            EXPECT_EQ(error.what(), row.message);
        } catch (const std::invalid_argument& error) {
            EXPECT_FALSE(row.indexError);
            EXPECT_EQ(error.what(), row.message);
        }
        EXPECT_EQ(mesh.cellCount(), 2u);
        EXPECT_EQ(mesh.getCell(1)->vertex(2), firstCorner);
    }
}

TEST(AddCells, AnEmptyBatchAddsNothing) {
    NavMeshCore mesh;
    testmesh::buildTwoCells(mesh);
    EXPECT_EQ((addCells<double, std::int64_t>(mesh, nullptr, 0, nullptr, 0)), 2u);
}

}  // namespace
