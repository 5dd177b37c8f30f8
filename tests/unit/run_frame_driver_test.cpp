// The frame driver and the game event queue against a booted fixture game that logs its native
// calls: Init's class and arrays, the per-frame flags, the frame hooks, queue order with the
// dash reset, and the two state questions of the input code.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <SDL.h>

#include "frontend/frontend_calls.h"
#include "frontend/game_events.h"
#include "frontend/game_hooks.h"
#include "host/config.h"
#include "host/frame_driver.h"
#include "host/frame_loop.h"
#include "host/game_clock.h"
#include "host/headless.h"
#include "host/startup.h"
#include "host/heap.h"
#include "host/loader.h"
#include "host/memory.h"
#include "java/jni_objects.h"
#include "java/timers.h"
#include "libc/strip_filter.h"
#include "support/boot_fixture.h"

namespace {

class RunFrameDriver : public ::testing::Test {
protected:
    static bool initDone;

    // Boots the fixture game (its plain SetCurrentState must not be hooked) and runs its Init
    // once; each test starts with no timers and an empty queue.
    bool boot() {
        onlineMode = true;
        if (::bootFixtureOrRerun("run_game.so")) return false;
        if (!initDone) {
            initLog = captureStderr([] { callNativeInit(); });
            initDone = true;
        }
        timerTable = TimerTable{};
        gameEvents.clear();
        preRenderHook = nullptr;
        postRenderHook = nullptr;
        setGlobals(12, 0, 0, 0, 0);
        return true;
    }
    void TearDown() override {
        preRenderHook = nullptr;
        postRenderHook = nullptr;
        debugState = false;
    }

    static void setGlobals(s32 state, s32 mode, s32 gameState, u8 dialog, s32 messageType) {
        guestWrite32(guestExport("nState"), u32(state));
        guestWrite32(guestExport("nGameMode"), u32(mode));
        guestWrite32(guestExport("nGameState"), u32(gameState));
        guestWrite8(guestExport("blnDialogActive"), dialog);
        guestWrite32(guestExport("nGameMsgType"), u32(messageType));
    }

    // The fixture's log lines written while fn ran, without their tag.
    static std::vector<std::string> gameLog(const std::function<void()>& fn) {
        std::istringstream in(captureStderr(fn));
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("[log:fx] ", 0) == 0) out.push_back(line.substr(9));
        }
        return out;
    }

    static std::string initLog;
};
bool RunFrameDriver::initDone = false;
std::string RunFrameDriver::initLog;

#define BOOT_OR_RETURN() \
    do {                 \
        if (!boot()) return; \
    } while (0)

TEST_F(RunFrameDriver, InitReceivesTheClassAndThreeZeroedArrays) {
    BOOT_OR_RETURN();
    const JniObject& cls = jniObjectAt(wrapperClass);
    EXPECT_EQ(cls.kind, "class");
    EXPECT_EQ(cls.value, "com/tarnix/velkin/WrapperManager");
    unsigned c = 0, a = 0, b = 0, f = 0;
    const size_t at = initLog.find("init class=");
    ASSERT_NE(at, std::string::npos) << initLog;
    ASSERT_EQ(std::sscanf(initLog.c_str() + at, "init class=%x arrays=%x,%x,%x", &c, &a, &b, &f), 4);
    EXPECT_EQ(c, wrapperClass);
    // Created in this order, right after the class.
    EXPECT_EQ(a, c + 1);
    EXPECT_EQ(b, c + 2);
    EXPECT_EQ(f, c + 3);
    struct Expect {
        u32 handle, length;
    } arrays[] = {{a, 1}, {b, 16384}, {f, 3}};
    for (const auto& e : arrays) {
        const JniObject& o = jniObjectAt(e.handle);
        EXPECT_EQ(o.kind, "array");
        EXPECT_EQ(o.length, e.length);
    }
    EXPECT_EQ(clockCell, jniObjectAt(a).data);
    EXPECT_EQ(guestRead32(jniObjectAt(b).data + 4 * 16383), 0u);
    EXPECT_EQ(guestRead32(jniObjectAt(f).data + 8), 0u);
}

TEST_F(RunFrameDriver, EveryFrameWritesTheClockAndRedrawsWithoutTimers) {
    BOOT_OR_RETURN();
    const auto log = gameLog([] { runGameFrame(0x123456789LL); });
    EXPECT_EQ(gameTimeMs, 0x123456789LL);
    EXPECT_EQ(guestRead64(clockCell), 0x123456789ull);
    const std::vector<std::string> expected = {"redraw t=" + std::to_string(s32(0x23456789))};
    EXPECT_EQ(log, expected);
}

TEST_F(RunFrameDriver, PauseAndResumeReachTheirNatives) {
    BOOT_OR_RETURN();
    const auto log = gameLog([] {
        callNativePause();
        callNativeResume();
    });
    const std::vector<std::string> expected = {"pause", "resume"};
    EXPECT_EQ(log, expected);
}

TEST_F(RunFrameDriver, FieldPlayFlagAndRowFilterInputs) {
    BOOT_OR_RETURN();
    struct Step {
        s32 state, mode, gameState;
        u8 dialog;
        s32 messageType;
        s64 now;
        bool inGameplay, filterActive;
        s64 acceptUntil;
    } steps[] = {
        {4, 0, 0, 0, 0, 100, false, false, 0},        // title
        {12, 0, 0, 0, 0, 200, true, true, 1700},      // field play begins: window opens
        {12, 0, 1, 0, 0, 300, true, true, 1700},      // still active: the window stays
        {12, 0, 5, 0, 0, 400, true, true, 1700},      // nGameState 5 is field play too
        {12, 0, -1, 0, 0, 500, false, true, 1700},    // a negative state is not; the filter ignores it
        {12, 0, 2, 0, 3, 600, false, false, 1700},    // a message turns the filter off
        {12, 0, 0, 0, 0, 700, true, true, 2200},      // rising edge again
        {12, 0, 0, 1, 0, 800, false, false, 2200},    // a dialog ends both
        {12, 2, 0, 0, 0, 900, false, false, 2200},    // game mode 2 is not field play
    };
    stripFilter.active = false;
    stripFilter.acceptUntil = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.now);
        setGlobals(s.state, s.mode, s.gameState, s.dialog, s.messageType);
        captureStderr([&] { runGameFrame(s.now); });
        EXPECT_EQ(inGameplay, s.inGameplay);
        EXPECT_EQ(stripFilter.active, s.filterActive);
        EXPECT_EQ(stripFilter.acceptUntil, s.acceptUntil);
        EXPECT_EQ(stripFilter.now, s.now);
    }
}

TEST_F(RunFrameDriver, WithoutGameModeTheStateCountsAsZero) {
    BOOT_OR_RETURN();
    auto node = guestSymbols.extract("nGameMode");
    captureStderr([] { runGameFrame(1000); });
    guestSymbols.insert(std::move(node));
    EXPECT_FALSE(inGameplay);
    EXPECT_FALSE(stripFilter.active);
}

TEST_F(RunFrameDriver, HooksSurroundEachRenderAndTheirEventsComeFirst) {
    BOOT_OR_RETURN();
    std::vector<std::string> calls;
    preRenderHook = [&] {
        calls.push_back("pre");
        gameEvents.push_back({kKeyDown, kKeyExtra0, -1});
    };
    postRenderHook = [&] { calls.push_back("post"); };
    addTimer(11, 50);
    addTimer(12, 60);
    addTimer(13, 61);
    const auto log = gameLog([] { runGameFrame(60); });
    const std::vector<std::string> expected = {
        "event 2 10000 -1 t=60 dash=0", "render 11 t=60", "event 2 10000 -1 t=60 dash=0",
        "render 12 t=60",               "redraw t=60",
    };
    EXPECT_EQ(log, expected);
    const std::vector<std::string> order = {"pre", "post", "pre", "post"};
    EXPECT_EQ(calls, order);
    EXPECT_EQ(timerTable.ids[0], 0);   // fired and freed
    EXPECT_EQ(timerTable.ids[2], 13);  // not yet due
}

TEST_F(RunFrameDriver, QueueIsDeliveredInOrderAndDashResetIsWritten) {
    BOOT_OR_RETURN();
    guestWrite32(guestExport("nCheckDashPressStart"), 0);
    gameEvents.push_back({kKeyDown, kKeyRightDir, -1});
    gameEvents.push_back({kDashReset, 0, 0});
    gameEvents.push_back({kKeyDown, kKeyAction, -1});
    gameEvents.push_back({kTouchDown, 400, 240});
    const auto log = gameLog([] { runGameFrame(32); });
    const std::vector<std::string> expected = {
        "event 2 61 -1 t=32 dash=0",
        "event 2 62 -1 t=32 dash=-1",
        "event 80000001 400 240 t=32 dash=-1",
        "redraw t=32",
    };
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(gameEvents.empty());
}

TEST_F(RunFrameDriver, StateQuestionsOfTheInputCode) {
    BOOT_OR_RETURN();
    struct Case {
        s32 state, gameState, mode, titleFrames;
        bool gameplay, title;
    } cases[] = {
        {12, 0, 0, 0, true, false},  {12, 1, 0, 0, true, false},  {12, 5, 0, 0, false, false},
        {12, -1, 0, 0, false, false}, {12, 0, 2, 0, false, false}, {4, 0, 0, 9, false, false},
        {4, 0, 0, 10, false, true},  {4, 0, 0, 400, false, true}, {5, 0, 0, 400, false, false},
    };
    const u32 titleFrames = guestMalloc(4);
    guestSymbols["g_nTitleToMainFra"] = titleFrames;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.state << "/" << c.gameState << "/" << c.mode << "/" << c.titleFrames);
        setGlobals(c.state, c.mode, c.gameState, 0, 0);
        guestWrite32(titleFrames, u32(c.titleFrames));
        EXPECT_EQ(isGameplayState(), c.gameplay);
        EXPECT_EQ(titleReady(), c.title);
    }
    guestSymbols.erase("g_nTitleToMainFra");
    EXPECT_FALSE(titleReady());

    // With VQ_DEBUG_STATE each change is logged once.
    debugState = true;
    setGlobals(12, 0, 0, 0, 0);
    const std::string first = captureStderr([] { isGameplayState(); });
    const std::string again = captureStderr([] { isGameplayState(); });
    setGlobals(12, 3, 1, 0, 0);
    const std::string changed = captureStderr([] { isGameplayState(); });
    EXPECT_EQ(again, "");
    EXPECT_EQ(changed, "[state] nState=12 nGameState=1 nGameMode=3\n");
    EXPECT_TRUE(first.empty() || first == "[state] nState=12 nGameState=0 nGameMode=0\n") << first;
}

// The headless script reaches the game through the input interfaces: touches as actions (0 down,
// 1 up) in game space at the frame's game time, keys with their hold, pads before the frame.
TEST_F(RunFrameDriver, HeadlessScriptUsesTheInputInterfaces) {
    BOOT_OR_RETURN();
    std::vector<std::string> calls;
    frontendCalls.queueTouch = [&](s32 action, float x, float y, s64 nowMs) {
        calls.push_back("touch " + std::to_string(action) + " " + std::to_string(int(x)) + " " +
                        std::to_string(int(y)) + " t=" + std::to_string(nowMs));
    };
    frontendCalls.pressGameKey = [&](s32 key, bool pressed) {
        calls.push_back("key " + std::to_string(key) + " " + std::to_string(pressed));
    };
    frontendCalls.mapControllerButton = [&](s32 button, bool pressed) {
        calls.push_back("pad " + std::to_string(button) + " " + std::to_string(pressed));
    };
    scriptText = "2:tap:400:240;1:key:61:3;0:pad:100:1;4:pad:0:0";
    headlessFrames = 5;
    captureStderr([] { runHeadless(); });
    frontendCalls = FrontendCalls{};
    resetConfiguration();
    const std::vector<std::string> expected = {
        "pad 100 1", "key 61 1", "touch 0 400 240 t=48", "touch 1 400 240 t=80", "key 61 0", "pad 0 0",
    };
    EXPECT_EQ(calls, expected);
}

// The interactive loop in a short timed run: injected key events drive a stand-in for the input
// translation that pauses the game like a focus loss and closes the window.
class RunLoop : public RunFrameDriver {
protected:
    // Runs the loop for seconds of game time with the given --inject text (P down pauses, P up
    // resumes, Q down closes the window); returns the game times of the frames that ran, from the
    // fixture's ReDraw log; err receives all of standard error.
    std::vector<s64> runLoop(double seconds, const std::string& inject, std::string* err = nullptr) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        frontendCalls.handleEvent = [](const SDL_Event& event, LoopState& loop, s64) {
            if (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_P) loop.paused = true;
            if (event.type == SDL_KEYUP && event.key.keysym.scancode == SDL_SCANCODE_P) loop.paused = false;
            if (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_Q) loop.running = false;
        };
        timedRun = true;
        runSeconds = seconds;
        injectText = inject;
        const s32 savedFps = targetFps;
        targetFps = 100;
        clockState = ClockState{};
        startGameClock();
        const std::string out = captureStderr([] { runFrameLoop(); });
        targetFps = savedFps;
        timedRun = false;
        frontendCalls = FrontendCalls{};
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        std::vector<s64> times;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("[log:fx] redraw t=", 0) == 0) times.push_back(std::stoll(line.substr(18)));
        }
        if (err) *err = out;
        return times;
    }
    void TearDown() override {
        RunFrameDriver::TearDown();
        resetConfiguration();
        mouseUsedLast = false;
        hideTouchControls = true;
    }
};

TEST_F(RunLoop, PausedTurnsRunNoFrameWhileTheClockGoesOn) {
    BOOT_OR_RETURN();
    std::string out;
    const std::vector<s64> times = runLoop(0.6, "150:kd:19;350:ku:19", &out);
    ASSERT_FALSE(times.empty());
    EXPECT_LT(times.front(), 150);
    size_t before = 0, after = 0;
    for (s64 t : times) {
        EXPECT_TRUE(t < 150 || t >= 350) << "a frame ran while paused at " << t;
        before += t < 150;
        after += t >= 350;
    }
    EXPECT_GT(before, 0u);
    ASSERT_GT(after, 0u);
    // The first frame after the pause sees the paused span: one reading adds at most 100 ms.
    const s64 resumed = times[before];
    EXPECT_GE(resumed, 350);
    EXPECT_LT(resumed, 450);
    EXPECT_LE(times.back(), 600);
    // The closing line counts the frames that ran, against the requested time.
    char expected[96];
    std::snprintf(expected, sizeof expected, "self-test: %zu frames in 0.6s (%.1f fps)\n", times.size(),
                  double(times.size()) / 0.6);
    EXPECT_NE(out.find(expected), std::string::npos) << out;
}

TEST_F(RunLoop, ClosingTheWindowStillFinishesThatTurnsFrame) {
    BOOT_OR_RETURN();
    const std::vector<s64> times = runLoop(5.0, "100:kd:20");
    ASSERT_FALSE(times.empty());
    // The close arrives in the first turn at or after 100 ms; that turn's frame still runs.
    EXPECT_GE(times.back(), 100);
    EXPECT_LT(times.back(), 200);
    if (times.size() >= 2) {
        EXPECT_LT(times[times.size() - 2], 100);
    }
}

TEST_F(RunLoop, OnScreenKeysFollowTouchUiAndTheLastPress) {
    BOOT_OR_RETURN();
    struct Case {
        bool touchUi, mouseUsed, hidden;
    } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}, {true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "touchUi " << c.touchUi << ", mouse " << c.mouseUsed);
        hideTouchControls = !c.hidden;
        touchUi = c.touchUi;
        mouseUsedLast = c.mouseUsed;
        EXPECT_FALSE(runLoop(0.05, "").empty());
        EXPECT_EQ(hideTouchControls, c.hidden);
    }
}

}  // namespace
