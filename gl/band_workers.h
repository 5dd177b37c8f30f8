#pragma once
// Worker threads that help draw the framebuffer's rows.
#include <functional>

constexpr int kMaxBandWorkers = 7;
// Blocks per thread in runBands.
constexpr int kBlocksPerThread = 4;

// Runs job(0) .. job(kBlocksPerThread * (helpers + 1) - 1), each exactly once, on the calling
// thread and up to `helpers` worker threads (at most kMaxBandWorkers), and returns when all
// have finished. Each thread first takes the blocks of its own share (the caller's are the
// first kBlocksPerThread), the same share in every call, so the rows it draws are still in its
// cache from the call before; then it takes the blocks no one has started from the others'
// shares. So a worker the system is slow to run never holds the caller for more than the one
// block it is drawing.
void runBands(int helpers, const std::function<void(int)>& job);

// Ends the idle worker threads now instead of after their idle time (tests that fork).
void endBandWorkers();
