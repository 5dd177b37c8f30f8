#pragma once
// The host as its own test bench: the headless loop with its frame-numbered input script, the
// time-stamped event script of interactive runs, frame dumps, statistics and the VQ_ probes.
#include <string>
#include <vector>

#include "host/types.h"

// One touch or key of --script.
struct ScriptEvent {
    s32 frame = 0;
    bool isKey = false;
    s32 a = 0;
    s32 b = 0;
};
// One controller button of --script (pressed when b is not 0).
struct PadScriptEvent {
    s32 frame = 0;
    s32 button = 0;
    s32 b = 0;
};
struct InputScript {
    std::vector<ScriptEvent> events;
    std::vector<PadScriptEvent> pads;
};

// One event of --inject, fired once when the game time reaches time.
enum class InjectKind : s32 { Tap = 0, Key = 1, Shot = 2, Stall = 3, KeyDown = 4, KeyUp = 5, Stick = 6 };
struct InjectEvent {
    s64 time = 0;
    InjectKind kind = InjectKind::Tap;
    s32 a = 0;
    s32 b = 0;
    bool fired = false;
};

// "frame:word:a:b" tokens separated by ';'. Tokens with fewer than three fields are skipped.
InputScript parseScript(const std::string& text);
// "ms:word:a:b" tokens separated by ';'. A key, kd or ku token whose value is no SDL scancode
// does not parse and is skipped like any other such token.
std::vector<InjectEvent> parseInject(const std::string& text);
// Carries out one injected event (pushes SDL events, writes a shot, stalls or moves the stick).
// A stall lasts at most msLeftInRun, the game time left before the run ends (negative: no end).
void fireInjectEvent(const InjectEvent& event, s64 msLeftInRun = -1);

// Headless frames take this much game time each.
constexpr s64 kHeadlessFrameMs = 16;

// Writes the current frame as a PNG; false when it could not be written.
bool saveFramePng(const std::string& path);

// Runs --headless frames, prints the statistics and returns the exit code (0).
int runHeadless();
