// The worker threads that help draw the framebuffer's rows. Starting a thread costs about as
// much as drawing a band of a full-screen quad, so the workers stay, asleep between the batches
// they help with, and each ends a quarter of a second after the last round that had a share for
// it (frames come every few milliseconds while the game runs). A round wakes only the workers it
// has shares for: the others sleep on towards their end.
//
// A batch is one round: the caller posts it, wakes the sleeping workers it wants and starts on
// its own share of the blocks at once; each worker that wakes joins and takes the blocks of its
// share, then any block no one has started from the other shares. Nobody waits for a worker
// that has not started: its blocks are simply taken by the others. Only a worker already inside
// a block is waited for, briefly spinning and then asleep.
//
// A worker that finishes a round spins a few microseconds for the next one and then sleeps, so
// no processor is kept busy while the game's code runs, the frame is presented or the frame
// loop waits for its deadline.
#include "gl/band_workers.h"

#ifndef _WIN32
#include <pthread.h>
#endif
#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kIdleLifetime = std::chrono::milliseconds(250);
// How long a worker that finished a round looks for the next one before it sleeps: a few
// batches follow each other that closely (a clear and the picture drawn over it), most do not,
// and a longer spin only burns the processor the game's code and the other programs need.
constexpr auto kWorkerSpin = std::chrono::microseconds(5);
// How long the caller, out of blocks, spins for the workers' last ones before it sleeps: about
// the time of one block of a full-screen picture.
constexpr auto kCallerSpin = std::chrono::microseconds(50);

// Spins until ready() holds or the time is up; true when it holds.
template <typename Ready>
bool spinUntil(Ready ready, Clock::duration limit) {
    const Clock::time_point end = Clock::now() + limit;
    for (;;) {
        for (int i = 0; i < 16; ++i) {
            if (ready()) return true;
            _mm_pause();
        }
        if (Clock::now() >= end) return ready();
    }
}

// While set, workers never join a round, as on a machine too busy to run them.
std::atomic<bool> holdWorkers{false};
int failingStarts = 0;

// The blocks of one thread's share taken so far, on a cache line of its own.
struct alignas(64) Share {
    std::atomic<int> taken{0};
};

struct Worker {
    // Counts the rounds that called this worker (those with a share for it); it changes under
    // the mutex and is read without it by the worker while it spins. Only these wake it, so a
    // worker the rounds no longer use ends after its idle time.
    std::atomic<unsigned> called{0};
    std::condition_variable wake;
    bool alive = false;
    bool asleep = false;
};

struct Pool {
    std::mutex mutex;
    std::condition_variable settled;  // the caller waits here for the workers inside a round
    // The open round, under the mutex: its job (null when no round is open) and its number of
    // shares, the caller's (0) and those of workers 1 .. shares - 1.
    const std::function<void(int)>* job = nullptr;
    int shares = 0;
    Share share[kMaxBandWorkers + 1];
    std::atomic<int> inside{0};  // workers in the open round; changed under the mutex
    bool callerAsleep = false;
    bool leaving = false;
    Worker workers[kMaxBandWorkers + 1];  // 1 .. kMaxBandWorkers; the caller is 0
    int running = 0;

    // Takes blocks until none is left: first from share home, then from the others in turn.
    void takeBlocks(int home, int count, const std::function<void(int)>& work) {
        const int perShare = bandBlocks(count - 1) / count;
        for (int k = 0; k < count; ++k) {
            const int s = (home + k) % count;
            for (int b; (b = share[s].taken.fetch_add(1, std::memory_order_relaxed)) < perShare;)
                work(s * perShare + b);
        }
    }

    void workerLoop(int index, unsigned seen) {
        Worker& self = workers[index];
        for (;;) {
            if (!spinUntil([&] { return self.called.load(std::memory_order_acquire) != seen; }, kWorkerSpin)) {
                std::unique_lock lock(mutex);
                self.asleep = true;
                const bool woken = self.wake.wait_for(lock, kIdleLifetime, [&] {
                    return self.called.load(std::memory_order_relaxed) != seen || leaving;
                });
                self.asleep = false;
                if (!woken || leaving) {
                    self.alive = false;  // under the lock: the caller starts a new thread in its place
                    --running;
                    settled.notify_all();
                    return;
                }
            }
            const std::function<void(int)>* work = nullptr;
            int count = 0;
            {
                std::lock_guard lock(mutex);
                seen = self.called.load(std::memory_order_relaxed);
                // The round that called this worker may be over already, and a narrower one open.
                if (!job || index >= shares || holdWorkers.load(std::memory_order_relaxed)) continue;
                work = job;
                count = shares;
                inside.fetch_add(1, std::memory_order_relaxed);
            }
            takeBlocks(index, count, *work);
            std::lock_guard lock(mutex);
            // Release: the caller that sees the count reach 0 sees this worker's rows drawn.
            if (inside.fetch_sub(1, std::memory_order_release) == 1 && callerAsleep) settled.notify_all();
        }
    }

    // Starts worker index, which will join the next round; false when no thread can be
    // started. Called under the mutex.
    bool startWorker(int index) {
        if (failingStarts > 0) {
            --failingStarts;
            return false;
        }
        try {
            std::thread(&Pool::workerLoop, this, index, workers[index].called.load(std::memory_order_relaxed)).detach();
        } catch (const std::system_error&) {
            return false;
        }
        workers[index].alive = true;
        ++running;
        return true;
    }

    // Ends the open round of count shares, however the caller leaves it: the blocks no one has
    // started are given up (after the caller's takeBlocks none are left), the workers drawing
    // their last ones are waited for, and a worker that wakes only now finds no round to join.
    void closeRound(int count) {
        const int perShare = bandBlocks(count - 1) / count;
        for (int s = 0; s < count; ++s) share[s].taken.store(perShare, std::memory_order_relaxed);
        spinUntil([&] { return inside.load(std::memory_order_acquire) == 0; }, kCallerSpin);
        std::unique_lock lock(mutex);
        callerAsleep = true;
        settled.wait(lock, [&] { return inside.load(std::memory_order_acquire) == 0; });
        callerAsleep = false;
        job = nullptr;
    }
};

// Never destroyed: a sleeping worker may outlive every static object.
Pool* pool = new Pool;

#ifndef _WIN32
// A forked child (the tests' death tests) has none of the parent's threads: its pool starts
// afresh, rebuilt in place so the parent's is not dropped.
const int forkHandler = pthread_atfork(nullptr, nullptr, [] { new (pool) Pool(); });
#else
const int forkHandler = 0;
#endif

}  // namespace

void failBandThreadStartsForTesting(int count) { failingStarts = count; }

void holdBandWorkersForTesting(bool hold) { holdWorkers.store(hold); }

int bandWorkersRunningForTesting() {
    std::lock_guard lock(pool->mutex);
    return pool->running;
}

void endBandWorkers() {
    Pool& p = *pool;
    std::unique_lock lock(p.mutex);
    p.leaving = true;
    for (Worker& w : p.workers) w.wake.notify_all();
    p.settled.wait(lock, [&] { return p.running == 0; });
    p.leaving = false;
}

int bandBlocks(int helpers) {
    const int shares = std::clamp(helpers, 0, kMaxBandWorkers) + 1;
    return std::max(4, 32 / shares) * shares;
}

void runBands(int helpers, const std::function<void(int)>& job) {
    (void)forkHandler;
    helpers = std::clamp(helpers, 0, kMaxBandWorkers);
    if (helpers == 0) {
        for (int i = 0; i < bandBlocks(0); ++i) job(i);
        return;
    }
    const int shares = helpers + 1;
    Pool& p = *pool;
    int sleepers[kMaxBandWorkers];
    int sleeping = 0;
    {
        std::lock_guard lock(p.mutex);
        // A thread that cannot be started leaves its share to the others; the next round tries again.
        for (int w = 1; w < shares; ++w)
            if (!p.workers[w].alive && !p.startWorker(w)) break;
        p.job = &job;
        p.shares = shares;
        for (int s = 0; s < shares; ++s) p.share[s].taken.store(0, std::memory_order_relaxed);
        for (int w = 1; w < shares; ++w) {
            Worker& worker = p.workers[w];
            worker.called.store(worker.called.load(std::memory_order_relaxed) + 1, std::memory_order_release);
            if (worker.asleep) sleepers[sleeping++] = w;
        }
    }
    // The round closes on every way out, an exception from one of the caller's blocks included:
    // otherwise the workers inside would go on running job after it is gone, even on the blocks
    // of the next round.
    struct RoundCloser {
        Pool& p;
        int shares;
        ~RoundCloser() { p.closeRound(shares); }
    } closer{p, shares};
    for (int i = 0; i < sleeping; ++i) p.workers[sleepers[i]].wake.notify_one();
    p.takeBlocks(0, shares, job);
}
