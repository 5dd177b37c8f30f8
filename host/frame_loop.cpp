#include "host/frame_loop.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <SDL.h>

#include "frontend/frontend_calls.h"
#include "frontend/game_hooks.h"
#include "frontend/game_events.h"
#include "gl/gl.h"
#include "host/config.h"
#include "host/frame_driver.h"
#include "host/game_clock.h"
#include "host/headless.h"
#include "host/startup.h"
#include "host/stop_request.h"
#include "platform/timer.h"

PaceStep paceFrame(PacingState& state, s32 fps, u64 now) {
    if (fps <= 0) return {PaceAction::SleepOneMs, 0};
    const u64 next = state.baseline + state.frequency / static_cast<u64>(fps);
    if (now <= next + state.frequency / 20) {
        state.baseline = next;
        return {PaceAction::Wait, next};
    }
    state.baseline = now;
    return {PaceAction::Restart, now};
}

namespace {

// A flood of events must not hold the loop: past this many in one turn the rest wait for the
// next turn, so every turn still runs its frame.
constexpr int kMaxEventsPerTurn = 1024;

void drainEvents(LoopState& loop, s64 now) {
    SDL_Event event;
    for (int handled = 0; handled < kMaxEventsPerTurn && SDL_PollEvent(&event); ++handled) {
        if (frontendCalls.handleEvent) {
            frontendCalls.handleEvent(event, loop, now);
        } else if (event.type == SDL_QUIT) {
            // Until input translation is connected, closing the window still ends the run.
            loop.running = false;
        }
    }
}

void presentFrame() {
    if (gpuActive && frontendCalls.presentGpu) {
        frontendCalls.presentGpu();
    } else if (frontendCalls.presentSoftware) {
        frontendCalls.presentSoftware();
    } else if (softRenderer) {
        // No presenter yet: the window stays empty.
        SDL_RenderClear(softRenderer);
        SDL_RenderPresent(softRenderer);
    }
}

}  // namespace

void runFrameLoop() {
    LoopState loop;
    std::vector<InjectEvent> injected = parseInject(injectText);
    SDL_GameControllerEventState(SDL_ENABLE);
    if (frontendCalls.openController) frontendCalls.openController();
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    PacingState pacing{SDL_GetPerformanceFrequency(), SDL_GetPerformanceCounter()};
    const s64 stopMs = static_cast<s64>(runSeconds * 1000.0);

    while (!quitRequested && !finishAtFrameBoundary()) {
        const s64 now = advanceGameClock();
        if (timedRun && now > stopMs) break;
        for (auto& event : injected) {
            if (event.fired || event.time > now) continue;
            event.fired = true;
            fireInjectEvent(event, timedRun ? std::max<s64>(stopMs - now, 0) : -1);
        }
        drainEvents(loop, now);
        if (loop.paused) {
            SDL_Delay(50);
            pacing.baseline = SDL_GetPerformanceCounter();
        } else {
            // The game's on-screen keys are drawn only with --touch-ui or after a mouse or finger press.
            hideTouchControls = !(touchUi || mouseUsedLast);
            if (frontendCalls.aimFollowTick) frontendCalls.aimFollowTick();
            runGameFrame(now);
            if (debugState) isGameplayState();
            if (frontendCalls.chooseOverlay) frontendCalls.chooseOverlay();
            presentFrame();
            ++loop.frameCount;
            const PaceStep step = paceFrame(pacing, targetFps, SDL_GetPerformanceCounter());
            if (step.action == PaceAction::SleepOneMs) SDL_Delay(1);
            if (step.action == PaceAction::Wait) waitUntil(step.target, pacing.frequency);
        }
        if (!loop.running) break;
    }
    // However the run ends, the game gets its Pause first, as on the phone, where it saves.
    finishAtFrameBoundary();
    pauseGameForRunEnd(loop.paused);
    stopAtFrameBoundary();

    if (timedRun) {
        std::fprintf(stderr, "self-test: %llu frames in %.1fs (%.1f fps)\n",
                     static_cast<unsigned long long>(loop.frameCount), runSeconds,
                     static_cast<double>(loop.frameCount) / runSeconds);
    }
}
