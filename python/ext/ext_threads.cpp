// The module's worker pool, made on first use with as many workers as the process may use cores.
#include "python/ext/ext_threads.h"

#include "mesh/NavForkGuard.h"

#include "python/ext/ext_args.h"

#include <boost/python/def.hpp>

#include <mutex>
#include <new>
#include <stdexcept>

namespace {

/// Larger counts are surely a mistake and would only cost memory (a search state per worker).
constexpr int kMostThreads = 1024;

std::mutex poolMutex;
std::shared_ptr<NavWorkerPool> pool;
unsigned chosenCount = 0;  // 0: the cores this process may use
NavForkGuard poolGuard;

/// In a fork's child the pool's threads are gone (a batch would wait for them for ever) and the
/// mutex may be held by a thread that is gone too: both are replaced. The old pool is let go
/// without its destructor, which would join threads that do not exist here.
void adoptAfterFork() {
    poolGuard.check([] {
        new (&poolMutex) std::mutex();
        if (pool) new std::shared_ptr<NavWorkerPool>(std::move(pool));
        pool.reset();
    });
}

unsigned wantedCount() { return chosenCount != 0 ? chosenCount : NavWorkerPool::availableCores(); }

void setThreadCount(long long n) {
    if (n < 1 || n > kMostThreads) throw std::invalid_argument("n must be between 1 and 1024");
    adoptAfterFork();
    std::lock_guard<std::mutex> lock(poolMutex);
    chosenCount = static_cast<unsigned>(n);
    if (pool && pool->workerCount() != chosenCount) pool.reset();
}

int threadCount() {
    adoptAfterFork();
    std::lock_guard<std::mutex> lock(poolMutex);
    return static_cast<int>(pool ? pool->workerCount() : wantedCount());
}

}  // namespace

std::shared_ptr<NavWorkerPool> currentWorkerPool() {
    adoptAfterFork();
    std::lock_guard<std::mutex> lock(poolMutex);
    if (!pool) pool = std::make_shared<NavWorkerPool>(wantedCount());
    return pool;
}

void registerThreads() {
    defFunction("setThreadCount", {ExtParam::integer("n")},
                "setThreadCount(n: int) -> None\n\n"
                "Sets how many threads batches and crowd updates run on (1 to 1024, else ValueError;\n"
                "the calling thread counts as one). Answers are the same for every count.\n"
                "A batch already running finishes on the threads it started with.",
                [](const ExtArgs& a) {
                    setThreadCount(a.integer(0));
                    return boost::python::object();
                });
    defFunction("threadCount", {},
                "threadCount() -> int\n\n"
                "The number of threads batches run on: by default the cores this process\n"
                "may use.",
                [](const ExtArgs&) { return threadCount(); });
}
