#pragma once
// The GL benchmark's one way of timing: the median of iterations runs after two warm-up runs.
#include <algorithm>
#include <chrono>
#include <vector>

namespace glbench {

template <typename Fn>
double medianMs(int iterations, Fn fn) {
    std::vector<double> times;
    for (int i = 0; i < iterations + 2; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        const auto t1 = std::chrono::steady_clock::now();
        if (i >= 2) times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace glbench
