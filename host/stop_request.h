#pragma once
// Ending a run on SIGINT or SIGTERM (Ctrl+C and the console's close events on Windows). A run
// asked to stop ends at the next frame boundary the normal way: dumps and statistics written,
// streams flushed, the sound device closed. A game that does not get back to a frame boundary
// within about a second (a native stuck in an endless loop, or the host itself waiting on the
// main thread) is ended at once by a watch thread, without flushing anything. Either way the
// exit code is 128 + the signal, as a shell reports a process that a signal ended: the run was
// interrupted, however cleanly it then finished.

// How long the game has to return to a frame boundary after a stop request.
constexpr int kStopGraceMs = 1000;

// Installs the handlers (SDL must not install its own afterwards) and starts the watch thread.
void watchStopSignals();

// Called at every frame boundary and at the end of a run: true once a stop has been requested.
// The first call that sees the request prints the one line that names the signal and stands
// the watch thread down, so the run may then end at its own pace.
bool stopAtFrameBoundary();

// The same for a run that still calls the game once before it ends (the Pause at the end of a
// windowed or timed run): the line is printed as above, but the watch thread stays, giving those
// calls a grace of their own, until stopAtFrameBoundary stands it down.
bool finishAtFrameBoundary();

// 128 + the signal that stopped the run; 0 when no signal did.
int stoppedRunExitCode();

// Marks a wait of the host itself on the main thread (an injected stall, the exit confirmation)
// for as long as the object lives, so that a stop that cannot wait for it names it, not the game.
// what is a static text such as "an injected stall".
class HostWait {
public:
    explicit HostWait(const char* what);
    ~HostWait();
    HostWait(const HostWait&) = delete;
    HostWait& operator=(const HostWait&) = delete;

private:
    const char* previous_;
};

// "SIGINT" or "SIGTERM", the two stop signals.
const char* stopSignalName(int signal);
