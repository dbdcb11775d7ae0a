// Fuzz target: a byte string read as a level (a soup of triangles with corners from the value
// table, whole numbers or raw bits, degenerate and huge ones among them, with area ids and up to
// two volumes) and the bake's settings at and near their limits. The plan must come before any
// large allocation, so inputs whose estimate is over a small budget stop there, as the module
// refuses them; the rest are baked, in one tile and in small tiles on two threads, and the facts
// that hold for any level are checked: finite corners, no cell counter-clockwise, every side used
// once in each direction at most, the solid and walkable spans of every tile within the plan's
// bounds, and the same triangles and areas however the tiles are run.
#include "bake/NavBake.h"
#include "fuzz/fuzz_values.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

/// Most triangles in one level: more only slow each run.
constexpr std::size_t kMaxTriangles = 64;
/// The memory a fuzzed bake may plan for; larger plans are refused as the module refuses them
/// (the plan follows the level's real surface, so this keeps each run quick).
constexpr double kBudgetBytes = 4.0 * 1024 * 1024;

void require(bool fact) {
    if (!fact) __builtin_trap();
}

double settingValue(FuzzedDataProvider& in, double low, double high) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            return low;
        case 1:
            return high;
        default:
            return in.ConsumeFloatingPointInRange<double>(low, high);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    NavBakeSettings settings;
    settings.agentRadius = settingValue(in, 0.0, 2.0);
    settings.agentHeight = settingValue(in, 0.05, 4.0);
    settings.maxClimb = settingValue(in, 0.0, 2.0);
    settings.maxSlope = settingValue(in, 0.0, 89.999);
    if (in.ConsumeBool()) settings.cellSize = settingValue(in, 0.05, 3.0);
    if (in.ConsumeBool()) settings.cellHeight = settingValue(in, 0.01, 1.0);
    if (in.ConsumeBool()) settings.heightError = settingValue(in, 1e-6, 5.0);
    if (in.ConsumeBool()) settings.minRegionArea = settingValue(in, 0.0, 10.0);
    const double tileSize = settingValue(in, 0.05, 10.0);
    settings = resolvedBakeSettings(settings);

    std::vector<double> vertices;
    std::vector<std::uint32_t> triangles;
    const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, kMaxTriangles);
    for (std::size_t t = 0; t < count && in.remaining_bytes() > 0; ++t) {
        for (int k = 0; k < 3; ++k) {
            // Reusing a corner makes shared edges and triangles with two equal corners.
            if (!vertices.empty() && in.ConsumeIntegralInRange<int>(0, 3) == 0) {
                triangles.push_back(in.ConsumeIntegralInRange<std::uint32_t>(
                    0, static_cast<std::uint32_t>(vertices.size() / 3 - 1)));
                continue;
            }
            triangles.push_back(static_cast<std::uint32_t>(vertices.size() / 3));
            for (int axis = 0; axis < 3; ++axis) {
                float v = fuzzvalues::anyValue(in);
                // The module refuses non-finite corners before baking.
                if (!std::isfinite(v)) v = 0.0f;
                vertices.push_back(v);
            }
        }
    }
    while (triangles.size() % 3 != 0) triangles.pop_back();
    // Area ids per triangle, and up to two volumes of whole-number or table corners.
    std::vector<std::uint8_t> areas(triangles.size() / 3);
    for (std::uint8_t& a : areas) a = in.ConsumeIntegral<std::uint8_t>();
    std::vector<NavBakeVolume> volumes(in.ConsumeIntegralInRange<int>(0, 2));
    for (NavBakeVolume& v : volumes) {
        const int corners = in.ConsumeIntegralInRange<int>(3, 6);
        for (int k = 0; k < 2 * corners; ++k) {
            const float c = fuzzvalues::anyValue(in);
            v.polygon.push_back(std::isfinite(c) ? c : 0.0f);
        }
        const float low = fuzzvalues::gridValue(in);
        v.zMin = low;
        v.zMax = low + in.ConsumeIntegralInRange<int>(0, 8);
        v.area = in.ConsumeIntegral<std::uint8_t>();
    }

    NavBakeInput input;
    input.vertices = vertices.data();
    input.vertexCount = vertices.size() / 3;
    input.triangles = triangles.data();
    input.triangleCount = triangles.size() / 3;
    input.areas = areas.data();
    input.volumes = volumes;

    const NavBakePlan whole = planBake(input, settings, 1, kBudgetBytes);
    if (!(whole.estimatedBytes <= kBudgetBytes)) return 0;
    const NavBakeResult one = bakeWalkableSurface(input, settings, whole);
    std::set<std::pair<std::uint32_t, std::uint32_t>> sides;
    const auto& v = one.vertices;
    for (const float c : v) require(std::isfinite(c));
    for (std::size_t t = 0; t < one.triangles.size() / 3; ++t) {
        const std::uint32_t* c = &one.triangles[3 * t];
        for (int k = 0; k < 3; ++k) {
            require(c[k] < v.size() / 3);
            require(sides.insert({c[k], c[(k + 1) % 3]}).second);
        }
        const double cross = (static_cast<double>(v[3 * c[1]]) - v[3 * c[0]]) *
                                 (static_cast<double>(v[3 * c[2] + 1]) - v[3 * c[0] + 1]) -
                             (static_cast<double>(v[3 * c[2]]) - v[3 * c[0]]) *
                                 (static_cast<double>(v[3 * c[1] + 1]) - v[3 * c[0] + 1]);
        require(cross <= 0.0);
    }
    require(one.islands.size() == one.triangles.size() / 3);
    require(one.areas.size() == one.triangles.size() / 3);
    // The span counts are bounds the plan proves from the triangles; the memory it builds on
    // them is an estimate (bench/ and the memory test measure how close).
    require(one.report.spansWithinPlan);

    NavBakeSettings tiled = settings;
    tiled.tileSize = tileSize;
    const NavBakePlan plan = planBake(input, tiled, 2, kBudgetBytes);
    if (!(plan.estimatedBytes <= kBudgetBytes)) return 0;
    const NavParallelFor twoThreads = [](std::size_t n, const std::function<void(std::size_t)>& body) {
        std::thread other([&] {
            for (std::size_t i = 1; i < n; i += 2) body(i);
        });
        for (std::size_t i = 0; i < n; i += 2) body(i);
        other.join();
    };
    const NavBakeResult serial = bakeWalkableSurface(input, tiled, plan);
    const NavBakeResult threaded = bakeWalkableSurface(input, tiled, plan, twoThreads, 2);
    require(serial.vertices == threaded.vertices && serial.triangles == threaded.triangles &&
            serial.areas == threaded.areas);
    require(serial.report.spansWithinPlan);
    return 0;
}
