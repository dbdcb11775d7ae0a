// NavWorkerPool: how a batch's index range is shared out, what happens to an exception, how a
// second caller is served while the workers are busy, and shutting a pool down.
#include "query/NavWorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

/// Per index, how many times a task was given it; per call, the worker it ran on.
struct Coverage {
    explicit Coverage(std::size_t n) : hits(n) {}
    std::vector<std::atomic<int>> hits;
    std::atomic<unsigned> highestWorker{0};
    std::atomic<int> outOfRange{0};
};

/// Runs one batch of n indices and checks that every index came exactly once, in ranges inside
/// [0, n), on worker numbers inside [0, workerCount()).
void expectEveryIndexOnce(NavWorkerPool& pool, std::size_t n, std::size_t chunk) {
    Coverage seen(n);
    const unsigned workers = pool.workerCount();
    pool.run(
        n,
        [&](std::size_t begin, std::size_t end, unsigned worker) {
            if (begin >= end || end > n || worker >= workers) {
                seen.outOfRange.fetch_add(1);
                return;
            }
            for (std::size_t i = begin; i < end; ++i) seen.hits[i].fetch_add(1);
        },
        chunk);
    EXPECT_EQ(seen.outOfRange.load(), 0) << "n " << n << ", chunk " << chunk;
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < n; ++i) wrong += seen.hits[i].load() != 1;
    EXPECT_EQ(wrong, 0u) << "indices not handled exactly once; n " << n << ", chunk " << chunk;
}

TEST(NavWorkerPool, EveryIndexIsHandledExactlyOnceForAnyPoolAndChunkSize) {
    for (unsigned workers : {0u, 1u, 2u, 3u, 8u}) {
        NavWorkerPool pool(workers);
        EXPECT_EQ(pool.workerCount(), workers == 0 ? 1u : workers);
        for (std::size_t n : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{10007}}) {
            for (std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{5}, n + 3}) {
                expectEveryIndexOnce(pool, n, chunk);
            }
        }
    }
}

/// Stop checks: one that says stop once a test wants it, and one that never does.
std::atomic<bool> stopWanted{false};
bool stopWhenWanted() { return stopWanted.load(); }
bool neverStop() { return false; }

TEST(NavWorkerPool, AStopCheckEndsABatchSoonWithoutHandlingAnIndexTwice) {
    for (unsigned workers : {1u, 4u}) {
        SCOPED_TRACE(workers);
        NavWorkerPool pool(workers);
        constexpr std::size_t kCount = 1u << 20;
        std::vector<std::atomic<int>> hits(kCount);
        std::atomic<std::size_t> handled{0};
        stopWanted = false;
        {
            NavWorkerPool::StopCheck check(&stopWhenWanted);
            // Each index sleeps a little, so the whole batch would take a minute.
            auto slow = [&](std::size_t begin, std::size_t end, unsigned) {
                for (std::size_t i = begin; i < end; ++i) {
                    hits[i].fetch_add(1);
                    if (handled.fetch_add(1) == 500) stopWanted = true;
                    std::this_thread::sleep_for(std::chrono::microseconds(1));
                }
            };
            EXPECT_THROW(pool.run(kCount, slow), NavWorkerPool::Stopped);
            EXPECT_THROW(pool.runInOrder(kCount, slow), NavWorkerPool::Stopped);
        }
        std::size_t twice = 0;
        for (const std::atomic<int>& h : hits) twice += h.load() > 2;
        EXPECT_EQ(twice, 0u);
        // Stopped well before the end: within the 20 ms between two asks and the chunks under way.
        EXPECT_LT(handled.load(), kCount / 4);
        // Without a check (or with one that never stops) the pool runs whole batches again.
        expectEveryIndexOnce(pool, 10007, 0);
        NavWorkerPool::StopCheck never(&neverStop);
        expectEveryIndexOnce(pool, 10007, 0);
        {
            // Under a NoStop, a newer check is in force again: a long batch is stopped. (A short
            // batch could finish before the first ask, so whether it stops depends on the clock.)
            NavWorkerPool::NoStop off;
            stopWanted = true;
            NavWorkerPool::StopCheck wants(&stopWhenWanted);
            auto sleepy = [](std::size_t begin, std::size_t end, unsigned) {
                for (std::size_t i = begin; i < end; ++i) std::this_thread::sleep_for(std::chrono::microseconds(1));
            };
            EXPECT_THROW(pool.run(kCount, sleepy), NavWorkerPool::Stopped);
        }
    }
}

TEST(NavWorkerPool, NoStopHoldsTheCheckOffForWhatMustFinish) {
    NavWorkerPool pool(3);
    stopWanted = true;
    NavWorkerPool::StopCheck check(&stopWhenWanted);
    NavWorkerPool::NoStop whole;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    expectEveryIndexOnce(pool, 100000, 0);
}

TEST(NavWorkerPool, AnEmptyBatchCallsNothing) {
    NavWorkerPool pool(4);
    int calls = 0;
    pool.run(0, [&](std::size_t, std::size_t, unsigned) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(NavWorkerPool, EveryWorkerNumberCanBeGivenOutAndEachIsOneThread) {
    // Chunks of one index that each wait a little give every worker a chance to take some; the
    // threads behind each number must be one and the same for the whole batch.
    constexpr unsigned kWorkers = 4;
    NavWorkerPool pool(kWorkers);
    std::mutex m;
    std::vector<std::thread::id> owner(kWorkers);
    std::vector<bool> used(kWorkers, false);
    int clashes = 0;
    const std::thread::id caller = std::this_thread::get_id();
    pool.run(
        400,
        [&](std::size_t, std::size_t, unsigned worker) {
            {
                std::lock_guard<std::mutex> lock(m);
                if (!used[worker]) {
                    used[worker] = true;
                    owner[worker] = std::this_thread::get_id();
                } else if (owner[worker] != std::this_thread::get_id()) {
                    ++clashes;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        },
        1);
    EXPECT_EQ(clashes, 0);
    ASSERT_TRUE(used[0]);
    EXPECT_EQ(owner[0], caller) << "worker 0 is the calling thread";
    for (unsigned w = 1; w < kWorkers; ++w) {
        if (used[w]) {
            EXPECT_NE(owner[w], caller) << "worker " << w;
        }
    }
}

TEST(NavWorkerPool, TheFirstExceptionReachesTheCallerAndThePoolStaysUsable) {
    NavWorkerPool pool(8);
    std::atomic<int> calls{0};
    try {
        pool.run(
            1000,
            [&](std::size_t begin, std::size_t end, unsigned) {
                calls.fetch_add(1);
                if (begin <= 500 && 500 < end) throw std::domain_error("index 500");
            },
            1);
        FAIL() << "the exception was swallowed";
    } catch (const std::domain_error& e) {
        EXPECT_STREQ(e.what(), "index 500");
    }
    EXPECT_GE(calls.load(), 1);
    EXPECT_LE(calls.load(), 1000);

    // A task that throws on every call: still exactly one exception out.
    EXPECT_THROW(pool.run(50, [](std::size_t, std::size_t, unsigned) { throw std::runtime_error("all"); }),
                 std::runtime_error);
    // And the next batch is whole again.
    expectEveryIndexOnce(pool, 3001, 0);
}

TEST(NavWorkerPool, AnExceptionOnASingleWorkerPoolComesStraightThrough) {
    NavWorkerPool pool(1);
    EXPECT_THROW(pool.run(10, [](std::size_t, std::size_t, unsigned) { throw std::logic_error("x"); }),
                 std::logic_error);
}

TEST(NavWorkerPool, ABatchStartedWhileTheWorkersAreBusyRunsWholeOnItsCaller) {
    NavWorkerPool pool(4);
    std::mutex m;
    std::condition_variable changed;
    bool firstStarted = false;
    bool releaseFirst = false;

    // The first batch holds the workers: its one chunk waits until the second batch is done.
    std::thread first([&] {
        pool.run(
            1,
            [&](std::size_t, std::size_t, unsigned) {
                std::unique_lock<std::mutex> lock(m);
                firstStarted = true;
                changed.notify_all();
                changed.wait(lock, [&] { return releaseFirst; });
            },
            1);
    });
    {
        std::unique_lock<std::mutex> lock(m);
        changed.wait(lock, [&] { return firstStarted; });
    }

    struct Call {
        std::size_t begin, end;
        unsigned worker;
        std::thread::id thread;
    };
    std::vector<Call> calls;
    pool.run(
        1000,
        [&](std::size_t begin, std::size_t end, unsigned worker) {
            calls.push_back({begin, end, worker, std::this_thread::get_id()});
        },
        1);
    {
        std::lock_guard<std::mutex> lock(m);
        releaseFirst = true;
    }
    changed.notify_all();
    first.join();

    ASSERT_EQ(calls.size(), 1u) << "the whole range in one call, not chunked";
    EXPECT_EQ(calls[0].begin, 0u);
    EXPECT_EQ(calls[0].end, 1000u);
    EXPECT_EQ(calls[0].worker, 0u);
    EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
}

TEST(NavWorkerPool, APoolEndsCleanlyWhenIdle) {
    // Straight after construction (threads perhaps not yet waiting), after one batch, and after
    // many back-to-back batches; a hang here fails the test's time limit.
    for (int round = 0; round < 20; ++round) {
        NavWorkerPool fresh(8);
    }
    {
        NavWorkerPool used(8);
        expectEveryIndexOnce(used, 100, 0);
    }
    {
        NavWorkerPool busy(3);
        for (int batch = 0; batch < 200; ++batch) expectEveryIndexOnce(busy, 17, 1);
    }
}

}  // namespace
