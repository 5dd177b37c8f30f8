// The pointer as the game's finger: window positions to game points through both presenters'
// letterboxes (the software one on a real SDL renderer), the finger stretch, one tracked finger,
// the move filter, the title guard, the hotbar remap, and the rules that keep every delivered
// down paired with its up.
#include <gtest/gtest.h>

#include <cmath>

#include <SDL.h>

#include "frontend/frontend_calls.h"
#include "frontend/input.h"
#include "frontend/steering.h"
#include "frontend/touch.h"
#include "gl/gl.h"
#include "host/config.h"
#include "host/frame_driver.h"
#include "host/frame_loop.h"
#include "host/startup.h"
#include "support/boot_fixture.h"
#include "unit/input_support.h"

namespace {

// Worked example: a 1920x960 drawable holding a 1600x960 framebuffer has scale min(1920/1600,
// 960/960) = 1 and pillar boxes of (1920-1600)/2 = 160, so x 960 maps to 800. A 200x120 window has
// scale 0.125, so x 100 maps to 800. Window positions are first scaled to the drawable, which is
// why doubled drawables give the same points.
TEST(TouchMapping, LetterboxFormulaOfTheOpenGlPresenter) {
    struct Case {
        const char* what;
        float x, y;
        s64 ww, wh, dw, dh;
        float fx, fy;
    } cases[] = {
        {"window the size of the frame", 800, 480, 1600, 960, 1600, 960, 800, 480},
        {"pillar boxes of 160", 960, 480, 1920, 960, 1920, 960, 800, 480},
        {"left pillar box edge", 160, 0, 1920, 960, 1920, 960, 0, 0},
        {"in the pillar box: outside, not clamped", 80, 0, 1920, 960, 1920, 960, -80, 0},
        {"letter boxes of 120", 800, 720, 1600, 1200, 1600, 1200, 800, 600},
        {"drawable twice the window", 480, 240, 960, 480, 1920, 960, 800, 480},
        {"drawable twice the window, pillarboxed", 200, 0, 1200, 480, 2400, 960, 0, 0},
        {"drawable twice the window, far corner", 1000, 480, 1200, 480, 2400, 960, 1600, 960},
        {"small window", 100, 60, 200, 120, 200, 120, 800, 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = letterboxedWindowToFramebuffer(c.x, c.y, c.ww, c.wh, c.dw, c.dh, 1600, 960);
        ASSERT_TRUE(p.has_value());
        EXPECT_NEAR(p->x, c.fx, 1e-3);
        EXPECT_NEAR(p->y, c.fy, 1e-3);
    }
    struct Bad {
        const char* what;
        float x, y;
        s64 ww, wh, dw, dh, fw, fh;
    } bad[] = {
        {"window without width", 1, 1, 0, 480, 800, 480, 1600, 960},
        {"window without height", 1, 1, 800, 0, 800, 480, 1600, 960},
        {"negative window", 1, 1, -800, 480, 800, 480, 1600, 960},
        {"drawable without width", 1, 1, 800, 480, 0, 480, 1600, 960},
        {"drawable without height", 1, 1, 800, 480, 800, 0, 1600, 960},
        {"no framebuffer", 1, 1, 800, 480, 800, 480, 0, 960},
        {"not a number", NAN, 1, 800, 480, 800, 480, 1600, 960},
        {"infinite", 1, INFINITY, 800, 480, 800, 480, 1600, 960},
    };
    // Zero or negative sizes, a missing framebuffer, and a NaN or infinite position each give no
    // point at all instead of a number.
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_FALSE(letterboxedWindowToFramebuffer(b.x, b.y, b.ww, b.wh, b.dw, b.dh, b.fw, b.fh).has_value());
    }
}

// With x=640 at the centre of a 1280-wide frame shown on a 1920 display, 640 stays where it is.
// The distances from the centre shrink in step: 640 becomes 174 (1280 maps to 814, 0 maps to 465)
// and 320 becomes 87 (960 maps to 727). A display no wider than the frame, or a width of 0, leaves
// x as it was.
TEST(TouchMapping, FingersArePulledTowardTheCentreOnAWiderDisplay) {
    struct Case {
        s32 x, w, display, expected;
    } cases[] = {
        {1280, 1280, 1920, 814}, {960, 1280, 1920, 727}, {640, 1280, 1920, 640}, {0, 1280, 1920, 465},
        {1280, 1280, 1280, 1280}, {1280, 1280, 1000, 1280}, {5, 0, 1920, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << " in " << c.w << " on " << c.display);
        EXPECT_EQ(stretchFingerX(c.x, c.w, c.display), c.expected);
    }
}

class Touch : public InputGame {
public:
    LoopState loop;
    // Video and events are initialised once per process with the dummy driver, so no real display
    // is needed; the framebuffer is fixed at 1600x960 before the window is opened.
    bool bootWithWindow(int w = 1600, int h = 960) {
        if (!boot()) return false;
        static bool started = false;
        if (!started) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
            EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
            started = true;
        }
        framebufferWidth = 1600;
        framebufferHeight = 960;
        openWindow(w, h);
        return true;
    }
    void openWindow(int w, int h) {
        closeWindow();
        mainWindow = SDL_CreateWindow("touch", 0, 0, w, h, 0);
        ASSERT_NE(mainWindow, nullptr) << SDL_GetError();
        softRenderer = SDL_CreateRenderer(mainWindow, -1, SDL_RENDERER_SOFTWARE);
        ASSERT_NE(softRenderer, nullptr) << SDL_GetError();
        // Gives the software renderer the framebuffer as its logical size, so SDL letterboxes the
        // frame into whatever size the window has.
        SDL_RenderSetLogicalSize(softRenderer, framebufferWidth, framebufferHeight);
        // Removes the events that creating the window queued, so a later drain handles only what
        // the input code pushed.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void closeWindow() {
        if (softRenderer) SDL_DestroyRenderer(softRenderer);
        if (mainWindow) SDL_DestroyWindow(mainWindow);
        softRenderer = nullptr;
        mainWindow = nullptr;
    }
    void TearDown() override {
        closeWindow();
        inGameplay = false;
        InputGame::TearDown();
    }
    // Goes through the same host event handler, with its loop state, that the real frame loop
    // uses.
    void send(const SDL_Event& e, s64 nowMs) { handleHostEvent(e, loop, nowMs); }
    // The loop's drain: the events that the finger handling pushed.
    void drain(s64 nowMs) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handleHostEvent(e, loop, nowMs);
    }
    static SDL_Event button(Uint32 type, Uint8 which, s32 x, s32 y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = which;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    static SDL_Event motion(s32 x, s32 y, s32 xrel, s32 yrel) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = xrel;
        e.motion.yrel = yrel;
        return e;
    }
    static SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
};

#define BOOT_TOUCH_OR_RETURN(...)                 \
    do {                                          \
        if (!bootWithWindow(__VA_ARGS__)) return; \
    } while (0)

// The software presenter's renderer letterboxes the 1600x960 frame into each window; both
// presenters map a position to the same game point.
TEST_F(Touch, WindowPositionsToGamePointsThroughTheSoftwareRenderer) {
    // Game points are half of framebuffer points (1600x960 against 800x480), which is why the
    // OpenGL formula's result is halved before it is compared.
    BOOT_TOUCH_OR_RETURN();
    struct Case {
        int w, h;
        float x, y;
        float gx, gy;
    } cases[] = {
        {1600, 960, 800, 480, 400, 240},   {1600, 960, 0, 0, 0, 0},         {1600, 960, 1600, 960, 800, 480},
        {1920, 960, 960, 480, 400, 240},   {1920, 960, 160, 0, 0, 0},       {1920, 960, 1760, 960, 800, 480},
        {1920, 960, 60, 480, -50, 240},    {1600, 1200, 800, 600, 400, 240}, {1600, 1200, 0, 120, 0, 0},
        {1600, 1200, 800, 60, 400, -30},   {800, 480, 400, 240, 400, 240},   {800, 480, 800, 480, 800, 480},
        {400, 400, 200, 200, 400, 240},    {400, 400, 0, 80, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " at " << c.x << "," << c.y);
        // Every case opens a fresh window at its own size, so the renderer's letterbox is computed
        // anew.
        openWindow(c.w, c.h);
        const auto p = windowToGamePoint(c.x, c.y);
        ASSERT_TRUE(p.has_value());
        // One window pixel is at most one framebuffer pixel apart between the two mappings.
        EXPECT_NEAR(p->x, c.gx, 0.75);
        EXPECT_NEAR(p->y, c.gy, 0.75);
        const auto gpu = letterboxedWindowToFramebuffer(c.x, c.y, c.w, c.h, c.w, c.h, 1600, 960);
        ASSERT_TRUE(gpu.has_value());
        EXPECT_NEAR(gpu->x / 2, c.gx, 1e-3);
        EXPECT_NEAR(gpu->y / 2, c.gy, 1e-3);
    }
    // Without a presenter there is no point.
    closeWindow();
    // closeWindow has cleared mainWindow and softRenderer, so the mapping has nothing to map
    // through.
    EXPECT_FALSE(windowToGamePoint(10, 10).has_value());
}

// Traced: a motion of 3 in x alone does not count as mouse use, while -2,2 (4 in all) does. The
// right button queues key 73 down and up. A left down at 800,480 sends D400,240. A move in the
// same millisecond is dropped, and the same move 151 ms later is sent.
TEST_F(Touch, LeftButtonTouchesRightButtonIsTheBackKey) {
    BOOT_TOUCH_OR_RETURN();
    struct Step {
        SDL_Event event;
        s64 now;
        const char* records;
        s32 device;
        bool mouseUsed, held;
    } steps[] = {
        {motion(10, 10, 3, 0), 0, "", kDeviceKeyboard, false, false},   // too little travel
        {motion(10, 10, -2, 2), 0, "", kDeviceMouse, false, false},     // 4 in all: mouse use
        {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 5), 0, "d73", kDeviceMouse, false, false},
        {button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 5, 5), 0, "u73", kDeviceMouse, false, false},
        {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 5, 5), 0, "", kDeviceMouse, false, false},
        {button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 5, 5), 0, "", kDeviceMouse, false, false},  // no held button
        {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 800, 480), 1000, "D400,240", kDeviceMouse, true, true},
        {motion(900, 480, 100, 0), 1000, "", kDeviceMouse, true, true},  // same frame as the down
        {motion(900, 480, 100, 0), 1151, "M450,240", kDeviceMouse, true, true},
        {button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1000, 500), 1151, "U500,250", kDeviceMouse, true, false},
        {motion(200, 200, 50, 0), 2000, "", kDeviceMouse, true, false},  // moves only while held
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto& s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        // The device is reset only before the first step, so the later rows show that the device
        // and the two flags carry over between events.
        if (i == 0) lastInputDevice = kDeviceKeyboard;
        send(s.event, s.now);
        EXPECT_EQ(takeRecords(), s.records);
        EXPECT_EQ(lastInputDevice, s.device);
        EXPECT_EQ(mouseUsedLast, s.mouseUsed);
        EXPECT_EQ(leftButtonHeld, s.held);
    }
}

// Finger positions are fractions of the game's 800x480, so 0.5,0.5 is D400,240. While finger 5 is
// followed, the events of finger 6 queue nothing. After the followed finger goes up, the next down
// is followed instead.
TEST_F(Touch, OneFingerIsFollowedAndTurnedIntoMouseEvents) {
    BOOT_TOUCH_OR_RETURN();
    struct Step {
        SDL_Event event;
        s64 now;
        const char* records;
        s64 tracked;
    } steps[] = {
        {finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f), 0, "D400,240", 5},
        {finger(SDL_FINGERDOWN, 6, 0.1f, 0.1f), 0, "", 5},       // a second finger is ignored
        {finger(SDL_FINGERMOTION, 6, 0.2f, 0.2f), 200, "", 5},
        {finger(SDL_FINGERMOTION, 5, 0.75f, 0.5f), 200, "M600,240", 5},
        {finger(SDL_FINGERUP, 6, 0.2f, 0.2f), 300, "", 5},
        {finger(SDL_FINGERUP, 5, 0.75f, 0.25f), 300, "U600,120", -1},
        {finger(SDL_FINGERMOTION, 6, 0.3f, 0.3f), 400, "", -1},  // still not followed
        {finger(SDL_FINGERDOWN, 6, 0.25f, 1.0f), 500, "D200,480", 6},  // the next down is
        {finger(SDL_FINGERMOTION, 6, NAN, 0.5f), 700, "", 6},    // not a point: no move
        {finger(SDL_FINGERUP, 6, INFINITY, 0.5f), 800, "U200,480", -1},  // up where it was last seen
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto& s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        // Resetting the device before every step means each row that queues records proves that
        // the finger path itself sets the device to mouse.
        lastInputDevice = kDeviceKeyboard;
        send(s.event, s.now);
        // The finger handling pushes events into SDL's queue, and the records appear only once
        // those are handled here.
        drain(s.now);
        EXPECT_EQ(takeRecords(), s.records);
        EXPECT_EQ(trackedFinger, s.tracked);
        if (s.records[0] != '\0') {
            EXPECT_EQ(lastInputDevice, kDeviceMouse);
        }
    }
    EXPECT_TRUE(mouseUsedLast);
}

// Action 0 is down, 1 is up and 2 is a move. A move goes through only when more than 150 ms have
// passed since the last one sent, and it has travelled more than 3 units. Coordinates are rounded
// half away from zero, so 100.5 becomes 101 and -0.5 becomes -1.
TEST_F(Touch, MovesAreFilteredByTimeAndTravel) {
    BOOT_TOUCH_OR_RETURN();
    struct Step {
        s32 action;
        float x, y;
        s64 now;
        const char* records;
    } steps[] = {
        {0, 100.5f, -0.5f, 1000, "D101,-1"},  // rounded half away from zero
        {2, 110, 100, 1000, ""},              // same frame as the down
        {2, 110, 100, 1150, ""},              // 150 ms is not more than 150
        {2, 103.5f, 2.5f, 1151, ""},          // 3 units is not more than 3
        {2, 100.5f, 3.6f, 1151, "M101,4"},
        {2, 200, 200, 1300, ""},              // 149 ms after the move
        {2, 200, 200, 1302, "M200,200"},
        {1, 201, 201, 1302, "U201,201"},
        {0, 300, 300, 1302, "D300,300"},      // after an up there is no gap
        {1, 300, 300, 1302, "U300,300"},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto& s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        queueTouch(s.action, s.x, s.y, s.now);
        EXPECT_EQ(takeRecords(), s.records);
    }
}

// A down that reached the game always gets its up; a dropped down takes its moves and up along.
TEST_F(Touch, TitleGuardAndUnmappablePointsKeepDownsAndUpsPaired) {
    BOOT_TOUCH_OR_RETURN();
    struct Step {
        s32 state;
        bool moreGames;
        s32 action;
        float x, y;
        const char* records;
    } steps[] = {
        {4, false, 0, 500, 420, ""},          // the guarded corner of the title
        {4, false, 2, 300, 300, ""},          // its moves and up go too, wherever they are
        {4, false, 1, 300, 300, ""},
        {4, false, 0, 500, 390, "D500,390"},
        {4, false, 2, 520, 430, ""},
        {4, false, 1, 500, 420, "U500,390"},  // the up where the game last saw the finger
        {4, false, 0, 470, 420, "D470,420"},
        {4, false, 1, 470, 420, "U470,420"},
        {4, false, 0, 500, 400, "D500,400"},  // the corner's edges are not in it
        {4, false, 1, 480, 420, "U480,420"},
        {4, false, 0, 480.001f, 400.001f, ""},
        {4, true, 0, 500, 420, "D500,420"},   // --more-games shows that corner
        {4, true, 1, 500, 420, "U500,420"},
        {12, false, 0, 500, 420, "D500,420"},
        {12, false, 1, NAN, 420, "U500,420"},
        {12, false, 0, 400, INFINITY, ""},
        {12, false, 1, 400, 200, ""},
        {12, false, 0, 3e7f, 200, ""},        // beyond any screen
        {12, false, 1, 400, 200, ""},
        {12, false, 0, -1e6f, 200, "D-1000000,200"},
        {12, false, 1, 1e30f, 200, "U-1000000,200"},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto& s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        setState(s.state);
        moreGames = s.moreGames;
        // Timestamps one second apart are well over the 150 ms that the move filter waits between
        // moves.
        queueTouch(s.action, s.x, s.y, s64(i) * 1000);
        EXPECT_EQ(takeRecords(), s.records);
    }
}

// The queue is filled with dummy key downs up to kMaxQueuedEventsForMoves. The move is then
// dropped, but both the action key's down and the touch up are still queued, which is the size of
// +2 checked below.
TEST_F(Touch, AFullQueueDropsOnlyMoves) {
    BOOT_TOUCH_OR_RETURN();
    queueTouch(0, 10, 10, 0);
    while (gameEvents.size() < kMaxQueuedEventsForMoves) gameEvents.push_back({kKeyDown, 10001, -1});
    queueTouch(2, 50, 50, 1000);
    pressGameKey(kKeyAction, true);
    queueTouch(1, 60, 60, 1000);
    ASSERT_EQ(gameEvents.size(), kMaxQueuedEventsForMoves + 2);
    EXPECT_EQ(formatRecord(gameEvents[gameEvents.size() - 2]), "d62");
    EXPECT_EQ(formatRecord(gameEvents.back()), "U60,60");
}

// Taps on a slot land on the game's matching button, and gaps and the bar's lower strip land on
// 125,459.375. With 1.875 as worldScaleY, points outside the bar stay where they are. With
// 2.0833333, y is scaled by 0.9 (200 to 180, 420 to 378), and a hidden hotbar has no slots to
// remap.
TEST_F(Touch, HotbarTapsLandOnTheGamesButtons) {
    BOOT_TOUCH_OR_RETURN();
    struct Case {
        const char* what;
        bool hidden;
        float squarePixels;
        float x, y, rx, ry;
    } cases[] = {
        {"slot 3", false, 1.875f, 400, 420, 437.5f, 433.125f},
        {"slot 2", false, 1.875f, 340, 420, 358.33334f, 433.125f},
        {"slot 1", false, 1.875f, 270, 404, 279.16666f, 433.125f},
        {"slot 5, last column", false, 1.875f, 530.9f, 430, 595.8333f, 433.125f},
        {"the bar's lower strip", false, 1.875f, 400, 460, 125, 459.375f},
        {"a gap between slots", false, 1.875f, 316.67f, 420, 125, 459.375f},
        // Exactly 22 hotbar pixels into slot 2 (u = 48.0 in the mapping's single precision):
        // the gap begins there.
        {"a slot's right edge", false, 1.875f, 368.75f, 420, 125, 459.375f},
        {"just inside that edge", false, 1.875f, 368.74997f, 420, 358.33334f, 433.125f},
        // Exactly 126 hotbar pixels (u = 126.0): the grid's right edge, outside it.
        {"the grid's right edge", false, 1.875f, 531.25f, 420, 531.25f, 420},
        {"left of the bar", false, 1.875f, 268, 420, 268, 420},
        {"above the bar", false, 2.0833333f, 400, 200, 400, 180},
        {"hidden hotbar, square pixels", true, 2.0833333f, 400, 200, 400, 180},
        {"hidden hotbar: no slots", true, 2.0833333f, 400, 420, 400, 378},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hotbarHidden = c.hidden;
        worldScaleY = c.squarePixels;
        float x = c.x, y = c.y;
        remapHotbarTouch(x, y);
        EXPECT_NEAR(x, c.rx, 1e-3);
        EXPECT_NEAR(y, c.ry, 1e-3);
    }
    // Through the mapping: only with the host hotbar and in field play.
    hotbarHidden = false;
    worldScaleY = 1.875f;
    struct Mapped {
        bool hud, gameplay;
        float gx, gy;
    } mapped[] = {{true, true, 437.5f, 433.125f}, {true, false, 400, 420}, {false, true, 400, 420}};
    // Window point 800,840 maps to framebuffer 800,840 and game point 400,420, which is remapped
    // to slot 3 only when hotbarHud and inGameplay are both true.
    for (const auto& m : mapped) {
        SCOPED_TRACE(::testing::Message() << "hotbar " << m.hud << ", field play " << m.gameplay);
        hotbarHud = m.hud;
        inGameplay = m.gameplay;
        const auto p = windowToGamePoint(800, 840);
        ASSERT_TRUE(p.has_value());
        EXPECT_NEAR(p->x, m.gx, 1e-3);
        EXPECT_NEAR(p->y, m.gy, 1e-3);
    }
}

TEST_F(Touch, ReleasingAllEndsTheTouchAndForgetsTheFinger) {
    BOOT_TOUCH_OR_RETURN();
    send(finger(SDL_FINGERDOWN, 9, 0.25f, 0.25f), 0);
    drain(0);
    send(motion(600, 240, 99, 0), 500);
    // The finger at 0.25,0.25 is D200,120. The mouse motion to 600,240 half a second later is then
    // sent as the held touch's move to 300,120.
    EXPECT_EQ(takeRecords(), "D200,120 M300,120");
    // releaseAllInput sends the up at the last point sent, clears leftButtonHeld, and sets
    // trackedFinger back to -1.
    releaseAllInput(600);
    EXPECT_EQ(takeRecords(), "U300,120");
    EXPECT_FALSE(leftButtonHeld);
    EXPECT_EQ(trackedFinger, -1);
    // The finger's own up later finds nothing to end; a new finger is followed.
    send(finger(SDL_FINGERUP, 9, 0.25f, 0.25f), 700);
    drain(700);
    EXPECT_EQ(takeRecords(), "");
    send(finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f), 800);
    drain(800);
    EXPECT_EQ(takeRecords(), "D400,240");
}

}  // namespace
