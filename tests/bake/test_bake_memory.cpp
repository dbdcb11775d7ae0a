// The bake's memory estimate against what the bake really takes from the heap: every operator
// new of this program is counted, so the peak of the bytes alive during a bake is measured
// independently of the bake's own accounting.
#include "bake/NavBake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <thread>
#include <vector>

namespace {

std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> peakBytes{0};
/// Bytes kept in front of every block for its size; a multiple of the largest fundamental
/// alignment so the block itself stays aligned.
constexpr std::size_t kHeader = 16;

void* counted(std::size_t size) {
    void* block = std::malloc(size + kHeader);
    if (block == nullptr) throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    const std::int64_t now = liveBytes.fetch_add(static_cast<std::int64_t>(size)) + static_cast<std::int64_t>(size);
    std::int64_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(block) + kHeader;
}

void uncounted(void* p) {
    if (p == nullptr) return;
    void* block = static_cast<char*>(p) - kHeader;
    liveBytes.fetch_sub(static_cast<std::int64_t>(*static_cast<std::size_t*>(block)));
    std::free(block);
}

}  // namespace

// Not inlined: a tool that takes over the allocator (valgrind) redirects these symbols, and an
// inlined delete would hand its blocks to this program's free.
[[gnu::noinline]] void* operator new(std::size_t size) {
    return counted(size);
}
[[gnu::noinline]] void* operator new[](std::size_t size) {
    return counted(size);
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    uncounted(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
    uncounted(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    uncounted(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept {
    uncounted(p);
}

namespace {

struct Level {
    std::vector<double> vertices;
    std::vector<std::uint32_t> triangles;

    std::uint32_t point(double x, double y, double z) {
        vertices.insert(vertices.end(), {x, y, z});
        return static_cast<std::uint32_t>(vertices.size() / 3 - 1);
    }
    void quad(const double (&p)[4][3]) {
        const std::uint32_t a = point(p[0][0], p[0][1], p[0][2]);
        const std::uint32_t b = point(p[1][0], p[1][1], p[1][2]);
        const std::uint32_t c = point(p[2][0], p[2][1], p[2][2]);
        const std::uint32_t d = point(p[3][0], p[3][1], p[3][2]);
        triangles.insert(triangles.end(), {a, b, c, a, c, d});
    }
    /// A closed box with its eight corners shared by its faces, as exporters write one.
    void box(double x0, double y0, double z0, double x1, double y1, double z1) {
        const std::uint32_t base = static_cast<std::uint32_t>(vertices.size() / 3);
        for (int k = 0; k < 8; ++k) point(k & 1 ? x1 : x0, k & 2 ? y1 : y0, k & 4 ? z1 : z0);
        const int faces[6][4] = {{4, 5, 7, 6}, {2, 3, 1, 0}, {0, 1, 5, 4}, {1, 3, 7, 5}, {3, 2, 6, 7}, {2, 0, 4, 6}};
        for (const auto& f : faces) {
            triangles.insert(triangles.end(), {base + f[0], base + f[1], base + f[2]});
            triangles.insert(triangles.end(), {base + f[0], base + f[2], base + f[3]});
        }
    }
    /// A height grid of n x n quads over size x size with corners shared, heights from z(x, y).
    template <typename Height>
    void grid(double size, int n, Height z) {
        const std::uint32_t base = static_cast<std::uint32_t>(vertices.size() / 3);
        for (int j = 0; j <= n; ++j) {
            for (int i = 0; i <= n; ++i) point(size * i / n, size * j / n, z(size * i / n, size * j / n));
        }
        const auto at = [&](int i, int j) { return base + static_cast<std::uint32_t>(j * (n + 1) + i); };
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                triangles.insert(triangles.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
                triangles.insert(triangles.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            }
        }
    }
    NavBakeInput input() const {
        NavBakeInput in;
        in.vertices = vertices.data();
        in.vertexCount = vertices.size() / 3;
        in.triangles = triangles.data();
        in.triangleCount = triangles.size() / 3;
        return in;
    }
};

/// Rolling ground with boxes and a raised deck on posts: floors, walls, tops and layers.
Level seededScene(unsigned seed, double size) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Level level;
    const double a = 0.5 + unit(random), kx = 0.05 + 0.2 * unit(random), ky = 0.05 + 0.2 * unit(random);
    level.grid(size, 4 + static_cast<int>(unit(random) * 40),
               [&](double x, double y) { return a * std::sin(kx * x) * std::cos(ky * y); });
    for (int k = 0; k < 12; ++k) {
        const double x = unit(random) * (size - 4), y = unit(random) * (size - 4);
        const double w = 0.5 + 3 * unit(random), d = 0.5 + 3 * unit(random);
        level.box(x, y, -2, x + w, y + d, 0.2 + 3 * unit(random));
    }
    const double x = unit(random) * size / 2, y = unit(random) * size / 2;
    level.box(x, y, 3.5, x + size / 3, y + size / 4, 3.8);
    return level;
}

/// Runs the tiles on `threads` threads, each taking every threads-th tile.
NavParallelFor threadsOf(unsigned threads) {
    return [threads](std::size_t count, const std::function<void(std::size_t)>& body) {
        std::vector<std::thread> running;
        for (unsigned t = 0; t < threads; ++t) {
            running.emplace_back([&, t] {
                for (std::size_t i = t; i < count; i += threads) body(i);
            });
        }
        for (std::thread& t : running) t.join();
    };
}

struct Measured {
    double estimate;
    double peak;
};

Measured measure(const Level& level, NavBakeSettings settings, unsigned workers) {
    settings = resolvedBakeSettings(settings);
    const NavBakeInput input = level.input();
    const std::int64_t before = liveBytes.load();
    peakBytes.store(before);
    const NavBakePlan plan = planBake(input, settings, workers);
    NavBakeResult result = bakeWalkableSurface(input, settings, plan, threadsOf(workers), workers);
    const double peak = static_cast<double>(peakBytes.load() - before);
    EXPECT_GT(result.triangles.size(), 0u);
    return Measured{plan.estimatedBytes, peak};
}

}  // namespace

TEST(BakeMemory, TheEstimateBoundsTheHeapPeakAndStaysNearIt) {
    // Under a tool that takes over the allocator (valgrind) nothing is counted here.
    {
        std::vector<int> probe(1000);
        if (peakBytes.load() == 0) GTEST_SKIP() << "the allocator is not this program's";
    }
    struct Case {
        unsigned seed;
        double size;
        double cellSize;
        double tileSize;
        unsigned workers;
    };
    const Case cases[] = {{1, 40, 0.3, kBakeDefault, 1}, {2, 60, 0.2, kBakeDefault, 1}, {3, 40, 0.3, 8.0, 1},
                          {4, 80, 0.4, 20.0, 4},          {5, 30, 0.1, kBakeDefault, 1}, {6, 50, 0.25, 12.0, 3},
                          {7, 120, 0.3, 30.0, 4},         {8, 120, 0.3, 30.0, 1},        {9, 80, 0.4, 20.0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        NavBakeSettings settings;
        settings.cellSize = c.cellSize;
        settings.tileSize = c.tileSize;
        const Measured m = measure(seededScene(c.seed, c.size), settings, c.workers);
        std::printf("seed %u: estimate %.1f MiB, heap peak %.1f MiB, ratio %.2f\n", c.seed,
                    m.estimate / 1048576.0, m.peak / 1048576.0, m.estimate / m.peak);
        EXPECT_GE(m.estimate, m.peak);
        // Small tiles carry fixed costs the estimate rounds up: within two and a half times. With
        // several workers the peak depends on how their tiles overlap in time, while the estimate
        // counts them all at their largest at once, so only one worker's peak is held near it.
        if (c.workers == 1) {
            EXPECT_LE(m.estimate, 2.5 * m.peak);
        }
    }
}
