// Keyboard and controller translation: the key tables as data against every scancode and code,
// the keyboard's special keys through the real interactive loop (SDL events pushed into its
// queue), and controllers through SDL's virtual joysticks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <sstream>

#include <SDL.h>

#include "frontend/frontend_calls.h"
#include "frontend/input.h"
#include "frontend/steering.h"
#include "gl/gl.h"
#include "host/config.h"
#include "host/frame_driver.h"
#include "host/frame_loop.h"
#include "host/game_clock.h"
#include "host/startup.h"
#include "java/timers.h"
#include "support/boot_fixture.h"
#include "support/host_run.h"
#include "unit/input_support.h"

namespace fs = std::filesystem;

namespace {

// SDL with the dummy video driver, events and game controllers, for the whole test process.
void startSdl() {
    static bool started = false;
    if (started) return;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    started = true;
}

SDL_Event keyEvent(Uint32 type, s32 scancode, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

class KeyInput : public InputGame {
public:
    LoopState loop;
    void key(s32 scancode, bool down, bool repeat = false) {
        handleHostEvent(keyEvent(down ? SDL_KEYDOWN : SDL_KEYUP, scancode, repeat), loop, 0);
    }
};

// Android KeyEvent codes by scancode, as written in the keyboard's table.
s32 expectedAndroidKey(s32 sc) {
    if (sc >= 4 && sc <= 29) return sc + 25;
    if (sc >= 30 && sc <= 38) return sc - 22;
    struct {
        s32 scancode, code;
    } const single[] = {{39, 7},  {40, 66}, {88, 66}, {41, 4},  {42, 67},
                        {43, 82}, {58, 82}, {44, 62}, {51, 74}, {226, 57}};
    for (const auto& s : single) {
        if (s.scancode == sc) return s.code;
    }
    return -1;
}

s32 expectedGameKey(s32 code) {
    struct {
        std::vector<s32> codes;
        s32 key;
    } const rows[] = {
        {{4, 67}, 73},          {{7, 44, 74}, 10000}, {{8, 45}, 49},          {{9, 51}, 51},
        {{10, 33}, 55},         {{11, 46}, 57},       {{12, 48}, 48},         {{31}, 61},
        {{32, 34, 47}, 58},     {{37}, 10003},        {{52, 57, 77, 84}, 59}, {{54}, 60},
        {{62, 82}, 10001},      {{66}, 62},
    };
    for (const auto& r : rows) {
        for (s32 c : r.codes) {
            if (c == code) return r.key;
        }
    }
    return -1;
}

TEST(InputTables, ScancodesAndAndroidCodesAgainstTheTables) {
    for (s32 sc = -1; sc <= 511; ++sc) EXPECT_EQ(scancodeToAndroidKey(sc), expectedAndroidKey(sc)) << "scancode " << sc;
    for (s32 code = -1; code <= 511; ++code) EXPECT_EQ(androidKeyToGameKey(code), expectedGameKey(code)) << "code " << code;
    for (s32 wild : {INT_MIN, INT_MIN + 1, 512, 100000, INT_MAX}) {
        EXPECT_EQ(scancodeToAndroidKey(wild), -1) << wild;
        EXPECT_EQ(androidKeyToGameKey(wild), -1) << wild;
    }
}

// Every scancode's key-down and key-up in a menu, as the game receives them. F11 and F12 act on
// the window and the disk and are shown with the loop below.
TEST_F(KeyInput, EveryScancodeReachesTheGameAsItsKey) {
    BOOT_INPUT_OR_RETURN();
    setState(5);
    for (s32 sc = 0; sc <= 511; ++sc) {
        if (sc == SDL_SCANCODE_F11 || sc == SDL_SCANCODE_F12) continue;
        SCOPED_TRACE("scancode " + std::to_string(sc));
        s32 game = expectedGameKey(expectedAndroidKey(sc));
        if (sc >= 79 && sc <= 82) game = 140 - sc;
        if (sc == SDL_SCANCODE_AC_BACK) game = 73;
        std::string down, up;
        if (sc == SDL_SCANCODE_LSHIFT || sc == SDL_SCANCODE_RSHIFT) {
            down = "r d61 u61 d61";
            up = "u61";
        } else if (game >= 58 && game <= 61) {
            down = "r d" + std::to_string(game);
            up = "u" + std::to_string(game);
        } else if (game != -1) {
            down = "d" + std::to_string(game);
            up = "u" + std::to_string(game);
        }
        key(sc, true);
        EXPECT_EQ(takeRecords(), down);
        key(sc, false);
        EXPECT_EQ(takeRecords(), up);
    }
}

TEST_F(KeyInput, AutoRepeatsAndDeviceTracking) {
    BOOT_INPUT_OR_RETURN();
    setState(5);
    struct Step {
        s32 scancode;
        bool down, repeat;
        const char* records;
        s32 device;
        bool mouseUsed;
    } steps[] = {
        {SDL_SCANCODE_RETURN, true, false, "d62", 0, false},
        {SDL_SCANCODE_RETURN, true, true, "", 0, false},     // repeats reach no game key
        {SDL_SCANCODE_LSHIFT, true, false, "r d61 u61 d61", 0, false},
        {SDL_SCANCODE_LSHIFT, true, true, "", 0, false},     // nor the dash
        {SDL_SCANCODE_RETURN, false, false, "u62", 2, true},  // a key-up keeps the device
        {SDL_SCANCODE_A, true, true, "", 0, false},          // a repeat still marks the keyboard
        {SDL_SCANCODE_AC_BACK, true, false, "d73", 2, true}, // the back key never does
        {SDL_SCANCODE_AC_BACK, true, true, "", 2, true},
        {SDL_SCANCODE_AC_BACK, false, false, "u73", 2, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(::testing::Message() << "scancode " << s.scancode << (s.down ? " down" : " up")
                                          << (s.repeat ? " repeat" : ""));
        if (s.device == 2) {
            lastInputDevice = 2;
            mouseUsedLast = true;
        }
        key(s.scancode, s.down, s.repeat);
        EXPECT_EQ(takeRecords(), s.records);
        EXPECT_EQ(lastInputDevice, s.device);
        EXPECT_EQ(mouseUsedLast, s.mouseUsed);
    }
}

// The back key on the title: sent to the game until the menu is up; then it asks to leave and
// sends nothing. Escape is always the game's back key and never asks.
TEST_F(KeyInput, BackKeyAsksOnlyOnTheTitleMenu) {
    BOOT_INPUT_OR_RETURN();
    struct Case {
        const char* what;
        s32 scancode, state, titleFrames;
        int answer;  // -1: no box connected (counts as exit)
        const char* records;
        bool asked, quit;
    } cases[] = {
        {"before the title menu", SDL_SCANCODE_AC_BACK, 4, 9, 1, "d73 u73", false, false},
        {"title menu, Cancel", SDL_SCANCODE_AC_BACK, 4, 10, 0, "", true, false},
        {"title menu, Exit", SDL_SCANCODE_AC_BACK, 4, 10, 1, "", true, true},
        {"title menu, no box", SDL_SCANCODE_AC_BACK, 4, 400, -1, "", false, true},
        {"field play", SDL_SCANCODE_AC_BACK, 12, 400, 1, "d73 u73", false, false},
        {"Escape on the title menu", SDL_SCANCODE_ESCAPE, 4, 10, 1, "d73 u73", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setState(c.state);
        setTitleFrames(c.titleFrames);
        quitRequested = false;
        bool asked = false;
        frontendCalls.confirmExit = nullptr;
        if (c.answer >= 0) {
            frontendCalls.confirmExit = [&] {
                asked = true;
                return c.answer == 1;
            };
        }
        key(c.scancode, true);
        key(c.scancode, false);
        EXPECT_EQ(takeRecords(), c.records);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(quitRequested, c.quit);
    }
    quitRequested = false;
}

// The real loop on SDL's dummy video driver: the events are pushed into SDL's queue and the
// fixture's Event logs what it receives in the turn's frame.
class KeyLoop : public KeyInput {
public:
    // Pushes the events and a window close, runs the loop (one turn) and returns the fixture's
    // event lines and all of standard error.
    std::vector<std::string> runTurn(const std::vector<SDL_Event>& events, std::string* err = nullptr) {
        startSdl();
        connectInput();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        for (SDL_Event e : events) SDL_PushEvent(&e);
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        targetFps = 0;
        clockState = ClockState{};
        startGameClock();
        const std::string out = captureStderr([] { runFrameLoop(); });
        if (err) *err = out;
        std::vector<std::string> log;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("[log:fx] event ", 0) == 0) log.push_back(line.substr(15));
        }
        return log;
    }
};

TEST_F(KeyLoop, EventsOfOneTurnReachTheGameInItsFrame) {
    BOOT_INPUT_OR_RETURN();
    setState(5);
    const std::vector<std::string> log = runTurn({
        keyEvent(SDL_KEYDOWN, SDL_SCANCODE_RIGHT),
        keyEvent(SDL_KEYDOWN, SDL_SCANCODE_RIGHT, true),
        keyEvent(SDL_KEYDOWN, SDL_SCANCODE_RIGHT, true),
        keyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN),
        keyEvent(SDL_KEYUP, SDL_SCANCODE_RIGHT),
        keyEvent(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE),
    });
    // The dash reset is the host's own: it reaches the game as the -1 the next event sees.
    const std::vector<std::string> expected = {"2 61 -1 dash=-1", "2 62 -1 dash=0", "3 61 -1 dash=0",
                                               "2 73 -1 dash=0"};
    EXPECT_EQ(log, expected);
}

TEST_F(KeyLoop, F12WritesNumberedScreenshotsAndKeepsEarlierOnes) {
    BOOT_INPUT_OR_RETURN();
    ScratchDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    framebufferWidth = 16;
    framebufferHeight = 8;
    ensureFramebufferSize();
    // An earlier run's shot and a folder hold two of the names: both are passed over and kept.
    dir.write("screenshot_001.png", "earlier shot");
    fs::create_directory(dir.path() / "screenshot_002.png");
    std::string err;
    const SDL_Event f12 = keyEvent(SDL_KEYDOWN, SDL_SCANCODE_F12);
    const SDL_Event f12Repeat = keyEvent(SDL_KEYDOWN, SDL_SCANCODE_F12, true);
    // The auto-repeat of a held F12 writes nothing: one picture per press.
    const auto log = runTurn({f12, f12Repeat, f12Repeat, keyEvent(SDL_KEYUP, SDL_SCANCODE_F12), f12}, &err);
    fs::current_path(before);
    EXPECT_TRUE(log.empty());
    for (const char* name : {"screenshot_000.png", "screenshot_003.png"}) {
        EXPECT_EQ(readFileOrEmpty(dir.path() / name).substr(1, 3), "PNG") << name;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "screenshot_004.png"));
    EXPECT_EQ(readFileOrEmpty(dir.path() / "screenshot_001.png"), "earlier shot");
    EXPECT_TRUE(fs::is_directory(dir.path() / "screenshot_002.png"));
    EXPECT_NE(err.find("saved screenshot_000.png\nsaved screenshot_003.png\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("screenshot_004"), std::string::npos) << err;
}

TEST_F(KeyLoop, F11TogglesDesktopFullScreenOncePerPress) {
    BOOT_INPUT_OR_RETURN();
    startSdl();
    mainWindow = SDL_CreateWindow("t", 0, 0, 64, 32, 0);
    ASSERT_NE(mainWindow, nullptr) << SDL_GetError();
    const SDL_Event f11 = keyEvent(SDL_KEYDOWN, SDL_SCANCODE_F11);
    const SDL_Event f11Repeat = keyEvent(SDL_KEYDOWN, SDL_SCANCODE_F11, true);
    struct Case {
        std::vector<SDL_Event> events;
        bool fullscreen;
    } cases[] = {
        {{f11}, true},
        {{f11Repeat, f11Repeat}, true},  // the held key's repeats leave it as it is
        {{keyEvent(SDL_KEYUP, SDL_SCANCODE_F11), f11, f11Repeat}, false},
        {{keyEvent(SDL_KEYUP, SDL_SCANCODE_F11), f11, f11Repeat, f11Repeat, f11Repeat}, true},
    };
    for (const auto& c : cases) {
        runTurn(c.events);
        EXPECT_EQ((SDL_GetWindowFlags(mainWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP,
                  c.fullscreen);
    }
    SDL_DestroyWindow(mainWindow);
    mainWindow = nullptr;
}

TEST_F(KeyLoop, WindowCloseAndExitEndTheLoopAfterTheirFrame) {
    BOOT_INPUT_OR_RETURN();
    setState(4);
    setTitleFrames(10);
    // The exit confirmation without a box: the loop ends after this turn's frame.
    std::string err;
    runTurn({keyEvent(SDL_KEYDOWN, SDL_SCANCODE_AC_BACK)}, &err);
    EXPECT_TRUE(quitRequested);
    EXPECT_NE(err.find("[log:fx] redraw"), std::string::npos);
    quitRequested = false;
}

}  // namespace
