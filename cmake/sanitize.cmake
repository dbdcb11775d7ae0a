# Checked builds: sanitizers for the core and the C++ tests, and the libFuzzer targets.
#   -DPATHLOOM_SANITIZE=address,undefined   instruments the core and everything linked to it
#   -DPATHLOOM_SANITIZE=thread              the same with ThreadSanitizer (tests/ then builds only
#                                           the tests of the threaded layers)
#   -DPATHLOOM_SANITIZE_MODULES=ON          also builds both Python modules instrumented; they load
#                                           only into an interpreter with the runtime preloaded
#                                           (address) or into pathloom_python_host (thread)
#   -DPATHLOOM_FUZZ=ON                      (clang only) also builds the fuzz targets in fuzz/
set(PATHLOOM_SANITIZE "" CACHE STRING
    "Comma-separated -fsanitize= list for the core and the C++ tests (empty: none)")
option(PATHLOOM_SANITIZE_MODULES
    "In a sanitized tree, build the Python modules as well (run them with the runtime in LD_PRELOAD)" OFF)
option(PATHLOOM_FUZZ "Build the libFuzzer targets (clang only)" OFF)

if(PATHLOOM_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "PATHLOOM_FUZZ needs clang (libFuzzer); configure with "
                            "-DCMAKE_CXX_COMPILER=clang++-14")
    endif()
    # The fuzz targets always run under the address and undefined-behaviour checks.
    if(NOT PATHLOOM_SANITIZE)
        set(PATHLOOM_SANITIZE "address,undefined" CACHE STRING "" FORCE)
    endif()
endif()

if(PATHLOOM_SANITIZE)
    # Every report stops the program, so a test run with a report fails instead of scrolling on;
    # frame pointers and line tables make the reports readable.
    set(PATHLOOM_SANITIZE_FLAGS -fsanitize=${PATHLOOM_SANITIZE} -fno-omit-frame-pointer
        -fno-sanitize-recover=all -g)
    if(PATHLOOM_FUZZ)
        # Coverage feedback for libFuzzer inside the library code as well.
        list(APPEND PATHLOOM_SANITIZE_FLAGS -fsanitize=fuzzer-no-link)
    endif()
    target_compile_options(pathloom_core PUBLIC ${PATHLOOM_SANITIZE_FLAGS})
    target_link_options(pathloom_core INTERFACE -fsanitize=${PATHLOOM_SANITIZE})
    # An instrumented core cannot be loaded into a plain Python interpreter (the sanitizer runtime
    # must come first in the process), so a checked tree leaves the modules out of its default
    # build unless asked for them. The modules link no runtime of their own: a shared object gets
    # its sanitizer symbols from the runtime preloaded into the interpreter.
    if(NOT PATHLOOM_SANITIZE_MODULES)
        set_target_properties(pathloom pathloom_ext PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
endif()

if(PATHLOOM_FUZZ)
    add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../fuzz ${CMAKE_BINARY_DIR}/fuzz)
endif()

if(PATHLOOM_SANITIZE MATCHES "thread" AND PATHLOOM_SANITIZE_MODULES)
    # The stock interpreter cannot take ThreadSanitizer's runtime by preloading (it crashes at
    # start): an interpreter of our own, built with the runtime, loads the instrumented modules.
    find_package(Python3 REQUIRED COMPONENTS Development.Embed)
    add_executable(pathloom_python_host ${CMAKE_CURRENT_LIST_DIR}/../tests/concurrency/python_host.cpp)
    target_link_libraries(pathloom_python_host PRIVATE Python3::Python)
    target_compile_options(pathloom_python_host PRIVATE ${PATHLOOM_SANITIZE_FLAGS})
    target_link_options(pathloom_python_host PRIVATE -fsanitize=thread)
endif()
