// The game clock, the pacing schedule and the precise wait, on clocks the tests control.
#include <gtest/gtest.h>

#include <vector>

#include <SDL.h>

#include "host/frame_loop.h"
#include "host/game_clock.h"
#include "platform/timer.h"

namespace {

TEST(RunClock, EachReadingAddsAtMostOneHundredMilliseconds) {
    ClockState state{1000, 0};
    struct Step {
        u64 ticks;
        s64 expected;
    } steps[] = {
        {1016, 16},   // a normal frame
        {1016, 16},   // two readings in one tick
        {1116, 116},  // exactly the cap
        {3116, 216},  // a two-second stall is seen as 100 ms
        {3117, 217},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.ticks);
        EXPECT_EQ(advanceClockState(state, s.ticks), s.expected);
        EXPECT_EQ(state.lastTicks, s.ticks);
    }
}

TEST(RunPacing, LateFramesAreMadeUpUpToFiftyMilliseconds) {
    // 1000 counter ticks per second: one tick is one millisecond; 60 fps gives 16-tick periods.
    struct Case {
        const char* what;
        s32 fps;
        u64 now;
        PaceAction action;
        u64 target, baseline;
    } cases[] = {
        {"early frame waits for its period", 60, 10, PaceAction::Wait, 16, 16},
        {"30 ms late: no wait, schedule kept", 60, 46, PaceAction::Wait, 16, 16},
        {"exactly 50 ms late still catches up", 60, 66, PaceAction::Wait, 16, 16},
        {"60 ms late: schedule restarts now", 60, 76, PaceAction::Restart, 76, 76},
        {"no limiter", 0, 500, PaceAction::SleepOneMs, 0, 0},
        {"negative rate is no limiter", -5, 500, PaceAction::SleepOneMs, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PacingState state{1000, 0};
        const PaceStep step = paceFrame(state, c.fps, c.now);
        EXPECT_EQ(step.action, c.action);
        if (c.action != PaceAction::SleepOneMs) {
            EXPECT_EQ(step.target, c.target);
        }
        EXPECT_EQ(state.baseline, c.baseline);
    }
}

TEST(RunPacing, ShorterWaitsRestoreTheSchedule) {
    // Frames take 5 ms of work at 60 fps; one frame finishes 30 ms after its deadline.
    PacingState state{1000, 0};
    u64 now = 0;
    std::vector<u64> waits;
    for (int frame = 0; frame < 6; ++frame) {
        now += frame == 1 ? 35 : 5;
        const PaceStep step = paceFrame(state, 60, now);
        ASSERT_EQ(step.action, PaceAction::Wait);
        waits.push_back(step.target > now ? step.target - now : 0);
        if (step.target > now) now = step.target;
    }
    // Periods end at 16, 32, 48, 64, 80, 96: no wait until the schedule is met again.
    const std::vector<u64> expected = {11, 0, 0, 3, 11, 11};
    EXPECT_EQ(waits, expected);
    EXPECT_EQ(state.baseline, 96u);
}

// A clock that only moves when the wait sleeps or reads it.
struct FakeClock {
    u64 now = 0;
    u64 perRead = 0;
    std::vector<double> sleeps;
    WaitClock clock() {
        return {[this] { return now += perRead, now - perRead; },
                [this](double ms) {
                    sleeps.push_back(ms);
                    now += static_cast<u64>(ms * 1000.0);  // microsecond ticks
                }};
    }
};

TEST(RunPacing, WaitSleepsToAboutOneMillisecondBeforeTheTargetThenSpins) {
    struct Case {
        u64 target;
        std::vector<double> sleeps;
    } cases[] = {
        {20000, {19.0}},  // 20 ms away: sleep 19, spin the rest
        {1500, {}},       // 1.5 ms away: spin only
        {1600, {0.6}},
        {0, {}},          // already reached
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        FakeClock fake;
        fake.perRead = 1;
        waitUntil(c.target, 1000000, fake.clock());
        EXPECT_GE(fake.now, c.target);
        ASSERT_EQ(fake.sleeps.size(), c.sleeps.size());
        for (size_t i = 0; i < c.sleeps.size(); ++i) EXPECT_NEAR(fake.sleeps[i], c.sleeps[i], 0.01);
    }
}

TEST(RunPacing, WaitSleepsAgainWhenWokenEarly) {
    FakeClock fake;
    fake.perRead = 1;
    WaitClock clock = fake.clock();
    // A sleep that wakes after half the time asked for.
    clock.sleep = [&](double ms) {
        fake.sleeps.push_back(ms);
        fake.now += static_cast<u64>(ms * 500.0);
    };
    waitUntil(40000, 1000000, clock);
    EXPECT_GE(fake.now, 40000u);
    ASSERT_GE(fake.sleeps.size(), 2u);
    EXPECT_NEAR(fake.sleeps[0], 39.0, 0.01);
}

TEST(RunPacing, RealWaitNeverReturnsEarly) {
    const WaitClock system = systemWaitClock();
    for (double ms : {0.5, 3.0, 12.0}) {
        const u64 start = system.counter();
        const u64 frequency = SDL_GetPerformanceFrequency();
        const u64 target = start + static_cast<u64>(ms * 1e6);
        waitUntil(target, frequency, system);
        EXPECT_GE(system.counter(), target) << ms;
    }
}

}  // namespace
