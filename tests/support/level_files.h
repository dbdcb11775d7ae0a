// Reading the level meshes shared beside the repository (Wavefront OBJ with 1-based triangle
// faces, and their query files of start and end points), for tests and benchmarks alike.
#pragma once

#include "math/vector3.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace levels {

/// The folder of the level meshes: $PATHLOOM_MESH_DIR, else ../shared/meshes beside the
/// repository given; empty when that folder does not exist.
inline std::string meshDir(const std::string& repositoryDir) {
    const char* env = std::getenv("PATHLOOM_MESH_DIR");
    const std::string dir = env != nullptr && *env != '\0' ? std::string(env)
                                                           : repositoryDir + "/../shared/meshes";
    struct stat info;
    return stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? dir : std::string();
}

/// Appends the vertices and, three per face, the 0-based corner indices; false when the file
/// cannot be read or holds no face. Floats are read correctly rounded, so shared corners stay
/// bit-identical.
inline bool readObj(const std::string& path, std::vector<vector3>& vertices,
                    std::vector<std::uint32_t>& corners) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string tag;
        fields >> tag;
        if (tag == "v") {
            vector3 v;
            fields >> v.x >> v.y >> v.z;
            vertices.push_back(v);
        } else if (tag == "f") {
            std::uint32_t i, j, k;
            fields >> i >> j >> k;
            corners.push_back(i - 1);
            corners.push_back(j - 1);
            corners.push_back(k - 1);
        }
    }
    return !corners.empty();
}

/// Appends the start and end point of every line ("sx sy sz ex ey ez"); false when none.
inline bool readQueries(const std::string& path, std::vector<vector3>& starts,
                        std::vector<vector3>& ends) {
    std::ifstream in(path);
    if (!in) return false;
    vector3 a, b;
    while (in >> a.x >> a.y >> a.z >> b.x >> b.y >> b.z) {
        starts.push_back(a);
        ends.push_back(b);
    }
    return !starts.empty();
}

}  // namespace levels
