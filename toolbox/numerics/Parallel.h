#pragma once
// Work split over the processor's cores where the result cannot depend on the split:
// every part computes its own output elements with exactly the arithmetic one core would
// use, so one worker and many give the same numbers bit for bit.
//
// The number of workers is $KORVANE_THREADS when that is a whole number of at least 1,
// else the processor's cores; SetWorkerCount overrides both (0 returns to them), for the
// benchmarks' one-core and all-core times and the tests comparing them.

#include <cstddef>
#include <functional>

namespace VEXA::QUOR {

int WorkerCount();
void SetWorkerCount(int count);

// Calls body(begin, end) for consecutive parts of [first, last), none shorter than
// minimumPerWorker (work smaller than two such parts runs on the calling thread), on up
// to WorkerCount() threads, the calling thread taking the first part; returns when all
// parts are done. The first exception a part threw is rethrown after all have ended.
void ParallelFor(size_t first, size_t last, size_t minimumPerWorker,
                 const std::function<void(size_t, size_t)>& body);

} // namespace VEXA::QUOR
