#pragma once
// Worker threads for the bands of the framebuffer's rows.
#include <functional>

constexpr int kMaxBandWorkers = 7;

// Runs job(0) on the calling thread and job(1) .. job(bands - 1) on worker threads at the same
// time (job(i) always on the same worker while it lives), and returns when all have finished.
// A band whose worker thread cannot be started, or has not started it by the time the calling
// thread is done with its own, is drawn on the calling thread.
void runBands(int bands, const std::function<void(int)>& job);

// Ends the idle worker threads now instead of after their idle time (tests that fork).
void endBandWorkers();
