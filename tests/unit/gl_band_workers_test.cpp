// The worker threads that help draw the framebuffer's rows, driven through runBands directly:
// a round whose job throws, and workers the rounds stop using.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "gl/band_workers.h"
#include "gl/raster.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class BandWorkers : public ::testing::Test {
protected:
    // No worker thread is left behind for the death tests that fork after this one.
    void TearDown() override { endBandWorkers(); }
};

// Polls until ready() holds or limit has passed; true when it holds.
template <typename Ready>
bool waitUntil(Ready ready, Clock::duration limit) {
    const Clock::time_point end = Clock::now() + limit;
    while (!ready()) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(50us);
    }
    return true;
}

// A job that throws on the calling thread ends its round before the exception leaves runBands:
// the workers inside are waited for, so the job never runs once runBands is left, neither on
// this round's blocks nor on the next round's.
TEST_F(BandWorkers, AJobThrowingOnTheCallerClosesItsRound) {
    constexpr int kHelpers = 3;
    const int blocks = bandBlocks(kHelpers);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> workerBlocks{0};   // blocks of the throwing job started on workers
    std::atomic<bool> returned{false};  // runBands has let the exception out
    std::atomic<int> lateBlocks{0};     // blocks of the throwing job started after that
    const std::function<void(int)> failing = [&](int) {
        if (std::this_thread::get_id() == caller) {
            // Only once a worker is inside, so that it still has blocks to draw when this throws.
            waitUntil([&] { return workerBlocks.load() > 0; }, 10s);
            throw std::runtime_error("job failed");
        }
        if (returned.load()) lateBlocks.fetch_add(1);
        workerBlocks.fetch_add(1);
        std::this_thread::sleep_for(200us);
    };
    std::vector<std::atomic<int>> runs(static_cast<size_t>(blocks));  // of each block of the round after
    const std::function<void(int)> counting = [&](int block) {
        runs[size_t(block)].fetch_add(1);
        std::this_thread::sleep_for(20us);
    };
    // Both jobs outlive every round, so that a round left open shows as wrong counts, not as a
    // job called after its end. Many tries: a worker may be late to join one.
    for (int attempt = 0; attempt < 20 && !HasFailure(); ++attempt) {
        workerBlocks = 0;
        returned = false;
        for (std::atomic<int>& r : runs) r = 0;
        EXPECT_THROW(runBands(kHelpers, failing), std::runtime_error);
        returned = true;
        // Time for a worker left inside to start another block, were the round still open.
        std::this_thread::sleep_for(1ms);
        runBands(kHelpers, counting);
        for (int b = 0; b < blocks; ++b) EXPECT_EQ(runs[size_t(b)].load(), 1) << "block " << b << ", try " << attempt;
        EXPECT_EQ(lateBlocks.load(), 0) << "try " << attempt;
    }
    // A worker still inside a round left open ends only after its blocks, before the jobs go.
    endBandWorkers();
    EXPECT_EQ(lateBlocks.load(), 0);
}

// A worker ends a quarter of a second after the last round that used it, whatever rounds for
// fewer threads come meanwhile: after rounds with every helper, rounds with one leave the first
// worker alone alive, not six more that every round wakes.
TEST_F(BandWorkers, WorkersTheRoundsNoLongerUseEnd) {
    std::atomic<int> ran{0};
    const std::function<void(int)> job = [&](int) { ran.fetch_add(1); };
    for (int i = 0; i < 3; ++i) runBands(kMaxBandWorkers, job);
    const int started = bandWorkersRunningForTesting();
    // Many times the idle time, for a busy machine.
    const Clock::time_point end = Clock::now() + 10s;
    int rounds = 0;
    int running = started;
    while ((running = bandWorkersRunningForTesting()) != 1 && Clock::now() < end) {
        runBands(1, job);
        ++rounds;
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(running, 1) << started << " workers after the full rounds, " << rounds << " one-helper rounds";
    EXPECT_EQ(ran.load(), 3 * bandBlocks(kMaxBandWorkers) + rounds * bandBlocks(1));
}

}  // namespace
