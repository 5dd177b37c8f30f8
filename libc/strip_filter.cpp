// The frame-row filter. During field play the game leaves stray effect pixels in rows 220 and
// 221 of its frame picture (just above the bottom bar); it copies those rows with one 768-byte
// memcpy each. A pixel that changes keeps showing its previous value until the game's value
// returns to it, unless the row is redrawn (many pixels change at once) or field play ends,
// in which case everything passes for a while.
#include "libc/strip_filter.h"

#include <cstring>

StripFilter stripFilter;

void applyStripFilter(u32 dst, size_t n, u8* bytes) {
    if (!stripFilterWants(dst, n)) return;
    StripFilter& f = stripFilter;
    const int slot = int((dst - f.frameBase) / 1024) - 220;

    u16 fresh[kStripPixels];
    std::memcpy(fresh, bytes, sizeof fresh);  // little-endian host: the guest's 16-bit words
    u16* snap = f.snapshot[slot];

    if (!f.haveSnapshot[slot]) {
        std::memcpy(snap, fresh, sizeof fresh);
        f.haveSnapshot[slot] = true;
        return;
    }

    bool acceptAll = !f.active || f.now < f.acceptUntil;
    u32 changed = 0;
    for (u32 i = 0; i < kStripPixels; ++i) changed += fresh[i] != snap[i];
    if (changed >= kStripRedrawPixels) {
        f.acceptUntil = f.now + kStripAcceptMs;
        acceptAll = true;
    }

    u8* held = f.held[slot];
    u16* heldValue = f.heldValue[slot];
    u16 shown[kStripPixels];
    for (u32 i = 0; i < kStripPixels; ++i) {
        const u16 o = fresh[i], t = snap[i];
        u16 out = o;
        if (o == t) {
            if (held[i]) {
                if (acceptAll)
                    held[i] = 0;
                else
                    out = heldValue[i];
            }
        } else if (acceptAll) {
            held[i] = 0;
        } else if (held[i]) {
            if (o == heldValue[i])
                held[i] = 0;
            else
                out = heldValue[i];
        } else {
            heldValue[i] = t;
            held[i] = 1;
            out = t;
        }
        snap[i] = o;  // the snapshot always follows the game's raw values
        shown[i] = out;
    }
    std::memcpy(bytes, shown, sizeof shown);
}
