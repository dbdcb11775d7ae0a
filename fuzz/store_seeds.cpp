// Writes the seed corpus of fuzz_store: a few small scenes as files (first byte 0: taken as
// they are), as bodies (first byte 1: the target seals them) and as first-version bodies
// (first byte 3: sealed as version 1, without the areas and flags). Run it again, from the
// repository's root, whenever the file format changes: build-fuzz/fuzz/store_seeds.
#include "agent/NavAgent.h"
#include "mesh/NavMeshCore.h"
#include "store/NavMeshStore.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

/// How a seed hands its file to the target.
enum class Seed { File, Body, FirstVersionBody };

void write(const std::string& name, const std::vector<std::uint8_t>& file, Seed kind,
           std::size_t cellCount = 0) {
    const std::string path = "fuzz/corpus/fuzz_store/" + name;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        std::perror(path.c_str());
        return;
    }
    const std::uint8_t mode = kind == Seed::File ? 0 : (kind == Seed::Body ? 1 : 3);
    std::fwrite(&mode, 1, 1, out);
    const std::size_t skip = kind == Seed::File ? 0 : 32;
    // The first version's body ends before the linked byte and the three bytes per cell.
    const std::size_t cut = kind == Seed::FirstVersionBody ? 1 + 3 * cellCount : 0;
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
    }
    return 0;
}
