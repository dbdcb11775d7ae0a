// Giving Python's interpreter lock back while C++ works, and taking it again on every way out.
#pragma once

#include "query/NavWorkerPool.h"

#include <Python.h>
#include <boost/python/exception_translator.hpp>

#include <cxxabi.h>
#include <unistd.h>

/// Releases the interpreter lock for its lifetime. Nothing that touches Python objects may run
/// while one is alive; every lock taken inside its scope must be released before it ends, so
/// that no thread ever waits for the interpreter lock while holding a lock of ours.
class NavWithoutInterpreterLock {
public:
    NavWithoutInterpreterLock() : state(PyEval_SaveThread()) {}
    /// Takes the interpreter lock back. When the interpreter is shutting down, a daemon thread
    /// that asks for the lock is ended by Python with pthread_exit; that unwinding would leave
    /// this noexcept destructor and abort the process. The thread is stopped here instead and
    /// never returns to Python: the process exits around it, and every lock of ours taken in
    /// the scope is already released by then.
    ~NavWithoutInterpreterLock() {
        try {
            PyEval_RestoreThread(state);
        } catch (abi::__forced_unwind&) {
            for (;;) pause();
        }
    }
    NavWithoutInterpreterLock(const NavWithoutInterpreterLock&) = delete;
    NavWithoutInterpreterLock& operator=(const NavWithoutInterpreterLock&) = delete;

private:
    PyThreadState* state;
};

/// Stops a thread that Python ends with pthread_exit while it is inside one of our calls, but
/// outside a NavWithoutInterpreterLock: a numpy call that gives the interpreter lock back for a
/// moment, or Python code a call runs. Boost.Python wraps every call in a catch-all that does
/// not rethrow, which aborts the process on such an unwinding; a translator for the unwinding
/// is tried before that catch-all, and it parks the thread for the rest of the process's life.
/// Registered once, by the module's entry.
inline void registerInterpreterExitGuard() {
    boost::python::register_exception_translator<abi::__forced_unwind>([](const abi::__forced_unwind&) {
        for (;;) pause();
    });
    // A batch stopped by its stop check: the signal handler's exception (KeyboardInterrupt for
    // Ctrl-C) is set already and goes to the caller as it is.
    boost::python::register_exception_translator<NavWorkerPool::Stopped>([](const NavWorkerPool::Stopped&) {
        if (PyErr_Occurred() == nullptr) PyErr_SetNone(PyExc_KeyboardInterrupt);
    });
}

/// The stop check of batches run for Python: takes the interpreter lock for a moment and runs
/// the handlers of signals that arrived (Ctrl-C among them); true when one raised, its
/// exception then set.
inline bool pythonSignalRaised() {
    try {
        const PyGILState_STATE held = PyGILState_Ensure();
        const bool raised = PyErr_CheckSignals() != 0;
        PyGILState_Release(held);
        return raised;
    } catch (abi::__forced_unwind&) {
        for (;;) pause();
    }
}

/// While alive, the batches of this thread stop within a few tens of milliseconds of Ctrl-C
/// and raise KeyboardInterrupt, with nothing of them written. Python runs signal handlers on
/// its main thread only, so elsewhere this does nothing. Made with the interpreter lock held,
/// before it is released.
class NavInterruptibleCall {
public:
    NavInterruptibleCall() : check(_PyOS_IsMainThread() ? &pythonSignalRaised : nullptr) {}

private:
    NavWorkerPool::StopCheck check;
};

/// callable(*args, **kwargs) through the C API (kwargs may be null), for calls into numpy that
/// may give the interpreter lock back for a while (conversions of large arrays). If Python
/// ends the thread inside, it is parked right here, before the unwinding reaches frames that
/// would release Python objects after the interpreter is gone. A new reference, or null with
/// the Python error set.
inline PyObject* callParkingAtExit(PyObject* callable, PyObject* args, PyObject* kwargs) {
    try {
        return PyObject_Call(callable, args, kwargs);
    } catch (abi::__forced_unwind&) {
        for (;;) pause();
    }
}
