#pragma once
// The game's Java side as the library expects it: the objects handed to the native Init, and
// one game frame per runGameFrame (clock cell, input, due timers through Render, ReDraw).
#include <functional>
#include <string>

#include "host/types.h"

// The JNIEnv pointer every native receives first.
constexpr u32 kJniEnvAddress = 0x21001000;
constexpr const char* kNativePrefix = "Java_com_tarnix_velkin_WrapperManager_native";

// Handle of the WrapperManager class object passed to every native (0 before Init).
extern u32 wrapperClass;
// True while the game is in field play, as seen once per frame.
extern bool inGameplay;
// Called around each timer's Render; empty ones are skipped.
extern std::function<void()> preRenderHook;
extern std::function<void()> postRenderHook;

// Most Render calls one slot may get within one frame. A timer that re-arms itself for a time
// not later than the frame time fires again at once; past this bound it waits for the next frame
// instead of holding the frame forever.
constexpr int kMaxRefiresPerSlot = 64;

// Guest address of the native named kNativePrefix + name, looked up anew on every call; a
// missing export ends the run ("missing export ...").
u32 nativeExport(const std::string& name);

// Creates the WrapperManager class and the three arrays and calls the native Init with them.
void callNativeInit();
// One game frame at game time nowMs.
void runGameFrame(s64 nowMs);
void callNativePause();
void callNativeResume();
// On the phone a game is always paused before its process ends, and it saves there: the end of
// an interactive or timed run calls Pause once, unless a loss of focus paused the game already.
// A library without Pause is not asked (a loss of focus would still find it missing).
void pauseGameForRunEnd(bool pausedByFocus);
