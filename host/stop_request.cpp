#include "host/stop_request.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/signals.h"

namespace {

// Whoever moves the state away from Requested decides how the run ends: the frame loop (to
// Stopping, a clean end) or the watch thread after the grace period (to Killing, at once).
enum class StopState { Running, Requested, Stopping, Killing };

std::atomic<StopState> stopState{StopState::Running};
std::atomic<int> stopSignal{0};
// What the host itself waits for on the main thread, or null while it runs the game's frames.
std::atomic<const char*> hostWaitingFor{nullptr};
std::mutex stopMutex;
std::condition_variable stopAnswered;

void watchThread() {
    const int signal = waitForStopRequest();
    if (signal == 0) return;
    stopSignal.store(signal);
    stopState.store(StopState::Requested);
    {
        std::unique_lock lock(stopMutex);
        stopAnswered.wait_for(lock, std::chrono::milliseconds(kStopGraceMs),
                              [] { return stopState.load() != StopState::Requested; });
    }
    StopState expected = StopState::Requested;
    if (stopState.compare_exchange_strong(expected, StopState::Killing)) {
        char line[160];
        if (const char* what = hostWaitingFor.load()) {
            std::snprintf(line, sizeof line, "[signal] %s: the host did not return from %s within a second, ending at once\n",
                          stopSignalName(signal), what);
        } else {
            std::snprintf(line, sizeof line, "[signal] %s: the game did not return within a second, ending at once\n",
                          stopSignalName(signal));
        }
        exitImmediately(128 + signal, line);
    }
    // The run is winding down by itself; a second request ends it the system's way.
    restoreDefaultStopHandlers();
}

}  // namespace

HostWait::HostWait(const char* what) : previous_(hostWaitingFor.exchange(what)) {}

HostWait::~HostWait() { hostWaitingFor.store(previous_); }

const char* stopSignalName(int signal) { return signal == SIGINT ? "SIGINT" : "SIGTERM"; }

void watchStopSignals() {
    if (!installStopHandlers()) {
        std::fprintf(stderr, "[signal] cannot handle SIGINT and SIGTERM: they end the run at once\n");
        return;
    }
    // Detached: the thread waits for a request until the process ends, however it ends.
    std::thread(watchThread).detach();
}

bool stopAtFrameBoundary() {
    StopState state = stopState.load();
    if (state == StopState::Stopping) return true;
    if (state != StopState::Requested) return false;
    if (!stopState.compare_exchange_strong(state, StopState::Stopping)) return false;
    {
        std::lock_guard lock(stopMutex);
    }
    stopAnswered.notify_all();
    std::fprintf(stderr, "[signal] %s: the run ends after this frame\n", stopSignalName(stopSignal.load()));
    return true;
}

int stoppedRunExitCode() { return stopState.load() == StopState::Stopping ? 128 + stopSignal.load() : 0; }
