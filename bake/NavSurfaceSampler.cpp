// Buckets of walkable faces and the height of the surface at a point.
#include "bake/NavSurfaceSampler.h"

#include <algorithm>
#include <cmath>

namespace {

/// Cells along a side of a bucket: small enough that a lookup tries few faces, large enough
/// that a big floor triangle is not listed in thousands of buckets.
constexpr std::int32_t kBucketCells = 8;
/// How far outside a face's edges (in barycentric terms) a point still counts as on it: the
/// corners of baked cells lie on the source faces' shared edges, where rounding may put them
/// just outside both.
constexpr double kEdgeSlack = 1e-7;

// Clamps in floating point before the cast, so a value far outside the grid lands in the first or
// last bucket instead of overflowing the integer. With 4 buckets, -3 gives 0, 17.5 gives 2 and 100
// gives 3.
std::int32_t bucketOf(double value, std::int32_t count) {
    const double b = std::floor(value / kBucketCells);
    return static_cast<std::int32_t>(std::fmin(std::fmax(b, 0.0), count - 1.0));
}

}  // namespace

// Builds the index in two passes over the faces: count the entries per bucket, then write them
// into one flat array. The vertex and triangle arrays are kept by pointer, so they must outlive
// the sampler and stay unchanged. The extra bucket per axis gives the far grid line a place of its
// own: at width 16, cell 16 falls in bucket 2, the last of three.
NavSurfaceSampler::NavSurfaceSampler(const NavBakeGrid& grid, const double* vertexData,
                                     const std::uint32_t* triangleData,
                                     const std::vector<std::uint32_t>& faces)
    : vertices(vertexData),
      triangles(triangleData),
      bucketsX((grid.width + kBucketCells - 1) / kBucketCells + 1),
      bucketsY((grid.height + kBucketCells - 1) / kBucketCells + 1) {
    const std::size_t buckets = static_cast<std::size_t>(bucketsX) * bucketsY;
    // One slot more than there are buckets, so bucket k ends where k + 1 starts, the last one
    // included.
    bucketStart.assign(buckets + 1, 0);
    const double lowX = grid.worldX(0);
    const double lowY = grid.worldY(0);
    const double cs = grid.cellSize;
    // Bucket ranges of every walkable face; a face outside the grid lists nowhere.
    struct Range {
        std::int32_t x0, y0, x1, y1;
    };
    // The default range is empty (end below start), so the filling pass also passes over faces
    // skipped here.
    std::vector<Range> ranges(faces.size(), Range{0, 0, -1, -1});
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const std::size_t t = faces[f];
        const double* a = vertices + 3 * static_cast<std::size_t>(triangles[3 * t]);
        const double* b = vertices + 3 * static_cast<std::size_t>(triangles[3 * t + 1]);
        const double* c = vertices + 3 * static_cast<std::size_t>(triangles[3 * t + 2]);
        // One cell of margin each way: a corner on a bucket line is looked up in one of them.
        const double minX = (std::fmin(a[0], std::fmin(b[0], c[0])) - lowX) / cs - 1.0;
        const double maxX = (std::fmax(a[0], std::fmax(b[0], c[0])) - lowX) / cs + 1.0;
        const double minY = (std::fmin(a[1], std::fmin(b[1], c[1])) - lowY) / cs - 1.0;
        const double maxY = (std::fmax(a[1], std::fmax(b[1], c[1])) - lowY) / cs + 1.0;
        // Must come before bucketOf, whose clamping would otherwise list a distant face in the
        // border buckets.
        if (maxX < 0.0 || maxY < 0.0 || minX > grid.width + 1.0 || minY > grid.height + 1.0) continue;
        ranges[f] = Range{bucketOf(minX, bucketsX), bucketOf(minY, bucketsY), bucketOf(maxX, bucketsX),
                          bucketOf(maxY, bucketsY)};
        // Counts go one slot up, so that the running sum below turns them into starts.
        for (std::int32_t y = ranges[f].y0; y <= ranges[f].y1; ++y) {
            for (std::int32_t x = ranges[f].x0; x <= ranges[f].x1; ++x)
                ++bucketStart[static_cast<std::size_t>(y) * bucketsX + x + 1];
        }
    }
    // Counts 2, 0, 3 stand as 0, 2, 0, 3 and become 0, 2, 2, 5: bucket 1 is empty and bucket 2
    // holds entries 2 to 4.
    for (std::size_t i = 0; i < buckets; ++i) bucketStart[i + 1] += bucketStart[i];
    bucketFaces.resize(bucketStart[buckets]);
    // Write positions are a copy, because lookups still need the starts unmoved.
    std::vector<std::uint32_t> fill(bucketStart.begin(), bucketStart.end() - 1);
    for (std::size_t f = 0; f < faces.size(); ++f) {
        for (std::int32_t y = ranges[f].y0; y <= ranges[f].y1; ++y) {
            for (std::int32_t x = ranges[f].x0; x <= ranges[f].x1; ++x) {
                bucketFaces[fill[static_cast<std::size_t>(y) * bucketsX + x]++] = faces[f];
            }
        }
    }
}

std::size_t NavSurfaceSampler::bytes() const {
    return (bucketStart.capacity() + bucketFaces.capacity()) * sizeof(std::uint32_t);
}

// The fallback is returned as given, even when it lies outside [low, high].
double NavSurfaceSampler::heightAt(double x, double y, std::int32_t cellX, std::int32_t cellY, double low,
                                   double high, double fallback) const {
    double best = fallback;
    bestFace(x, y, cellX, cellY, low, high, best);
    return best;
}

std::int32_t NavSurfaceSampler::faceAt(double x, double y, std::int32_t cellX, std::int32_t cellY, double low,
                                       double high) const {
    double z = 0.0;
    return bestFace(x, y, cellX, cellY, low, high, z);
}

// Takes the slopes from the face's normal, the cross product of two edges; reversing the winding
// flips every component and leaves the ratios alone. nz is zero for an upright face, but bestFace
// skips those by the same expression. Don't pass the -1 that faceAt may return.
void NavSurfaceSampler::slopesOf(std::int32_t t, double& slopeX, double& slopeY) const {
    const double* a = vertices + 3 * static_cast<std::size_t>(triangles[3 * t]);
    const double* b = vertices + 3 * static_cast<std::size_t>(triangles[3 * t + 1]);
    const double* c = vertices + 3 * static_cast<std::size_t>(triangles[3 * t + 2]);
    const double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    const double vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
    const double nx = uy * vz - uz * vy;
    const double ny = uz * vx - ux * vz;
    const double nz = ux * vy - uy * vx;
    slopeX = -nx / nz;
    slopeY = -ny / nz;
}

std::int32_t NavSurfaceSampler::bestFace(double x, double y, std::int32_t cellX, std::int32_t cellY, double low,
                                         double high, double& best) const {
    // The bucket follows from the cell, not from x and y, and no neighbouring bucket is tried; the
    // margin added when indexing makes one enough.
    const std::int32_t bx = bucketOf(static_cast<double>(cellX), bucketsX);
    const std::int32_t by = bucketOf(static_cast<double>(cellY), bucketsY);
    const std::size_t bucket = static_cast<std::size_t>(by) * bucketsX + bx;
    bool found = false;
    std::int32_t face = -1;
    for (std::uint32_t k = bucketStart[bucket]; k < bucketStart[bucket + 1]; ++k) {
        const std::uint32_t t = bucketFaces[k];
        const double* a = vertices + 3 * static_cast<std::size_t>(triangles[3 * t]);
        const double* b = vertices + 3 * static_cast<std::size_t>(triangles[3 * t + 1]);
        const double* c = vertices + 3 * static_cast<std::size_t>(triangles[3 * t + 2]);
        const double area2 = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
        if (area2 == 0.0) continue;
        // Dividing by the signed area makes the weights positive inside for either winding. For
        // corners (0, 0), (4, 0), (0, 4) and point (1, 1), area2 is 16 and u, v, w are 0.5, 0.25,
        // 0.25; corner heights 0, 4, 8 then give z = 3.
        const double u = ((b[0] - x) * (c[1] - y) - (c[0] - x) * (b[1] - y)) / area2;
        const double v = ((c[0] - x) * (a[1] - y) - (a[0] - x) * (c[1] - y)) / area2;
        const double w = 1.0 - u - v;
        if (u < -kEdgeSlack || v < -kEdgeSlack || w < -kEdgeSlack) continue;
        const double z = u * a[2] + v * b[2] + w * c[2];
        if (z < low || z > high) continue;
        // The first hit replaces best whatever it held, so a fallback above the surface can't win.
        // At equal heights the face listed earlier stays.
        if (!found || z > best) {
            best = z;
            found = true;
            face = static_cast<std::int32_t>(t);
        }
    }
    return face;
}
