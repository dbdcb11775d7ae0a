// plane: the plane through a cell's triangle, answering the surface height at a ground position.
#pragma once

#include "math/vector3.h"

struct plane {
    vector3 normal;  ///< unit normal; the zero vector for a degenerate triangle
    vector3 point;   ///< the first of the three points the plane was built from
    float d;         ///< -dot(point, normal): the plane is every p with dot(normal, p) + d = 0

    /// Fields unset; the owning cell builds the plane before any use.
    plane() = default;

    /// Clockwise points (x right, y up) give a normal with negative z; collinear ones a zero normal.
    void setFromPoints(const vector3& a, const vector3& b, const vector3& c) {
        const vector3 e1 = b - a;
        const vector3 e2 = c - a;
        normal = cross(e1, e2);
        normal.normalize();
        point = a;
        d = -dot(point, normal);
    }

    /// The z on the plane above or below (x, y); 0 for a vertical or degenerate plane.
    float heightAt(float x, float y) const {
        if (normal.z == 0.0f) return 0.0f;
        const float s = x * normal.x;
        const float r = -((y * normal.y + s) + d);
        return r / normal.z;
    }
};
