#pragma once

#include <functional>

// Runs body(i) for i in [0, count) on up to `threads` threads: the calling
// thread plus helpers from the global thread pool. Returns when all are done.
void parallelFor(int count, int threads, const std::function<void(int)> &body);

// Threads one reconstruction may use so that engines running at the same time
// share the cores instead of oversubscribing them.
int threadsForOneSlice();

// Counts reconstructions in progress (an engine holds one while it works).
class ActiveSliceGuard
{
public:
    ActiveSliceGuard();
    ~ActiveSliceGuard();
    ActiveSliceGuard(const ActiveSliceGuard &) = delete;
    ActiveSliceGuard &operator=(const ActiveSliceGuard &) = delete;
};
