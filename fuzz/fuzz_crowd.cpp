// Fuzz target: a crowd on a small fuzzed mesh, routes planned by a NavQuery's findPath on the
// worker the crowd names, as the Python module wires them. The crowd's settings are fuzzed (any
// positive finite values, as the Python layer lets through); the input adds, targets, clears,
// removes and updates agents with fuzzed positions, radii, speeds, arrival radii, accelerations,
// priorities and time steps (tiny, huge, zero, negative), changes them with every setter,
// teleports and drives them, and reads their corners. A setter given a value addAgent would
// refuse must refuse it and change nothing. After every update each agent must stand on a finite point in the column of
// the cell the crowd gives for it, at exactly that cell's plane height, with a finite velocity.
#include "crowd/NavCrowdCore.h"
#include "crowd/NavSurfaceWalk.h"
#include "fuzz/fuzz_values.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "mesh/NavCell.h"
#include "mesh/NavMeshCore.h"
#include "query/NavQuery.h"
#include "query/NavWorkerPool.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

/// Small meshes and few agents: every update walks each agent and plans on the query.
constexpr std::uint32_t kMaxCells = 24;
constexpr std::size_t kMaxAgents = 8;

void require(bool fact) {
    if (!fact) __builtin_trap();
}

bool isFinite(const vector3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

/// Time steps at the edges: none, negative, tiny, a frame, long, huge and the largest float.
constexpr float kSteps[] = {0.0f,  -0.0f, -1.0f, 1e-9f, 1.4e-45f, 0.016f, 0.1f,
                            1.0f,  60.0f, 1e6f,  1e20f, 3.4e38f,  -3.4e38f};

class CrowdSession {
public:
    CrowdSession(FuzzedDataProvider& input, NavWorkerPool& workers)
        : in(input), pool(workers), query(mesh),
          crowd(mesh,
                [this](unsigned worker, const vector3& from, const vector3& to, std::vector<vector3>& corners) {
                    corners.clear();
                    return query.findPath(worker, from, to, corners) == NavPathStatus::Complete;
                },
                fuzzedSettings(input)) {}

    void run() {
        buildMesh();
        if (mesh.cellCount() == 0) return;
        query.prepareSurface();
        query.prepareWorkers(pool.workerCount());
        while (in.remaining_bytes() > 0) step();
    }

private:
    /// A positive finite value from the input, or the default when the input gives another.
    static float positive(FuzzedDataProvider& input, float fallback) {
        if (input.ConsumeBool()) return fallback;
        const float v = fuzzvalues::anyValue(input);
        return std::isfinite(v) && v > 0.0f ? v : fallback;
    }

    static NavCrowdSettings fuzzedSettings(FuzzedDataProvider& input) {
        NavCrowdSettings settings;
        if (!input.ConsumeBool()) return settings;
        settings.neighbourRange = positive(input, settings.neighbourRange);
        settings.maxNeighbours = input.ConsumeIntegralInRange<std::size_t>(0, 12);
        settings.timeHorizon = positive(input, settings.timeHorizon);
        settings.wallTimeHorizon = positive(input, settings.wallTimeHorizon);
        settings.floorSeparation = positive(input, settings.floorSeparation);
        settings.blockedAfter = positive(input, settings.blockedAfter);
        return settings;
    }

    float coordinate() {
        const float v = fuzzvalues::anyValue(in);
        return std::isfinite(v) ? v : fuzzvalues::gridValue(in);
    }

    /// A grid of squares (two cells each, of a fuzzed size) and a few cells of any finite,
    /// measurable corners, often sharing the grid's corners.
    void buildMesh() {
        const int columns = in.ConsumeIntegralInRange<int>(0, 3);
        const int rows = in.ConsumeIntegralInRange<int>(1, 3);
        const float size = in.ConsumeBool() ? 1.0f : std::fabs(coordinate());
        for (int i = 0; i < columns; ++i) {
            for (int j = 0; j < rows; ++j) {
                const float x0 = size * static_cast<float>(i), y0 = size * static_cast<float>(j);
                const float x1 = size * static_cast<float>(i + 1), y1 = size * static_cast<float>(j + 1);
                const float z = in.ConsumeBool() ? 0.0f : fuzzvalues::gridValue(in);
                addCell(vector3(x0, y0, z), vector3(x0, y1, z), vector3(x1, y1, z));
                addCell(vector3(x0, y0, z), vector3(x1, y1, z), vector3(x1, y0, z));
            }
        }
        const int extra = in.ConsumeIntegralInRange<int>(0, 6);
        for (int k = 0; k < extra; ++k) addCell(somePoint(), somePoint(), somePoint());
        mesh.linkCells();
    }

    void addCell(const vector3& a, const vector3& b, const vector3& c) {
        if (mesh.cellCount() >= kMaxCells) return;
        if (!isFinite(a) || !isFinite(b) || !isFinite(c) || a == b || b == c || c == a) return;
        if (!NavCell::isMeasurable(a, b, c)) return;
        mesh.addCell(a, b, c);
    }

    /// A corner or centroid of a cell, a point near one, or any finite point.
    vector3 somePoint() {
        const std::uint32_t n = mesh.cellCount();
        if (n == 0 || in.ConsumeIntegralInRange<int>(0, 3) == 0) {
            return vector3(coordinate(), coordinate(), coordinate());
        }
        const NavCell* cell = mesh.getCell(in.ConsumeIntegralInRange<std::uint32_t>(0, n - 1));
        vector3 p = in.ConsumeBool() ? cell->vertex(in.ConsumeIntegralInRange<int>(0, 2)) : cell->centroid();
        if (in.ConsumeBool()) p += vector3(coordinate(), coordinate(), 0.0f);
        return isFinite(p) ? p : cell->centroid();
    }

    std::uint32_t someAgent() {
        const std::vector<std::uint32_t>& ids = crowd.ids();
        if (ids.empty() || in.ConsumeIntegralInRange<int>(0, 7) == 0) return in.ConsumeIntegral<std::uint32_t>();
        return ids[in.ConsumeIntegralInRange<std::size_t>(0, ids.size() - 1)];
    }

    void step() {
        switch (in.ConsumeIntegralInRange<int>(0, 12)) {
        case 0:
        case 1: {
            if (crowd.agentCount() >= kMaxAgents) break;
            const float radius = in.ConsumeBool() ? 0.3f : fuzzvalues::anyValue(in);
            const float speed = in.ConsumeBool() ? 1.5f : fuzzvalues::anyValue(in);
            std::uint32_t id = NavCrowdCore::kNoAgent;
            if (in.ConsumeBool()) {
                id = crowd.addAgent(somePoint(), radius, speed);
            } else {
                const float arrival = in.ConsumeBool() ? -1.0f : fuzzvalues::anyValue(in);
                const float acceleration = in.ConsumeBool() ? std::numeric_limits<float>::infinity()
                                                            : fuzzvalues::anyValue(in);
                id = crowd.addAgent(somePoint(), radius, speed, arrival, acceleration, in.ConsumeIntegral<std::uint8_t>());
            }
            if (id != NavCrowdCore::kNoAgent) checkAgent(id);
            break;
        }
        case 2:
        case 3: {
            const std::uint32_t id = someAgent();
            if (crowd.hasAgent(id)) crowd.setTarget(id, somePoint());
            break;
        }
        case 4: {
            const std::uint32_t id = someAgent();
            if (crowd.hasAgent(id)) crowd.clearTarget(id);
            break;
        }
        case 5: {
            const std::uint32_t id = someAgent();
            const bool known = crowd.hasAgent(id);
            require(crowd.removeAgent(id) == known);
            require(!crowd.hasAgent(id));
            break;
        }
        case 6: setSomething(); break;
        case 7: {
            const std::uint32_t id = someAgent();
            if (!crowd.hasAgent(id)) break;
            const vector3 before = crowd.position(id);
            const vector3 p = in.ConsumeBool() ? somePoint() : vector3(fuzzvalues::rawValue(in), 0.0f, 0.0f);
            if (!crowd.teleport(id, p)) {
                const vector3 after = crowd.position(id);
                require(std::memcmp(&before, &after, sizeof before) == 0);
            }
            checkAgent(id);
            break;
        }
        case 8: {
            const std::uint32_t id = someAgent();
            if (!crowd.hasAgent(id)) break;
            const vector3 v(fuzzvalues::anyValue(in), fuzzvalues::anyValue(in), fuzzvalues::anyValue(in));
            const bool finite = std::isfinite(v.x) && std::isfinite(v.y);
            require(crowd.setVelocity(id, v) == finite);
            break;
        }
        case 9: {
            const std::uint32_t id = someAgent();
            if (!crowd.hasAgent(id)) break;
            for (const vector3& corner : crowd.remainingCorners(id)) require(isFinite(corner));
            break;
        }
        default: update(); break;
        }
    }

    /// One of the setters with a fuzzed value: refused exactly when addAgent would refuse it, and
    /// then nothing changes.
    void setSomething() {
        const std::uint32_t id = someAgent();
        if (!crowd.hasAgent(id)) return;
        const float v = in.ConsumeBool() ? fuzzvalues::anyValue(in) : fuzzvalues::rawValue(in);
        const bool finite = std::isfinite(v);
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: {
            const float before = crowd.speed(id);
            const bool ok = crowd.setSpeed(id, v);
            require(ok == (finite && v >= 0.0f));
            require(ok || crowd.speed(id) == before);
            break;
        }
        case 1: {
            const float before = crowd.radius(id);
            const bool ok = crowd.setRadius(id, v);
            require(ok == (finite && v >= 0.0f));
            require(ok || crowd.radius(id) == before);
            checkAgent(id);
            break;
        }
        case 2: {
            const float before = crowd.arrivalRadius(id);
            const bool ok = crowd.setArrivalRadius(id, v);
            require(ok == finite);
            require(ok || crowd.arrivalRadius(id) == before);
            break;
        }
        case 3: {
            const float before = crowd.maxAcceleration(id);
            const bool ok = crowd.setMaxAcceleration(id, v);
            require(ok == (v >= 0.0f));
            require(ok || crowd.maxAcceleration(id) == before);
            break;
        }
        case 4: {
            // Rules the planner here ignores: a change of them replans at the next update.
            const std::uint32_t rules = in.ConsumeIntegralInRange<std::uint32_t>(0, 3);
            crowd.setRules(id, rules);
            require(crowd.rules(id) == rules);
            break;
        }
        default: {
            const std::uint8_t priority = in.ConsumeIntegral<std::uint8_t>();
            crowd.setPriority(id, priority);
            require(crowd.priority(id) == priority);
            break;
        }
        }
    }

    void update() {
        float dt = kSteps[in.ConsumeIntegralInRange<std::size_t>(0, sizeof kSteps / sizeof kSteps[0] - 1)];
        if (in.ConsumeIntegralInRange<int>(0, 5) == 0) dt = fuzzvalues::rawValue(in);
        query.prepareSurface();
        query.prepareWorkers(pool.workerCount());
        crowd.update(dt, pool);
        for (std::uint32_t id : crowd.ids()) checkAgent(id);
    }

    /// The agent stands on a finite point of its cell's column, at the plane's height, and moves
    /// with a finite velocity.
    void checkAgent(std::uint32_t id) {
        const vector3 p = crowd.position(id);
        require(isFinite(p));
        require(isFinite(crowd.velocity(id)));
        NavCell* cell = const_cast<NavCell*>(crowd.cell(id));
        require(cell != nullptr);
        // The crowd keeps agents in columns by a side test of its own (NavSurfaceWalk.h), which
        // on slivers many orders of magnitude long can pass a point just off the cell's own test
        // (docs/reliability.md, finding 12): then the crowd's test must hold at least, or the
        // agent stands on the centroid, where the crowd puts it when no point of such a cell
        // passes its test.
        const vector2 g(p.x, p.y);
        const vector2 kept = keepInColumn(*cell, g);
        const bool onCentroid = g.x == cell->centroid().x && g.y == cell->centroid().y;
        require(cell->isPointInColumn(g) || (kept.x == g.x && kept.y == g.y) || onCentroid);
        vector3 onPlane = p;
        cell->mapHeight(onPlane);
        require(std::memcmp(&onPlane.z, &p.z, sizeof p.z) == 0);
    }

    FuzzedDataProvider& in;
    NavWorkerPool& pool;
    NavMeshCore mesh;
    NavQuery query;
    NavCrowdCore crowd;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One pool for the whole run: starting its thread for every input would cost more than most
    // inputs do.
    static NavWorkerPool pool(2);
    FuzzedDataProvider input(data, size);
    CrowdSession session(input, pool);
    session.run();
    return 0;
}
