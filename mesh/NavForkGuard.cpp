// The process id behind NavForkGuard, refreshed in the child of every fork.
#include "mesh/NavForkGuard.h"

#include <pthread.h>
#include <unistd.h>

namespace {

std::atomic<int> processId{0};

void refreshInChild() { processId.store(static_cast<int>(getpid()), std::memory_order_release); }

}  // namespace

int navProcessId() {
    // Registered on first use, before any guard exists: a fork before that has no guard to
    // mislead.
    static const bool registered = [] {
        refreshInChild();
        pthread_atfork(nullptr, nullptr, refreshInChild);
        return true;
    }();
    (void)registered;
    return processId.load(std::memory_order_acquire);
}
