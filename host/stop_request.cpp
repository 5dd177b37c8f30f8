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
// Stopping, a clean end, or first to Finishing while the game's last natives run) or the watch
// thread after the grace period (to Killing, at once). Finishing has a grace of its own.
enum class StopState { Running, Requested, Finishing, Stopping, Killing };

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
    for (const StopState waiting : {StopState::Requested, StopState::Finishing}) {
        {
            std::unique_lock lock(stopMutex);
            stopAnswered.wait_for(lock, std::chrono::milliseconds(kStopGraceMs),
                                  [&] { return stopState.load() != waiting; });
        }
        StopState expected = waiting;
        if (!stopState.compare_exchange_strong(expected, StopState::Killing)) continue;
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

namespace {

// Moves a requested stop on to next; true when a stop was requested at all.
bool answerStop(StopState next) {
    StopState state = stopState.load();
    if (state == StopState::Stopping) return true;
    if (state == StopState::Finishing && next == StopState::Finishing) return true;
    if (state != StopState::Requested && state != StopState::Finishing) return false;
    if (!stopState.compare_exchange_strong(state, next)) return false;
    {
        std::lock_guard lock(stopMutex);
    }
    stopAnswered.notify_all();
    if (state == StopState::Requested)
        std::fprintf(stderr, "[signal] %s: the run ends after this frame\n", stopSignalName(stopSignal.load()));
    return true;
}

}  // namespace

bool stopAtFrameBoundary() { return answerStop(StopState::Stopping); }

bool finishAtFrameBoundary() { return answerStop(StopState::Finishing); }

int stoppedRunExitCode() { return stopState.load() == StopState::Stopping ? 128 + stopSignal.load() : 0; }
