// The object behind pathloom_ext.NavQuery, and the way every call on it takes its locks.
#pragma once

#include "mesh/NavForkGuard.h"
#include "mesh/NavMeshCore.h"
#include "python/NavMeshProxy.h"
#include "python/ext/ext_args.h"
#include "python/ext/ext_gil.h"
#include "query/NavMeshShared.h"
#include "query/NavQuery.h"
#include "query/NavSampler.h"

#include <boost/python/object.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>

/// The data every query and crowd on the proxy's mesh shares, made on first ask. Called with the
/// interpreter lock held, which keeps two first asks apart.
inline std::shared_ptr<NavMeshShared> sharedDataOf(NavMeshProxy& proxy) {
    std::shared_ptr<NavMeshShared>& data = proxy.queryData();
    if (!data) data = std::make_shared<NavMeshShared>(proxy.mesh());
    return data;
}

class NavQueryObject {
public:
    /// A query on the NavMesh `mesh`, which it keeps alive; TypeError for anything else.
    /// maxSnap is the snap limit of the calls that are given none.
    NavQueryObject(const boost::python::object& mesh, float maxSnap);

    NavMeshCore& mesh() const { return proxy->mesh(); }
    NavQuery& core() { return query; }

    /// Runs work with the query's call lock and the mesh's shared lock held and the interpreter
    /// lock released: for batches and for searches that can run long.
    template <class Work>
    void runReleased(Work work) {
        NavInterruptibleCall interruptible;
        NavWithoutInterpreterLock released;
        adoptAfterFork();
        std::lock_guard<std::mutex> call(calls);
        std::shared_lock<std::shared_mutex> shared(mesh().accessLock());
        versionSeen = mesh().version();
        work();
    }

    /// For calls of a microsecond: keeps the interpreter lock when both locks are free at once,
    /// else waits for them without it (never holding the interpreter lock while waiting).
    template <class Work>
    void runQuick(Work work) {
        adoptAfterFork();
        {
            std::unique_lock<std::mutex> call(calls, std::try_to_lock);
            if (call.owns_lock()) {
                std::shared_lock<std::shared_mutex> shared(mesh().accessLock(), std::try_to_lock);
                if (shared.owns_lock()) {
                    versionSeen = mesh().version();
                    work();
                    return;
                }
            }
        }
        runReleased(work);
    }

    /// The snap limit of a call: the maxSnap it was given, else the query's own.
    float maxSnapOf(const ExtArgs& args, std::size_t i) const { return args.given(i) ? args.number(i) : defaultSnap; }

    /// The query's own generator of random points.
    NavRandom& random() { return generator; }

    /// The version of the mesh (NavMeshCore::version) the last call ran on.
    std::uint64_t lastMeshVersion() const { return versionSeen; }

private:
    /// In a fork's child, frees the call lock if a thread of the parent held it. The query
    /// itself stays usable: every search starts its own state afresh.
    void adoptAfterFork() {
        forkGuard.check([this] {
            if (calls.try_lock()) {
                calls.unlock();
            } else {
                new (&calls) std::mutex();
            }
        });
    }

    boost::python::object meshObject;
    NavMeshProxy* proxy;
    NavQuery query;
    std::mutex calls;  // one call at a time on one query object
    NavForkGuard forkGuard;
    std::uint64_t versionSeen = 0;
    NavRandom generator;
    float defaultSnap;
};

/// RuntimeError texts of the query calls.
constexpr const char* kBeyondSnap = "no cell within maxSnap of this point";
constexpr const char* kNeverLinked = "the mesh was never linked; call link() first";

/// Throws the designed errors for a point query: IndexError "the mesh has no cells".
void requireCells(const NavMeshCore& mesh);
