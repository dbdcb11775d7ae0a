// NavWorkerPool: the workers wait for a batch, take chunks of it under one lock and report when
// the last chunk is done.
#include "query/NavWorkerPool.h"

#include <algorithm>
#include <exception>
#ifdef __linux__
#include <sched.h>
#endif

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
    if (!batch.owns_lock() || threads.empty()) {
        job(0, n, 0);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        task = &job;
        count = n;
        // Several chunks per worker even out uneven work (long paths beside short ones).
        chunkSize = chunk != 0 ? chunk : std::max<std::size_t>(1, n / (8 * workerCount()));
        nextIndex = 0;
        busy = 0;
        failure = nullptr;
        ++generation;
    }
    wake.notify_all();
    drain(0);
    std::unique_lock<std::mutex> lock(stateMutex);
    done.wait(lock, [this] { return nextIndex >= count && busy == 0; });
    task = nullptr;
    if (failure) std::rethrow_exception(failure);
}

void NavWorkerPool::drain(unsigned worker) {
    std::unique_lock<std::mutex> lock(stateMutex);
    while (task != nullptr && nextIndex < count) {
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
