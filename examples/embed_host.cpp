// embed_host: a host program that embeds Python 3 the way a game does and drives a pathloom
// level from its own loop, one Python call per tick.
//
// Usage: embed_host [MODULE_DIR [TICKS]]
//   MODULE_DIR  folder holding the built pathloom module (default: the build folder it was
//               compiled against)
//   TICKS       how many ticks the host runs at most (default 60)
// Prints the agent's position after every tick and ends with
// "embed_host: agent stopped after N ticks" once the agent has used up its path.
#include <Python.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

#ifndef PATHLOOM_MODULE_DIR
#define PATHLOOM_MODULE_DIR "."
#endif

/// Ticks the host runs when none are given.
constexpr long kDefaultTicks = 60;
/// The host's frame time, handed to every tick.
constexpr double kFrameSeconds = 1.0 / 60.0;

// The game's script: an L-shaped corridor of whole-number tiles, linked; start() sends the
// default agent to the far end and tick(dt) advances it by one step.
constexpr const char* kScript = R"PY(
import pathloom

V = pathloom.NavVec3
mesh = pathloom.NavMesh()

def tile(x, y):
    # Two clockwise triangles (x right, y up) sharing the diagonal of the unit square at x, y.
    mesh.addCell(V(x, y, 0), V(x, y + 1, 0), V(x + 1, y, 0))
    mesh.addCell(V(x + 1, y, 0), V(x, y + 1, 0), V(x + 1, y + 1, 0))

for x in range(12):
    tile(x, 0)
for y in range(1, 8):
    tile(11, y)
mesh.link()

def start():
    route = mesh.goto(V(11.5, 7.5, 0))
    return len(route)

def tick(dt):
    p = mesh.update(dt)
    return (p.x, p.y, p.z, mesh.isActive())
)PY";

/// Prints the pending Python error and gives the exit status for a failed step.
int fail(const char* what) {
    std::fprintf(stderr, "embed_host: %s failed:\n", what);
    if (PyErr_Occurred()) PyErr_Print();
    return 1;
}

/// Puts folder first on sys.path, so that `import pathloom` finds the module built there.
bool prependToPath(const char* folder) {
    PyObject* path = PySys_GetObject("path");  // borrowed
    PyObject* entry = PyUnicode_DecodeFSDefault(folder);
    const bool ok = path != nullptr && entry != nullptr && PyList_Insert(path, 0, entry) == 0;
    Py_XDECREF(entry);
    return ok;
}

/// Runs the script in __main__ and then every tick; the interpreter is already up.
int runGame(const char* moduleDir, long ticks) {
    if (!prependToPath(moduleDir)) return fail("putting the module folder on sys.path");

    PyObject* main = PyImport_AddModule("__main__");  // borrowed
    if (main == nullptr) return fail("creating __main__");
    PyObject* globals = PyModule_GetDict(main);  // borrowed
    PyObject* ran = PyRun_String(kScript, Py_file_input, globals, globals);
    if (ran == nullptr) return fail("the level script");
    Py_DECREF(ran);

    PyObject* module = PyDict_GetItemString(globals, "pathloom");  // borrowed
    PyObject* file = module ? PyObject_GetAttrString(module, "__file__") : nullptr;
    if (file == nullptr) return fail("finding the imported module");
    std::printf("embed_host: pathloom from %s\n", PyUnicode_AsUTF8(file));
    Py_DECREF(file);

    PyObject* start = PyDict_GetItemString(globals, "start");  // borrowed
    PyObject* tick = PyDict_GetItemString(globals, "tick");    // borrowed
    if (start == nullptr || tick == nullptr) return fail("finding start() and tick()");
    PyObject* route = PyObject_CallNoArgs(start);
    if (route == nullptr) return fail("start()");
    std::printf("embed_host: goto gave %ld waypoints\n", PyLong_AsLong(route));
    Py_DECREF(route);

    // The host's own loop: it owns time and calls into Python once per tick.
    for (long i = 1; i <= ticks; ++i) {
        PyObject* state = PyObject_CallFunction(tick, "d", kFrameSeconds);
        if (state == nullptr) return fail("tick()");
        double x = 0, y = 0, z = 0;
        int active = 0;
        const bool parsed = PyArg_ParseTuple(state, "dddp", &x, &y, &z, &active);
        Py_DECREF(state);
        if (!parsed) return fail("reading what tick() returned");
        std::printf("tick %ld: (%.6f, %.6f, %.6f)%s\n", i, x, y, z, active ? "" : " stopped");
        if (!active) {
            std::printf("embed_host: agent stopped after %ld ticks\n", i);
            return 0;
        }
    }
    std::printf("embed_host: agent still walking after %ld ticks\n", ticks);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const char* moduleDir = argc > 1 ? argv[1] : PATHLOOM_MODULE_DIR;
    const long ticks = argc > 2 ? std::strtol(argv[2], nullptr, 10) : kDefaultTicks;
    if (ticks <= 0) {
        std::fprintf(stderr, "usage: %s [MODULE_DIR [TICKS]] (TICKS a whole number above 0)\n",
                     argv[0]);
        return 2;
    }

    // An isolated interpreter: the host's own command line and PYTHON* variables stay out.
    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    PyStatus status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status)) Py_ExitStatusException(status);

    int result = runGame(moduleDir, ticks);
    if (Py_FinalizeEx() < 0 && result == 0) result = 1;
    return result;
}
