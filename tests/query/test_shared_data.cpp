// The data queries share per mesh version (NavMeshShared): a second query on a mesh makes
// nothing and answers as the first; a query with data of its own, and one whose search state is
// fresh for every pair, answer alike; changes of the cells, links, areas and flags make new data
// whose answers are those of a query made afresh, while a reader of the old data keeps it whole;
// many threads asking first at once make each part once. And the search state's table against a
// plain map.
#include "query/NavMeshShared.h"
#include "query/NavQuery.h"
#include "query/NavStampedMap.h"
#include "query/NavSurface.h"
#include "query/NavWorkerPool.h"

#include "tests/support/surface_meshes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

/// The same points bit for bit (memcmp may not be given the null data of an empty vector).
bool samePoints(const std::vector<vector3>& a, const std::vector<vector3>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(vector3)) == 0);
}

/// Everything a run of calls answered, bit for bit comparable.
struct Answers {
    std::vector<std::int8_t> status;
    std::vector<float> coordinates;
    void add(NavPathStatus s, const std::vector<vector3>& points) {
        status.push_back(static_cast<std::int8_t>(s));
        coordinates.push_back(static_cast<float>(points.size()));
        for (const vector3& p : points) coordinates.insert(coordinates.end(), {p.x, p.y, p.z});
    }
    void add(const vector3& p) { coordinates.insert(coordinates.end(), {p.x, p.y, p.z}); }
    bool operator==(const Answers& o) const {
        return status == o.status && coordinates.size() == o.coordinates.size() &&
               std::memcmp(coordinates.data(), o.coordinates.data(), coordinates.size() * sizeof(float)) == 0;
    }
};

/// A filter that leaves out the cells of flags bit 2.
NavFilter withoutBit2() {
    NavFilter filter;
    filter.exclude = 2;
    return filter;
}

/// Random pairs of points on the mesh's walkable cells, the same for a seed.
void pairsOf(const NavMeshCore& mesh, std::uint32_t seed, std::size_t n, std::vector<vector3>& a, std::vector<vector3>& b) {
    std::mt19937 rng(seed);
    a.clear();
    b.clear();
    for (std::size_t i = 0; i < n; ++i) {
        a.push_back(surfacemesh::randomPointIn(*surfacemesh::randomWalkableCell(mesh, rng), rng));
        b.push_back(surfacemesh::randomPointIn(*surfacemesh::randomWalkableCell(mesh, rng), rng));
    }
}

/// findPath, shortestPath and disc paths with and without a filter, filtered placement and random
/// points: every kind of shared data is read.
Answers askEverything(NavQuery& q, const std::vector<vector3>& a, const std::vector<vector3>& b) {
    Answers out;
    std::vector<vector3> points;
    const NavFilter plain;
    const NavFilter filtered = withoutBit2();
    for (const NavFilter* filter : {&plain, &filtered}) {
        q.prepareSurface(*filter);
        for (std::size_t i = 0; i < a.size(); ++i) {
            out.add(q.findPath(0, *filter, a[i], b[i], points), points);
            out.add(q.shortestPath(0, *filter, a[i], b[i], points), points);
            out.add(q.placePoint(a[i]).point);
        }
        q.prepareClearance();
        for (std::size_t i = 0; i < a.size(); i += 4) {
            out.add(q.discPath(0, *filter, a[i], b[i], NavDisc{0.2, 0.002, 1e30}, points), points);
        }
        NavRandom random(7);
        vector3 p;
        for (int k = 0; k < 10; ++k) {
            if (q.randomPoint(random, NavIslands::kNone, p)) out.add(p);
        }
    }
    return out;
}

/// Flags bit 2 on about a fifth of the cells, areas 0..3, the same for a seed.
void tagCells(NavMeshCore& mesh, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> cells;
    std::vector<std::uint16_t> flags;
    std::vector<std::uint8_t> areas;
    for (std::uint32_t c = 0; c < mesh.cellCount(); ++c) {
        cells.push_back(c);
        flags.push_back(surfacemesh::chance(rng, 0.2) ? 3 : 1);
        areas.push_back(static_cast<std::uint8_t>(surfacemesh::below(rng, 4)));
    }
    mesh.setCellFlags(cells.data(), flags.data(), cells.size());
    mesh.setCellAreas(cells.data(), areas.data(), cells.size());
}

TEST(SharedData, ASecondQueryMakesNothingAndAnswersAsTheFirstAndAsAQueryWithDataOfItsOwn) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        NavMeshCore mesh;
        surfacemesh::buildPillarRooms(mesh, seed);
        tagCells(mesh, seed);
        std::vector<vector3> a, b;
        pairsOf(mesh, seed, 40, a, b);
        auto shared = std::make_shared<NavMeshShared>(mesh);
        NavQuery first(shared);
        const Answers expected = askEverything(first, a, b);
        const std::uint64_t made = shared->buildCount();
        EXPECT_GE(made, 8u);  // two surfaces with their parts, the version's parts
        NavQuery second(shared);
        EXPECT_TRUE(askEverything(second, a, b) == expected);
        EXPECT_EQ(shared->buildCount(), made) << "the second query made data of its own";
        NavQuery own(mesh);
        EXPECT_TRUE(askEverything(own, a, b) == expected);
        EXPECT_NE(&own.sharedData()->mesh(), nullptr);
        EXPECT_EQ(shared->buildCount(), made);
    }
}

TEST(SharedData, SearchStateReusedFromPairToPairAnswersAsFreshStateDoes) {
    // One query's workers keep their tables from pair to pair; a stale entry read as this
    // search's would change a path. A query made for each pair starts from nothing.
    for (std::uint32_t seed = 11; seed <= 16; ++seed) {
        SCOPED_TRACE(seed);
        NavMeshCore mesh;
        if (seed % 2 == 0) {
            surfacemesh::buildPillarRooms(mesh, seed);
        } else {
            surfacemesh::buildCorridor(mesh, seed);
        }
        std::vector<vector3> a, b;
        pairsOf(mesh, seed, 60, a, b);
        auto shared = std::make_shared<NavMeshShared>(mesh);
        NavQuery reused(shared);
        reused.prepareSurface();
        std::vector<vector3> points, fresh;
        for (std::size_t i = 0; i < a.size(); ++i) {
            for (bool shortest : {false, true}) {
                NavQuery once(shared);
                once.prepareSurface();
                const NavPathStatus s = shortest ? reused.shortestPath(0, a[i], b[i], points) : reused.findPath(0, a[i], b[i], points);
                const NavPathStatus t = shortest ? once.shortestPath(0, a[i], b[i], fresh) : once.findPath(0, a[i], b[i], fresh);
                ASSERT_EQ(s, t) << "pair " << i;
                ASSERT_EQ(points.size(), fresh.size()) << "pair " << i;
                ASSERT_TRUE(samePoints(points, fresh)) << "pair " << i;
                // An end that cannot be placed leaves the figures of the search before.
                if (s == NavPathStatus::Unplaceable) continue;
                if (shortest) {
                    ASSERT_EQ(reused.lastExpansions(0), once.lastExpansions(0)) << "pair " << i;
                } else {
                    ASSERT_EQ(reused.lastCorridorCost(0), once.lastCorridorCost(0)) << "pair " << i;
                }
            }
        }
    }
}

TEST(SharedData, BatchesOnManyWorkersAnswerAsOneWorkerAndMakeThePartsOnce) {
    NavMeshCore mesh;
    surfacemesh::buildPillarRooms(mesh, 4);
    std::vector<vector3> a, b;
    pairsOf(mesh, 4, 300, a, b);
    auto shared = std::make_shared<NavMeshShared>(mesh);
    NavWorkerPool one(1), many(6);
    for (bool shortest : {false, true}) {
        NavQuery q1(shared), q6(shared);
        std::vector<vector3> p1, p6;
        std::vector<std::int64_t> o1, o6;
        std::vector<std::int8_t> s1(a.size()), s6(a.size());
        q6.surfacePathBatch(many, shortest, a.data(), b.data(), a.size(), p6, o6, s6.data());
        const std::uint64_t made = shared->buildCount();
        q1.surfacePathBatch(one, shortest, a.data(), b.data(), a.size(), p1, o1, s1.data());
        EXPECT_EQ(shared->buildCount(), made);
        EXPECT_EQ(s1, s6);
        EXPECT_EQ(o1, o6);
        ASSERT_EQ(p1.size(), p6.size());
        EXPECT_TRUE(samePoints(p1, p6));
    }
}

TEST(SharedData, ChangesOfCellsLinksAreasAndFlagsMakeNewDataAnsweringAsAFreshQuery) {
    NavMeshCore mesh;
    surfacemesh::buildPillarRooms(mesh, 8);
    std::vector<vector3> a, b;
    pairsOf(mesh, 8, 40, a, b);
    auto shared = std::make_shared<NavMeshShared>(mesh);
    NavQuery q(shared);
    askEverything(q, a, b);
    const std::shared_ptr<const NavSurfaceData> before = shared->surface(NavFilter());
    const std::int32_t piecesBefore = before->islands().islandCount();

    // Each step changes the mesh one way; after each, the shared query (and a second one made
    // before the change) answers as a query made on the changed mesh.
    const auto changes = std::vector<std::function<void()>>{
        [&] { tagCells(mesh, 81); },
        [&] {
            // Close a band of cells across the main room: flags 0 leave them out of the default filter.
            std::vector<std::uint32_t> cells;
            for (std::uint32_t c = 0; c < mesh.cellCount(); ++c) {
                const vector3 m = mesh.getCell(c)->centroid();
                if (m.x > 5.0f && m.x < 6.0f) cells.push_back(c);
            }
            std::vector<std::uint16_t> flags(cells.size(), 0);
            mesh.setCellFlags(cells.data(), flags.data(), cells.size());
        },
        [&] {
            // A bridge of two cells joins the room apart to the main one; link() joins them.
            mesh.addCell(vector3(20, 1, 0), vector3(40, 2, 0), vector3(40, 1, 0));
            mesh.addCell(vector3(20, 1, 0), vector3(20, 2, 0), vector3(40, 2, 0));
            mesh.linkCells();
        },
    };
    std::uint64_t made = shared->buildCount();
    NavQuery other(shared);
    askEverything(other, a, b);
    for (std::size_t k = 0; k < changes.size(); ++k) {
        SCOPED_TRACE(k);
        changes[k]();
        NavQuery fresh(mesh);
        const Answers expected = askEverything(fresh, a, b);
        EXPECT_TRUE(askEverything(q, a, b) == expected);
        EXPECT_GT(shared->buildCount(), made) << "no new data after the change";
        made = shared->buildCount();
        EXPECT_TRUE(askEverything(other, a, b) == expected);
        EXPECT_EQ(shared->buildCount(), made);
    }
    // The old data, still held, is whole and unchanged.
    EXPECT_EQ(before->islands().islandCount(), piecesBefore);
    EXPECT_EQ(before->usable().size(), static_cast<std::size_t>(mesh.cellCount() - 2));
    EXPECT_NE(shared->surface(NavFilter()).get(), before.get());
}

TEST(SharedData, ThreadsAskingFirstAtOnceMakeEachPartOnceAndAnswerAlike) {
    NavMeshCore mesh;
    surfacemesh::buildPillarRooms(mesh, 5);
    std::vector<vector3> a, b;
    pairsOf(mesh, 5, 30, a, b);
    NavQuery alone(mesh);
    const Answers expected = askEverything(alone, a, b);
    const std::uint64_t partsOfOne = alone.sharedData()->buildCount();

    auto shared = std::make_shared<NavMeshShared>(mesh);
    constexpr int kThreads = 6;
    std::vector<Answers> answers(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            NavQuery q(shared);
            answers[static_cast<std::size_t>(t)] = askEverything(q, a, b);
        });
    }
    for (std::thread& t : threads) t.join();
    for (const Answers& got : answers) EXPECT_TRUE(got == expected);
    EXPECT_EQ(shared->buildCount(), partsOfOne);
}

/// The pieces as a flood numbers them: from each allowed cell that holds points and has no piece
/// yet, in index order, over walkable sides.
std::vector<std::int32_t> floodedPieces(const NavMeshCore& mesh, const std::vector<std::uint8_t>& usable) {
    std::vector<std::int32_t> piece(mesh.cellCount(), NavIslands::kNone);
    std::int32_t count = 0;
    for (std::uint32_t first = 0; first < mesh.cellCount(); ++first) {
        if (piece[first] != NavIslands::kNone || usable[first] == 0 || !canHoldPoints(*mesh.getCell(first))) continue;
        std::vector<std::uint32_t> stack{first};
        piece[first] = count;
        while (!stack.empty()) {
            const NavCell& cell = *mesh.getCell(stack.back());
            stack.pop_back();
            for (int side = 0; side < 3; ++side) {
                const NavCell* next = walkableNeighbour(cell, side);
                if (next == nullptr || usable[next->index()] == 0 || piece[next->index()] != NavIslands::kNone) continue;
                piece[next->index()] = count;
                stack.push_back(next->index());
            }
        }
        ++count;
    }
    return piece;
}

TEST(SharedData, DataMadeOnManyWorkersEqualsDataMadeOnOneAndTheFloodsPieces) {
    // Large enough that the parts split into ranges for the workers; odd cells, flaps (third
    // cells on an edge) and holes make fans that wind twice, walls and many pieces.
    for (std::uint32_t seed = 21; seed <= 22; ++seed) {
        SCOPED_TRACE(seed);
        NavMeshCore mesh;
        std::mt19937 rng(seed);
        surfacemesh::RoomShape shape;
        shape.cols = 110;
        shape.rows = 80;
        shape.holes = 0.25;
        shape.jitter = seed % 2 == 0 ? 0.3 : 0.0;
        shape.slivers = 0.05;
        shape.oddCells = 0.2;
        shape.flaps = 0.03;
        surfacemesh::addRoom(mesh, rng, shape);
        mesh.linkCells();
        tagCells(mesh, seed);
        ASSERT_GT(mesh.cellCount(), 8192u);  // the ranges the workers take hold 8,192 cells
        NavWorkerPool pool(6);
        for (const NavFilter& filter : {NavFilter(), withoutBit2()}) {
            auto onOne = std::make_shared<NavMeshShared>(mesh);
            auto onMany = std::make_shared<NavMeshShared>(mesh);
            const auto one = onOne->surface(filter, nullptr);
            const auto many = onMany->surface(filter, &pool);
            many->polyanya(&pool);
            const std::vector<std::int32_t> flooded = floodedPieces(mesh, one->usable());
            ASSERT_EQ(one->usable(), many->usable());
            ASSERT_EQ(one->islands().islandCount(), many->islands().islandCount());
            for (std::uint32_t c = 0; c < mesh.cellCount(); ++c) {
                ASSERT_EQ(one->islands().islandOfCell(c), flooded[c]) << "cell " << c;
                ASSERT_EQ(many->islands().islandOfCell(c), flooded[c]) << "cell " << c;
                ASSERT_EQ(many->islands().walkableSides(c), one->islands().walkableSides(c));
                for (int side = 0; side < 3; ++side) ASSERT_EQ(many->islands().twinSide(c, side), one->islands().twinSide(c, side));
            }
            // The interval search over the data made on many workers, over the data made on one
            // and over data of its own (which floods its own pieces) takes the same steps.
            NavPolyanya own, fromOne, fromMany;
            own.prepare(mesh, filter.exclude == 0 ? nullptr : one->usable().data());
            fromOne.use(one->polyanya());
            fromMany.use(many->polyanya());
            std::vector<vector3> a, b;
            pairsOf(mesh, seed, 60, a, b);
            std::vector<vector3> p0, p1, p2;
            for (std::size_t i = 0; i < a.size(); ++i) {
                const NavCell* s = mesh.findClosestCell(a[i]);
                const NavCell* t = mesh.findClosestCell(b[i]);
                const vector3 from = nearestPointOfCell(*s, a[i]), to = nearestPointOfCell(*t, b[i]);
                const bool f0 = own.findShortest(mesh, s, from, t, to, p0);
                ASSERT_EQ(fromOne.findShortest(mesh, s, from, t, to, p1), f0) << "pair " << i;
                ASSERT_EQ(fromMany.findShortest(mesh, s, from, t, to, p2), f0) << "pair " << i;
                ASSERT_EQ(own.lastExpansions(), fromMany.lastExpansions()) << "pair " << i;
                ASSERT_EQ(p0.size(), p2.size());
                ASSERT_TRUE(samePoints(p0, p2)) << "pair " << i;
                ASSERT_TRUE(samePoints(p1, p2)) << "pair " << i;
            }
        }
    }
}

TEST(StampedMap, AnswersAsAPlainMapThroughGrowthAndClears) {
    std::mt19937 rng(3);
    NavStampedMap<std::int64_t> map;
    std::unordered_map<std::uint32_t, std::int64_t> plain;
    for (int round = 0; round < 200; ++round) {
        map.clear();
        plain.clear();
        // Some rounds stay small, some grow the table; keys sometimes dense, sometimes spread.
        const int steps = static_cast<int>(rng() % (round % 7 == 0 ? 5000 : 200));
        const std::uint32_t range = round % 3 == 0 ? 100u : 4000000000u;
        for (int i = 0; i < steps; ++i) {
            const std::uint32_t key = static_cast<std::uint32_t>(rng() % range);
            if (rng() % 3 == 0) {
                const std::int64_t* found = map.find(key);
                const auto it = plain.find(key);
                ASSERT_EQ(found != nullptr, it != plain.end());
                if (found != nullptr) {
                    ASSERT_EQ(*found, it->second);
                }
                continue;
            }
            bool fresh = false;
            std::int64_t& value = map.reach(key, -1, fresh);
            const bool plainFresh = plain.find(key) == plain.end();
            ASSERT_EQ(fresh, plainFresh);
            std::int64_t& other = plain.emplace(key, -1).first->second;
            ASSERT_EQ(value, other);
            value = other = static_cast<std::int64_t>(rng());
        }
        ASSERT_EQ(map.size(), plain.size());
        for (const auto& entry : plain) {
            const std::int64_t* found = map.find(entry.first);
            ASSERT_NE(found, nullptr);
            ASSERT_EQ(*found, entry.second);
        }
    }
}

}  // namespace
