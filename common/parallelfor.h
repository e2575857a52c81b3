#pragma once

#include <functional>

// Runs body(i) for i in [0, count) on up to `threads` threads: the calling
// thread plus helpers from the global thread pool. Returns when all are done.
void parallelFor(int count, int threads, const std::function<void(int)> &body);

// Threads of the machine (at least 1).
int hardwareThreads();
