// Writes the seed corpus of fuzz_store: a few small scenes as files (first byte 0: taken as
// they are), as bodies (first byte 1: the target seals them) and as first-version bodies
// (first byte 3: sealed as version 1, without the areas and flags) or second-version bodies (first
// byte 5: sealed as version 2, without the off-mesh links). Run it again, from the
// repository's root, whenever the file format changes: build-fuzz/fuzz/store_seeds.
#include "agent/NavAgent.h"
#include "mesh/NavMeshCore.h"
#include "store/NavMeshStore.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

/// How a seed hands its file to the target.
enum class Seed { File, Body, FirstVersionBody, SecondVersionBody };

void write(const std::string& name, const std::vector<std::uint8_t>& file, Seed kind,
           std::size_t cellCount = 0) {
    const std::string path = "fuzz/corpus/fuzz_store/" + name;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        std::perror(path.c_str());
        return;
    }
    const std::uint8_t mode =
        kind == Seed::File ? 0 : (kind == Seed::Body ? 1 : (kind == Seed::FirstVersionBody ? 3 : 5));
    std::fwrite(&mode, 1, 1, out);
    const std::size_t skip = kind == Seed::File ? 0 : 32;
    // The second version's body ends before the off-mesh links (with none: 8 bytes), the first
    // version's before the linked byte and the three bytes per cell too.
    const std::size_t cut = kind == Seed::FirstVersionBody ? 8 + 1 + 3 * cellCount
                            : kind == Seed::SecondVersionBody ? 8
                                                              : 0;
    std::fwrite(file.data() + skip, 1, file.size() - skip - cut, out);
    std::fclose(out);
}

void square(NavMeshCore& mesh, float x0, float y0, float z) {
    mesh.addCell(vector3(x0, y0, z), vector3(x0, y0 + 1, z), vector3(x0 + 1, y0, z));
    mesh.addCell(vector3(x0 + 1, y0, z), vector3(x0, y0 + 1, z), vector3(x0 + 1, y0 + 1, z));
}

}  // namespace

int main() {
    {
        NavMeshCore mesh;
        NavAgent agent;
        const std::vector<std::uint8_t> file = meshToBytes(mesh, agent);
        write("empty", file, Seed::File);
    }
    {
        // Two squares in a row, linked, the agent sent from one end to the other and stepped.
        NavMeshCore mesh;
        NavAgent agent;
        square(mesh, 0, 0, 0);
        square(mesh, 1, 0, 0);
        mesh.linkCells();
        agent.placeOnMesh(&mesh, vector3(0.2f, 0.2f, 0), nullptr);
        agent.addTriangleRecord({{vector3(1, 2, 3), vector3(4, 5, 6), vector3(7, 8, 9)}, {1, 2, 3}});
        agent.goTo(vector3(1.8f, 0.8f, 0), mesh.getCell(3));
        agent.update(0.1f);
        agent.update(0.1f);
        const std::vector<std::uint8_t> file = meshToBytes(mesh, agent);
        write("walking", file, Seed::File);
        write("walking-body", file, Seed::Body);
        write("walking-first-body", file, Seed::FirstVersionBody, mesh.cellCount());
    }
    {
        // Linked, then grown by a square on a second floor that was never linked; agent idle.
        NavMeshCore mesh;
        NavAgent agent;
        square(mesh, 0, 0, 0);
        mesh.linkCells();
        square(mesh, 0, 0, 3);
        agent.placeOnMesh(&mesh, vector3(0.5f, 0.3f, 3), nullptr);
        const std::vector<std::uint8_t> file = meshToBytes(mesh, agent);
        write("grown", file, Seed::File);
        write("grown-body", file, Seed::Body);
    }
    {
        // Areas and flags on some cells, a door closed among them; never linked.
        NavMeshCore mesh;
        NavAgent agent;
        square(mesh, 0, 0, 0);
        square(mesh, 1, 0, 0);
        const std::uint32_t cells[] = {1, 2};
        const std::uint8_t areas[] = {3, 255};
        const std::uint16_t flags[] = {0, 0xffff};
        mesh.setCellAreas(cells, areas, 2);
        mesh.setCellFlags(cells, flags, 2);
        const std::vector<std::uint8_t> file = meshToBytes(mesh, agent);
        write("tagged", file, Seed::File);
        write("tagged-body", file, Seed::Body);
        write("tagged-second-body", file, Seed::SecondVersionBody);
    }
    {
        // Two floors joined by an off-mesh link each way, one of them with a cost of its own;
        // one link removed, so the next id runs ahead of the count.
        NavMeshCore mesh;
        NavAgent agent;
        square(mesh, 0, 0, 0);
        square(mesh, 3, 0, 2);
        mesh.linkCells();
        NavOffMeshLink link;
        link.start = link.placedStart = vector3(0.25f, 0.5f, 0);
        link.end = link.placedEnd = vector3(3.5f, 0.25f, 2);
        link.startCell = 0;
        link.endCell = 2;
        link.bidirectional = false;
        mesh.offMeshLinksToChange().add(link);
        mesh.offMeshLinksToChange().add(link);
        link.cost = 4.0f;
        link.area = 9;
        link.flags = 6;
        link.radius = 0.5f;
        std::swap(link.start, link.end);
        std::swap(link.placedStart, link.placedEnd);
        std::swap(link.startCell, link.endCell);
        mesh.offMeshLinksToChange().add(link);
        mesh.offMeshLinksToChange().remove(1);
        const std::vector<std::uint8_t> file = meshToBytes(mesh, agent);
        write("linked-floors", file, Seed::File);
        write("linked-floors-body", file, Seed::Body);
    }
    return 0;
}
