#pragma once
// The memcpy frame-row filter's state. The texture upload records frameBase, the frame driver
// writes active/now/acceptUntil once per frame, and the memcpy handler applies the filter.
#include <cstddef>

#include "host/config.h"
#include "host/types.h"

// One copy into the frame picture: 384 RGB565 pixels at the start of a row.
constexpr u32 kStripCopyBytes = 768;
constexpr u32 kStripPixels = 384;
// Rows 220 and 221 of the 512x256 picture (1024 bytes per row).
constexpr u32 kStripRowOffset = 220 * 1024;
// A large change (this many pixels or more differ from the row's previous copy) is a redraw
// and opens a pass-through window of this many milliseconds of game time.
constexpr u32 kStripRedrawPixels = 101;
constexpr s64 kStripAcceptMs = 1500;

struct StripFilter {
    u32 frameBase = 0;
    bool active = false;
    s64 now = 0;
    s64 acceptUntil = 0;
    bool haveSnapshot[2] = {false, false};
    u16 snapshot[2][kStripPixels] = {};
    u8 held[2][kStripPixels] = {};
    u16 heldValue[2][kStripPixels] = {};
};

extern StripFilter stripFilter;

// The filter step of a guest memcpy/memmove of n bytes to dst whose source bytes are in bytes:
// may replace pixels of a copy into rows 220/221 of the frame picture with the values the row
// showed before. Every other copy passes untouched and leaves the state alone.
void applyStripFilter(u32 dst, size_t n, u8* bytes);
// True when a copy of n bytes to dst is one the filter looks at (cheap; memcpy's hot path).
inline bool stripFilterWants(u32 dst, size_t n) {
    if (n != kStripCopyBytes || noStripFix || stripFilter.frameBase == 0 || dst < stripFilter.frameBase) return false;
    return ((dst - stripFilter.frameBase) & ~0x400u) == kStripRowOffset;
}
