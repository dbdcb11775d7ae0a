// A mesh in a child process made with fork while other threads of the parent held its lock.
#include "mesh/NavMeshCore.h"
#include "tests/support/test_meshes.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <thread>

namespace {

/// What the child reports through its pipe.
enum ChildResult { kAsExpected = 0, kWrongAnswer = 1, kNoReport = 2 };

/// Forks while a thread holds mesh's access lock (exclusively or shared) and runs check in the
/// child; gives what the child reported. The report comes through a pipe, not the exit code:
/// under valgrind the child's own leak report (the parent's thread objects it inherits) sets
/// its exit code.
template <class Check>
int forkWhileHeld(NavMeshCore& mesh, bool exclusive, Check check) {
    std::mutex m;
    std::condition_variable cv;
    bool holding = false, release = false;
    std::thread holder([&] {
        std::shared_mutex& lock = mesh.accessLock();
        if (exclusive) lock.lock(); else lock.lock_shared();
        {
            std::unique_lock<std::mutex> guard(m);
            holding = true;
            cv.notify_all();
            cv.wait(guard, [&] { return release; });
        }
        if (exclusive) lock.unlock(); else lock.unlock_shared();
    });
    {
        std::unique_lock<std::mutex> guard(m);
        cv.wait(guard, [&] { return holding; });
    }
    int report[2];
    if (pipe(report) != 0) return kNoReport;
    const pid_t pid = fork();
    if (pid == 0) {
        // A hang here is the fault; alarm ends the child so that the test fails instead.
        alarm(60);
        const char result = check() ? kAsExpected : kWrongAnswer;
        if (write(report[1], &result, 1) != 1) _exit(3);
        _exit(0);
    }
    close(report[1]);
    {
        std::lock_guard<std::mutex> guard(m);
        release = true;
    }
    cv.notify_all();
    holder.join();
    char result = kNoReport;
    if (read(report[0], &result, 1) != 1) result = kNoReport;
    close(report[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return result;
}

TEST(NavMeshFork, AChildForkedWhileReadersHeldTheMeshUsesItAsItWas) {
    NavMeshCore mesh;
    testmesh::addGrid(mesh, 4, 3);
    mesh.linkCells();
    NavCell* expected = mesh.findClosestCell(vector3(1.5f, 1.25f, 0.0f));
    EXPECT_EQ(forkWhileHeld(mesh, false, [&] {
                  // Exclusive, as a change takes it: the readers that held it are gone.
                  std::unique_lock<std::shared_mutex> change(mesh.accessLock());
                  mesh.addCell(vector3(10, 10, 0), vector3(10, 11, 0), vector3(11, 10, 0));
                  return mesh.findClosestCell(vector3(1.5f, 1.25f, 0.0f)) == expected && mesh.cellCount() == 25;
              }),
              kAsExpected);
    // The parent's mesh is untouched by the child.
    EXPECT_EQ(mesh.cellCount(), 24u);
}

TEST(NavMeshFork, AChildForkedWhileAWriterHeldTheMeshRefusesItAndKeepsOtherMeshes) {
    NavMeshCore mesh, other;
    testmesh::addGrid(mesh, 2, 2);
    testmesh::addGrid(other, 2, 2);
    EXPECT_EQ(forkWhileHeld(mesh, true, [&] {
                  bool refused = false;
                  try {
                      mesh.accessLock();
                  } catch (const std::runtime_error& error) {
                      refused = std::strcmp(error.what(), kForkedMidChange) == 0;
                  }
                  std::unique_lock<std::shared_mutex> change(other.accessLock());
                  other.linkCells();
                  return refused && other.getCell(0)->link(1) != nullptr;
              }),
              kAsExpected);
    // In the parent the writer has simply finished.
    EXPECT_NO_THROW(std::unique_lock<std::shared_mutex>(mesh.accessLock()));
}

}  // namespace
