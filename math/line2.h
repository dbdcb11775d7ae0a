// line2: a directed segment in the ground plane with a cached unit normal to the right of travel.
#pragma once

#include "math/vector2.h"

/// Where a point lies relative to a directed segment.
enum PointSide {
    OnLine = 0,        ///< within [-tolerance, +tolerance] of the line, or a NaN distance
    NegativeSide = 1,  ///< left of the direction of travel (opposite the normal)
    PositiveSide = 2,  ///< right of the direction of travel (the side the normal points to)
};

/// How two segments' lines cross, seen from the segment `intersect` is called on.
enum LineCrossing {
    SameLine = 0,      ///< parallel, and this segment's start lies on the other line
    CrossOutside = 1,  ///< the lines cross on neither segment
    CrossOnBoth = 2,   ///< the crossing lies on both segments, end points included
    CrossOnOther = 3,  ///< on the other segment only
    CrossOnThis = 4,   ///< on this segment only
    Parallel = 5,      ///< parallel and distinct
};

class line2 {
public:
    /// End points and normal unset; always given end points before use.
    line2() : normalValid(false) {}
    line2(const vector2& a, const vector2& b) : pointA_(a), pointB_(b), normalValid(false) {}

    void setPoints(const vector2& a, const vector2& b) { pointA_ = a; pointB_ = b; normalValid = false; }
    void setPointA(const vector2& p) { pointA_ = p; normalValid = false; }
    void setPointB(const vector2& p) { pointB_ = p; normalValid = false; }

    const vector2& pointA() const { return pointA_; }
    const vector2& pointB() const { return pointB_; }

    /// Unit normal (dir.y, -dir.x); (0, -0) for a zero-length segment. Fills the cache.
    const vector2& normal() {
        if (!normalValid) computeNormal();
        return normal_;
    }

    /// Writes the unit direction from pointA to pointB into out ((0, 0) when they coincide).
    vector2& direction(vector2& out) const {
        out = pointB_ - pointA_;
        out.normalize();
        return out;
    }

    /// Positive on the side the normal points to; 0 everywhere for a zero-length segment.
    float signedDistance(const vector2& p) {
        vector2 offset = p - pointA_;
        return dot(offset, normal());
    }

    /// Strict comparisons: a distance of exactly +-tolerance, and a NaN distance, are OnLine.
    PointSide classifyPoint(const vector2& p, float tolerance) {
        float dist = signedDistance(p);
        if (dist > tolerance) return PositiveSide;
        if (dist < -tolerance) return NegativeSide;
        return OnLine;
    }

    /// Crossing of this segment's line with the other's. The point (when not null) is written
    /// for every result except SameLine and Parallel, CrossOutside included. No tolerance:
    /// only an exactly zero denominator counts as parallel.
    LineCrossing intersect(const line2& other, vector2* point) const {
        const vector2 d1 = pointB_ - pointA_;
        const vector2 d2 = other.pointB_ - other.pointA_;
        const vector2 e = pointA_ - other.pointA_;
        const float denom = d1.x * d2.y - d1.y * d2.x;
        const float numThis = e.y * d2.x - e.x * d2.y;
        if (denom == 0.0f) return numThis == 0.0f ? SameLine : Parallel;
        const float t = numThis / denom;
        const float numOther = e.y * d1.x - e.x * d1.y;
        const float u = numOther / denom;
        if (point != nullptr) {
            const float px = t * d1.x;
            const float py = t * d1.y;
            *point = vector2(pointA_.x + px, pointA_.y + py);
        }
        // Inclusive ranges: a crossing exactly at an end point lies on the segment. NaN fails both.
        const bool onThis = t >= 0.0f && t <= 1.0f;
        const bool onOther = u >= 0.0f && u <= 1.0f;
        if (onThis && onOther) return CrossOnBoth;
        if (onOther) return CrossOnOther;
        if (onThis) return CrossOnThis;
        return CrossOutside;
    }

private:
    void computeNormal() {
        vector2 dir;
        direction(dir);
        normal_ = vector2(dir.y, -dir.x);
        normalValid = true;
    }

    vector2 pointA_;
    vector2 pointB_;
    vector2 normal_;
    bool normalValid;
};
