// Text output of vector2.
#include "math/vector2.h"

void vector2::print(std::FILE* stream, const char* prefix) const {
    // %f keeps six decimals, so a component of 1e-7 prints as 0.000000.
    std::fprintf(stream, "%svector2: <%f, %f>\n", prefix, static_cast<double>(x),
                 static_cast<double>(y));
}
