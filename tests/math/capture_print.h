// Runs a print call against a temporary C stream and hands back exactly what it wrote.
#pragma once

#include <cstdio>
#include <string>

/// Everything write(stream) wrote to a fresh temporary file; empty if no file could be made.
template <class Write>
std::string capturePrint(Write write) {
    std::FILE* stream = std::tmpfile();
    if (stream == nullptr) return std::string();
    write(stream);
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    char buffer[256];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, got);
    std::fclose(stream);
    return text;
}
