// The segment walk over the walkable surface: sight where sides and corners belong to every cell
// that shares them, and motion that slides along walls with no pull toward a cell's centre.
#include "mesh/NavMeshCore.h"
#include "query/NavSegmentWalk.h"

#include <gtest/gtest.h>

namespace {

}  // namespace
