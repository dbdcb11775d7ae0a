// Fuzz target: a byte string read as a triangle soup (corners from the geometry value table,
// from a whole-number grid, nudged copies of earlier corners, raw bits among them NaN and
// infinities; indices mostly in range), a weld and orient. repairTriangles must end, refuse
// exactly the soups with a non-finite corner or an index out of range, and otherwise give the
// plain all-pairs repair's very answer; the repaired cells, and the soup's own, must then give
// the plain report's answer at every tolerance tried.
#include "fuzz/fuzz_values.h"
#include "mesh/NavMeshCore.h"
#include "repair/NavMeshReport.h"
#include "repair/NavTriangleRepair.h"
#include "tests/support/flawed_soups.h"
#include "tests/support/repair_oracle.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

/// The plain versions take time quadratic (and worse) in the soup: small soups reach all code.
constexpr int kMostVertices = 40;
constexpr int kMostTriangles = 40;

/// Welds and tolerances: none, below and at a float step, whole cells, all of the soup.
constexpr double kLengthTable[] = {0.0, 1e-7, 1e-4, 0.01, 0.5, 1.0, 1.5, 3.0, 1e6, 1e30};
constexpr std::size_t kLengthCount = sizeof(kLengthTable) / sizeof(kLengthTable[0]);

void require(bool fact) {
    if (!fact) __builtin_trap();
}

double coordinate(FuzzedDataProvider& in, const std::vector<double>& earlier) {
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0:
            return fuzzvalues::tableValue(in);
        case 1:
            return fuzzvalues::rawValue(in);
        case 2:
            // An earlier coordinate moved by a small amount: the near misses repairs are for.
            if (!earlier.empty()) {
                const double base =
                    earlier[in.ConsumeIntegralInRange<std::size_t>(0, earlier.size() - 1)];
                return base + kLengthTable[in.ConsumeIntegralInRange<std::size_t>(0, 4)] *
                                  (in.ConsumeBool() ? 1.0 : -1.0);
            }
            return 0.0;
        default:
            return fuzzvalues::gridValue(in);
    }
}

bool sameReport(const NavMeshReport& a, const NavMeshReport& b) {
    return a.counterClockwise == b.counterClockwise && a.degenerate == b.degenerate &&
           a.emptyCells == b.emptyCells && a.cracks == b.cracks && a.tJunctions == b.tJunctions &&
           a.islandAreas == b.islandAreas && a.linked == b.linked;
}

/// The cells of a soup whose corners are finite and measurable, linked, against the plain report.
void checkReports(const flawedsoup::Soup& soup, FuzzedDataProvider& in) {
    NavMeshCore mesh;
    for (std::size_t t = 0; t < soup.triangleCount(); ++t) {
        vector3 c[3];
        for (int k = 0; k < 3; ++k) {
            const double* row =
                &soup.vertices[3 * static_cast<std::size_t>(soup.triangles[3 * t + k])];
            c[k] = vector3(static_cast<float>(row[0]), static_cast<float>(row[1]),
                           static_cast<float>(row[2]));
            if (!std::isfinite(c[k].x) || !std::isfinite(c[k].y) || !std::isfinite(c[k].z)) return;
        }
        if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0] ||
            !NavCell::isMeasurable(c[0], c[1], c[2]))
            continue;
        mesh.addCell(c[0], c[1], c[2]);
    }
    if (in.ConsumeBool()) mesh.linkCells();
    const double tolerances[] = {
        0.0, defaultReportTolerance(mesh),
        kLengthTable[in.ConsumeIntegralInRange<std::size_t>(0, kLengthCount - 1)]};
    for (double tolerance : tolerances) {
        require(sameReport(reportMesh(mesh, tolerance), oracle::plainReport(mesh, tolerance)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    flawedsoup::Soup soup;
    const int vertexCount = in.ConsumeIntegralInRange<int>(0, kMostVertices);
    for (int i = 0; i < 3 * vertexCount; ++i)
        soup.vertices.push_back(coordinate(in, soup.vertices));
    const int triangleCount = in.ConsumeIntegralInRange<int>(0, kMostTriangles);
    for (int i = 0; i < 3 * triangleCount; ++i) {
        // Now and then an index just outside the rows, or far outside.
        const int pick = in.ConsumeIntegralInRange<int>(0, 40);
        soup.triangles.push_back(pick == 0   ? -1
                                 : pick == 1 ? vertexCount
                                 : pick == 2 ? INT64_MAX
                                             : in.ConsumeIntegralInRange<std::int64_t>(
                                                   0, vertexCount > 0 ? vertexCount - 1 : 0));
    }
    const double weld = kLengthTable[in.ConsumeIntegralInRange<std::size_t>(0, kLengthCount - 1)];
    const bool orient = in.ConsumeBool();

    bool inRange = true, finite = true;
    for (std::int64_t v : soup.triangles) {
        if (v < 0 || v >= vertexCount) {
            inRange = false;
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            if (!std::isfinite(
                    static_cast<float>(soup.vertices[3 * static_cast<std::size_t>(v) + k])))
                finite = false;
        }
    }
    NavRepairedTriangles fast;
    try {
        fast = repairTriangles(soup.vertices.data(), soup.vertexCount(), soup.triangles.data(),
                               soup.triangleCount(), orient, weld);
    } catch (const std::invalid_argument&) {
        require(!finite);
        return 0;
    } catch (const std::out_of_range&) {
        require(finite && !inRange);
        return 0;
    }
    require(finite && inRange);
    const NavRepairedTriangles plain = oracle::plainRepair(soup, orient, weld);
    require(fast.vertexRows == plain.vertexRows && fast.triangles == plain.triangles &&
            fast.source == plain.source);
    for (std::int64_t v : fast.triangles)
        require(v >= 0 && static_cast<std::size_t>(v) < fast.vertexRows.size());

    checkReports(soup, in);
    flawedsoup::Soup repairedSoup;
    for (std::int64_t row : fast.vertexRows) {
        repairedSoup.vertices.insert(repairedSoup.vertices.end(), soup.vertices.begin() + 3 * row,
                                     soup.vertices.begin() + 3 * row + 3);
    }
    repairedSoup.triangles = fast.triangles;
    checkReports(repairedSoup, in);
    return 0;
}
