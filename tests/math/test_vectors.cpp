// Placeholder replaced by the vector tests.
#include <gtest/gtest.h>
