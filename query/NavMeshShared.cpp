// NavMeshShared: the layers of shared data and the parts each one makes on first use.
#include "query/NavMeshShared.h"

#include "query/NavSurface.h"

#include <algorithm>

// --- per version of the cells

const std::vector<NavCellBounds>& NavMeshVersionData::cellBounds(NavWorkerPool* pool) const {
    // The closure captures by reference, which is sound because get() calls it before returning.
    // The pool matters only to the caller that ends up making the part.
    return bounds.get(*owner, [&] {
        const NavMeshCore& mesh = owner->mesh();
        auto boxes = std::make_unique<std::vector<NavCellBounds>>(mesh.cellCount());
        navForEachRange(pool, mesh.cellCount(), [&](std::size_t begin, std::size_t end) {
            for (std::size_t c = begin; c < end; ++c) {
                const NavCell& cell = *mesh.getCell(static_cast<std::uint32_t>(c));
                // Each range writes only the boxes of its own cells in a vector sized beforehand,
                // so the workers need no lock.
                NavCellBounds& box = (*boxes)[c];
                for (int k = 0; k < 3; ++k) {
                    const float a = cell.vertex(0)[k], b = cell.vertex(1)[k], d = cell.vertex(2)[k];
                    box.low[k] = std::min(a, std::min(b, d));
                    box.high[k] = std::max(a, std::max(b, d));
                }
            }
        });
        return boxes;
    });
}

const NavCellCrossings& NavMeshVersionData::crossings(NavWorkerPool* pool) const {
    return crossingTable.get(*owner, [&] {
        auto table = std::make_unique<NavCellCrossings>();
        table->build(owner->mesh(), [pool](std::size_t count, auto work) { navForEachRange(pool, count, work); });
        return table;
    });
}

// Stops at the first cell with such a link, so only a mesh whose links all go both ways is scanned
// to its end.
bool NavMeshVersionData::oneWayLinks() const {
    return oneWay.get(*owner, [&] {
        const NavMeshCore& mesh = owner->mesh();
        bool found = false;
        for (std::uint32_t c = 0; c < mesh.cellCount() && !found; ++c) {
            const NavCell* cell = mesh.getCell(c);
            for (int i = 0; i < 3; ++i) {
                const NavCell* next = cell->link(i);
                // A null link has no neighbour to answer back, so it does not count as one-way.
                if (next != nullptr && next->sideToward(cell) < 0) found = true;
            }
        }
        return std::make_unique<bool>(found);
    });
}

const std::vector<std::uint8_t>& NavMeshVersionData::walkableSides(NavWorkerPool* pool) const {
    return sideTable.get(*owner, [&] {
        const NavMeshCore& mesh = owner->mesh();
        auto masks = std::make_unique<std::vector<std::uint8_t>>(mesh.cellCount());
        navForEachRange(pool, mesh.cellCount(), [&](std::size_t begin, std::size_t end) {
            for (std::size_t c = begin; c < end; ++c) {
                const NavCell& cell = *mesh.getCell(static_cast<std::uint32_t>(c));
                // Gathered in a local and stored once per cell; sides 0 and 2 walkable give 1 | 4
                // = 5.
                std::uint8_t mask = 0;
                for (int side = 0; side < 3; ++side) {
                    if (walkableNeighbour(cell, side) != nullptr) mask |= static_cast<std::uint8_t>(1u << side);
                }
                (*masks)[c] = mask;
            }
        });
        return masks;
    });
}

// --- per surface

NavSurfaceData::NavSurfaceData(NavMeshShared& owner, const Key& key, std::shared_ptr<const NavMeshVersionData> version,
                               const NavFilter& filter, NavWorkerPool* pool)
    : owner(&owner), surfaceKey(key), versionData(std::move(version)) {
    // Here owner is the reference parameter, which hides the member pointer of the same name.
    const NavMeshCore& mesh = owner.mesh();
    const NavCellTags& tags = mesh.cellTags();
    // Sized before the ranges run, so workers only write existing elements. With one whole byte
    // per cell, neighbouring cells can be written from different threads.
    usableCells.resize(mesh.cellCount());
    navForEachRange(pool, mesh.cellCount(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t c = begin; c < end; ++c) {
            usableCells[c] = filter.usable(tags.flags(static_cast<std::uint32_t>(c))) ? 1 : 0;
        }
    });
    // Also true for a mesh without cells, as no zero is found.
    everyCell = std::find(usableCells.begin(), usableCells.end(), 0) == usableCells.end();
    // The order matters: the pieces read the finished usable bytes, and the links read both the
    // bytes and the pieces.
    pieces = std::make_unique<NavIslands>(mesh, usableCells.data(), pool);
    offMeshLinks.build(mesh, filter, usableCells.data(), *pieces);
}

const NavPolyanyaMesh& NavSurfaceData::polyanya(NavWorkerPool* pool) const {
    return polyanyaData.get(*owner, [&] {
        // Every cell allowed reads the mesh exactly as an unfiltered search does.
        return std::make_unique<NavPolyanyaMesh>(owner->mesh(), everyCell ? nullptr : usableCells.data(), pool);
    });
}

const NavAreaSampler& NavSurfaceData::sampler() const {
    return areaSampler.get(*owner, [&] { return std::make_unique<NavAreaSampler>(owner->mesh(), *pieces); });
}

const NavClearance& NavSurfaceData::clearance() const {
    return wallClearance.get(*owner, [&] { return std::make_unique<NavClearance>(owner->mesh(), *pieces); });
}

const NavRegions& NavSurfaceData::regions() const {
    // The part holds a shared pointer, not the regions themselves, so this surface keeps its set
    // alive after the owner moves on to a newer one. The owner's regions() takes the build lock
    // again inside get(), which the recursive mutex permits.
    return *meshRegions.get(*owner, [&] { return std::make_unique<std::shared_ptr<const NavRegions>>(owner->regions()); });
}

// --- the owner

std::shared_ptr<const NavRegions> NavMeshShared::regions() {
    std::lock_guard<std::recursive_mutex> hold(buildLock());
    if (currentRegions && currentRegions->meshVersion() == source->version() &&
        currentRegions->tagsVersion() == source->tagsVersion()) {
        return currentRegions;
    }
    auto made = std::make_shared<NavRegions>();
    // Only the tags can differ here; with other cells, made stays empty and update() starts from
    // nothing.
    if (currentRegions && currentRegions->meshVersion() == source->version()) {
        // The data of a version never changes once made: the mend works on a copy, whose cost
        // (a few bytes a cell, copied at memory speed) is far below a merge of every cell.
        *made = *currentRegions;
    }
    made->update(*source);
    noteBuild();
    // Replaced only once the update is complete; readers of the former set keep it through their
    // own pointers.
    currentRegions = made;
    return currentRegions;
}

std::shared_ptr<const NavMeshVersionData> NavMeshShared::version(NavWorkerPool* pool) {
    (void)pool;
    std::lock_guard<std::recursive_mutex> hold(buildLock());
    const std::uint64_t now = source->version();
    if (!current || current->version() != now) {
        current = std::make_shared<NavMeshVersionData>(*this, now);
        // Their keys carry the former mesh version and could not match again. Clearing drops only
        // the owner's references, so a query in progress keeps its surface. The regions stay,
        // since regions() compares versions itself.
        surfaces.clear();
    }
    return current;
}

std::shared_ptr<const NavSurfaceData> NavMeshShared::surface(const NavFilter& filter, NavWorkerPool* pool) {
    std::lock_guard<std::recursive_mutex> hold(buildLock());
    // Comes before the search below, because it may empty the list of surfaces.
    std::shared_ptr<const NavMeshVersionData> meshData = version(pool);
    NavSurfaceData::Key key;
    key.meshVersion = meshData->version();
    key.tagsVersion = source->tagsVersion();
    key.linksVersion = source->offMeshLinks().version();
    // Filters with equal include and exclude share one entry, so nothing made for a surface may
    // depend on anything else in the filter.
    key.include = filter.include;
    key.exclude = filter.exclude;
    for (std::size_t i = 0; i < surfaces.size(); ++i) {
        if (surfaces[i]->key() == key) {
            // Moves the hit to the front and shifts those before it back by one: with A, B, C and
            // a hit at i = 2, the order becomes C, A, B.
            std::rotate(surfaces.begin(), surfaces.begin() + static_cast<std::ptrdiff_t>(i),
                        surfaces.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return surfaces.front();
        }
    }
    // Data of other tags or links versions can never be asked for again.
    surfaces.erase(std::remove_if(surfaces.begin(), surfaces.end(),
                                  [&key](const std::shared_ptr<const NavSurfaceData>& s) {
                                      // The mesh version needs no test here, as version() has
                                      // already cleared the list if it changed.
                                      return s->key().tagsVersion != key.tagsVersion ||
                                             s->key().linksVersion != key.linksVersion;
                                  }),
                   surfaces.end());
    // The key was filled from meshData above, so the pointer can be moved away now.
    auto made = std::make_shared<const NavSurfaceData>(*this, key, std::move(meshData), filter, pool);
    noteBuild();
    surfaces.insert(surfaces.begin(), made);
    // A ninth surface makes the size 9 > 8, and the least recently used one at the back goes;
    // queries still holding it are unaffected.
    if (surfaces.size() > kKeptSurfaces) surfaces.pop_back();
    return made;
}
