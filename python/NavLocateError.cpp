// Which of the two reasons made point location give up on a point.
#include "python/NavLocateError.h"

#include "mesh/NavMeshCore.h"

#include <cmath>
#include <stdexcept>

namespace {

/// Distances from the point to a cell are computed in float: from about sqrt(3.4e38) = 1.8e19 on
/// their squares overflow and no cell can win point location any more.
constexpr double kFloatDistanceLimit = 1.8e19;

bool isFarFromEveryCell(const NavMeshCore& mesh, const vector3& p) {
    for (std::uint32_t i = 0; i < mesh.cellCount(); ++i) {
        const NavCell* cell = mesh.getCell(i);
        for (int k = 0; k < 3; ++k) {
            const vector3& v = cell->vertex(k);
            const double dx = static_cast<double>(p.x) - v.x;
            const double dy = static_cast<double>(p.y) - v.y;
            const double dz = static_cast<double>(p.z) - v.z;
            if (std::sqrt(dx * dx + dy * dy + dz * dz) < kFloatDistanceLimit) return false;
        }
    }
    return true;
}

}  // namespace

void throwUnlocatable(const NavMeshCore& mesh, const vector3& p) {
    if (mesh.cellCount() > 0 && isFarFromEveryCell(mesh, p)) {
        throw std::runtime_error("no cell can hold this point; it lies too far from every cell");
    }
    throw std::runtime_error(
        "no cell can hold this point; cells must run clockwise with x right and y up");
}
