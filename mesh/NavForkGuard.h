// NavForkGuard: lets an object that holds locks notice, on its first use in a child process made
// with fork, that the threads which held them in the parent are gone, and mend its state once.
#pragma once

#include <atomic>
#include <thread>

/// The id of the running process, kept up to date by a handler that runs in every child made
/// with fork, so that asking costs a load rather than a system call.
int navProcessId();

class NavForkGuard {
public:
    /// Owned by the running process.
    NavForkGuard() : owner(navProcessId()) {}
    NavForkGuard(const NavForkGuard&) = delete;
    NavForkGuard& operator=(const NavForkGuard&) = delete;

    /// In the process that made the guard (or one that adopted it), returns at once. In a
    /// child made with fork, the first caller runs adopt(), which must reset what the parent's
    /// other threads held; callers that come meanwhile wait until it has finished.
    template <class Adopt>
    void check(Adopt adopt) const {
        const int now = navProcessId();
        int seen = owner.load(std::memory_order_acquire);
        while (seen != now) {
            if (seen != kAdopting && owner.compare_exchange_weak(seen, kAdopting, std::memory_order_acq_rel)) {
                adopt();
                owner.store(now, std::memory_order_release);
                return;
            }
            std::this_thread::yield();
            seen = owner.load(std::memory_order_acquire);
        }
    }

private:
    /// No process has this id: the guard is being adopted.
    static constexpr int kAdopting = -1;
    mutable std::atomic<int> owner;
};
