// NavWorkerPool: a fixed set of worker threads that split an index range between them. Every
// index is handled exactly once, by one worker, and each worker knows its own number, so that a
// batch can give each worker its own search state and write each answer to its own slot: the
// answers do not depend on how many workers there are or which one took which index.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class NavWorkerPool {
public:
    /// What a worker runs: indices [begin, end) of the batch, and the worker's number in
    /// [0, workerCount()).
    using Task = std::function<void(std::size_t begin, std::size_t end, unsigned worker)>;

    /// A pool of `workers` threads in all, the calling thread counted as worker 0 (so 1 starts
    /// no thread); 0 is taken as 1.
    explicit NavWorkerPool(unsigned workers);
    /// Waits for the threads to finish; a batch must not be running.
    ~NavWorkerPool();
    NavWorkerPool(const NavWorkerPool&) = delete;
    NavWorkerPool& operator=(const NavWorkerPool&) = delete;

    unsigned workerCount() const { return static_cast<unsigned>(threads.size()) + 1; }

    /// Runs task over [0, count) in chunks of at most `chunk` indices (0: a size chosen from the
    /// count) and returns when every index is done. The workers take one batch at a time: a
    /// batch that finds them busy with another runs on its calling thread alone, as worker 0
    /// (so batches of different callers never wait for each other). An exception thrown by the
    /// task is rethrown here after the batch has stopped (the first one thrown; the remaining
    /// chunks are skipped).
    void run(std::size_t count, const Task& task, std::size_t chunk = 0);

    /// Runs task over [0, count) on the calling thread alone, as worker 0, in index order (for
    /// batches whose answers depend on the order), honouring the thread's stop check.
    void runInOrder(std::size_t count, const Task& task);

    /// The cores this process may run on (at least 1).
    static unsigned availableCores();

    /// While one is alive on a thread, the batches that thread runs ask stop() every few
    /// milliseconds between chunks (on that thread only) and, when it answers true, skip the
    /// indices not yet started, wait for those under way and throw Stopped. Chunks are kept
    /// small then, so that the wait is short; the answers of a batch that is not stopped do not
    /// change.
    class StopCheck {
    public:
        explicit StopCheck(bool (*stop)());
        ~StopCheck();
        StopCheck(const StopCheck&) = delete;
        StopCheck& operator=(const StopCheck&) = delete;

    private:
        bool (*previous)();
    };
    /// Holds the thread's stop check off while alive: for a phase that must finish once begun.
    class NoStop {
    public:
        NoStop();
        ~NoStop();
        NoStop(const NoStop&) = delete;
        NoStop& operator=(const NoStop&) = delete;

    private:
        bool (*previous)();
    };
    /// What run and runInOrder throw when the stop check asked them to stop.
    struct Stopped : std::exception {
        const char* what() const noexcept override { return "the batch was stopped"; }
    };

private:
    void workerLoop(unsigned worker);
    /// Takes chunks until none is left; true when this worker finished the last outstanding one.
    /// stop is the calling thread's stop check (null on the pool's own threads).
    void drain(unsigned worker, bool (*stop)() = nullptr);

    std::vector<std::thread> threads;
    std::mutex batchMutex;  // held by the batch the workers are on
    std::mutex stateMutex;
    std::condition_variable wake;
    std::condition_variable done;
    // The batch in progress, guarded by stateMutex.
    const Task* task = nullptr;
    std::size_t count = 0;
    std::size_t chunkSize = 1;
    std::size_t nextIndex = 0;
    std::size_t busy = 0;
    std::size_t generation = 0;
    bool stopping = false;
    std::exception_ptr failure;
};

/// Runs work(begin, end) over ranges that cover [0, count) once each: on the pool's workers when
/// there is a pool with more than one and the count is large enough to pay for waking them,
/// else on this thread. For the making of data whose every entry depends on its own index
/// alone, so that it comes out the same however the range is split. Not stopped part way.
template <class Work>
void navForEachRange(NavWorkerPool* pool, std::size_t count, Work work) {
    constexpr std::size_t kSmallest = 8192;
    if (pool == nullptr || pool->workerCount() == 1 || count < kSmallest) {
        work(std::size_t{0}, count);
        return;
    }
    NavWorkerPool::NoStop whole;
    pool->run(count, [&work](std::size_t begin, std::size_t end, unsigned) { work(begin, end); }, kSmallest);
}
