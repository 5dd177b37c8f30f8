#pragma once
// Inside the software rasteriser: one screen triangle after set-up, handed to the per-pixel
// path or to the span path, and the helpers both share.
#include <algorithm>

#include "gl/internal.h"

// One clockwise screen triangle, clipped to the framebuffer and scissor box. Edge i is the edge
// opposite vertex i: 0 = B->C, 1 = C->A, 2 = A->B; its value at a pixel centre, in 1/256 square
// pixels, is positive inside.
struct TriangleSetup {
    ScreenVertex v[3];
    s64 area = 0;
    s64 x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // x1, y1 exclusive
    s64 edge[3] = {};                     // at the centre of pixel (x0, y0)
    s64 stepX[3] = {};                    // one pixel right
    s64 stepY[3] = {};                    // one row down
    s64 bias[3] = {};                     // 0 on top and left edges, 1 elsewhere
    const TextureObject* texture = nullptr;
    bool bilinear = false;
};

// The covered pixels [left, right) of row y of a triangle whose edge values at the centre of
// pixel (x0, y0) are edge[], stepping by stepX[] per pixel and stepY[] per row: the pixels
// where every edge value reaches its bias. False when the row has none. At most three integer
// divisions, instead of a test at every pixel of the row.
inline bool coveredSpan(const s64* edge, const s64* stepX, const s64* stepY, const s64* bias, s64 x0, s64 x1,
                        s64 y0, s64 y, s64& left, s64& right) {
    left = x0;
    right = x1;
    for (int i = 0; i < 3; ++i) {
        const s64 e = edge[i] + stepY[i] * (y - y0) - bias[i];
        const s64 sigma = stepX[i];
        if (sigma > 0) {
            if (e < 0) left = std::max(left, x0 + (-e + sigma - 1) / sigma);
        } else if (sigma == 0) {
            if (e < 0) return false;
        } else {
            if (e < 0) return false;
            right = std::min(right, x0 + e / -sigma + 1);
        }
        if (right <= left) return false;
    }
    return true;
}

// Blend class of the current blend state: 0 replace, 1 alpha, 2 premultiplied alpha,
// 3 additive alpha, 4 additive; -1 when only the per-pixel path can do it.
int classifyBlend();

void drawSlowTriangle(const TriangleSetup& t);
void drawFastTriangle(const TriangleSetup& t);

// A texel index reduced by the wrap mode: GL_REPEAT wraps around, anything else clamps.
inline s64 wrapIndex(s64 i, s64 size, u32 wrap) {
    if (i >= 0 && i < size) return i;
    if (wrap == glc::kRepeat) {
        const s64 m = i % size;
        return m < 0 ? m + size : m;
    }
    return i < 0 ? 0 : (i >= size ? size - 1 : i);
}

// Floating-point values as 64-bit integers without undefined conversions: NaN gives 0, the
// rest saturates at +-limit.
inline s64 clampToInt64(double v, double limit) {
    if (!(v == v)) return 0;
    if (v >= limit) return s64(limit);
    if (v <= -limit) return -s64(limit);
    return s64(v);
}

// The number of bands a large fast triangle is cut into: the processors of the process's
// affinity mask, at least 1 and at most 8, unless a test or benchmark chose another count (0
// goes back to the processors' count).
int rasterThreads();
void overrideRasterThreads(int count);
// Makes the next count starts of a band worker thread fail, as when the system has no threads
// to give.
void failBandThreadStartsForTesting(int count);
// While hold is set, band workers never take a block, as on a machine too busy to run them:
// the calling thread draws every block.
void holdBandWorkersForTesting(bool hold);
// The band worker threads alive now, asleep or not.
int bandWorkersRunningForTesting();
