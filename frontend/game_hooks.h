#pragma once
// The host's three predicates on game functions, hooked at boot: the on-screen keys, one
// title-screen image, and the switch into the online state.
#include "host/types.h"

// Whether the game's on-screen keys are hidden. Initially true; the interactive loop sets it
// once per frame to !(touchUi || mouseUsedLast). Headless runs keep it true.
extern bool hideTouchControls;

constexpr u32 kMoreGamesImage = 2386;
constexpr u32 kTitleState = 4;
constexpr u32 kOnlineState = 8;

// DrawViewGameVirtualKey: skipped while hideTouchControls is set.
bool hideVirtualKeysHook();
// DrawManagerImage(image): skipped for the "more games" image while the game's nState is 4.
bool hideMoreGamesImageHook();
// SetCurrentState(state): the online state 8 is never entered.
bool blockOnlineStateHook();
