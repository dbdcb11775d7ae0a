// pathloom_ext.readLevel: a level file's triangles through Debian's Assimp, which reads every
// common format (OBJ, glTF 2.0 and glb, PLY, STL, FBX, ...) with their node transforms, so no
// format is parsed by hand here.
#include "python/ext/ext_level.h"

#include "python/ext/ext_args.h"
#include "python/ext/ext_arrays.h"
#include "python/ext/ext_gil.h"

#include <boost/python.hpp>

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace bp = boost::python;

namespace {

/// The triangles of a scene in one frame: every mesh node's transform applied, polygons
/// fanned, lines and points left out.
struct LevelArrays {
    // Three numbers per vertex, x, y and z in turn, so vertex i starts at index 3 * i and the
    // vertex count is size() / 3.
    std::vector<double> vertices;
    // Three vertex numbers per triangle, counted over the whole scene rather than within one mesh.
    std::vector<std::int64_t> triangles;
};

// Walks the scene's mesh list and not its node tree: readLevelOf imports with
// aiProcess_PreTransformVertices, which has already applied the node transforms to the vertices.
LevelArrays readScene(const aiScene& scene, bool yUp) {
    LevelArrays level;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        // Assimp numbers the vertices of each mesh from 0, so faces are shifted by the vertices
        // already stored. After a first mesh of 4 vertices the vector holds 12 numbers, base is 4
        // and index 0 of the second mesh becomes 4. It must be taken before this mesh's own
        // vertices are appended.
        const std::int64_t base = static_cast<std::int64_t>(level.vertices.size() / 3);
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
            const aiVector3D& p = mesh.mVertices[v];
            // y up: (x, y, z) becomes pathloom's (x, z, y).
            level.vertices.push_back(p.x);
            level.vertices.push_back(yUp ? p.z : p.y);
            level.vertices.push_back(yUp ? p.y : p.z);
        }
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            // Larger polygons were split by aiProcess_Triangulate, so a face without 3 corners is
            // a point or a line. Its vertices stay in the array, unused by any triangle.
            if (face.mNumIndices != 3) continue;
            // The swap of y and z mirrors the face; turning its corners keeps its facing.
            level.triangles.push_back(base + face.mIndices[0]);
            // With yUp a face (0, 1, 2) is stored as (0, 2, 1).
            level.triangles.push_back(base + face.mIndices[yUp ? 2 : 1]);
            level.triangles.push_back(base + face.mIndices[yUp ? 1 : 2]);
        }
    }
    return level;
}

bp::object readLevelOf(const ExtArgs& a) {
    // os.fspath also passes bytes through unchanged, which is why the result still has to be
    // checked for str.
    const bp::object pathObject = bp::import("os").attr("fspath")(a.object(0));
    if (!PyUnicode_Check(pathObject.ptr())) throwTypeError("path must be a str or an os.PathLike of a str");
    const std::string path = bp::extract<std::string>(pathObject);
    std::string up = "y";
    if (a.given(1)) {
        PyObject* given = a.object(1).ptr();
        if (!PyUnicode_Check(given))
            throwTypeError((std::string("up must be a str; got ") + Py_TYPE(given)->tp_name).c_str());
        up = bp::extract<std::string>(given);
    }
    if (up != "y" && up != "z") throw std::invalid_argument("up must be \"y\" or \"z\"");
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        std::fclose(file);
    } else {
        // Reads errno, so no other call may come between the failed fopen and this line.
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
        bp::throw_error_already_set();
    }

    LevelArrays level;
    bool read = false;
    std::string failure;
    {
        // No Python object may be touched in this block. A failed import is therefore only noted
        // in read and failure, and raised once the interpreter lock is held again.
        NavWithoutInterpreterLock released;
        const unsigned steps =
            aiProcess_Triangulate | aiProcess_PreTransformVertices | aiProcess_JoinIdenticalVertices;
        const aiScene* scene = aiImportFile(path.c_str(), steps);
        if (scene == nullptr) {
            failure = aiGetErrorString();
        } else {
            read = true;
            level = readScene(*scene, up == "y");
            // readScene has copied what it needs, so the scene can go before the arrays are built.
            aiReleaseImport(scene);
        }
    }
    if (!read) {
        throw std::invalid_argument("cannot read " + path +
                                    " as a level: " + (failure.empty() ? "unknown format" : failure));
    }
    const std::size_t vertexCount = level.vertices.size() / 3;
    const std::size_t triangleCount = level.triangles.size() / 3;
    bp::object numpy = bp::import("numpy");
    bp::object vertices = numpy.attr("zeros")(bp::make_tuple(vertexCount, 3), "float64");
    bp::object triangles = numpy.attr("zeros")(bp::make_tuple(triangleCount, 3), "int64");
    auto fill = [](const bp::object& array, const void* data, std::size_t bytes) {
        Py_buffer view;
        if (PyObject_GetBuffer(array.ptr(), &view, PyBUF_C_CONTIGUOUS | PyBUF_WRITABLE) != 0)
            bp::throw_error_already_set();
        // An empty vector may give a null data(), which memcpy must not receive even for zero
        // bytes.
        if (bytes > 0) std::memcpy(view.buf, data, bytes);
        PyBuffer_Release(&view);
    };
    fill(vertices, level.vertices.data(), level.vertices.size() * sizeof(double));
    fill(triangles, level.triangles.data(), level.triangles.size() * sizeof(std::int64_t));
    return bp::make_tuple(vertices, triangles);
}

const char* const kReadLevelDoc =
    "readLevel(path, up='y') -> (vertices, triangles)\n\n"
    "The triangles of a level file, through Assimp: OBJ (faces of any corner count, fanned),\n"
    "glTF 2.0 (.gltf and .glb, every mesh node with its transform), PLY, STL and the other\n"
    "formats Assimp reads. vertices is float64 (V, 3) in pathloom's frame (up='y' maps a y-up\n"
    "file's (x, y, z) to (x, z, y)), triangles int64 (T, 3), each wound so it keeps the side it\n"
    "faces; lines and points are left out. Coordinates are as Assimp reads them: 32-bit floats,\n"
    "widened. OSError for a file that cannot be opened, ValueError\n"
    "'cannot read PATH as a level: ...' for one Assimp cannot read.";

}  // namespace

void registerLevel() {
    defFunction("readLevel", {ExtParam::object("path"), ExtParam::object("up").optional()}, kReadLevelDoc,
                &readLevelOf);
}
