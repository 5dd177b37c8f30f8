// The worker threads that draw the bands of the framebuffer. Starting a thread costs about as
// much as drawing a band of a full-screen quad, so a worker, once started, waits for its next
// band: first spinning for a moment (a frame hands out several batches within microseconds,
// and waking a sleeping thread costs the system more than the spin), then asleep; it ends
// after a quarter of a second without work (frames come every few milliseconds while the
// game runs).
#include "gl/band_workers.h"

#ifndef _WIN32
#include <pthread.h>
#endif
#include <emmintrin.h>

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
constexpr auto kWorkerSpin = std::chrono::milliseconds(1);
constexpr auto kCallerSpin = std::chrono::milliseconds(2);

// Spins until ready() holds or the time is up; true when it holds.
template <typename Ready>
bool spinUntil(Ready ready, Clock::duration limit) {
    const Clock::time_point end = Clock::now() + limit;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
            _mm_pause();
        }
        if (Clock::now() >= end) return ready();
    }
}

// While set, workers leave every band they are given to the calling thread to take back.
std::atomic<bool> holdWorkers{false};

struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    // Tickets: of the last band handed out, of the last one taken (by this worker, or back by
    // the caller when the worker was slow to start it), and of the last one this worker
    // finished. A band waits while posted and taken differ. They change under the mutex or by
    // compare-and-swap, and are read without the mutex while spinning.
    std::atomic<unsigned> posted{0};
    std::atomic<unsigned> taken{0};
    std::atomic<unsigned> completed{0};
    const std::function<void(int)>* job = nullptr;
    int band = 0;
    bool running = false;
    bool leave = false;
    bool workerAsleep = false;
    bool callerAsleep = false;

    bool bandWaiting() const {
        return posted.load(std::memory_order_acquire) != taken.load(std::memory_order_acquire);
    }

    void loop() {
        for (;;) {
            if (!spinUntil([this] { return bandWaiting(); }, kWorkerSpin)) {
                std::unique_lock lock(mutex);
                workerAsleep = true;
                const bool woken = wake.wait_for(lock, kIdleLifetime, [this] { return bandWaiting() || leave; });
                workerAsleep = false;
                if (!woken || leave) {
                    running = false;  // under the lock: no band can be handed to a thread that is leaving
                    leave = false;
                    finished.notify_all();
                    return;
                }
            }
            if (holdWorkers.load(std::memory_order_relaxed)) {
                std::this_thread::yield();
                continue;
            }
            const unsigned ticket = posted.load(std::memory_order_acquire);
            unsigned before = ticket - 1;
            if (!taken.compare_exchange_strong(before, ticket, std::memory_order_acq_rel)) continue;
            (*job)(band);
            std::lock_guard lock(mutex);
            completed.store(ticket, std::memory_order_release);
            if (callerAsleep) finished.notify_all();
        }
    }

    // Gives the band to this worker, starting its thread if needed, and sets its ticket (they
    // count up and may wrap); false when no thread could be started.
    bool handOut(const std::function<void(int)>& work, int index, unsigned& ticket) {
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
        ticket = posted.load(std::memory_order_relaxed) + 1;
        posted.store(ticket, std::memory_order_release);
        if (workerAsleep) wake.notify_one();
        return true;
    }

    // Takes the band back when the worker has not started it yet; true when the caller must
    // draw it itself.
    bool takeBack(unsigned ticket) {
        unsigned before = ticket - 1;
        return taken.compare_exchange_strong(before, ticket, std::memory_order_acq_rel);
    }

    void wait(unsigned ticket) {
        auto done = [this, ticket] { return completed.load(std::memory_order_acquire) == ticket; };
        if (spinUntil(done, kCallerSpin)) return;
        std::unique_lock lock(mutex);
        callerAsleep = true;
        finished.wait(lock, done);
        callerAsleep = false;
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

void holdBandWorkersForTesting(bool hold) { holdWorkers.store(hold); }

void endBandWorkers() {
    for (int i = 0; i < kMaxBandWorkers; ++i) workers[i].end();
}

void runBands(int bands, const std::function<void(int)>& job) {
    (void)forkHandler;
    enum class Band { Here, Worker, TakenBack };
    Band where[kMaxBandWorkers];
    unsigned tickets[kMaxBandWorkers] = {};
    for (int i = 1; i < bands && i <= kMaxBandWorkers; ++i) {
        where[i - 1] = Band::Here;
        if (failingStarts > 0)
            --failingStarts;
        else if (workers[i - 1].handOut(job, i, tickets[i - 1]))
            where[i - 1] = Band::Worker;
    }
    job(0);
    // Bands without a worker, and bands whose worker has not started them by now (a busy
    // machine left it waiting for a processor), are drawn here; bands never share rows, so the
    // order is free.
    for (int i = 1; i < bands; ++i) {
        if (i <= kMaxBandWorkers && where[i - 1] == Band::Worker) {
            if (!workers[i - 1].takeBack(tickets[i - 1])) continue;
            where[i - 1] = Band::TakenBack;
        }
        job(i);
    }
    for (int i = 1; i < bands && i <= kMaxBandWorkers; ++i)
        if (where[i - 1] == Band::Worker) workers[i - 1].wait(tickets[i - 1]);
}
