// NavBakeVolume: a prism over a polygon of the ground plane whose walkable places take its area id.
#pragma once

#include <cstdint>
#include <vector>

struct NavBakeVolume {
    /// x, y per corner of the polygon, in either winding; it need not be convex.
    std::vector<double> polygon;
    double zMin;
    double zMax;
    std::uint8_t area;

    /// Whether the ground point (x, y) lies inside the polygon (even-odd rule; a point on an
    /// edge may count either way).
    bool holds(double x, double y) const {
        bool inside = false;
        const std::size_t n = polygon.size() / 2;
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            const double xi = polygon[2 * i], yi = polygon[2 * i + 1];
            const double xj = polygon[2 * j], yj = polygon[2 * j + 1];
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
        }
        return inside;
    }
};
