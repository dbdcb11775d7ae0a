// The module's worker pool: its size is set by pathloom_ext.setThreadCount and read by threadCount.
#pragma once

#include "query/NavWorkerPool.h"

#include <memory>

/// The pool batches run on. A batch keeps the pool it started with alive, so setThreadCount
/// during a batch takes effect from the next batch on.
std::shared_ptr<NavWorkerPool> currentWorkerPool();

void registerThreads();
