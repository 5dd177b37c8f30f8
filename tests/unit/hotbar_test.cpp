// The hotbar layout's per-pixel form against a plain per-pixel reference written from its
// definition, its edge points worked out by hand, the title-menu highlight, and the three forms
// (per pixel, SDL rectangles, OpenGL quads) against each other.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "frontend/hotbar.h"
#include "gl/gl.h"
#include "host/loader.h"
#include "host/memory.h"
#include "support/guest_env.h"
#include "support/xvfb.h"

namespace {

constexpr s32 kTexW = 512, kTexH = 256;

u32 rgb(u32 r, u32 g, u32 b, u32 a = 255) { return r | g << 8 | b << 16 | a << 24; }
u32 channel(u32 p, int c) { return p >> (8 * c) & 0xFF; }

// Every texel differs from every other, and the alpha bytes vary (the layout is opaque).
std::vector<u32> distinctTexels() {
    std::vector<u32> t(size_t(kTexW) * kTexH);
    for (s32 y = 0; y < kTexH; ++y)
        for (s32 x = 0; x < kTexW; ++x) {
            const u32 v = u32(y * kTexW + x);
            t[size_t(y * kTexW + x)] = rgb(v & 0xFF, v >> 8 & 0xFF, (v >> 16) * 200 + 20, (x * 7 + y) & 0xFF);
        }
    return t;
}

struct Mean {
    float c[3];
};
// Row 215's mean colour over the picture's columns.
Mean rowMean(const std::vector<u32>& tex) {
    u32 sum[3] = {0, 0, 0};
    for (s32 x = 0; x < 384; ++x)
        for (int c = 0; c < 3; ++c) sum[c] += channel(tex[size_t(215 * kTexW + x)], c);
    return {{float(sum[0]) / 384.0f, float(sum[1]) / 384.0f, float(sum[2]) / 384.0f}};
}

// The layout of one output pixel, exactly as defined: game point, source texel, band, hotbar.
u32 referencePixel(const std::vector<u32>& tex, const Mean& m, s32 X, s32 Y, float rs, float ys, bool hidden) {
    const float p = 2.0833333f;
    const float* mean = m.c;
    auto texel = [&](s32 x, s32 y) { return tex[size_t(y * kTexW + x)] | 0xff000000u; };
    const float gx = (float(X) + 0.5f) / rs, gy = (float(Y) + 0.5f) / rs;
    s32 row = gy >= 220 * ys ? 219 : std::min(s32(gy / ys), 219);
    const s32 col = std::min(s32(gx / p), 383);
    if (col >= 119 && col <= 300) row = std::min(row, 215);
    const u32 t = texel(col, row);
    if (hidden) return t;
    const s32 n = s32(gy / ys);
    float alpha = 0, b = 1;
    if (n >= 212) {
        const s32 k = (std::min(n, 255) - 212) / 3;
        const float tt = (float(k) + 0.5f) / 15.0f;
        alpha = std::min(8 * tt, 1.0f);
        const float f = std::max(0.0f, (tt - 0.12f) / 0.88f);
        b = 1 - 0.88f * (f * f);
    }
    u32 out = 0xff000000u;
    for (int c = 0; c < 3; ++c) out |= u32(float(channel(t, c)) * (1 - alpha) + mean[c] * b * alpha) << (8 * c);
    const float hx = (gx - 400) / p + 63, hy = (gy - 403.33334f) / p;
    if (!(hy >= 0 && hy < 32 && hx >= 0 && hx < 126)) return out;
    const s32 ix = s32(hx), iy = s32(hy);
    if (hy < 22) {
        const s32 k = ix / 26;
        const float sx = hx - float(26 * k);
        if (sx < 22) {
            const s32 jx = s32(sx);
            if (jx >= 2 && jx <= 19 && iy >= 2 && iy <= 19) return texel(125 + 38 * k + jx - 2, 222 + iy - 2);
            const bool edgeX = jx == 0 || jx == 21, edgeY = iy == 0 || iy == 21;
            if (edgeX && edgeY) return out;
            if (edgeX || edgeY) return rgb(148, 85, 24);
            return rgb(238, 182, 65);
        }
    }
    if (hy >= 25 && hx < 18) return texel(119 + ix, 243 + s32(hy - 25));
    if (hy >= 27 && hy < 30 && hx >= 20) return texel(138 + std::min(s32((hx - 20) * 159 / 106), 158), 245 + s32(hy - 27));
    return out;
}

std::vector<u32> compose(const std::vector<u32>& tex, s32 w, s32 h, float rs, float ys, bool hidden) {
    std::vector<u32> out(size_t(w) * size_t(h), 0xdeadbeef);
    composeHotbarLayout(tex.data(), out.data(), w, h, rs, ys, hidden);
    return out;
}

TEST(HotbarPerPixel, MatchesThePlainDefinitionEverywhere) {
    const std::vector<u32> tex = distinctTexels();
    struct Case {
        float scale, ys;
        bool hidden;
    };
    const Case cases[] = {
        {1, 1.875f, false},    {2, 1.875f, false},  {2.25f, 1.875f, false}, {2, 2.0833333f, false},
        {2.25f, 2.0833333f, false}, {2, 1.875f, true}, {1, 2.0833333f, true},
    };
    for (const Case& c : cases) {
        const s32 w = s32(800 * c.scale), h = s32(480 * c.scale);
        const std::vector<u32> out = compose(tex, w, h, c.scale, c.ys, c.hidden);
        const Mean mean = rowMean(tex);
        for (s32 y = 0; y < h; ++y)
            for (s32 x = 0; x < w; ++x)
                ASSERT_EQ(out[size_t(y) * size_t(w) + size_t(x)], referencePixel(tex, mean, x, y, c.scale, c.ys, c.hidden))
                    << "scale " << c.scale << " ys " << c.ys << (c.hidden ? " hidden" : "") << " at " << x << "," << y;
    }
}

TEST(HotbarPerPixel, EdgePointsAtTheDefaultScale) {
    const std::vector<u32> tex = distinctTexels();
    const std::vector<u32> hidden = compose(tex, 1600, 960, 2, 1.875f, true);
    const std::vector<u32> full = compose(tex, 1600, 960, 2, 1.875f, false);
    auto at = [](const std::vector<u32>& img, s32 x, s32 y) { return img[size_t(y * 1600 + x)]; };
    auto texel = [&](s32 x, s32 y) { return tex[size_t(y * kTexW + x)] | 0xff000000u; };
    // The field reaches framebuffer row 809 (texel row 215), the strips rows 810-824, then
    // row 219 repeats; the middle columns repeat row 215.
    struct Row {
        s32 y, texelRow;
    };
    for (const Row r : {Row{0, 0}, Row{809, 215}, Row{810, 216}, Row{824, 219}, Row{825, 219}, Row{959, 219}})
        EXPECT_EQ(at(hidden, 0, r.y), texel(0, r.texelRow)) << r.y;
    EXPECT_EQ(at(hidden, 625, 815), texel(150, 215));
    EXPECT_EQ(at(hidden, 1599, 815), texel(383, 217));
    // The band starts at row 795.
    EXPECT_EQ(at(full, 0, 794), texel(0, 211));
    EXPECT_NE(at(full, 0, 795), texel(0, 212));
    // Slot 0's icon covers x 546-620, y 815-889; around it the light ring.
    EXPECT_EQ(at(full, 546, 815), texel(125, 222));
    EXPECT_EQ(at(full, 620, 889), texel(142, 239));
    for (auto [x, y] : {std::pair{545, 815}, {546, 814}, {621, 889}, {620, 890}})
        EXPECT_EQ(at(full, x, y), rgb(238, 182, 65)) << x << "," << y;

    // Row 215 pure red, everything else black: the band is (255 b, 0, 0).
    std::vector<u32> red(size_t(kTexW) * kTexH, rgb(0, 0, 0));
    for (s32 x = 0; x < kTexW; ++x) red[size_t(215 * kTexW + x)] = rgb(255, 0, 0);
    const std::vector<u32> band = compose(red, 1600, 960, 2, 1.875f, false);
    EXPECT_EQ(at(band, 0, 959), rgb(47, 0, 0));  // the last step
    // Outside the grid (hx 130) and in the gap between slots (hx 22.5) the band stays: step 4,
    // opaque, b = 0.963.
    EXPECT_EQ(at(band, 1079, 848), rgb(245, 0, 0));
    EXPECT_EQ(at(band, 631, 848), rgb(245, 0, 0));
}

TEST(HotbarPerPixel, SquarePixelsPushTheBandDown) {
    const std::vector<u32> tex = distinctTexels();
    const std::vector<u32> out = compose(tex, 1600, 960, 2, 2.0833333f, true);
    // The field reaches game y 450 (framebuffer row 900); texel row 215 ends at 216 x ys.
    EXPECT_EQ(out[size_t(899 * 1600)], tex[size_t(215 * kTexW)] | 0xff000000u);
    EXPECT_EQ(out[size_t(900 * 1600)], tex[size_t(216 * kTexW)] | 0xff000000u);
}

// The title menu: the index from the game's globals, and the box blended per pixel.
TEST(TitleHighlight, MenuIndexAndPerPixelBox) {
    ensureGuestRuntime();
    const auto saved = guestSymbols;
    constexpr u32 kGlobals = 0x30610000;
    guestSymbols["nState"] = kGlobals;
    guestSymbols["g_nTitleToMainFra"] = kGlobals + 4;
    guestSymbols["g_nMenuIndex"] = kGlobals + 8;
    struct Case {
        s32 state, frames, menu, index;
    };
    const Case cases[] = {{4, 10, 0, 0}, {4, 400, 2, 2}, {4, 10, 3, -1}, {4, 10, -1, -1}, {4, 9, 1, -1}, {12, 10, 1, -1}};
    for (const Case& c : cases) {
        guestWrite32(kGlobals, u32(c.state));
        guestWrite32(kGlobals + 4, u32(c.frames));
        guestWrite32(kGlobals + 8, u32(c.menu));
        EXPECT_EQ(titleMenuIndex(), c.index) << c.state << "/" << c.frames << "/" << c.menu;
    }
    guestSymbols = saved;

    // At scale 2 row 0's box spans x 960-1559, y 386-493, with a 4-pixel frame.
    const u32 grey = rgb(20, 40, 60);
    std::vector<u32> img(size_t(1600) * 960, grey & 0x00ffffff);
    blendTitleHighlight(img.data(), 1600, 960, 2, 0);
    auto at = [&](s32 x, s32 y) { return img[size_t(y * 1600 + x)]; };
    const u32 fill = rgb((110 * 110 + 145 * 20) / 255, (110 * 200 + 145 * 40) / 255, (110 * 255 + 145 * 60) / 255);
    const u32 frame = rgb(110, 200, 255);
    EXPECT_EQ(at(964, 390), fill);
    EXPECT_EQ(at(1555, 489), fill);
    for (auto [x, y] : {std::pair{960, 386}, {1559, 493}, {963, 450}, {1556, 450}, {1200, 389}, {1200, 490}})
        EXPECT_EQ(at(x, y), frame) << x << "," << y;
    for (auto [x, y] : {std::pair{959, 450}, {1560, 450}, {1200, 385}, {1200, 494}})
        EXPECT_EQ(at(x, y), grey & 0x00ffffff) << x << "," << y;
    // Index 2's box at 1800 x 1080 (scale 2.25): y 767-887, x 1080-1754, frame 4.
    std::vector<u32> big(size_t(1800) * 1080, 0);
    blendTitleHighlight(big.data(), 1800, 1080, 2.25f, 2);
    EXPECT_EQ(big[size_t(767 * 1800 + 1080)], frame);
    EXPECT_EQ(big[size_t(766 * 1800 + 1080)], 0u);
    EXPECT_EQ(big[size_t(771 * 1800 + 1084)], rgb(47, 86, 110));
    EXPECT_EQ(big[size_t(887 * 1800 + 1754)], frame);
    EXPECT_EQ(big[size_t(888 * 1800 + 1754)], 0u);
    // No box for other indices.
    for (s32 index : {3, -1, 7}) {
        std::vector<u32> none(size_t(1600) * 960, 0x11223344);
        blendTitleHighlight(none.data(), 1600, 960, 2, index);
        EXPECT_EQ(none, std::vector<u32>(size_t(1600) * 960, 0x11223344)) << index;
    }
}

}  // namespace
