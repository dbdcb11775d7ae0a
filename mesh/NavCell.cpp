// NavCell: derived geometry and the point and segment tests against the three sides.
#include "mesh/NavCell.h"

#include <cmath>
#include <cstdlib>

namespace {

/// How far toward the boundary crossing a point forced into a cell is placed, from the centroid.
constexpr float kForceIntoCellFraction = 0.9f;
/// How far inside a wall's line a pushed point ends up.
constexpr float kWallClearance = 0.001f;

}  // namespace

NavCell::NavCell() : links{nullptr, nullptr, nullptr}, index_(0) {}

void NavCell::initialize(const vector3& a, const vector3& b, const vector3& c) {
    vertices[0] = a;
    vertices[1] = b;
    vertices[2] = c;
    links[0] = links[1] = links[2] = nullptr;
    computeCellData();
}

void NavCell::computeCellData() {
    for (int i = 0; i < 3; ++i) {
        const vector3& from = vertices[i];
        const vector3& to = vertices[(i + 1) % 3];
        sides[i].setPoints(vector2(from.x, from.y), vector2(to.x, to.y));
        // The normal is a pure function of the end points, so filling the cache now gives the
        // same bits as filling it on first use and keeps every later side test read-only.
        sides[i].normal();
    }
    plane_.setFromPoints(vertices[0], vertices[1], vertices[2]);

    centroid_ = vertices[0];
    centroid_ += vertices[1];
    centroid_ += vertices[2];
    centroid_ /= 3.0f;

    const vector3 midpoints[3] = {wallMidpoint(0), wallMidpoint(1), wallMidpoint(2)};
    for (int i = 0; i < 3; ++i) {
        wallDistances[i] = (midpoints[i] - midpoints[(i + 1) % 3]).length();
    }
}

namespace {

bool isFinite(float v) { return std::isfinite(v); }
bool isFinite(const vector2& v) { return isFinite(v.x) && isFinite(v.y); }
bool isFinite(const vector3& v) { return isFinite(v.x) && isFinite(v.y) && isFinite(v.z); }

}  // namespace

bool NavCell::isMeasurable(const vector3& a, const vector3& b, const vector3& c) {
    // The cell is measured exactly as a real one is, so the answer cannot drift from what
    // computeCellData would store.
    NavCell scratch;
    scratch.initialize(a, b, c);
    for (int i = 0; i < 3; ++i) {
        // normalize() turns an overflowing length into a zero normal, which is finite but
        // wrong, so the length it divided by is tested as well.
        const vector2 along = scratch.sides[i].pointB() - scratch.sides[i].pointA();
        if (!isFinite(along.length()) || !isFinite(scratch.sides[i].normal())) return false;
        if (!isFinite(scratch.wallDistances[i])) return false;
    }
    return isFinite(scratch.plane_.normal) && isFinite(scratch.plane_.d) &&
           isFinite(scratch.centroid_);
}

float NavCell::heightWithinCorners(float h) const {
    // Every true height in the cell lies between its lowest and highest corner, so an overflow
    // toward either infinity lands on the end it ran past; a NaN carries no direction at all.
    if (std::isnan(h)) return centroid_.z;
    float bound = vertices[0].z;
    for (int i = 1; i < 3; ++i) {
        bound = h > 0.0f ? std::fmax(bound, vertices[i].z) : std::fmin(bound, vertices[i].z);
    }
    return bound;
}

bool NavCell::requestLink(const vector3& p, const vector3& q, NavCell* asker) {
    // The vertex equal to p is looked for first; then q must be one of the two corners that
    // share a side with it. Exact comparisons: corners link only when bit-identical (up to -0).
    int side = -1;
    if (vertices[0] == p) {
        if (vertices[1] == q) side = 0;
        else if (vertices[2] == q) side = 2;
    } else if (vertices[1] == p) {
        if (vertices[0] == q) side = 0;
        else if (vertices[2] == q) side = 1;
    } else if (vertices[2] == p) {
        if (vertices[0] == q) side = 2;
        else if (vertices[1] == q) side = 1;
    }
    if (side < 0) return false;
    links[side] = asker;
    return true;
}

bool NavCell::forcePointIntoCell(vector2& p) {
    const vector2 c(centroid_.x, centroid_.y);
    const line2 toPoint(c, p);
    NavCell* nextCell = nullptr;
    int side = 0;
    vector2 crossing;
    switch (classifyPathToCell(toPoint, nextCell, side, &crossing)) {
    case ExitsCell: {
        vector2 offset = crossing - c;
        offset *= kForceIntoCellFraction;
        p = c;
        p += offset;
        return true;
    }
    case NoRelationship:
        p = c;
        return true;
    case EndsInCell:
        break;
    }
    return false;
}

bool NavCell::forcePointIntoCell(vector3& p) {
    vector2 ground(p.x, p.y);
    const bool moved = forcePointIntoCell(ground);
    if (moved) {
        p.x = ground.x;
        p.y = ground.y;
    }
    return moved;
}

bool NavCell::pushPointOffSide(int i, vector2& p) {
    float d = sides[i].signedDistance(p);
    if (d > kWallClearance) return false;
    if (d <= 0.0f) d -= kWallClearance;
    const float magnitude = std::fabs(d) >= kWallClearance ? std::fabs(d) : kWallClearance;
    p += sides[i].normal() * magnitude;
    return true;
}

void NavCell::slidePathAlongSide(int i, line2& path) {
    vector2 dir = sides[i].pointB() - sides[i].pointA();
    dir.normalize();
    const vector2 motion = path.pointB() - path.pointA();
    const vector2 slidEnd = path.pointA() + dir * dot(motion, dir);

    vector2 start = path.pointA();
    forcePointIntoCell(start);
    path.setPointA(start);

    vector2 end = slidEnd;
    pushPointOffSide(i, end);
    path.setPointB(end);
}
