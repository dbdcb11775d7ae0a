// Query batches on several threads at once, sharing one worker pool, while another thread grows
// the mesh and links it again under the exclusive lock. Every batch notes the version of the mesh
// it ran on; afterwards the change log is replayed to each version seen and every answer must
// equal, bit for bit, the single call on that rebuilt mesh, run alone on one thread. A batch that
// saw a half-made change, or whose workers shared search state, gives a different answer; the
// thread-sanitized build runs this test too, so an unguarded read or write is reported even when
// the answers happen to agree.
#include "math/vector3.h"
#include "mesh/NavMeshCore.h"
#include "query/NavQuery.h"
#include "query/NavWorkerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kBaseColumns = 8;
constexpr int kRows = 5;
/// Each step adds one unit square (two cells) beside the grid, then links.
constexpr int kGrowthSteps = 20;
constexpr int kReaders = 3;
constexpr unsigned kPoolWorkers = 8;
constexpr std::size_t kBatchSize = 40;
/// Bounds on the readers: at most this many batches each, and no thread runs past the deadline
/// whatever happens (a slow sanitized build then checks less, and the final checks say so).
constexpr int kMaxBatchesPerReader = 400;
constexpr auto kDeadline = std::chrono::seconds(40);

/// One change of the mesh and the version it left behind.
struct Change {
    bool link;
    vector3 a, b, c;
    std::uint64_t versionAfter;
};

void apply(NavMeshCore& mesh, const Change& change) {
    if (change.link) {
        mesh.linkCells();
    } else {
        mesh.addCell(change.a, change.b, change.c);
    }
}

enum class Kind { Closest, Path, Sight, Motion };

/// A batch as it ran: its input, the version it saw and its answers.
struct Batch {
    Kind kind;
    std::uint64_t version = 0;
    std::vector<vector3> starts, ends;
    std::vector<vector3> points;  // placed, reached, or the paths one after another
    std::vector<std::int32_t> cells;
    std::vector<std::int64_t> offsets;
    std::vector<std::int8_t> seen;
};

/// Points over the whole area the mesh will ever cover and a margin round it, on the floor or a
/// little above, with corners and side midpoints of the unit grid among them.
vector3 drawPoint(std::mt19937& random) {
    const int maxColumn = kBaseColumns + (kGrowthSteps + kRows - 1) / kRows;
    std::uniform_real_distribution<float> xs(-2.0f, static_cast<float>(maxColumn) + 2.0f);
    std::uniform_real_distribution<float> ys(-2.0f, static_cast<float>(kRows) + 2.0f);
    const unsigned form = random() % 4;
    // Drawn one statement each: the order of a call's arguments differs between compilers.
    const float x = xs(random);
    const float y = ys(random);
    switch (form) {
    case 0: return vector3(std::floor(x), std::floor(y), 0.0f);
    case 1: return vector3(std::floor(x) + 0.5f, std::floor(y), 0.0f);
    case 2: return vector3(x, y, 0.25f);
    default: return vector3(x, y, 0.0f);
    }
}

void runBatch(NavQuery& query, NavWorkerPool& pool, Batch& batch) {
    const std::size_t n = batch.starts.size();
    switch (batch.kind) {
    case Kind::Closest:
        batch.points.resize(n);
        batch.cells.resize(n);
        query.closestPointBatch(pool, batch.starts.data(), n, batch.points.data(), batch.cells.data());
        break;
    case Kind::Path:
        query.getPathBatch(pool, batch.starts.data(), batch.ends.data(), n, batch.points, batch.offsets);
        break;
    case Kind::Sight:
        batch.seen.resize(n);
        query.hasLineOfSightBatch(pool, batch.starts.data(), batch.ends.data(), n, batch.seen.data());
        break;
    case Kind::Motion:
        batch.points.resize(n);
        query.moveAlongSurfaceBatch(pool, batch.starts.data(), batch.ends.data(), n, batch.points.data());
        break;
    }
}

bool sameBits(const vector3& a, const vector3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/// The batch's answers recomputed one call at a time on `mesh`, in a query of its own.
Batch sequentialAnswers(const NavMeshCore& mesh, const Batch& ran) {
    const vector3 none(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::quiet_NaN());
    NavQuery query(mesh);
    Batch expected;
    expected.kind = ran.kind;
    const std::size_t n = ran.starts.size();
    expected.offsets.push_back(0);
    for (std::size_t i = 0; i < n; ++i) {
        const vector3& a = ran.starts[i];
        switch (ran.kind) {
        case Kind::Closest: {
            const NavLocation where = query.closestPoint(a);
            expected.cells.push_back(where.cell != nullptr ? static_cast<std::int32_t>(where.cell->index()) : -1);
            expected.points.push_back(where.cell != nullptr ? where.point : none);
            break;
        }
        case Kind::Path: {
            std::vector<vector3> path;
            if (query.getPath(0, a, ran.ends[i], path)) {
                expected.points.insert(expected.points.end(), path.begin(), path.end());
            }
            expected.offsets.push_back(static_cast<std::int64_t>(expected.points.size()));
            break;
        }
        case Kind::Sight: {
            bool visible = false;
            expected.seen.push_back(query.hasLineOfSight(a, ran.ends[i], visible) ? (visible ? 1 : 0) : -1);
            break;
        }
        case Kind::Motion: {
            vector3 reached;
            expected.points.push_back(query.moveAlongSurface(a, ran.ends[i], reached) ? reached : none);
            break;
        }
        }
    }
    if (ran.kind != Kind::Path) expected.offsets.clear();
    return expected;
}

/// Counts the answers of `ran` that differ from `expected`.
std::size_t countDifferences(const Batch& ran, const Batch& expected) {
    std::size_t differences = 0;
    if (ran.points.size() != expected.points.size() || ran.cells != expected.cells ||
        ran.offsets != expected.offsets || ran.seen != expected.seen) {
        ++differences;
    }
    const std::size_t common = std::min(ran.points.size(), expected.points.size());
    for (std::size_t i = 0; i < common; ++i) differences += !sameBits(ran.points[i], expected.points[i]);
    return differences;
}

class BatchesDuringChanges : public ::testing::Test {
protected:
    /// Applies a change under the exclusive lock and logs it with the version it made.
    void change(Change c) {
        std::unique_lock<std::shared_mutex> exclusive(mesh.accessLock());
        apply(mesh, c);
        c.versionAfter = mesh.version();
        log.push_back(c);
    }
    void addCell(const vector3& a, const vector3& b, const vector3& c) {
        change(Change{false, a, b, c, 0});
    }
    void link() { change(Change{true, {}, {}, {}, 0}); }

    NavMeshCore mesh;
    std::vector<Change> log;  // written by the one thread that changes the mesh
};

TEST_F(BatchesDuringChanges, EveryBatchEqualsTheSingleCallsOnTheVersionItSaw) {
    const auto start = std::chrono::steady_clock::now();
    auto pastDeadline = [&] { return std::chrono::steady_clock::now() - start > kDeadline; };

    for (int j = 0; j < kRows; ++j) {
        for (int i = 0; i < kBaseColumns; ++i) {
            const float x = static_cast<float>(i), y = static_cast<float>(j);
            addCell(vector3(x, y, 0), vector3(x, y + 1, 0), vector3(x + 1, y, 0));
            addCell(vector3(x + 1, y, 0), vector3(x, y + 1, 0), vector3(x + 1, y + 1, 0));
        }
    }
    link();

    NavWorkerPool pool(kPoolWorkers);
    std::atomic<bool> changesDone{false};
    std::atomic<int> batchesDone{0};
    std::mutex progressMutex;
    std::condition_variable progress;
    std::vector<std::vector<Batch>> ran(kReaders);

    // Wakes the other side: taken under the mutex, so that a waiter between its test and its
    // sleep cannot miss it.
    auto tell = [&] {
        { std::lock_guard<std::mutex> lock(progressMutex); }
        progress.notify_all();
    };

    // Each reader runs two batches on every version it meets, then waits for the next change:
    // otherwise the readers, holding the lock shared nearly all the time, could keep the grower
    // out and finish before it has made more than a few changes.
    auto reader = [&](int r) {
        NavQuery query(mesh);
        std::mt19937 random(1234u + static_cast<unsigned>(r));
        std::uint64_t lastVersion = 0;
        int onThisVersion = 0;
        for (int b = 0; b < kMaxBatchesPerReader && !pastDeadline(); ++b) {
            Batch batch;
            batch.kind = static_cast<Kind>((b + r) % 4);
            for (std::size_t i = 0; i < kBatchSize; ++i) {
                batch.starts.push_back(drawPoint(random));
                batch.ends.push_back(drawPoint(random));
            }
            {
                std::shared_lock<std::shared_mutex> shared(mesh.accessLock());
                batch.version = mesh.version();
                runBatch(query, pool, batch);
            }
            onThisVersion = batch.version == lastVersion ? onThisVersion + 1 : 1;
            lastVersion = batch.version;
            ran[static_cast<std::size_t>(r)].push_back(std::move(batch));
            batchesDone.fetch_add(1);
            tell();
            if (onThisVersion < 2) continue;
            if (changesDone.load() && lastVersion == mesh.version()) break;
            std::unique_lock<std::mutex> lock(progressMutex);
            progress.wait_for(lock, std::chrono::seconds(1), [&] {
                return mesh.version() != lastVersion || changesDone.load() || pastDeadline();
            });
        }
    };

    // Grows the grid a column at a time from its right side; after every change it waits for a
    // few batches, so that readers meet each version (a half-linked one included).
    auto grower = [&] {
        for (int k = 0; k < kGrowthSteps && !pastDeadline(); ++k) {
            const float x = static_cast<float>(kBaseColumns + k / kRows);
            const float y = static_cast<float>(k % kRows);
            for (int part = 0; part < 2; ++part) {
                if (part == 0) {
                    // Both halves at once, then a separate link: readers see unlinked new cells.
                    std::unique_lock<std::shared_mutex> exclusive(mesh.accessLock());
                    mesh.addCell(vector3(x, y, 0), vector3(x, y + 1, 0), vector3(x + 1, y, 0));
                    log.push_back(Change{false, vector3(x, y, 0), vector3(x, y + 1, 0), vector3(x + 1, y, 0),
                                         mesh.version()});
                    mesh.addCell(vector3(x + 1, y, 0), vector3(x, y + 1, 0), vector3(x + 1, y + 1, 0));
                    log.push_back(Change{false, vector3(x + 1, y, 0), vector3(x, y + 1, 0),
                                         vector3(x + 1, y + 1, 0), mesh.version()});
                } else {
                    link();
                }
                tell();
                const int target = batchesDone.load() + kReaders;
                std::unique_lock<std::mutex> lock(progressMutex);
                progress.wait_for(lock, std::chrono::seconds(5), [&] { return batchesDone.load() >= target; });
            }
        }
        changesDone.store(true);
        tell();
    };

    std::vector<std::thread> threads;
    for (int r = 0; r < kReaders; ++r) threads.emplace_back(reader, r);
    threads.emplace_back(grower);
    for (std::thread& t : threads) t.join();

    // Replays the log in order, checking each batch on the version it saw.
    std::vector<const Batch*> all;
    for (const auto& batches : ran) {
        for (const Batch& b : batches) all.push_back(&b);
    }
    std::stable_sort(all.begin(), all.end(), [](const Batch* x, const Batch* y) { return x->version < y->version; });
    NavMeshCore rebuilt;
    std::size_t next = 0;
    std::vector<std::uint64_t> versionsSeen;
    std::size_t answers = 0;
    for (const Batch* batch : all) {
        while (rebuilt.version() < batch->version && next < log.size()) apply(rebuilt, log[next++]);
        ASSERT_EQ(rebuilt.version(), batch->version) << "a batch saw a version the log never made";
        ASSERT_EQ(log[next - 1].versionAfter, batch->version);
        if (versionsSeen.empty() || versionsSeen.back() != batch->version) versionsSeen.push_back(batch->version);
        const Batch expected = sequentialAnswers(rebuilt, *batch);
        EXPECT_EQ(countDifferences(*batch, expected), 0u)
            << "batch kind " << static_cast<int>(batch->kind) << " on version " << batch->version;
        answers += batch->starts.size();
    }
    // The run must have interleaved: batches on the grid before growth, during it and after.
    EXPECT_GE(versionsSeen.size(), 3u);
    EXPECT_EQ(versionsSeen.back(), mesh.version()) << "no batch saw the finished mesh";
    RecordProperty("batches", static_cast<int>(all.size()));
    RecordProperty("versions", static_cast<int>(versionsSeen.size()));
    RecordProperty("answers", static_cast<int>(answers));
}

}  // namespace
