// The worker threads that draw the bands of large triangles. Starting a thread costs about as
// much as drawing a band of a full-screen quad, so a worker, once started, waits for the next
// band; it ends after a quarter of a second without one (frames come every few milliseconds
// while the game runs).
#include "gl/band_workers.h"

#ifndef _WIN32
#include <pthread.h>
#endif

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace {

constexpr auto kIdleLifetime = std::chrono::milliseconds(250);

struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    const std::function<void(int)>* job = nullptr;
    int band = 0;
    bool busy = false;
    bool running = false;
    bool leave = false;

    void loop() {
        std::unique_lock lock(mutex);
        for (;;) {
            if (!wake.wait_for(lock, kIdleLifetime, [this] { return busy || leave; }) || leave) {
                running = false;  // under the lock: no band can be handed to a thread that is leaving
                leave = false;
                finished.notify_all();
                return;
            }
            lock.unlock();
            (*job)(band);
            lock.lock();
            busy = false;
            finished.notify_one();
        }
    }

    // Gives the band to this worker, starting its thread if needed; false when no thread could
    // be started.
    bool handOut(const std::function<void(int)>& work, int index) {
        {
            std::lock_guard lock(mutex);
            if (!running) {
                try {
                    std::thread(&Worker::loop, this).detach();
                } catch (const std::system_error&) {
                    return false;
                }
                running = true;
            }
            job = &work;
            band = index;
            busy = true;
        }
        wake.notify_one();
        return true;
    }

    void wait() {
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return !busy; });
    }

    void end() {
        std::unique_lock lock(mutex);
        if (!running) return;
        leave = true;
        wake.notify_one();
        finished.wait(lock, [this] { return !running; });
    }
};

// Never destroyed: a waiting worker may outlive every static object.
Worker* workers = new Worker[kMaxBandWorkers];
int failingStarts = 0;

#ifndef _WIN32
// A forked child (the tests' death tests) has none of the parent's threads: its workers start
// afresh, rebuilt in place so the parent's array is not dropped.
const int forkHandler = pthread_atfork(nullptr, nullptr, [] {
    for (int i = 0; i < kMaxBandWorkers; ++i) new (&workers[i]) Worker();
});
#else
const int forkHandler = 0;
#endif

}  // namespace

void failBandThreadStartsForTesting(int count) { failingStarts = count; }

void endBandWorkers() {
    for (int i = 0; i < kMaxBandWorkers; ++i) workers[i].end();
}

void runBands(int bands, const std::function<void(int)>& job) {
    (void)forkHandler;
    bool handedOut[kMaxBandWorkers] = {};
    for (int i = 1; i < bands && i <= kMaxBandWorkers; ++i) {
        if (failingStarts > 0) {
            --failingStarts;
            continue;
        }
        handedOut[i - 1] = workers[i - 1].handOut(job, i);
    }
    job(0);
    // Bands without a worker are drawn here; bands never share rows, so the order is free.
    for (int i = 1; i < bands; ++i)
        if (i > kMaxBandWorkers || !handedOut[i - 1]) job(i);
    for (int i = 1; i < bands && i <= kMaxBandWorkers; ++i)
        if (handedOut[i - 1]) workers[i - 1].wait();
}
