// pathloom_python_host: the Python interpreter's own entry point in an executable of ours, so
// that a sanitizer runtime linked into it starts before anything else in the process. Python's
// threads and pathloom's workers then run under ThreadSanitizer together, the modules
// instrumented and the interpreter not (its locks are seen through the runtime's interceptors).
// Usage: pathloom_python_host [python arguments...], e.g. -m pytest tests/python -q.
#include <Python.h>

int main(int argc, char** argv) { return Py_BytesMain(argc, argv); }
