// A door whose flags a writer thread toggles under the mesh's exclusive lock while reader threads
// run filtered path batches under the shared lock, as pathloom_ext's setters and batches do: every
// batch must equal, bit for bit, the batch run alone with the door in the state the batch saw.
// The thread-sanitized build runs this too, so an unguarded read of the flags is reported even
// when the answers happen to agree.
#include "math/vector3.h"
#include "mesh/NavMeshCore.h"
#include "query/NavFilter.h"
#include "query/NavQuery.h"
#include "query/NavWorkerPool.h"

#include "tests/support/test_meshes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kColumns = 8;
constexpr int kRows = 5;
constexpr int kDoorColumn = 4;
constexpr int kReaders = 3;
constexpr int kBatchesPerReader = 40;
constexpr std::size_t kPairs = 30;
/// The flag bit of a closed door; the filter excludes it.
constexpr std::uint16_t kClosed = 2;

/// The door: column kDoorColumn of every row but the top one, so that closing it leaves a detour.
std::vector<std::uint32_t> doorCells() {
    std::vector<std::uint32_t> cells;
    for (int row = 0; row + 1 < kRows; ++row) {
        for (bool upper : {false, true}) {
            cells.push_back(static_cast<std::uint32_t>(testmesh::gridCellIndex(kColumns, kDoorColumn, row, upper)));
        }
    }
    return cells;
}

void setDoor(NavMeshCore& mesh, bool closed) {
    const std::vector<std::uint32_t> cells = doorCells();
    const std::vector<std::uint16_t> flags(cells.size(), closed ? kClosed : 1);
    const std::vector<std::uint8_t> areas(cells.size(), closed ? 0 : 1);
    mesh.setCellFlags(cells.data(), flags.data(), cells.size());
    mesh.setCellAreas(cells.data(), areas.data(), cells.size());
}

struct Answer {
    std::vector<vector3> points;
    std::vector<std::int64_t> offsets;
    std::vector<std::int8_t> status;
    bool operator==(const Answer& o) const {
        return points == o.points && offsets == o.offsets && status == o.status;
    }
};

TEST(DoorsDuringBatches, EveryBatchEqualsTheBatchRunAloneWithTheDoorItSaw) {
    NavMeshCore mesh;
    testmesh::addGrid(mesh, kColumns, kRows);
    mesh.linkCells();
    NavFilter filter;
    filter.exclude = kClosed;
    filter.areaCosts[1] = 2.5f;

    std::mt19937 random(11);
    std::uniform_real_distribution<float> xs(0.0f, static_cast<float>(kColumns));
    std::uniform_real_distribution<float> ys(0.0f, static_cast<float>(kRows));
    std::vector<vector3> starts(kPairs), ends(kPairs);
    for (std::size_t i = 0; i < kPairs; ++i) {
        const float x0 = xs(random), y0 = ys(random), x1 = xs(random), y1 = ys(random);
        starts[i] = vector3(x0, y0, 0.0f);
        ends[i] = vector3(x1, y1, 0.0f);
    }
    NavWorkerPool pool(4);
    const auto run = [&](NavQuery& query, Answer& answer) {
        answer.status.resize(kPairs);
        query.surfacePathBatch(pool, false, filter, starts.data(), ends.data(), kPairs, answer.points,
                               answer.offsets, answer.status.data());
    };
    Answer expected[2];
    {
        NavQuery alone(mesh);
        for (bool closed : {false, true}) {
            setDoor(mesh, closed);
            run(alone, expected[closed ? 1 : 0]);
        }
        ASSERT_FALSE(expected[0] == expected[1]);
    }

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        bool closed = false;
        while (!stop.load()) {
            {
                std::unique_lock<std::shared_mutex> exclusive(mesh.accessLock());
                setDoor(mesh, closed);
                closed = !closed;
            }
            // A writer that takes the lock again at once can keep the readers out for as long
            // as a scheduler lets it (valgrind runs one thread at a time): let them in between.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::vector<int> mismatches(kReaders, 0);
    std::vector<std::thread> readers;
    // One pool runs one batch at a time: the readers take turns at it, as query objects do.
    std::mutex poolTurn;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            NavQuery query(mesh);
            for (int b = 0; b < kBatchesPerReader; ++b) {
                std::lock_guard<std::mutex> turn(poolTurn);
                std::shared_lock<std::shared_mutex> shared(mesh.accessLock());
                const bool closed = mesh.cellTags().flags(doorCells()[0]) == kClosed;
                Answer answer;
                run(query, answer);
                mismatches[r] += answer == expected[closed ? 1 : 0] ? 0 : 1;
            }
        });
    }
    for (std::thread& reader : readers) reader.join();
    stop.store(true);
    writer.join();
    for (int r = 0; r < kReaders; ++r) EXPECT_EQ(mismatches[r], 0) << "reader " << r;
}

}  // namespace
