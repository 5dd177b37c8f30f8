// Steering between the key sources and the game: input sequences against the records each step
// queues (press counts, the steering key, per-tick alternation, the hold-off on a clock the test
// drives, the dash and aim-follow), the diagonal boost on the fixture's hero words, and the
// library checks that keep the boost off in a library that is not the game.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "frontend/input.h"
#include "frontend/steering.h"
#include "host/config.h"
#include "host/frame_driver.h"
#include "host/loader.h"
#include "host/memory.h"
#include "java/timers.h"
#include "support/boot_fixture.h"
#include "unit/input_support.h"

namespace {

// Adds nothing to InputGame, so every test here gets its boot, its clean input state and its
// record helpers.
class Steering : public InputGame {};

// runStep maps each value to one call, and describe looks its name up by the enum's integer value,
// so kNames must list the names in this same order.
enum class Op { Press, Release, DashOn, DashOff, Tick, Aim, Clock, SetClock, Facing, ReleaseAll };
// arg is a key code for Press and Release, milliseconds to add for Clock, an absolute tick count
// for SetClock, and a facing byte for Facing; the other ops ignore it.
struct Step {
    Op op;
    s64 arg;
    // The records expected right after this step, in takeRecords' compact form; an empty string
    // means the step must queue nothing.
    const char* records;
};
// field picks state 12 (field play) or 5; the three flags are copied into fourWay, doubleTapDash
// and aimFollow before the steps run.
struct Sequence {
    const char* what;
    bool field;
    bool fourWay, doubleTap, aimFollow;
    std::vector<Step> steps;
};

void runStep(const Step& s) {
    switch (s.op) {
        case Op::Press: pressGameKey(s32(s.arg), true); break;
        case Op::Release: pressGameKey(s32(s.arg), false); break;
        case Op::DashOn: dashTrigger(true); break;
        case Op::DashOff: dashTrigger(false); break;
        case Op::Tick: diagonalPreRender(); break;
        case Op::Aim: aimFollowTick(); break;
        // Both clock ops change the value that boot installed as the steering clock, so when the
        // hold-off ends depends only on these steps.
        case Op::Clock: InputGame::fakeTicks += u64(s.arg); break;
        case Op::SetClock: InputGame::fakeTicks = u64(s.arg); break;
        // Byte 4 of g_tHeroProp is the facing that the dash reads; the action-key test below reads
        // back the same byte.
        case Op::Facing: guestWrite8(guestExport("g_tHeroProp") + 4, u8(s.arg)); break;
        case Op::ReleaseAll: releaseAllInput(0); break;
    }
}

// For trace messages only, for example "clock 449".
std::string describe(const Step& s) {
    static const char* const kNames[] = {"press", "release", "dash on", "dash off", "tick",
                                         "aim",   "clock",   "set clock", "facing", "release all"};
    return std::string(kNames[int(s.op)]) + " " + std::to_string(s.arg);
}

TEST_F(Steering, InputSequencesQueueTheirRecords) {
    BOOT_INPUT_OR_RETURN();
    using enum Op;
    // Worked example, "menu: one key held by two sources": the second press of 61 and the first
    // release queue nothing, only the release that leaves no source holding it sends u61, and one
    // release more still sends nothing. In field play a second direction queues nothing at once;
    // each Tick then swaps the key down, with a dash reset "r" before the new down.
    const Sequence sequences[] = {
        {"menu: one key held by two sources is sent once", false, false, false, false,
         {{Press, 61, "r d61"}, {Press, 61, ""}, {Release, 61, ""}, {Release, 61, "u61"}, {Release, 61, ""}}},
        {"field: a diagonal alternates once per tick", true, false, false, false,
         {{Press, 58, "r d58"},
          {Press, 61, ""},
          {Tick, 0, "u58 r d61"},
          {Tick, 0, "u61 r d58"},
          {Tick, 0, "u58 r d61"},
          {Release, 61, "u61 r d58"},
          {Tick, 0, ""}}},
        {"menu: only the newest direction, no alternation", false, false, false, false,
         {{Press, 58, "r d58"}, {Press, 61, "u58 r d61"}, {Tick, 0, ""}, {Tick, 0, ""}, {Release, 61, "u61 r d58"}}},
        {"four-way in field play: as in a menu", true, true, false, false,
         {{Press, 58, "r d58"}, {Press, 61, "u58 r d61"}, {Tick, 0, ""}, {Tick, 0, ""}, {Release, 58, ""}}},
        {"action key steers horizontally, then 450 ms of hold-off", true, false, false, false,
         {{Press, 58, "r d58"},
          {Press, 61, ""},
          {Press, 62, "u58 r d61 d62"},
          {Tick, 0, ""},
          {Tick, 0, ""},
          {Release, 62, "u62"},
          {Clock, 449, ""},
          {Tick, 0, ""},
          {Tick, 0, ""},
          {Clock, 1, ""},
          {Tick, 0, ""},
          {Tick, 0, "u61 r d58"}}},
        {"hotkey with up and left held: left for 450 ms", true, false, false, false,
         {{Press, 58, "r d58"},
          {Press, 60, ""},
          {Press, 49, "u58 r d60 d49"},
          {Clock, 449, ""},
          {Tick, 0, ""},
          {Tick, 0, ""},
          {Clock, 1, ""},
          {Tick, 0, ""},
          {Tick, 0, "u60 r d58"},
          {Release, 49, "u49"}}},
        {"hold-off across the 32-bit tick wrap", true, false, false, false,
         {{SetClock, 0xFFFFFF00, ""},
          {Press, 58, "r d58"},
          {Press, 61, ""},
          {Press, 51, "u58 r d61 d51"},
          {Clock, 300, ""},
          {Tick, 0, ""},
          {Tick, 0, ""},
          {Clock, 150, ""},
          {Tick, 0, ""},
          {Tick, 0, "u61 r d58"}}},
        {"dash with nothing held goes where the hero faces", true, false, false, false,
         {{Facing, 1, ""},
          {DashOn, 0, "r d60 u60 d60"},
          {DashOn, 0, ""},
          {Tick, 0, ""},
          {DashOff, 0, "u60"},
          {DashOff, 0, ""},
          {Facing, 0, ""},
          {DashOn, 0, "r d61 u61 d61"},
          {DashOff, 0, "u61"}}},
        {"dash while steering doubles the steering key and holds it", true, false, false, false,
         {{Press, 58, "r d58"}, {DashOn, 0, "u58 r d58 u58 d58"}, {DashOff, 0, ""}, {Release, 58, "u58"}}},
        {"dash on the newest of two, released after its key", true, false, false, false,
         {{Press, 58, "r d58"},
          {Press, 61, ""},
          {DashOn, 0, "u58 r d61 u61 d61"},
          {Release, 61, ""},
          {DashOff, 0, "u61 r d58"}}},
        {"double-tap dash: steering changes send no reset", true, false, true, false,
         {{Press, 61, "d61"}, {Press, 58, "u61 d58"}, {DashOn, 0, "u58 r d58 u58 d58"}}},
        {"aim-follow: the action key is released at a change and pressed two ticks later", true, false, false, true,
         {{Press, 62, "d62"},
          {Press, 61, "r d61 u62"},
          {Aim, 0, ""},
          {Aim, 0, "d62"},
          {Aim, 0, ""},
          {Press, 60, "u61 r d60 u62"},
          {Press, 58, ""},
          {Aim, 0, ""},
          {Release, 62, "u62"},
          {Aim, 0, ""}}},
        {"release all sends only releases", true, false, false, false,
         {{Press, 10001, "d10001"},
          {Press, 61, "r d61"},
          {Press, 58, "u61 r d58"},
          {ReleaseAll, 0, "u10001 u58"},
          {Tick, 0, ""},
          {Press, 61, "r d61"},
          {Release, 61, "u61"}}},
        {"release all ends a dash and the action key", true, false, false, false,
         {{Press, 58, "r d58"},
          {Press, 62, "d62"},
          {DashOn, 0, "u58 r d58 u58 d58"},
          {ReleaseAll, 0, "u62 u58"},
          {DashOff, 0, ""},
          {Release, 58, ""}}},
    };
    // Every sequence starts from scratch. The SetClock row leaves the clock near the 32-bit wrap,
    // and the dash rows leave the facing byte changed, so without the reset the next row would
    // inherit them.
    for (const auto& seq : sequences) {
        SCOPED_TRACE(seq.what);
        resetSteering();
        gameEvents.clear();
        fakeTicks = 1000000;
        setState(seq.field ? 12 : 5);
        fourWay = seq.fourWay;
        doubleTapDash = seq.doubleTap;
        aimFollow = seq.aimFollow;
        for (size_t i = 0; i < seq.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i) + ": " + describe(seq.steps[i]));
            runStep(seq.steps[i]);
            // takeRecords also empties the queue, so each step is compared only against what that
            // step itself queued.
            EXPECT_EQ(takeRecords(), seq.steps[i].records);
        }
    }
}

// Pressing the action key writes the facing byte: 1 when the newest held horizontal is left (60),
// 0 when it is right (61). It does this only in state 12 with mode 0 and without noAimSteer.
TEST_F(Steering, ActionKeyTurnsTheHeroTowardsTheNewestHorizontal) {
    BOOT_INPUT_OR_RETURN();
    const u32 facing = guestExport("g_tHeroProp") + 4;
    struct Case {
        std::vector<s32> held;
        s32 state, mode;
        bool noAimSteer;
        u8 before, after;
    } cases[] = {
        {{60}, 12, 0, false, 0, 1},
        {{60, 61, 58}, 12, 0, false, 1, 0},  // the newest horizontal, not the newest key
        {{58}, 12, 0, false, 1, 1},          // no horizontal held: unchanged
        {{60}, 4, 0, false, 0, 0},           // only in field play
        {{60}, 12, 1, false, 0, 0},          // ... in game mode 0
        {{60}, 12, 0, true, 0, 0},           // --no-aim-steer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "held " << c.held.size() << " newest " << c.held.back() << " state "
                                          << c.state << "/" << c.mode << (c.noAimSteer ? " no-aim-steer" : ""));
        resetSteering();
        setState(c.state, 0, c.mode);
        noAimSteer = c.noAimSteer;
        guestWrite8(facing, c.before);
        for (s32 k : c.held) pressGameKey(k, true);
        pressGameKey(kKeyAction, true);
        EXPECT_EQ(guestRead8(facing), c.after);
        // Drops the records the presses queued, so they do not carry over into the next case's
        // queue.
        gameEvents.clear();
    }
}

// The press of -5 adds no line to the expected output; only the two game keys and the turn caused
// by the action key are logged.
TEST_F(Steering, DebugLinesNameKeysAndTurns) {
    BOOT_INPUT_OR_RETURN();
    debugInput = true;
    setState(12, 0, 0);
    const std::string err = captureStderr([] {
        pressGameKey(60, true);
        pressGameKey(kKeyAction, true);
        pressGameKey(-5, true);
    });
    EXPECT_EQ(err, "[input] game key 60 down\n[input] game key 62 down\n[steer] left=1 nState=12 mode=0\n");
}

// The boost on the hero words: the steering key stays right (the action key holds it) while
// two directions are held, and each tick moves the hero as the step says.
TEST_F(Steering, DiagonalBoostAddsTheLostShareOfEachStep) {
    // Worked numbers: each step on the key's axis earns sqrt(2)-1 of its length as a fractional
    // share. Two units give 0.8284, which is below 1, so nothing is added. The next 0.8284 brings
    // the total to 1.6569, which adds 1 unit and keeps 0.6569. Three units give 1.2426, which adds
    // 1 and keeps 0.2426. Sixteen units give 6.6274, which adds 6.
    BOOT_INPUT_OR_RETURN();
    struct Tick {
        s32 dx, dy;
        s32 addedX;
        float remainder;
    };
    struct Case {
        const char* what;
        std::vector<Tick> ticks;
    } cases[] = {
        {"2 units per tick", {{2, 0, 0, 0.8284f}, {2, 0, 1, 0.6569f}, {2, 0, 1, 0.4853f}}},
        {"3 units per tick: the fifth adds 2",
         {{3, 0, 1, 0.2426f}, {3, 0, 1, 0.4853f}, {3, 0, 1, 0.7279f}, {3, 0, 1, 0.9706f}, {3, 0, 2, 0.2132f}}},
        {"16 units is still a step", {{16, 0, 6, 0.6274f}}},
        {"17 units is a jump: nothing, remainder kept", {{2, 0, 0, 0.8284f}, {17, 0, 0, 0.8284f}, {2, 0, 1, 0.6569f}}},
        {"against the key's direction", {{2, 0, 0, 0.8284f}, {-2, 0, 0, 0.8284f}}},
        {"a change on the other axis", {{2, 0, 0, 0.8284f}, {2, 1, 0, 0.8284f}}},
        {"no movement", {{0, 0, 0, 0.0f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetSteering();
        setState(12);
        pressGameKey(kKeyUpDir, true);
        pressGameKey(kKeyRightDir, true);
        pressGameKey(kKeyAction, true);
        // With the action key held, steering stays on the horizontal key, so ticks do not
        // alternate and the boost applies to x.
        ASSERT_EQ(steerKey, kKeyRightDir);
        s32 x = 1000, y = 1000;
        setHero(x, y);
        for (const auto& t : c.ticks) {
            diagonalPreRender();
            x += t.dx;
            y += t.dy;
            setHero(x, y);
            diagonalPostRender();
            EXPECT_EQ(hero().first, x + t.addedX);
            EXPECT_EQ(hero().second, y);
            EXPECT_NEAR(boostRemainder[0], t.remainder, 1e-4);
            // The next tick measures its step from the boosted x, so the added unit is not counted
            // again as movement.
            x = hero().first;
        }
        gameEvents.clear();
    }
}

TEST_F(Steering, BoostOnlyWithADiagonalInFieldPlay) {
    BOOT_INPUT_OR_RETURN();
    struct Case {
        const char* what;
        std::vector<s32> held;
        s32 state;
        bool fourWay, noBoost;
    } cases[] = {
        {"one direction", {61}, 12, false, false},
        {"a menu", {58, 61}, 5, false, false},
        {"--four-way", {58, 61}, 12, true, false},
        {"--no-diag-boost", {58, 61}, 12, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetSteering();
        setState(c.state);
        fourWay = c.fourWay;
        noDiagBoost = c.noBoost;
        // A leftover 0.9 would add a unit on the next share, so the expected 0 shows that each of
        // these cases clears the remainder.
        boostRemainder[0] = 0.9f;
        for (s32 k : c.held) pressGameKey(k, true);
        pressGameKey(kKeyAction, true);
        setHero(1000, 1000);
        diagonalPreRender();
        setHero(1010, 1000);
        diagonalPostRender();
        EXPECT_EQ(hero(), std::make_pair(1010, 1000));
        EXPECT_EQ(boostRemainder[0], 0.0f);
        gameEvents.clear();
    }
}

// Real game frames: the fixture's Render moves the hero by the key it holds. A diagonal held for
// 40 ticks alternates the key per tick and, with the boost, covers the straight-line distance.
TEST_F(Steering, FramesAlternateTheHeldKeyAndKeepTheStraightLineSpeed) {
    BOOT_INPUT_OR_RETURN();
    // runGameFrame calls these around the fixture's Render, which moves the hero by the key it
    // holds.
    preRenderHook = diagonalPreRender;
    postRenderHook = diagonalPostRender;
    // Drops timers left by earlier tests, so only the timer added below drives these frames.
    timerTable = TimerTable{};
    static s64 frameTime = 100000;  // later than any earlier test's frames in this process
    addTimer(1, frameTime);
    setHero(1000, 1000);
    pressGameKey(kKeyUpDir, true);
    pressGameKey(kKeyRightDir, true);
    std::vector<std::string> ticks;
    for (int i = 0; i < 40; ++i) {
        std::istringstream log(captureStderr([] { runGameFrame(frameTime); }));
        frameTime += 16;
        for (std::string line; std::getline(log, line);) {
            // Keeps the text after the 14-character prefix, which is the key the fixture's Render
            // held on that tick.
            if (line.rfind("[log:fx] tick ", 0) == 0) ticks.push_back(line.substr(14));
        }
    }
    ASSERT_EQ(ticks.size(), 40u);
    // Right (61) on even ticks and up (58) on odd ones, which means the held key alternates once
    // per frame.
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(ticks[i], i % 2 == 0 ? "61" : "58") << "tick " << i;
    const auto [x, y] = hero();
    // 20 steps of 2 on each axis, each grown by sqrt(2): 2 x 40 units along the diagonal.
    const double distance = std::hypot(x - 1000, y - 1000);
    EXPECT_NEAR(distance, 80.0, 1.5) << x << "," << y;
    // The plain 20 steps of 2 would reach exactly 1040 and 960; going further on both axes (y
    // shrinking as the hero moves up) shows the boost worked on each axis.
    EXPECT_GT(x, 1000 + 20 * 2);
    EXPECT_LT(y, 1000 - 20 * 2);
}

// The hero words belong to the game: a library that does not export g_tHeroProp, or one whose
// segments do not cover them, gets no boost and no reads or writes there.
void expectNoBoost() {
    // With the boost active, a 16-unit step would gain 6 units (see the test above); here it must
    // stay at 16.
    EXPECT_FALSE(heroPositionAvailable());
    InputGame::setHero(1000, 1000);
    pressGameKey(kKeyUpDir, true);
    pressGameKey(kKeyRightDir, true);
    pressGameKey(kKeyAction, true);
    diagonalPreRender();
    InputGame::setHero(1016, 1000);
    diagonalPostRender();
    EXPECT_EQ(InputGame::hero(), std::make_pair(1016, 1000));
}

TEST_F(Steering, NoBoostWithoutTheHeroGlobal) {
    BOOT_INPUT_OR_RETURN("input_no_hero_prop.so");
    expectNoBoost();
    // Without g_tHeroProp the dash falls back to right.
    resetSteering();
    gameEvents.clear();
    // With no facing to read, the dash uses right (61), with the same reset-down-up-down pattern
    // as the facing case.
    dashTrigger(true);
    EXPECT_EQ(takeRecords(), "r d61 u61 d61");
}

TEST_F(Steering, NoBoostWhenNoSegmentHoldsTheHeroWords) {
    BOOT_INPUT_OR_RETURN("input_no_hero_words.so");
    expectNoBoost();
}

TEST_F(Steering, TheGamesLibraryIsRecognised) {
    BOOT_INPUT_OR_RETURN();
    // The plain fixture library both exports the hero global and has a segment holding the hero
    // words, so the boost is available.
    EXPECT_TRUE(heroPositionAvailable());
}

}  // namespace
