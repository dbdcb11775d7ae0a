// tools/walk_bits: prints the bits of NavQuery.moveAlongSurface and hasLineOfSight for each level
// pair and three seeded targets round each start; tools/compare_walks.sh diffs two revisions' walks.
#include "query/NavQuery.h"
#include "tests/support/level_files.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
// Each query prints one line with no mesh name or index, so two outputs match up by line order
// alone and need the same input files.
int main() {
    const char* env = std::getenv("PATHLOOM_MESH_DIR");
    const std::string dir = env != nullptr ? env : "/work/shared/meshes";
    for (const char* name : {"dungeon", "nav_test", "undulating"}) {
        std::vector<vector3> v, s, e; std::vector<std::uint32_t> c;
        levels::readObj(dir + "/" + name + ".obj", v, c);
        levels::readQueries(dir + "/" + name + ".queries.txt", s, e);
        NavMeshCore mesh;
        // Stops at the last full triple: 7 indices give cells at f = 0 and 3, and the seventh is
        // ignored.
        for (std::size_t f = 0; f + 2 < c.size(); f += 3) mesh.addCell(v[c[f]], v[c[f + 1]], v[c[f + 2]]);
        mesh.linkCells();
        NavQuery q(mesh);
        // Seeded anew for each mesh, so its targets don't depend on how many queries earlier
        // meshes had.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> d(-6.0f, 6.0f);
        for (std::size_t i = 0; i < s.size(); ++i) {
            for (int k = 0; k < 4; ++k) {
                // k = 0 takes the paired target and draws nothing from rng; e needs an entry for
                // every start.
                vector3 b = k == 0 ? e[i] : vector3(s[i].x + d(rng), s[i].y + d(rng), s[i].z);
                vector3 r; bool seen = false;
                bool ok = q.moveAlongSurface(s[i], b, r);
                bool ok2 = q.hasLineOfSight(s[i], b, seen);
                // Raw bits reveal a last-place difference that rounded decimals could hide; 1.0f
                // prints as 3f800000.
                unsigned u[3]; std::memcpy(u, &r, sizeof u);
                std::printf("%d %08x %08x %08x %d %d\n", ok, u[0], u[1], u[2], ok2, seen);
            }
        }
    }
}
