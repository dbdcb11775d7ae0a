// NavCellTags: the area id and the flags of every cell, kept beside the cells. The mesh's own
// searches never read them; the query layer's filters do. Cells nobody tagged keep the defaults
// without storage, so a mesh whose tags were never set carries nothing extra.
#pragma once

#include <cstdint>
#include <vector>

class NavCellTags {
public:
    /// The area id of a cell nobody set: the first entry of a filter's cost table.
    static constexpr std::uint8_t kDefaultArea = 0;
    /// The flags of a cell nobody set: usable under a filter that includes every flag.
    static constexpr std::uint16_t kDefaultFlags = 1;

    /// The area of cell index (the default past the stored ones).
    std::uint8_t area(std::uint32_t index) const {
        return index < areas.size() ? areas[index] : kDefaultArea;
    }
    /// The flags of cell index (the default past the stored ones).
    std::uint16_t flags(std::uint32_t index) const {
        return index < flagBits.size() ? flagBits[index] : kDefaultFlags;
    }

    /// Sets cell index's area; cellCount is the mesh's count, which index must be below.
    void setArea(std::uint32_t index, std::uint8_t value, std::uint32_t cellCount) {
        if (areas.size() < cellCount) areas.resize(cellCount, kDefaultArea);
        areas[index] = value;
    }
    /// Sets cell index's flags; cellCount is the mesh's count, which index must be below.
    void setFlags(std::uint32_t index, std::uint16_t value, std::uint32_t cellCount) {
        if (flagBits.size() < cellCount) flagBits.resize(cellCount, kDefaultFlags);
        flagBits[index] = value;
    }
    /// Makes room for cellCount cells at once, so that a run of setters allocates only here.
    void reserve(std::uint32_t cellCount) {
        if (areas.size() < cellCount) areas.resize(cellCount, kDefaultArea);
        if (flagBits.size() < cellCount) flagBits.resize(cellCount, kDefaultFlags);
    }
    /// Back to the defaults for every cell.
    void clear() {
        areas.clear();
        flagBits.clear();
    }

private:
    std::vector<std::uint8_t> areas;
    std::vector<std::uint16_t> flagBits;
};
