// NavStampedMap: the per-search state of a search, kept only for the nodes the search reaches.
// An open-addressing table keyed by node number whose slots carry the number of the search that
// filled them: starting a new search empties the table by raising that number, so a search costs
// memory and reset time in proportion to the nodes it touches, never to the size of the mesh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <class Value>
class NavStampedMap {
public:
    NavStampedMap() = default;

    /// Empties the map in constant time (the table keeps its size for the next search).
    void clear() {
        filled = 0;
        if (++stamp == 0) {
            // After 2^32 searches the old stamps could come round again: forget them all once.
            for (Slot& s : slots) s.stamp = 0;
            stamp = 1;
        }
    }

    /// The value of key, or null when this search has not put it in.
    Value* find(std::uint32_t key) {
        if (slots.empty()) return nullptr;
        for (std::size_t i = home(key);; i = (i + 1) & mask) {
            Slot& s = slots[i];
            if (s.stamp != stamp) return nullptr;
            if (s.key == key) return &s.value;
        }
    }
    const Value* find(std::uint32_t key) const { return const_cast<NavStampedMap*>(this)->find(key); }

    /// The value of key; when this search has not put it in yet, `fresh` is set and the value is
    /// `initial`. The reference holds until the next call that adds a key.
    Value& reach(std::uint32_t key, const Value& initial, bool& fresh) {
        if (2 * (filled + 1) > slots.size()) grow();
        for (std::size_t i = home(key);; i = (i + 1) & mask) {
            Slot& s = slots[i];
            if (s.stamp != stamp) {
                s.stamp = stamp;
                s.key = key;
                s.value = initial;
                ++filled;
                fresh = true;
                return s.value;
            }
            if (s.key == key) {
                fresh = false;
                return s.value;
            }
        }
    }
    Value& reach(std::uint32_t key, const Value& initial) {
        bool fresh = false;
        return reach(key, initial, fresh);
    }

    /// Keys put in since the last clear.
    std::size_t size() const { return filled; }
    /// Heap bytes of the table.
    std::size_t memoryBytes() const { return slots.capacity() * sizeof(Slot); }

private:
    struct Slot {
        std::uint32_t key;
        std::uint32_t stamp;
        Value value;
    };

    std::size_t home(std::uint32_t key) const {
        // Fibonacci hashing: neighbouring node numbers land far apart.
        return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> shift) & mask;
    }

    /// Doubles the table (first size 64) and moves this search's entries over.
    void grow() {
        std::vector<Slot> old;
        old.swap(slots);
        const std::size_t size = old.empty() ? 64 : 2 * old.size();
        slots.assign(size, Slot{0, 0, Value()});
        mask = size - 1;
        int bits = 0;
        while ((std::size_t{1} << bits) < size) ++bits;
        shift = 64 - bits;
        const std::uint32_t current = stamp;
        for (const Slot& s : old) {
            if (s.stamp != current) continue;
            std::size_t i = home(s.key);
            while (slots[i].stamp == current) i = (i + 1) & mask;
            slots[i] = s;
        }
    }

    std::vector<Slot> slots;
    std::size_t mask = 0;
    int shift = 64;
    std::size_t filled = 0;
    std::uint32_t stamp = 1;
};
