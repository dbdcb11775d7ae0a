// NavWorkerPool: the workers wait for a batch, take chunks of it under one lock and report when
// the last chunk is done.
#include "query/NavWorkerPool.h"

#include <algorithm>
#include <chrono>
#include <exception>
#ifdef __linux__
#include <sched.h>
#endif

namespace {

/// Indices per chunk while a stop check is active: short enough that a stop waits little for
/// the chunks under way.
constexpr std::size_t kStoppableChunk = 64;
/// Time between two questions to a stop check.
constexpr std::chrono::milliseconds kStopCheckPeriod(20);

/// The calling thread's stop check, and when it was last asked.
thread_local bool (*activeStop)() = nullptr;
thread_local std::chrono::steady_clock::time_point lastAsked;

/// True when stop is due to be asked and asks for a stop.
bool stopAsked(bool (*stop)()) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastAsked < kStopCheckPeriod) return false;
    lastAsked = now;
    return stop();
}

}  // namespace

NavWorkerPool::StopCheck::StopCheck(bool (*stop)()) : previous(activeStop) {
    activeStop = stop;
    lastAsked = std::chrono::steady_clock::now();
}

NavWorkerPool::StopCheck::~StopCheck() { activeStop = previous; }

NavWorkerPool::NoStop::NoStop() : previous(activeStop) { activeStop = nullptr; }

NavWorkerPool::NoStop::~NoStop() { activeStop = previous; }

void NavWorkerPool::runInOrder(std::size_t n, const Task& job) {
    bool (*stop)() = activeStop;
    if (stop == nullptr) {
        if (n > 0) job(0, n, 0);
        return;
    }
    // Consecutive slices on one worker take the indices in the same order as one call would.
    for (std::size_t begin = 0; begin < n; begin += kStoppableChunk) {
        job(begin, std::min(n, begin + kStoppableChunk), 0);
        if (begin + kStoppableChunk < n && stopAsked(stop)) throw Stopped();
    }
}

NavWorkerPool::NavWorkerPool(unsigned workers) {
    const unsigned extra = workers > 1 ? workers - 1 : 0;
    threads.reserve(extra);
    for (unsigned w = 1; w <= extra; ++w) threads.emplace_back([this, w] { workerLoop(w); });
}

NavWorkerPool::~NavWorkerPool() {
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& t : threads) t.join();
}

unsigned NavWorkerPool::availableCores() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
#endif
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

void NavWorkerPool::run(std::size_t n, const Task& job, std::size_t chunk) {
    if (n == 0) return;
    std::unique_lock<std::mutex> batch(batchMutex, std::try_to_lock);
    bool (*stop)() = activeStop;
    if (!batch.owns_lock() || threads.empty()) {
        batch = std::unique_lock<std::mutex>();
        runInOrder(n, job);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        task = &job;
        count = n;
        // Several chunks per worker even out uneven work (long paths beside short ones).
        chunkSize = chunk != 0 ? chunk : std::max<std::size_t>(1, n / (8 * workerCount()));
        if (stop != nullptr) chunkSize = std::min(chunkSize, kStoppableChunk);
        nextIndex = 0;
        busy = 0;
        failure = nullptr;
        ++generation;
    }
    wake.notify_all();
    drain(0, stop);
    std::unique_lock<std::mutex> lock(stateMutex);
    done.wait(lock, [this] { return nextIndex >= count && busy == 0; });
    task = nullptr;
    if (failure) std::rethrow_exception(failure);
}

void NavWorkerPool::drain(unsigned worker, bool (*stop)()) {
    std::unique_lock<std::mutex> lock(stateMutex);
    while (task != nullptr && nextIndex < count) {
        if (stop != nullptr) {
            lock.unlock();
            const bool stopNow = stopAsked(stop);
            lock.lock();
            if (stopNow) {
                if (!failure) failure = std::make_exception_ptr(Stopped());
                nextIndex = count;  // the rest is skipped; chunks under way finish
                break;
            }
            if (task == nullptr || nextIndex >= count) break;
        }
        const std::size_t begin = nextIndex;
        const std::size_t end = std::min(count, begin + chunkSize);
        nextIndex = end;
        ++busy;
        const Task* current = task;
        lock.unlock();
        try {
            (*current)(begin, end, worker);
        } catch (...) {
            lock.lock();
            if (!failure) failure = std::current_exception();
            nextIndex = count;  // the rest is skipped
            --busy;
            continue;
        }
        lock.lock();
        --busy;
    }
    if (nextIndex >= count && busy == 0) done.notify_all();
}

void NavWorkerPool::workerLoop(unsigned worker) {
    std::size_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(stateMutex);
            wake.wait(lock, [&] { return stopping || generation != seen; });
            if (stopping) return;
            seen = generation;
        }
        drain(worker);
    }
}
