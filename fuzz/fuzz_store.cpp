// Fuzz target: meshFromBytes on any bytes. The first byte picks how the rest is used: as the
// whole file (so the header checks are fuzzed), or as the body of a file this target seals
// with a correct header and checksum, of the current version, the second or the first (so
// mutations of valid files get past the checksum and reach the body's checks). Any input either is
// refused with one of the two messages or gives a mesh and agent that hold together: links only
// across shared sides, the agent and its waypoints in cells of the mesh, off-mesh links with
// rising ids on cells of the mesh, the very same bytes when written again (an older version's
// file: bytes that load back to themselves), and walks and searches over it that end.
#include "agent/NavAgent.h"
#include "mesh/NavCell.h"
#include "mesh/NavMeshCore.h"
#include "mesh/NavPath.h"
#include "store/NavMeshStore.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void require(bool fact) {
    if (!fact) __builtin_trap();
}

/// The header meshToBytes writes, with FNV-1a 64 (written here from its definition) over
/// every byte but the checksum's own.
std::vector<std::uint8_t> sealed(const std::uint8_t* body, std::size_t size, std::uint8_t version) {
    std::vector<std::uint8_t> file = {'P', 'L', 'O', 'O', 'M', 'N', 'A', 'V', version, 0, 0, 0, 0, 0, 0, 0};
    const std::uint64_t length = 32 + size;
    for (int i = 0; i < 8; ++i) file.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    file.resize(32, 0);
    file.insert(file.end(), body, body + size);
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (i < 24 || i >= 32) h = (h ^ file[i]) * 1099511628211ull;
    }
    for (int i = 0; i < 8; ++i) file[24 + i] = static_cast<std::uint8_t>(h >> (8 * i));
    return file;
}

bool isMeshCell(const NavMeshCore& mesh, const NavCell* cell) {
    for (std::uint32_t i = 0; i < mesh.cellCount(); ++i) {
        if (mesh.getCell(i) == cell) return true;
    }
    return false;
}

bool hasCorner(const NavCell* cell, const vector3& p) {
    return cell->vertex(0) == p || cell->vertex(1) == p || cell->vertex(2) == p;
}

void checkConsistent(const NavMeshCore& mesh, const NavAgent& agent) {
    for (std::uint32_t i = 0; i < mesh.cellCount(); ++i) {
        const NavCell* cell = mesh.getCell(i);
        for (int side = 0; side < 3; ++side) {
            const NavCell* other = cell->link(side);
            if (other == nullptr) continue;
            require(isMeshCell(mesh, other));
            require(hasCorner(other, cell->vertex(side)) && hasCorner(other, cell->vertex((side + 1) % 3)));
        }
    }
    require(agent.agentMesh() == nullptr || agent.agentMesh() == &mesh);
    if (agent.agentMesh() != nullptr) require(isMeshCell(mesh, agent.agentCell()));
    require(agent.agentCell() == nullptr || isMeshCell(mesh, agent.agentCell()));
    const NavPath& path = agent.path();
    require(path.pathMesh() == nullptr || path.pathMesh() == &mesh);
    for (const NavWaypoint& w : path.waypoints()) require(isMeshCell(mesh, w.cell));
    require(agent.nextWaypointIndex() <= path.waypoints().size());
    std::int64_t previous = -1;
    for (const NavOffMeshLink& link : mesh.offMeshLinks().all()) {
        require(link.id > previous && link.id < mesh.offMeshLinks().nextId());
        previous = link.id;
        require(link.startCell < mesh.cellCount() && link.endCell < mesh.cellCount());
    }
}

/// What a NavMesh would do next with the restored data; each call must end.
void exercise(NavMeshCore& mesh, NavAgent& agent) {
    for (int i = 0; i < 4; ++i) agent.update(0.5f);
    if (mesh.cellCount() == 0) return;
    NavCell* first = mesh.getCell(0);
    NavCell* last = mesh.getCell(mesh.cellCount() - 1);
    // Counter-clockwise cells hold no point, so location may find nothing.
    mesh.findClosestCell(first->centroid());
    NavPath path;
    mesh.buildPath(path, first, first->centroid(), last, last->centroid());
    if (agent.agentMesh() != nullptr) {
        agent.goTo(last->centroid(), last);
        for (int i = 0; i < 4; ++i) agent.update(0.5f);
    }
    mesh.linkCells();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::vector<std::uint8_t> file;
    // Bit 0: seal the rest; bit 1: as a first-version file; else bit 2: as a second-version file.
    const std::uint8_t version = (data[0] & 2) != 0 ? 1 : ((data[0] & 4) != 0 ? 2 : 3);
    if (data[0] & 1) {
        file = sealed(data + 1, size - 1, version);
    } else {
        file.assign(data + 1, data + size);
    }

    NavMeshCore mesh;
    NavAgent agent;
    try {
        meshFromBytes(file.data(), file.size(), mesh, agent);
    } catch (const std::invalid_argument& error) {
        const std::string message = error.what();
        require(message == kNotMeshData || message == kDamagedMeshData);
        require(mesh.cellCount() == 0 && agent.agentMesh() == nullptr);
        return 0;
    }
    checkConsistent(mesh, agent);
    const std::vector<std::uint8_t> written = meshToBytes(mesh, agent);
    if (file[8] != 3) {
        NavMeshCore again;
        NavAgent againAgent;
        meshFromBytes(written.data(), written.size(), again, againAgent);
        require(meshToBytes(again, againAgent) == written);
    } else {
        require(written == file);
    }
    exercise(mesh, agent);
    return 0;
}
