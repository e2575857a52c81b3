#include "common/parallelfor.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

int hardwareThreads()
{
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

void parallelFor(int count, int threads, const std::function<void(int)> &body)
{
    if (count <= 0)
        return;
    threads = std::clamp(threads, 1, count);
    if (threads == 1) {
        for (int i = 0; i < count; ++i)
            body(i);
        return;
    }

    // Shared state outlives this call if a helper starts late, hence shared_ptr.
    struct State
    {
        std::atomic<int> next{0};
        std::mutex mutex;
        std::condition_variable done;
        int running = 0;
    };
    auto state = std::make_shared<State>();
    const auto work = [state, count, &body] {
        for (int i = state->next++; i < count; i = state->next++)
            body(i);
    };

    QThreadPool *pool = QThreadPool::globalInstance();
    if (pool->maxThreadCount() < hardwareThreads())
        pool->setMaxThreadCount(hardwareThreads());
    for (int t = 1; t < threads; ++t) {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            ++state->running;
        }
        pool->start([state, work] {
            // Taking the lock the caller released after its writes orders
            // them before this thread's reads where a race detector can see
            // it (the pool's own hand-over is in uninstrumented Qt).
            {
                const std::lock_guard<std::mutex> seen(state->mutex);
            }
            work();
            std::lock_guard<std::mutex> lock(state->mutex);
            if (--state->running == 0)
                state->done.notify_all();
        });
    }
    work();
    std::unique_lock<std::mutex> lock(state->mutex);
    state->done.wait(lock, [&] { return state->running == 0; });
}
