// Input in the running loop: a focus loss releases everything and pauses the game until focus
// returns; a flood of events cannot hold a turn; and the input scripts of headless and timed
// runs act through the same interfaces (the real vqhost binary with the input fixture game).
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <SDL.h>

#include "frontend/frontend_calls.h"
#include "frontend/input.h"
#include "frontend/steering.h"
#include "frontend/touch.h"
#include "gl/gl.h"
#include "host/config.h"
#include "host/frame_loop.h"
#include "host/game_clock.h"
#include "host/startup.h"
#include "java/sound.h"
#include "support/boot_fixture.h"
#include "support/host_run.h"
#include "unit/input_support.h"

namespace {

std::vector<std::string> fixtureLines(const std::string& err) {
    std::vector<std::string> out;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("[log:fx] ", 0) == 0) out.push_back(line.substr(9));
    }
    return out;
}

class InputLoop : public InputGame {
public:
    bool bootWithWindow() {
        if (!boot()) return false;
        static bool started = false;
        if (!started) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
            EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0)
                << SDL_GetError();
            started = true;
        }
        framebufferWidth = 1600;
        framebufferHeight = 960;
        mainWindow = SDL_CreateWindow("loop", 0, 0, 1600, 960, 0);
        softRenderer = SDL_CreateRenderer(mainWindow, -1, SDL_RENDERER_SOFTWARE);
        SDL_RenderSetLogicalSize(softRenderer, framebufferWidth, framebufferHeight);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        connectInput();
        return true;
    }
    void TearDown() override {
        if (softRenderer) SDL_DestroyRenderer(softRenderer);
        if (mainWindow) SDL_DestroyWindow(mainWindow);
        softRenderer = nullptr;
        mainWindow = nullptr;
        timedRun = false;
        InputGame::TearDown();
    }
    // A timed run of the loop with the given --inject text; all of standard error.
    std::string runTimed(double seconds, const std::string& inject, s32 fps = 100) {
        timedRun = true;
        runSeconds = seconds;
        injectText = inject;
        targetFps = fps;
        clockState = ClockState{};
        startGameClock();
        return captureStderr([] { runFrameLoop(); });
    }
};

#define BOOT_LOOP_OR_RETURN()          \
    do {                               \
        if (!bootWithWindow()) return; \
    } while (0)

// Injected keys F13 to F16 stand for what the injected-event player cannot push: the window's
// focus loss and gain, a d-pad press and a held left button.
void handleWithStandIns(const SDL_Event& e, LoopState& loop, s64 now) {
    if (e.type != SDL_KEYDOWN || e.key.keysym.scancode < SDL_SCANCODE_F13 || e.key.keysym.scancode > SDL_SCANCODE_F16) {
        handleHostEvent(e, loop, now);
        return;
    }
    SDL_Event translated{};
    switch (e.key.keysym.scancode) {
        case SDL_SCANCODE_F13:
        case SDL_SCANCODE_F14:
            translated.type = SDL_WINDOWEVENT;
            translated.window.event =
                e.key.keysym.scancode == SDL_SCANCODE_F13 ? SDL_WINDOWEVENT_FOCUS_LOST : SDL_WINDOWEVENT_FOCUS_GAINED;
            break;
        case SDL_SCANCODE_F15:
            translated.type = SDL_CONTROLLERBUTTONDOWN;
            translated.cbutton.button = SDL_CONTROLLER_BUTTON_DPAD_UP;
            break;
        default:
            translated.type = SDL_MOUSEBUTTONDOWN;
            translated.button.button = SDL_BUTTON_LEFT;
            translated.button.x = 800;
            translated.button.y = 480;
            break;
    }
    handleHostEvent(translated, loop, now);
}

TEST_F(InputLoop, FocusLossReleasesEverythingAndPausesUntilTheGain) {
    BOOT_LOOP_OR_RETURN();
    frontendCalls.handleEvent = handleWithStandIns;
    std::vector<std::string> sound;
    frontendCalls.pauseMusicForFocus = [&] {
        sound.push_back("pause music");
        return 7;
    };
    frontendCalls.stopCurrentSound = [&](bool stream) { sound.push_back(stream ? "stop stream" : "stop effect"); };
    frontendCalls.resumeSound = [&](s32 handle) { sound.push_back("resume " + std::to_string(handle)); };
    // Return, the stick to the right, Shift's dash, the d-pad and the left button are held when
    // the focus goes at 200 ms; it goes again at 400 ms and comes back at 600 ms.
    const std::string err =
        runTimed(0.8, "0:kd:40;0:stick:20000:0;0:kd:225;0:kd:106;0:kd:107;200:kd:104;400:kd:104;600:kd:105");
    const std::vector<std::string> log = fixtureLines(err);
    const auto pause = std::find(log.begin(), log.end(), "pause");
    const auto resume = std::find(log.begin(), log.end(), "resume");
    ASSERT_NE(pause, log.end()) << err;
    ASSERT_NE(resume, log.end()) << err;
    // One Pause for the focus loss, one more when the run ends (the last thing the game hears).
    EXPECT_EQ(std::count(log.begin(), log.end(), "pause"), 2);
    EXPECT_EQ(log.back(), "pause");
    EXPECT_EQ(std::count(log.begin(), log.end(), "resume"), 1);
    // The first frame gets the presses; ticks move the hero right until the pause.
    const std::vector<std::string> first(log.begin(), log.begin() + 8);
    const std::vector<std::string> presses = {
        "event 2 61 -1 dash=-1", "event 2 62 -1 dash=0", "event 3 61 -1 dash=0",        "event 2 61 -1 dash=-1",
        "event 3 61 -1 dash=0",  "event 2 61 -1 dash=0", "event 2 49 -1 dash=0", "event 80000001 400 240 dash=0",
    };
    EXPECT_EQ(first, presses);
    EXPECT_EQ(std::find_if(log.begin(), pause, [&](const std::string& l) { return l.rfind("event 3", 0) == 0 && l != presses[2] && l != presses[4]; }),
              pause);
    // No frame while paused.
    EXPECT_EQ(std::find_if(pause, resume, [](const std::string& l) { return l.rfind("redraw", 0) == 0; }), resume);
    // The releases reach the game in the first frame after the pause, before its tick; the
    // frame's time includes the paused span.
    ASSERT_GE(log.end() - resume, 7);
    const std::vector<std::string> after(resume + 1, resume + 6);
    const std::vector<std::string> releases = {"event 80000003 400 240 dash=0", "event 3 49 -1 dash=0",
                                               "event 3 62 -1 dash=0", "event 3 61 -1 dash=0", "tick 0"};
    EXPECT_EQ(after, releases);
    ASSERT_EQ(resume[6].rfind("redraw t=", 0), 0u) << resume[6];
    const int resumedAt = std::stoi(resume[6].substr(9));
    EXPECT_GE(resumedAt, 600);
    EXPECT_LT(resumedAt, 700);
    const std::vector<std::string> soundCalls = {"pause music", "stop effect", "resume 7"};
    EXPECT_EQ(sound, soundCalls);
    EXPECT_EQ(dashKey, -1);
    EXPECT_EQ(stickKeys.primary, -1);
    EXPECT_EQ(dpadKeys[0], -1);
    EXPECT_FALSE(leftButtonHeld);
}

// A run that ends while a focus loss has the game paused does not pause it a second time.
TEST_F(InputLoop, ARunEndingWhilePausedByFocusPausesOnce) {
    BOOT_LOOP_OR_RETURN();
    frontendCalls.handleEvent = handleWithStandIns;
    const std::string err = runTimed(0.4, "200:kd:104");
    const std::vector<std::string> log = fixtureLines(err);
    EXPECT_EQ(std::count(log.begin(), log.end(), "pause"), 1) << err;
    EXPECT_EQ(std::count(log.begin(), log.end(), "resume"), 0) << err;
    EXPECT_EQ(log.back(), "pause") << err;
}

// The sound side of a focus loss on the real sound model and mixer: the music stops in place and
// comes back there, the current effect ends, every other effect is silent meanwhile (a looping
// one comes back, a one-shot one ends), and a stream the game had stopped stays stopped.
TEST_F(InputLoop, FocusPausesTheMusicInPlaceAndSilencesTheMixer) {
    BOOT_LOOP_OR_RETURN();
    connectFocusSound();
    auto pcm = std::make_shared<audio::Pcm>();
    pcm->samples.assign(2 * 44100, 4000);
    pcm->channels = 2;
    pcm->sampleRate = 44100;
    auto mix = [] {
        std::vector<s16> out(2 * 512);
        audioCallback(nullptr, reinterpret_cast<u8*>(out.data()), int(out.size() * 2));
        return std::any_of(out.begin(), out.end(), [](s16 v) { return v != 0; });
    };
    auto voice = [](u64 id) -> const audio::Voice* {
        for (const auto& v : voices) {
            if (v.id == id) return &v;
        }
        return nullptr;
    };
    for (bool musicPlaying : {true, false}) {
        SCOPED_TRACE(musicPlaying ? "music playing" : "music stopped by the game");
        LoopState loop;
        sounds.clear();
        sounds[1000] = {audio::kStream, pcm, 1, 100, 0, true};
        sounds[1] = {audio::kEffect, pcm, 0, 100, 2, true};  // the current effect, looping
        sounds[2] = {audio::kEffect, pcm, 0, 100, 3, true};  // an older looping effect
        sounds[3] = {audio::kEffect, pcm, 0, 100, 4, true};  // a one-shot effect
        voices = {
            {.id = 1, .pcm = pcm, .loop = true, .playing = musicPlaying},
            {.id = 2, .pcm = pcm, .loop = true, .playing = true, .isEffect = true},
            {.id = 3, .pcm = pcm, .loop = true, .playing = true, .isEffect = true},
            {.id = 4, .pcm = pcm, .playing = true, .isEffect = true, .removeWhenStopped = true},
        };
        currentSound = {1000, 1};
        EXPECT_TRUE(mix());
        const double musicAt = voice(1)->position;
        EXPECT_EQ(musicAt, musicPlaying ? 512.0 : 0.0);

        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        const std::string err = captureStderr([&] { handleHostEvent(e, loop, 0); });
        EXPECT_TRUE(loop.paused);
        EXPECT_NE(err.find("[log:fx] pause"), std::string::npos);
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(mix()) << "the mixer sounds while paused";
        ASSERT_NE(voice(1), nullptr);
        EXPECT_EQ(voice(1)->position, musicAt);
        EXPECT_EQ(voice(4), nullptr);  // the one-shot effect ended
        EXPECT_FALSE(sounds[1].active);

        e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        captureStderr([&] { handleHostEvent(e, loop, 0); });
        EXPECT_FALSE(loop.paused);
        EXPECT_EQ(voice(1)->playing, musicPlaying);
        EXPECT_EQ(voice(1)->position, musicAt);
        ASSERT_NE(voice(3), nullptr);
        EXPECT_TRUE(voice(3)->playing);  // the older looping effect is back
        EXPECT_TRUE(voice(2) == nullptr || !voice(2)->playing);  // the current effect stays stopped
        EXPECT_TRUE(mix());
    }
    sounds.clear();
    voices.clear();
    currentSound = {-1, -1};
}

TEST_F(InputLoop, LeavingOrResizingTheWindowReleasesAllWithoutPausing) {
    BOOT_LOOP_OR_RETURN();
    LoopState loop;
    for (Uint8 which : {SDL_WINDOWEVENT_LEAVE, SDL_WINDOWEVENT_RESIZED, SDL_WINDOWEVENT_SIZE_CHANGED,
                        SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_FOCUS_GAINED}) {
        SCOPED_TRACE(int(which));
        pressGameKey(kKeyHot2, true);
        pressGameKey(kKeyLeftDir, true);
        takeRecords();
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = which;
        handleHostEvent(e, loop, 0);
        const bool releases = which != SDL_WINDOWEVENT_EXPOSED && which != SDL_WINDOWEVENT_FOCUS_GAINED;
        EXPECT_EQ(takeRecords(), releases ? "u51 u60" : "");
        EXPECT_FALSE(loop.paused);
        releaseAllInput(0);
        takeRecords();
    }
}

// 100,000 events at once (SDL keeps at most its queue's worth): every turn still runs its frame,
// each turn handling a bounded share, until all are handled.
TEST_F(InputLoop, AFloodOfEventsStillGivesAFramePerTurn) {
    BOOT_LOOP_OR_RETURN();
    int pushed = 0;
    for (int i = 0; i < 100000; ++i) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = i % 1600;
        e.motion.xrel = 1;
        pushed += SDL_PushEvent(&e) == 1;
    }
    ASSERT_GT(pushed, 10000);
    int handled = 0, thisTurn = 0;
    std::vector<int> perTurn;
    frontendCalls.handleEvent = [&](const SDL_Event& e, LoopState& loop, s64 now) {
        ++handled;
        ++thisTurn;
        handleHostEvent(e, loop, now);
    };
    frontendCalls.chooseOverlay = [&] {
        perTurn.push_back(thisTurn);
        thisTurn = 0;
    };
    const std::string err = runTimed(1.5, "", 0);
    EXPECT_EQ(handled, pushed);
    ASSERT_FALSE(perTurn.empty());
    EXPECT_LE(*std::max_element(perTurn.begin(), perTurn.end()), 1024);
    EXPECT_GT(perTurn.size(), size_t(pushed / 1024));
    const std::vector<std::string> log = fixtureLines(err);
    const auto firstFrame = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("redraw", 0) == 0; });
    ASSERT_NE(firstFrame, log.end());
    EXPECT_LT(std::stoi(firstFrame->substr(9)), 100);
}

// The scripts through the real binary: pads and keys by frame in a headless run, the stick by
// game time in a timed one.
TEST(InputScripts, HeadlessPadsKeysAndTapsAct) {
    ScratchDir dir;
    const HostRun run = runVqhost(dir.path(), fixtureGameArgs("input_game") +
                                                  " --headless 11 --script "
                                                  "'1:pad:14:1;3:pad:14:0;4:key:61:2;6:tap:400:240;7:pad:100:1;9:pad:100:0'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> events;
    for (const auto& line : fixtureLines(run.err)) {
        if (line.rfind("event", 0) == 0) events.push_back(line);
    }
    const std::vector<std::string> expected = {
        "event 2 51 -1 dash=0",           // frame 1: the d-pad's right in field play
        "event 3 51 -1 dash=0",           // frame 3
        "event 2 61 -1 dash=-1",          // frame 4: a direction, with its dash reset
        "event 3 61 -1 dash=0",           // frame 6: held for two frames
        "event 80000001 400 240 dash=0",  // frame 6: the tap
        "event 2 61 -1 dash=-1",          // frame 7: the dash, the way the hero faces
        "event 3 61 -1 dash=0",
        "event 2 61 -1 dash=0",
        "event 80000003 400 240 dash=0",  // frame 8
        "event 3 61 -1 dash=0",           // frame 9: the dash's release
    };
    EXPECT_EQ(events, expected);
}

TEST(InputScripts, InjectedStickActsInATimedRun) {
    ScratchDir dir;
    const HostRun run = runVqhost(dir.path(), fixtureGameArgs("input_game") +
                                                  " --run-seconds 0.4 --inject '50:stick:20000:0;150:stick:-32768:32767;"
                                                  "250:stick:0:0'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> events;
    for (const auto& line : fixtureLines(run.err)) {
        if (line.rfind("event", 0) == 0) events.push_back(line);
    }
    const std::vector<std::string> expected = {
        "event 2 61 -1 dash=-1",                                                 // right
        "event 3 61 -1 dash=0",  "event 2 60 -1 dash=-1",                         // down-left: left, then
        "event 3 60 -1 dash=0",  "event 2 59 -1 dash=-1",                         // down as the newest
    };
    ASSERT_GE(events.size(), expected.size()) << run.err;
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 5), expected);
    // Then the ticks alternate the diagonal until the stick is let go.
    EXPECT_EQ(events.back().rfind("event 3 ", 0), 0u) << events.back();
}

}  // namespace
