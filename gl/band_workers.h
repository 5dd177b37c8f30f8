#pragma once
// Worker threads that help draw the framebuffer's rows.
#include <functional>

constexpr int kMaxBandWorkers = 7;

// The number of blocks runBands hands out for helpers worker threads: 32 at any thread count
// (a thread the system stops in the middle of one holds back a thirty-second of the work at
// most), and at least 4 per thread.
int bandBlocks(int helpers);

// Runs job(0) .. job(bandBlocks(helpers) - 1), each exactly once, on the calling thread and up
// to `helpers` worker threads (at most kMaxBandWorkers), and returns when all have finished.
// The blocks are dealt out in equal shares, one per thread (the caller's is the first); each
// thread first takes the blocks of its own share, the same share in every call, so the rows it
// draws are still in its cache from the call before, then the blocks no one has started from
// the others' shares. So a worker the system is slow to run never holds the caller for more
// than the one block it is drawing.
// When job throws on the calling thread, the workers finish the blocks they are drawing and
// take no other before the exception leaves runBands. job must not throw on a worker thread:
// that ends the process.
void runBands(int helpers, const std::function<void(int)>& job);

// Ends the idle worker threads now instead of after their idle time (tests that fork).
void endBandWorkers();
