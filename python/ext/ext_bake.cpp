// pathloom_ext.bake and bakeReport: level triangles in, a linked pathloom.NavMesh out.
#include "python/ext/ext_bake.h"

#include "bake/NavBake.h"
#include "mesh/NavMeshCore.h"
#include "python/NavMeshProxy.h"
#include "python/ext/ext_args.h"
#include "python/ext/ext_arrays.h"
#include "python/ext/ext_gil.h"
#include "python/ext/ext_threads.h"
#include "store/NavMeshBuild.h"

#include <boost/python.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace bp = boost::python;

namespace {

// Turns level triangles and settings from Python into a new NavMesh and keeps a report of each
// bake. In bakeCall the types of the arguments are checked first, then their values; the arrays
// are then copied into C++ vectors with z up, and the bake runs on the worker pool with the
// interpreter lock released. The memory estimate is held against the limit before the bake starts.
// The cells enter the mesh under its exclusive lock, while linking and storing the report wait for
// the interpreter lock. registerBake has to run first, as it creates the table of reports.
constexpr const char* kVerticesType = "vertices must be an array of shape (V, 3) of numbers";
constexpr const char* kTrianglesType = "triangles must be an array of shape (T, 3) of integers";
constexpr const char* kAreasType = "areas must be an array of shape (T,) of integers";
constexpr const char* kNoWalkablePlace = "the level has no walkable place for this agent";
// A double, so that dividing a byte count by it keeps the fraction: 1572864 bytes give 1.5.
constexpr double kMiB = 1024.0 * 1024.0;

// The import runs once, while the static is initialised, and later calls return the same object.
// The caller must hold the interpreter lock.
bp::object numpy() {
    // Kept for the life of the process: releasing it at exit would touch a finalised interpreter.
    static const bp::object* module = new bp::object(bp::import("numpy"));
    return *module;
}

/// The keywords bake takes after its two arrays, in the order their values are checked.
enum Setting {
    // The values index kSettingNames, kSettingRules and the arrays of bakeCall, and added to
    // kFirstSetting they give a setting's place among the parameters. A new entry needs a partner
    // at the same position in each of those lists and in registerBake.
    kAgentRadius,
    kAgentHeight,
    kMaxClimb,
    kMaxSlope,
    // From here on None is accepted and means the default, because bakeCall tests s >= kCellSize.
    // A setting that has to be a number belongs above this line.
    kCellSize,
    kCellHeight,
    kHeightError,
    kMinRegionArea,
    kTileSize,
    kMaxMemoryMiB,
    // Has to stay last, since it sizes the tables and ends the loops over the settings; it is 10
    // here.
    kSettingCount,
};
constexpr const char* kSettingNames[kSettingCount] = {
    "agentRadius", "agentHeight", "maxClimb",      "maxSlope", "cellSize",
    "cellHeight",  "heightError", "minRegionArea", "tileSize", "maxMemoryMiB",
};
/// What each setting must be, as its error says it.
constexpr const char* kSettingRules[kSettingCount] = {
    "at least 0",     "greater than 0", "at least 0",     "at least 0 and less than 90",
    "greater than 0", "greater than 0", "greater than 0", "at least 0",
    "greater than 0", "greater than 0",
};

// Holds the same bounds as kSettingRules, so a changed bound has to change in both places or the
// error text becomes untrue. A setting without a case of its own must be greater than 0.
bool settingAllowed(int setting, double v) {
    // Comes first because infinity would pass the tests for at least 0 and greater than 0.
    if (!std::isfinite(v)) return false;
    switch (setting) {
        case kAgentRadius:
        case kMaxClimb:
        case kMinRegionArea:
            return v >= 0.0;
        case kMaxSlope:
            return v >= 0.0 && v < 90.0;
        default:
            return v > 0.0;
    }
}

/// A real number given as a Python or numpy number (not a bool); TypeError naming it otherwise.
double readSetting(PyObject* value, const char* name) {
    // Python's bool is a subclass of int, so True would pass PyLong_Check and be read as 1.0 if it
    // were not turned away first. PyNumber_Check lets in numpy scalars, which need not be Python
    // floats or ints.
    if (PyBool_Check(value) || PyUnicode_Check(value) || PyBytes_Check(value) ||
        !(PyFloat_Check(value) || PyLong_Check(value) || PyNumber_Check(value))) {
        throwTypeError((std::string(name) + " must be a number; got " + Py_TYPE(value)->tp_name).c_str());
    }
    const double v = PyFloat_AsDouble(value);
    // -1.0 is both a legal result and the sign of an error, so the pending exception tells them
    // apart. A complex number passes the test above and fails here; its exception is replaced by
    // one that names the setting.
    if (v == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        throwTypeError((std::string(name) + " must be a number; got " + Py_TYPE(value)->tp_name).c_str());
    }
    return v;
}

/// An (N, k) array (k = 0 for one dimension) of the dtype kinds given, contiguous in dtype.
bp::object readArray(const bp::object& input, int columns, const std::string& kinds, const char* dtype,
                     const char* typeError) {
    bp::object array;
    try {
        // Lists and tuples are taken as well as arrays. Whatever Python exception the conversion
        // raises is replaced by the caller's text.
        array = numpy().attr("asarray")(input);
    } catch (const bp::error_already_set&) {
        PyErr_Clear();
        throwTypeError(typeError);
    }
    const int ndim = bp::extract<int>(array.attr("ndim"));
    // shape[1] is read only once ndim is known to be 2, as a one-dimensional array has no such
    // entry. An empty list becomes an array of shape (0,) and fails where three columns are
    // wanted, so an empty level has to come as shape (0, 3).
    if (columns == 0 ? ndim != 1 : (ndim != 2 || bp::extract<long>(array.attr("shape")[1]) != columns)) {
        throwTypeError(typeError);
    }
    // Tested before the conversion below, which would otherwise quietly turn a float such as 1.7
    // into the index 1. Bool arrays have kind b, which none of the callers lists.
    const std::string kind = bp::extract<std::string>(array.attr("dtype").attr("kind"));
    if (kind.size() != 1 || kinds.find(kind[0]) == std::string::npos) throwTypeError(typeError);
    // Copies only when the layout or the dtype differs, so the result may be the caller's own
    // array and must not be written to.
    return numpy().attr("ascontiguousarray")(array, dtype);
}

/// A read-only view of a contiguous numpy array, released on every way out.
class ArrayView {
public:
    // No writable buffer is asked for, so read-only arrays are accepted. When the request fails
    // the constructor throws, and the destructor does not run on a view that was never obtained.
    explicit ArrayView(const bp::object& array) {
        if (PyObject_GetBuffer(array.ptr(), &view, PyBUF_C_CONTIGUOUS) != 0) bp::throw_error_already_set();
    }
    ~ArrayView() { PyBuffer_Release(&view); }
    // A copy would release the same buffer a second time.
    ArrayView(const ArrayView&) = delete;
    ArrayView& operator=(const ArrayView&) = delete;
    // Nothing ties T to the array's dtype: it has to match the one handed to readArray, double for
    // float64 and std::int64_t for int64.
    template <typename T>
    const T* as() const {
        return static_cast<const T*>(view.buf);
    }
    std::size_t bytes() const { return static_cast<std::size_t>(view.len); }

private:
    // Also holds a reference to the array, which keeps the data alive until the release.
    Py_buffer view;
};

/// Half the memory this process may still take: the smaller of what the system has available
/// and what its control group allows beyond what it uses.
double defaultMemoryLimitMiB() {
    // Infinity stands for not known, so that fmin below picks whichever figure was found. If
    // neither source gives one, 8 GiB is assumed and the result is 4096.
    double available = std::numeric_limits<double>::infinity();
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    double kib = 0.0;
    std::string unit;
    // Each pass takes a name, a number and a unit, such as "MemAvailable: 8000000 kB". A missing
    // file fails the first read and leaves available infinite.
    while (meminfo >> key >> kib >> unit) {
        if (key == "MemAvailable:") {
            available = kib * 1024.0;
            break;
        }
    }
    std::ifstream maxFile("/sys/fs/cgroup/memory.max");
    std::ifstream currentFile("/sys/fs/cgroup/memory.current");
    std::string maxText;
    double current = 0.0;
    // The word max means the group has no limit, and the chain then stops before the current use
    // is read. With a limit of 4 GiB, 1 GiB in use and 10 GiB available on the system, the group
    // leaves 3 GiB and the function returns 1536.
    if (maxFile >> maxText && maxText != "max" && currentFile >> current) {
        const double limit = std::strtod(maxText.c_str(), nullptr);
        // Use above the limit counts as nothing left and not as a negative amount.
        available = std::fmin(available, std::fmax(limit - current, 0.0));
    }
    if (!std::isfinite(available)) available = 8.0 * 1024.0 * kMiB;
    return available / 2.0 / kMiB;
}

/// The reports of baked meshes, by mesh, for as long as each mesh lives.
bp::object* reports = nullptr;

// Builds Python objects, so it needs the interpreter lock and is called after the unlocked part of
// the bake.
bp::dict reportDict(const NavBakeReport& r) {
    bp::dict d;
    d["sourceTriangles"] = r.sourceTriangles;
    d["walkableTriangles"] = r.walkableTriangles;
    d["tiles"] = r.tiles;
    d["cells"] = r.cells;
    d["islands"] = r.islands;
    bp::dict seconds;
    seconds["rasterise"] = r.seconds[kStageRasterise];
    seconds["spans"] = r.seconds[kStageSpans];
    seconds["erode"] = r.seconds[kStageErode];
    seconds["triangulate"] = r.seconds[kStageTriangulate];
    seconds["merge"] = r.seconds[kStageMerge];
    d["seconds"] = seconds;
    d["estimatedMiB"] = r.estimatedBytes / kMiB;
    d["peakMiB"] = r.peakBytes / kMiB;
    return d;
}

/// bake's parameters after the two arrays, by keyword only: the settings, then up and areas.
constexpr std::size_t kFirstSetting = 2;
// With ten settings from index 2 on, up is parameter 12, areas 13 and volumes 14.
constexpr std::size_t kUpParam = kFirstSetting + kSettingCount;
constexpr std::size_t kAreasParam = kUpParam + 1;
constexpr std::size_t kVolumesParam = kAreasParam + 1;
constexpr const char* kVolumesType = "volumes must be a list of (polygon (K, 2), zMin, zMax, area) tuples";

/// The volumes argument: a sequence of (polygon, zMin, zMax, area), checked for types here
/// (TypeError); ids receives each area as given, for checkVolumes to check with the values.
std::vector<NavBakeVolume> readVolumes(PyObject* given, std::vector<long long>& ids) {
    std::vector<NavBakeVolume> volumes;
    // Left out and None both mean no volumes; ids then stays as empty as the result.
    if (given == nullptr || given == Py_None) return volumes;
    // A str is a sequence too and needs a refusal of its own.
    if (!PySequence_Check(given) || PyUnicode_Check(given)) throwTypeError(kVolumesType);
    const bp::object sequence(bp::borrowed(given));
    const long count = bp::len(sequence);
    for (long k = 0; k < count; ++k) {
        const bp::object entry = sequence[k];
        if (!PySequence_Check(entry.ptr()) || bp::len(entry) != 4) throwTypeError(kVolumesType);
        const bp::object polygon = readArray(entry[0], 2, "fiu", "float64", kVolumesType);
        const std::size_t corners = bp::extract<std::size_t>(polygon.attr("shape")[0]);
        // Fewer than three corners enclose no area. This counts as a wrong shape, so it is a
        // TypeError and comes before the checks of values.
        if (corners < 3) throwTypeError(kVolumesType);
        NavBakeVolume volume;
        // The corners lie flat as x, y pairs: a square takes 8 doubles.
        volume.polygon.resize(2 * corners);
        {
            const ArrayView view(polygon);
            std::memcpy(volume.polygon.data(), view.as<double>(), 2 * corners * sizeof(double));
        }
        const std::string name = "volumes[" + std::to_string(k) + "]";
        // Only the type is settled here. A NaN or a zMin above zMax passes and waits for
        // checkVolumes, so that a wrong type in a later volume is still reported first.
        volume.zMin = readSetting(bp::object(entry[1]).ptr(), (name + " zMin").c_str());
        volume.zMax = readSetting(bp::object(entry[2]).ptr(), (name + " zMax").c_str());
        PyObject* area = bp::object(entry[3]).ptr();
        if (PyBool_Check(area) || !(PyLong_Check(area) || PyIndex_Check(area))) {
            throwTypeError((name + " area must be an integer").c_str());
        }
        int overflow = 0;
        const long long id =
            PyLong_AsLongLongAndOverflow(bp::object(bp::handle<>(PyNumber_Index(area))).ptr(), &overflow);
        // An integer too large for long long is kept as -1, which checkVolumes refuses like any
        // other id out of range.
        ids.push_back(overflow != 0 ? -1 : id);
        // An area of 300 is stored as 0 here and as 300 in ids. The 0 is never baked, because
        // checkVolumes throws on the 300 before the bake starts.
        volume.area = static_cast<std::uint8_t>(id < 0 || id > 255 ? 0 : id);
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

/// ValueError for the first volume with a non-finite corner, heights that are not finite and
/// ordered, or an area outside 0 to 255.
void checkVolumes(const std::vector<NavBakeVolume>& volumes, const std::vector<long long>& ids) {
    // Relies on ids having one entry per volume, as readVolumes fills them.
    for (std::size_t k = 0; k < volumes.size(); ++k) {
        const std::string name = "volumes[" + std::to_string(k) + "]";
        for (const double c : volumes[k].polygon) {
            if (!std::isfinite(c)) throw std::invalid_argument(name + " polygon must be finite");
        }
        // Finiteness is tested on its own because a comparison with NaN is false and would let it
        // through. Equal heights are accepted.
        if (!std::isfinite(volumes[k].zMin) || !std::isfinite(volumes[k].zMax) ||
            volumes[k].zMin > volumes[k].zMax) {
            throw std::invalid_argument(name + " must have finite heights with zMin at most zMax");
        }
        if (ids[k] < 0 || ids[k] > 255) throw std::invalid_argument(name + " area must be from 0 to 255");
    }
}

// The checks keep a fixed order: types, then the values of the settings, up, volumes and areas,
// then non-finite corners, then indices out of range, and last the memory limit. A new check
// belongs in its own group, or a call with two mistakes will report a different one than before.
bp::object bakeCall(const ExtArgs& a) {
    // nullptr marks a setting that was left out, which differs from an explicit None: leaving out
    // agentRadius gives 0.6, while agentRadius=None is a TypeError.
    PyObject* given[kSettingCount] = {};
    for (int s = 0; s < kSettingCount; ++s) {
        if (a.given(kFirstSetting + s)) given[s] = a.object(kFirstSetting + s).ptr();
    }
    const bp::object verticesObject = a.object(0);
    const bp::object trianglesObject = a.object(1);
    const bp::object upObject = a.object(kUpParam);
    const bp::object areasObject = a.object(kAreasParam);
    PyObject* verticesIn = verticesObject.ptr();
    PyObject* trianglesIn = trianglesObject.ptr();
    PyObject* upIn = a.given(kUpParam) ? upObject.ptr() : nullptr;
    PyObject* areasIn = a.given(kAreasParam) ? areasObject.ptr() : nullptr;
    const bp::object volumesObject = a.object(kVolumesParam);

    // Types first, every argument in order; then the values.
    const bp::object vertices =
        readArray(bp::object(bp::borrowed(verticesIn)), 3, "fiu", "float64", kVerticesType);
    // Signed 64-bit, so that a negative index survives the conversion and can be named in the
    // error.
    const bp::object triangles =
        readArray(bp::object(bp::borrowed(trianglesIn)), 3, "iu", "int64", kTrianglesType);
    double values[kSettingCount];
    // In the order of Setting. kBakeDefault marks a setting still to be worked out, which the
    // isnan tests below recognise.
    const double defaults[kSettingCount] = {0.6,          2.0,          0.9,          45.0,
                                            kBakeDefault, kBakeDefault, kBakeDefault, kBakeDefault,
                                            kBakeDefault, kBakeDefault};
    for (int s = 0; s < kSettingCount; ++s) {
        values[s] = given[s] == nullptr || (s >= kCellSize && given[s] == Py_None)
                        ? defaults[s]
                        : readSetting(given[s], kSettingNames[s]);
    }
    std::string up = "z";
    if (upIn != nullptr) {
        if (!PyUnicode_Check(upIn))
            throwTypeError((std::string("up must be a str; got ") + Py_TYPE(upIn)->tp_name).c_str());
        up = bp::extract<std::string>(upIn);
    }
    bp::object areas;
    const bool hasAreas = areasIn != nullptr && areasIn != Py_None;
    if (hasAreas) areas = readArray(bp::object(bp::borrowed(areasIn)), 0, "iu", "int64", kAreasType);
    const std::size_t vertexCount = bp::extract<std::size_t>(vertices.attr("shape")[0]);
    const std::size_t triangleCount = bp::extract<std::size_t>(triangles.attr("shape")[0]);
    // Twelve triangles with eleven areas end here, before the loop below reads one area per
    // triangle.
    if (hasAreas && bp::extract<std::size_t>(areas.attr("shape")[0]) != triangleCount) {
        throwTypeError("areas must have one entry per triangle");
    }
    std::vector<long long> volumeIds;
    std::vector<NavBakeVolume> volumes =
        readVolumes(a.given(kVolumesParam) ? volumesObject.ptr() : nullptr, volumeIds);

    for (int s = 0; s < kSettingCount; ++s) {
        // A NaN that comes from the defaults is skipped, whether the setting was left out or None.
        // A NaN the caller passed has an entry in given that is not None, so it goes on to
        // settingAllowed and is refused.
        if (!std::isnan(values[s]) || given[s] != nullptr) {
            if (std::isnan(values[s]) && given[s] == Py_None) continue;
            if (!settingAllowed(s, values[s])) {
                throw std::invalid_argument(std::string(kSettingNames[s]) + " must be finite and " +
                                            kSettingRules[s]);
            }
        }
    }
    if (up != "y" && up != "z") throw std::invalid_argument("up must be \"y\" or \"z\"");
    checkVolumes(volumes, volumeIds);

    // Both views last until the function ends, when the interpreter lock, which releasing them
    // needs, is held again.
    const ArrayView vertexView(vertices);
    const ArrayView triangleView(triangles);
    const double* vertexData = vertexView.as<double>();
    const std::int64_t* triangleData = triangleView.as<std::int64_t>();
    std::vector<std::uint8_t> areaIds;
    if (hasAreas) {
        const ArrayView areaView(areas);
        // Inside this block a is the area data and hides the call's arguments of the same name.
        const std::int64_t* a = areaView.as<std::int64_t>();
        areaIds.resize(triangleCount);
        for (std::size_t t = 0; t < triangleCount; ++t) {
            // Checked before the narrowing, which would turn 256 into 0.
            if (a[t] < 0 || a[t] > 255) throw std::invalid_argument("areas must hold ids from 0 to 255");
            areaIds[t] = static_cast<std::uint8_t>(a[t]);
        }
    }
    // Non-finite corners are a ValueError and come before any IndexError, as in every call.
    for (std::size_t t = 0; t < triangleCount; ++t) {
        for (int k = 0; k < 3; ++k) {
            const std::int64_t v = triangleData[3 * t + k];
            // Left for the next loop to report, since reading this vertex would go outside the
            // array. Vertices that no triangle refers to are not looked at.
            if (v < 0 || static_cast<std::uint64_t>(v) >= vertexCount) continue;
            const double* p = vertexData + 3 * v;
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
                throw std::invalid_argument("cell corners must be finite");
            }
        }
    }
    std::vector<std::uint32_t> indices(3 * triangleCount);
    for (std::size_t t = 0; t < triangleCount; ++t) {
        for (int k = 0; k < 3; ++k) {
            const std::int64_t v = triangleData[3 * t + k];
            if (v < 0 || static_cast<std::uint64_t>(v) >= vertexCount) {
                throw std::out_of_range("triangle " + std::to_string(t) + " refers to vertex " +
                                        std::to_string(v) + " of " + std::to_string(vertexCount));
            }
        }
        // y up mirrors the ground plane; swapping two corners keeps each face facing its side.
        const bool mirrored = up == "y";
        // Triangle (4, 7, 9) stays as it is with z up and becomes (4, 9, 7) with y up.
        indices[3 * t] = static_cast<std::uint32_t>(triangleData[3 * t]);
        indices[3 * t + 1] = static_cast<std::uint32_t>(triangleData[3 * t + (mirrored ? 2 : 1)]);
        indices[3 * t + 2] = static_cast<std::uint32_t>(triangleData[3 * t + (mirrored ? 1 : 2)]);
    }
    // A copy, because vertices may be the caller's own array: the swap below must not change it,
    // and the bake reads the points while other Python threads run.
    std::vector<double> points(vertexData, vertexData + 3 * vertexCount);
    if (up == "y") {
        // (1, 2, 3) becomes (1, 3, 2), which puts the height in z.
        for (std::size_t v = 0; v < vertexCount; ++v) std::swap(points[3 * v + 1], points[3 * v + 2]);
    }

    NavBakeSettings settings;
    settings.agentRadius = values[kAgentRadius];
    settings.agentHeight = values[kAgentHeight];
    settings.maxClimb = values[kMaxClimb];
    settings.maxSlope = values[kMaxSlope];
    settings.cellSize = values[kCellSize];
    settings.cellHeight = values[kCellHeight];
    settings.heightError = values[kHeightError];
    settings.minRegionArea = values[kMinRegionArea];
    settings.tileSize = values[kTileSize];
    // Has to come before planBake and the bake, so that both work from the same resolved settings.
    settings = resolvedBakeSettings(settings);
    const double limitMiB =
        std::isnan(values[kMaxMemoryMiB]) ? defaultMemoryLimitMiB() : values[kMaxMemoryMiB];

    // Holds bare pointers into points, indices and areaIds, so those vectors must not be resized
    // or go away before the bake is done.
    NavBakeInput input;
    input.vertices = points.data();
    input.vertexCount = vertexCount;
    input.triangles = indices.data();
    input.triangleCount = triangleCount;
    input.areas = hasAreas ? areaIds.data() : nullptr;
    // Volumes are in pathloom's frame whatever the input's up: polygons in (x, y), heights in z.
    input.volumes = std::move(volumes);

    // Made and unwrapped while the interpreter lock is still held. proxy refers into meshObject,
    // which keeps it alive through the unlocked part.
    bp::object meshObject = bp::import("pathloom").attr("NavMesh")();
    NavMeshProxy& proxy = bp::extract<NavMeshProxy&>(meshObject)();
    NavBakeResult result;
    {
        // No Python object may be touched until this block ends, so failures in it are thrown as
        // C++ exceptions.
        NavWithoutInterpreterLock released;
        // Kept for the whole bake, so that the plan and the bake count on the same workers even if
        // another pool becomes current meanwhile.
        const std::shared_ptr<NavWorkerPool> pool = currentWorkerPool();
        const unsigned workers = pool->workerCount();
        const NavBakePlan plan = planBake(input, settings, workers, limitMiB * kMiB);
        const double neededMiB = plan.estimatedBytes / kMiB;
        // Written as a negation so that an estimate of NaN is refused too.
        if (!(neededMiB <= limitMiB)) {
            char text[256];
            if (std::isfinite(neededMiB)) {
                // Rounding the need up and the limit down keeps the sentence true: 512.4 against
                // 512.2 reads as 513 against 512, where plain rounding would print 512 twice.
                std::snprintf(text, sizeof text,
                              "the bake would need %.0f MiB, more than the limit of %.0f MiB; use a larger "
                              "cellSize or a smaller tileSize",
                              std::ceil(neededMiB), std::floor(limitMiB));
            } else {
                std::snprintf(
                    text, sizeof text,
                    "the bake would need more memory than can be counted, more than the limit of %.0f "
                    "MiB; use a larger cellSize or a smaller tileSize",
                    std::floor(limitMiB));
            }
            throw std::invalid_argument(text);
        }
        // Adapts the pool, which hands out ranges of indices, to the one call per index that the
        // bake expects. It holds pool by reference and must not outlive this block.
        const NavParallelFor parallelFor = [&pool](std::size_t count,
                                                   const std::function<void(std::size_t)>& body) {
            pool->run(
                count,
                [&body](std::size_t begin, std::size_t end, unsigned) {
                    for (std::size_t i = begin; i < end; ++i) body(i);
                },
                1);
        };
        result = bakeWalkableSurface(input, settings, plan, parallelFor, workers);
        if (!result.triangles.empty()) {
            const std::vector<vector3> corners =
                checkedCellCorners(result.vertices.data(), result.vertices.size() / 3,
                                   result.triangles.data(), result.triangles.size() / 3, pool.get());
            // Taken after the corners have been checked, so the mesh is locked just for adding the
            // cells and their areas.
            std::unique_lock<std::shared_mutex> exclusive(proxy.mesh().accessLock());
            addCheckedCells(proxy.mesh(), corners, pool.get());
            // The baked cells are never degenerate, so cell i is baked triangle i.
            if ((hasAreas || !input.volumes.empty()) && corners.size() == result.triangles.size()) {
                // The mesh was new, so its cells are numbered from 0: three cells give the list 0,
                // 1, 2.
                std::vector<std::uint32_t> cellIndices(result.areas.size());
                for (std::size_t i = 0; i < cellIndices.size(); ++i)
                    cellIndices[i] = static_cast<std::uint32_t>(i);
                proxy.mesh().setCellAreas(cellIndices.data(), result.areas.data(), cellIndices.size());
            }
        }
    }
    if (result.triangles.empty()) {
        // A nonzero result means that the warning filters turned the warning into an exception; it
        // is passed on and the call returns no mesh.
        if (PyErr_WarnEx(PyExc_RuntimeWarning, kNoWalkablePlace, 1) != 0) bp::throw_error_already_set();
    } else {
        // Stands outside the block above because a call through Python needs the interpreter lock.
        // A mesh without cells is returned unlinked.
        meshObject.attr("link")();
    }
    (*reports)[meshObject] = reportDict(result.report);
    return meshObject;
}

// The table's get gives None for a mesh without an entry. The dict returned is the stored one, so
// changes a caller makes to it show in later calls.
bp::object bakeReportOf(const bp::object& mesh) {
    return reports->attr("get")(mesh);
}

const char* const kBakeDoc =
    "bake(vertices, triangles, *, agentRadius=0.6, agentHeight=2.0, maxClimb=0.9, maxSlope=45.0,\n"
    "     cellSize=None, cellHeight=None, heightError=None, minRegionArea=None, tileSize=None,\n"
    "     up='z', areas=None, volumes=None, maxMemoryMiB=None) -> pathloom.NavMesh\n\n"
    "Bakes the walkable surface of a level into a new, linked NavMesh: exactly the mesh that\n"
    "NavMesh(), addCells with the baked triangles and link() make. vertices (V, 3) numbers and\n"
    "triangles (T, 3) integers hold any mix of floors, walls, ceilings and props; a triangle faces\n"
    "the side from which its corners run counter-clockwise. up='y' takes y-up data.\n"
    "A place is walkable on an upward face no steeper than maxSlope degrees, with agentHeight of\n"
    "free space above and agentRadius of room from walls, drops higher than maxClimb and the\n"
    "level's edge; places whose heights differ by at most maxClimb where they meet are joined.\n"
    "Pieces smaller than minRegionArea are dropped. cellSize (default agentRadius / 2),\n"
    "cellHeight (default maxClimb / 4, at most agentHeight / 8) and heightError (default\n"
    "cellHeight) set the accuracy; tileSize cuts the level into square tiles baked on the worker\n"
    "threads, with the same result for every thread count. areas (T,) gives each triangle an\n"
    "area id 0-255; volumes, a list of (polygon (K, 2) in the ground plane, zMin, zMax, area),\n"
    "give the walkable places inside them their area, later ones over earlier ones and over\n"
    "areas; the cells carry the ids (cellAreas). ValueError 'the bake would need N MiB, more than the limit "
    "of M MiB; ...'\n"
    "before any large allocation (maxMemoryMiB defaults to half the memory available). A level\n"
    "with no walkable place gives an empty mesh and a RuntimeWarning.";
const char* const kBakeReportDoc =
    "bakeReport(mesh) -> dict or None\n\n"
    "How mesh was baked: sourceTriangles, walkableTriangles, tiles, cells, islands, seconds per\n"
    "stage (rasterise, spans, erode, triangulate, merge; summed over the tiles), estimatedMiB\n"
    "and peakMiB. None for a mesh that bake did not make.";

}  // namespace

// The table is created before the functions are defined, since both use the pointer without
// testing it. Its weak keys keep a report from holding its mesh alive.
void registerBake() {
    reports = new bp::object(bp::import("weakref").attr("WeakKeyDictionary")());
    using Param = ExtParam;
    const auto setting = [](const char* name) { return Param::object(name).optional().keywordOnly(); };
    // bakeCall finds its arguments by position, so this order has to match Setting and the
    // constants up to kVolumesParam: maxMemoryMiB is the tenth setting and stands right before up.
    defFunction("bake",
                {Param::object("vertices"), Param::object("triangles"), setting("agentRadius"),
                 setting("agentHeight"), setting("maxClimb"), setting("maxSlope"), setting("cellSize"),
                 setting("cellHeight"), setting("heightError"), setting("minRegionArea"), setting("tileSize"),
                 setting("maxMemoryMiB"), setting("up"), setting("areas"), setting("volumes")},
                kBakeDoc, &bakeCall);
    defFunction("bakeReport", {Param::mesh("mesh")}, kBakeReportDoc,
                [](const ExtArgs& a) { return bakeReportOf(a.object(0)); });
}
