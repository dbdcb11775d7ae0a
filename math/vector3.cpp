// Text output of vector3.
#include "math/vector3.h"

// Prints with six decimals, so 1e-7 shows as 0.000000; prefix must be non-null.
void vector3::print(std::FILE* stream, const char* prefix) const {
    std::fprintf(stream, "%svector3: <%f, %f, %f>\n", prefix, static_cast<double>(x),
                 static_cast<double>(y), static_cast<double>(z));
}
