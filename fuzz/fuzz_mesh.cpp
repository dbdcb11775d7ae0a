// Fuzz target: a byte string read as a sequence of operations on one mesh and one agent.
// Cells get corners from a value table, from corners already in the mesh (repeated corners,
// edges shared by two or three cells, the same triangle turned around) or as collinear points;
// then link, point location, path search with smoothing, sight tests, motion and agent steps
// run on whatever came out. Every operation must end (the run has a per-input time limit) and
// the few facts that hold for any input are checked. A mirror mesh with the same cells is
// linked by the plain all-pairs pass, and every point location is repeated by the plain scan
// of all cells: the mesh's indexed linking and location must give the very same answers.
#include "agent/NavAgent.h"
#include "fuzz/fuzz_values.h"
#include "tests/support/reference_mesh.h"
#include "mesh/NavCell.h"
#include "mesh/NavMeshCore.h"
#include "mesh/NavPath.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

/// More cells only slow linking (every ordered pair) without reaching new code.
constexpr std::uint32_t kMaxCells = 48;

/// A fact that must hold for every input; a failure stops the run as a finding.
void require(bool fact) {
    if (!fact) __builtin_trap();
}

/// Bit-for-bit equality, so that a NaN point still equals its own copy.
bool sameBits(const vector3& a, const vector3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/// Time steps: rest, both signs, the hop-mode range, and magnitudes that overflow a step.
constexpr float kStepTable[] = {0.0f,  -0.0f, 0.1f,  0.016f, 1.0f,  -1.0f, -0.1f,
                                1e-9f, 1e6f,  1e9f,  1e20f,  -1e20f, 3.4e38f};

class MeshSession {
public:
    explicit MeshSession(FuzzedDataProvider& input) : in(input), agent(new NavAgent()) {}

    void run() {
        while (in.remaining_bytes() > 0) step();
        // Every walk over the final mesh ends as well.
        link();
    }

private:
    void step() {
        switch (in.ConsumeIntegralInRange<int>(0, 15)) {
        case 0:
        case 1:
        case 2: addCell(); break;
        case 3: link(); break;
        case 4: locate(); break;
        case 5:
        case 6: searchAndSmooth(); break;
        case 7: sight(); break;
        case 8:
        case 9: motion(); break;
        case 10: place(); break;
        case 11: goTo(); break;
        case 12:
        case 13: update(); break;
        case 14: steer(); break;
        case 15: clearMesh(); break;
        }
    }

    static std::vector<NavCell*> cellsOf(const NavMeshCore& m) {
        std::vector<NavCell*> cells;
        for (std::uint32_t i = 0; i < m.cellCount(); ++i) cells.push_back(m.getCell(i));
        return cells;
    }

    static long indexOf(const std::vector<NavCell*>& cells, const NavCell* cell) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (cells[i] == cell) return static_cast<long>(i);
        }
        return cell == nullptr ? -1 : -2;
    }

    /// Links the mesh its own way and the mirror by the plain pass; the links must agree.
    void link() {
        mesh.linkCells();
        const std::vector<NavCell*> cells = cellsOf(mesh);
        const std::vector<NavCell*> mirrored = cellsOf(mirror);
        oracle::referenceLinkCells(mirror);
        require(cells.size() == mirrored.size());
        for (std::size_t i = 0; i < cells.size(); ++i) {
            for (int s = 0; s < 3; ++s) {
                const long own = indexOf(cells, cells[i]->link(s));
                require(own != -2 && own == indexOf(mirrored, mirrored[i]->link(s)));
            }
        }
    }

    /// The mesh's point location, held against the plain scan.
    NavCell* closest(const vector3& p) {
        NavCell* cell = mesh.findClosestCell(p);
        require(cell == oracle::referenceFindClosestCell(cellsOf(mesh), p));
        return cell;
    }

    vector3 tablePoint() {
        return vector3(fuzzvalues::anyValue(in), fuzzvalues::anyValue(in), fuzzvalues::anyValue(in));
    }

    /// A cell of the mesh, or null when it has none.
    NavCell* someCell() {
        const std::uint32_t n = mesh.cellCount();
        if (n == 0) return nullptr;
        return mesh.getCell(in.ConsumeIntegralInRange<std::uint32_t>(0, n - 1));
    }

    /// A corner of an existing cell, or a new point when there is none.
    vector3 someCorner() {
        NavCell* cell = someCell();
        if (cell == nullptr) return tablePoint();
        return cell->vertex(in.ConsumeIntegralInRange<int>(0, 2));
    }

    /// A point where walks are most fragile: corners, side midpoints, points along sides,
    /// centroids, far away, or anywhere.
    vector3 interestingPoint() {
        NavCell* cell = someCell();
        if (cell == nullptr) return tablePoint();
        const int i = in.ConsumeIntegralInRange<int>(0, 2);
        switch (in.ConsumeIntegralInRange<int>(0, 6)) {
        case 0: return cell->vertex(i);
        case 1: return cell->wallMidpoint(i);
        case 2: {
            const float t = fuzzvalues::anyValue(in);
            const vector3& a = cell->vertex(i);
            const vector3& b = cell->vertex((i + 1) % 3);
            return a + (b - a) * t;
        }
        case 3: return cell->centroid();
        case 4: {
            const float far = in.ConsumeBool() ? 1e6f : 3e38f;
            return vector3(in.ConsumeBool() ? far : -far, in.ConsumeBool() ? far : -far, 0.0f);
        }
        case 5: return cell->centroid() + vector3(fuzzvalues::tableValue(in),
                                                    fuzzvalues::tableValue(in), 0.0f);
        default: return tablePoint();
        }
    }

    void addCell() {
        if (mesh.cellCount() >= kMaxCells) return;
        vector3 a, b, c;
        NavCell* base = someCell();
        switch (base == nullptr ? 0 : in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0:  // three new corners
            a = tablePoint();
            b = tablePoint();
            c = tablePoint();
            break;
        case 1:
        case 2: {  // a neighbour across one side, the shared corners in either order
            const int i = in.ConsumeIntegralInRange<int>(0, 2);
            const bool reversed = in.ConsumeBool();
            a = base->vertex(reversed ? (i + 1) % 3 : i);
            b = base->vertex(reversed ? i : (i + 1) % 3);
            c = in.ConsumeBool() ? tablePoint() : someCorner();
            break;
        }
        case 3:  // the same triangle, turned around
            a = base->vertex(0);
            b = base->vertex(2);
            c = base->vertex(1);
            break;
        case 4: {  // collinear corners
            a = tablePoint();
            b = tablePoint();
            c = a + (b - a) * fuzzvalues::anyValue(in);
            break;
        }
        default:  // corners picked from anywhere in the mesh, repeats allowed
            a = someCorner();
            b = someCorner();
            c = someCorner();
            break;
        }
        mesh.addCell(a, b, c);
        mirror.addCell(a, b, c);
    }

    void locate() {
        const vector3 p = interestingPoint();
        NavCell* cell = nullptr;
        mesh.snapPointToMesh(cell, p);
        require(cell == closest(p));
        if (mesh.cellCount() == 0) require(cell == nullptr);
        if (cell != nullptr) mesh.snapPointToCell(cell, interestingPoint());
    }

    /// The search and the smoothing walk that getPath makes, on two located points.
    void searchAndSmooth() {
        const vector3 a = interestingPoint();
        const vector3 b = interestingPoint();
        NavCell* startCell = in.ConsumeBool() ? closest(a) : someCell();
        NavCell* endCell = in.ConsumeBool() ? closest(b) : someCell();
        NavPath path;
        const int searchesBefore = mesh.searchCount();
        const bool found = mesh.buildPath(path, startCell, a, endCell, b);
        if (startCell == nullptr || endCell == nullptr) {
            require(!found && mesh.searchCount() == searchesBefore);
            return;
        }
        if (!found) return;
        NavPath::WaypointList& waypoints = path.waypoints();
        require(!waypoints.empty() && sameBits(waypoints.front().position, a));
        for (const NavWaypoint& w : waypoints) require(w.cell != nullptr);
        waypoints.emplace_front(a, startCell);
        waypoints.emplace_back(b, endCell);
        std::size_t kept = 0;
        for (NavPath::WaypointIter w = waypoints.begin(); w != waypoints.end();
             w = path.furthestVisibleWaypoint(w)) {
            ++kept;
            require(kept <= waypoints.size());
        }
    }

    void sight() {
        NavCell* cell = someCell();
        if (cell == nullptr) return;
        const vector3 from = in.ConsumeBool() ? interestingPoint() : cell->centroid();
        mesh.hasLineOfSight(cell, from, interestingPoint());
    }

    void motion() {
        NavCell* cell = someCell();
        if (cell == nullptr) return;
        const vector3 from = in.ConsumeBool() ? interestingPoint() : cell->centroid();
        vector3 to = interestingPoint();
        NavCell* reached = nullptr;
        mesh.resolveMotion(from, cell, to, reached);
        require(reached != nullptr);
    }

    void place() {
        NavCell* cell = in.ConsumeBool() ? someCell() : nullptr;
        agent->placeOnMesh(in.ConsumeBool() ? &mesh : nullptr, interestingPoint(), cell);
        require(agent->agentMesh() == nullptr || agent->agentCell() != nullptr);
    }

    void goTo() {
        NavCell* goal = in.ConsumeBool() ? someCell() : nullptr;
        agent->goTo(goal != nullptr && in.ConsumeBool() ? goal->centroid() : interestingPoint(),
                    goal);
    }

    void update() {
        float dt;
        if (in.ConsumeBool()) {
            dt = kStepTable[in.ConsumeIntegralInRange<std::size_t>(
                0, sizeof(kStepTable) / sizeof(kStepTable[0]) - 1)];
        } else {
            dt = fuzzvalues::anyValue(in);
        }
        agent->update(dt);
        require(agent->agentMesh() == nullptr || agent->agentCell() != nullptr);
    }

    void steer() {
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: agent->setSpeed(in.ConsumeBool() ? 1e-9f : fuzzvalues::anyValue(in)); break;
        case 1: agent->addVelocity(tablePoint()); break;
        case 2: agent->addVelocityX(fuzzvalues::anyValue(in)); break;
        default: agent->goToRandomCell(); break;
        }
    }

    /// Cells are gone after a clear, and so is everything that pointed at them: the agent and
    /// its path start anew.
    void clearMesh() {
        mesh.clear();
        mirror.clear();
        require(mesh.cellCount() == 0);
        agent.reset(new NavAgent());
        bool threw = false;
        try {
            mesh.getCell(0);
        } catch (const std::out_of_range&) {
            threw = true;
        }
        require(threw);
    }

    FuzzedDataProvider& in;
    NavMeshCore mesh;
    NavMeshCore mirror;
    std::unique_ptr<NavAgent> agent;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Goal cells drawn with rand() repeat for the same input.
    std::srand(1);
    FuzzedDataProvider input(data, size);
    MeshSession session(input);
    session.run();
    return 0;
}
