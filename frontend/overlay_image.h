#pragma once
// A picture the host draws over the game's frame (button hints, the title badge), and the one
// chosen for the frame about to be presented. The presenters and every screenshot read it.
#include <vector>

#include "host/types.h"

struct OverlayImage {
    s32 width = 0;
    s32 height = 0;
    // Content key: a presenter that keeps the picture in a texture uploads it again when the
    // key changes. -1: never built.
    s32 id = -1;
    // Top-left corner in framebuffer pixels.
    s32 x = 0;
    s32 y = 0;
    // width x height pixels, row 0 at the top, 0xAABBGGRR with straight alpha.
    std::vector<u32> pixels;
};

// Set once per frame by the overlay choice; null when nothing is drawn over the frame.
extern const OverlayImage* currentOverlay;
