// Giving Python's interpreter lock back while C++ works, and taking it again on every way out.
#pragma once

#include <Python.h>

/// Releases the interpreter lock for its lifetime. Nothing that touches Python objects may run
/// while one is alive; every lock taken inside its scope must be released before it ends, so
/// that no thread ever waits for the interpreter lock while holding a lock of ours.
class NavWithoutInterpreterLock {
public:
    NavWithoutInterpreterLock() : state(PyEval_SaveThread()) {}
    ~NavWithoutInterpreterLock() { PyEval_RestoreThread(state); }
    NavWithoutInterpreterLock(const NavWithoutInterpreterLock&) = delete;
    NavWithoutInterpreterLock& operator=(const NavWithoutInterpreterLock&) = delete;

private:
    PyThreadState* state;
};
