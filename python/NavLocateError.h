// The error both modules raise for a point that no cell can hold, with a text that says why.
#pragma once

#include "math/vector3.h"

class NavMeshCore;

/// Throws std::runtime_error for a point that point location could not place on mesh: "it lies
/// too far from every cell" when p is so far from every cell that its distances overflow a
/// float, else the winding text (the cells that could hold it run the wrong way).
[[noreturn]] void throwUnlocatable(const NavMeshCore& mesh, const vector3& p);
