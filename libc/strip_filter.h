#pragma once
// The memcpy frame-row filter's state. The texture upload records frameBase, the frame driver
// writes active/now/acceptUntil once per frame, and the memcpy handler applies the filter.
#include "host/types.h"

struct StripFilter {
    u32 frameBase = 0;
    bool active = false;
    s64 now = 0;
    s64 acceptUntil = 0;
    bool haveSnapshot[2] = {false, false};
    u16 snapshot[2][384] = {};
    u8 held[2][384] = {};
    u16 heldValue[2][384] = {};
};

extern StripFilter stripFilter;
