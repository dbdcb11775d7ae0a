// NavJoinedSets: the classes of items 0 .. n-1 under joins of pairs, found by many threads at
// once. A join links the larger of the two roots under the smaller, so every class ends up named
// by its lowest item whatever order the joins came in: the classes, and any numbering made from
// their lowest items, are the same on any number of threads.
#pragma once

#include "mesh/NavBigArray.h"
#include "query/NavWorkerPool.h"

#include <cstddef>
#include <cstdint>
#include <utility>

class NavJoinedSets {
public:
    /// n items, each a class of its own; with a pool, set up on its workers.
    NavJoinedSets(std::size_t n, NavWorkerPool* pool) {
        parent.allocate(n);
        navForEachRange(pool, n, [this](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) parent[i] = static_cast<std::uint32_t>(i);
        });
    }

    /// The lowest item of a's class; safe while other threads join.
    std::uint32_t find(std::uint32_t a) {
        for (;;) {
            std::uint32_t p = load(a);
            if (p == a) return a;
            const std::uint32_t grand = load(p);
            // Halving the path: an item's parent only ever moves to a lower item of its class,
            // so a lost race here costs nothing.
            if (grand != p) {
                __atomic_compare_exchange_n(&parent[a], &p, grand, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
            }
            a = grand;
        }
    }
    /// Puts a and b in one class; safe from many threads at once.
    void join(std::uint32_t a, std::uint32_t b) {
        for (;;) {
            a = find(a);
            b = find(b);
            if (a == b) return;
            if (a < b) std::swap(a, b);
            std::uint32_t expected = a;
            if (__atomic_compare_exchange_n(&parent[a], &expected, b, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) return;
        }
    }

private:
    std::uint32_t load(std::uint32_t i) const { return __atomic_load_n(&parent[i], __ATOMIC_ACQUIRE); }

    NavBigArray<std::uint32_t> parent;
};
