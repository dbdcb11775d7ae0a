// NavNodePool: storage for the nodes of one path's waypoint list, taken from a few blocks
// instead of one heap allocation per waypoint, and given back to the pool when a waypoint is
// dropped so that a path that is planned again reuses them. Everything is released with the
// pool, that is with the path that owns it.
#pragma once

#include <cstddef>
#include <new>

class NavNodePool {
public:
    NavNodePool() : freeNodes(nullptr), blocks(nullptr), next(nullptr), left(0), nodeBytes(0), blockNodes(0) {}
    ~NavNodePool() {
        while (blocks != nullptr) {
            Block* b = blocks;
            blocks = b->older;
            ::operator delete(b);
        }
    }
    NavNodePool(const NavNodePool&) = delete;
    NavNodePool& operator=(const NavNodePool&) = delete;

    /// Room for one node of the given size; other sizes come from the heap directly.
    void* take(std::size_t bytes) {
        if (nodeBytes == 0) nodeBytes = roundUp(bytes);
        if (roundUp(bytes) != nodeBytes) return ::operator new(bytes);
        if (freeNodes != nullptr) {
            FreeNode* node = freeNodes;
            freeNodes = node->next;
            return node;
        }
        if (left == 0) grow();
        void* node = next;
        next += nodeBytes;
        --left;
        return node;
    }
    void give(void* p, std::size_t bytes) noexcept {
        if (roundUp(bytes) != nodeBytes) {
            ::operator delete(p);
            return;
        }
        FreeNode* node = static_cast<FreeNode*>(p);
        node->next = freeNodes;
        freeNodes = node;
    }

private:
    /// Nodes in the first block; each further block doubles, up to kLargestBlock.
    static constexpr std::size_t kFirstBlock = 16;
    static constexpr std::size_t kLargestBlock = 512;
    /// Every node starts on this boundary (the heap's own guarantee).
    static constexpr std::size_t kAlign = alignof(std::max_align_t);

    struct FreeNode {
        FreeNode* next;
    };
    struct alignas(kAlign) Block {
        Block* older;
    };

    static std::size_t roundUp(std::size_t bytes) {
        if (bytes < sizeof(FreeNode)) bytes = sizeof(FreeNode);
        return (bytes + kAlign - 1) / kAlign * kAlign;
    }
    void grow() {
        blockNodes = blockNodes == 0 ? kFirstBlock : (blockNodes < kLargestBlock ? 2 * blockNodes : kLargestBlock);
        Block* b = static_cast<Block*>(::operator new(sizeof(Block) + blockNodes * nodeBytes));
        b->older = blocks;
        blocks = b;
        next = reinterpret_cast<char*>(b) + sizeof(Block);
        left = blockNodes;
    }

    FreeNode* freeNodes;
    Block* blocks;
    char* next;
    std::size_t left;
    std::size_t nodeBytes;
    std::size_t blockNodes;
};

/// A standard allocator over a NavNodePool; without a pool it is the plain heap.
template <typename T>
class NavPoolAllocator {
public:
    using value_type = T;

    NavPoolAllocator() noexcept : pool(nullptr) {}
    explicit NavPoolAllocator(NavNodePool* p) noexcept : pool(p) {}
    template <typename U>
    NavPoolAllocator(const NavPoolAllocator<U>& other) noexcept : pool(other.pool) {}

    T* allocate(std::size_t n) {
        static_assert(alignof(T) <= alignof(std::max_align_t), "pool nodes are heap-aligned");
        return static_cast<T*>(pool != nullptr ? pool->take(n * sizeof(T)) : ::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (pool != nullptr) {
            pool->give(p, n * sizeof(T));
        } else {
            ::operator delete(p);
        }
    }

    NavNodePool* pool;
};

template <typename T, typename U>
bool operator==(const NavPoolAllocator<T>& a, const NavPoolAllocator<U>& b) {
    return a.pool == b.pool;
}
template <typename T, typename U>
bool operator!=(const NavPoolAllocator<T>& a, const NavPoolAllocator<U>& b) {
    return a.pool != b.pool;
}
