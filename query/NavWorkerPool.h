// NavWorkerPool: a fixed set of worker threads that split an index range between them. Every
// index is handled exactly once, by one worker, and each worker knows its own number, so that a
// batch can give each worker its own search state and write each answer to its own slot: the
// answers do not depend on how many workers there are or which one took which index.
#pragma once

#include <condition_variable>
#include <cstddef>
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

    /// The cores this process may run on (at least 1).
    static unsigned availableCores();

private:
    void workerLoop(unsigned worker);
    /// Takes chunks until none is left; true when this worker finished the last outstanding one.
    void drain(unsigned worker);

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
