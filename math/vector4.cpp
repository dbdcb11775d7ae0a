// Text output of vector4.
#include "math/vector4.h"

// Prints one line through a single fprintf call; the casts spell out the variadic float-to-double
// promotion.
void vector4::print(std::FILE* stream, const char* prefix) const {
    std::fprintf(stream, "%svector4: <%f, %f, %f, %f>\n", prefix, static_cast<double>(x),
                 static_cast<double>(y), static_cast<double>(z), static_cast<double>(w));
}
