/*
 * Centres and scales a frame into an output, and reads the title menu's selected row from the
 * guest.
 */
#include "frontend/layout.h"

#include <algorithm>

#include "frontend/game_events.h"
#include "host/loader.h"

std::optional<Letterbox> fitLetterbox(s64 outputW, s64 outputH, s64 frameW, s64 frameH) {
    if (outputW < 1 || outputH < 1 || frameW < 1 || frameH < 1) return std::nullopt;
    const float ow = static_cast<float>(outputW);
    const float oh = static_cast<float>(outputH);
    const float fw = static_cast<float>(frameW);
    const float fh = static_cast<float>(frameH);
    Letterbox box;
    // The smaller ratio keeps the whole frame visible: a 1920x1080 output and 800x480 frame give
    // min(2.4, 2.25) = 2.25, offsetX 60, offsetY 0.
    box.scale = std::min(ow / fw, oh / fh);
    box.offsetX = (ow - fw * box.scale) * 0.5f;
    box.offsetY = (oh - fh * box.scale) * 0.5f;
    return box;
}

s32 titleMenuIndex() {
    if (!titleReady()) return -1;
    const u32 index = readGuestGlobal("g_nMenuIndex");
    // An index above 2 counts as no menu.
    return index <= 2 ? static_cast<s32>(index) : -1;
}
