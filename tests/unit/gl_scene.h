#pragma once
// A small scene drawn through the guest-facing GL calls: sprites with alpha and additive
// blending, a repeating checkerboard, text from an alpha font texture, Gouraud shading, a
// perspective quad, lines and a scissored clear. The golden picture test and the comparison of
// the two back ends draw it.
#include <cmath>

#include "gl_test_support.h"

class GlSceneFixture : public GlFixture {
protected:
    static constexpr u32 kArrays = kGlScratch + 0x40000;
    static constexpr u32 kImage = kGlScratch + 0x50000;

    // Positions in guest units (100 x 60, y down) with optional texture coordinates and
    // colours, drawn with one glDrawArrays call.
    struct V {
        float x, y, s = 0, t = 0;
        u8 r = 255, g = 255, b = 255, a = 255;
    };
    void draw(u32 mode, const std::vector<V>& vs, bool texCoords, bool colors) {
        const u32 pos = kArrays, tex = kArrays + 0x2000, col = kArrays + 0x4000;
        for (size_t i = 0; i < vs.size(); ++i) {
            writeFloats(pos + 8 * u32(i), {vs[i].x, vs[i].y});
            writeFloats(tex + 8 * u32(i), {vs[i].s, vs[i].t});
            writeBytes(col + 4 * u32(i), {vs[i].r, vs[i].g, vs[i].b, vs[i].a});
        }
        callGl("glVertexPointer", {2, glc::kFloat, 0, pos});
        callGl("glTexCoordPointer", {2, glc::kFloat, 0, tex});
        callGl("glColorPointer", {4, glc::kUnsignedByte, 0, col});
        callGl(texCoords ? "glEnableClientState" : "glDisableClientState", {glc::kTextureCoordArray});
        callGl(colors ? "glEnableClientState" : "glDisableClientState", {glc::kColorArray});
        callGl("glDrawArrays", {mode, 0, u32(vs.size())});
    }
    void quad(float x, float y, float w, float h, float s0 = 0, float t0 = 0, float s1 = 1, float t1 = 1) {
        draw(glc::kTriangleStrip, {{x, y, s0, t0}, {x + w, y, s1, t0}, {x, y + h, s0, t1}, {x + w, y + h, s1, t1}},
             true, false);
    }
    void upload(u32 name, s32 w, s32 h, u32 format, u32 type, const std::vector<u8>& bytes, u32 filter) {
        writeBytes(kImage, bytes);
        callGl("glBindTexture", {glc::kTexture2D, name});
        callGl("glTexImage2D", {glc::kTexture2D, 0, format, u32(w), u32(h), 0, format, type, kImage});
        callGl("glTexParameteri", {glc::kTexture2D, glc::kTextureMagFilter, filter});
    }
    void blend(bool on, u32 src = glc::kOne, u32 dst = glc::kZero) {
        callGl(on ? "glEnable" : "glDisable", {glc::kBlend});
        callGl("glBlendFunc", {src, dst});
    }
    void color(float r, float g, float b, float a) { callGl("glColor4x", {fixed(r), fixed(g), fixed(b), fixed(a)}); }

    // A fresh state over a (100 x scale) x (60 x scale) framebuffer: guest units to clip space
    // with y down, the vertex array on.
    void beginScene(int scale) {
        renderScale = float(scale);
        nearestOnly = false;
        useFramebuffer(100 * scale, 60 * scale);
        callGl("glViewport", {0, 0, 100, 60});
        callGl("glScissor", {0, 0, 100, 60});
        // Guest units to clip space, y down.
        const float ortho[16] = {2.0f / 100, 0, 0, 0, 0, -2.0f / 60, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
        for (int i = 0; i < 16; ++i) writeFloats(kArrays + 0x6000 + 4 * u32(i), {ortho[i]});
        callGl("glMatrixMode", {glc::kProjection});
        callGl("glLoadMatrixf", {kArrays + 0x6000});
        callGl("glMatrixMode", {glc::kModelview});
        callGl("glLoadIdentity", {});
        if (sceneShift != 0) {
            const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, sceneShift, sceneShift, 0, 1};
            for (int i = 0; i < 16; ++i) writeFloats(kArrays + 0x6040 + 4 * u32(i), {shift[i]});
            callGl("glLoadMatrixf", {kArrays + 0x6040});
        }
        callGl("glEnableClientState", {glc::kVertexArray});
    }
    // Moves everything drawn after beginScene by this many guest units right and down.
    float sceneShift = 0;

    // The scene at scale guest units to the pixel (2: 200 x 120 pixels).
    void drawScene(int scale = 2) {
        beginScene(scale);
        callGl("glClearColor", {floatBits(0.1f), floatBits(0.15f), floatBits(0.3f), floatBits(1)});
        callGl("glClear", {glc::kColorBufferBit});

        // A Gouraud-shaded band across the top.
        draw(glc::kTriangleStrip,
             {{0, 0, 0, 0, 255, 40, 40, 255}, {100, 0, 0, 0, 40, 40, 255, 255}, {0, 14, 0, 0, 20, 20, 60, 255},
              {100, 14, 0, 0, 60, 200, 60, 255}},
             false, true);

        // A repeating 8x8 RGB565 checkerboard, nearest, modulated by a tint.
        std::vector<u8> checker;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const u16 v = ((x / 2 + y / 2) & 1) ? 0xFFFF : 0x4208;
                checker.push_back(u8(v));
                checker.push_back(u8(v >> 8));
            }
        upload(1, 8, 8, glc::kRgb, glc::kUnsignedShort565, checker, glc::kNearest);
        callGl("glEnable", {glc::kTexture2D});
        callGl("glTexEnvx", {0x2300, glc::kTextureEnvMode, glc::kModulate});
        color(0.8f, 0.9f, 1.0f, 1.0f);
        quad(4, 16, 40, 24, 0, 0, 2.5f, 1.5f);

        // A soft round 16x16 sprite: white with alpha falling off towards the rim.
        std::vector<u8> sprite;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const float d = std::hypot(float(x) - 7.5f, float(y) - 7.5f) / 8.0f;
                const u8 a = d >= 1 ? 0 : u8(255 * (1 - d * d));
                sprite.insert(sprite.end(), {255, u8(200 + x * 3), u8(160 + y * 5), a});
            }
        upload(2, 16, 16, glc::kRgba, glc::kUnsignedByte, sprite, glc::kNearest);
        blend(true, glc::kSrcAlpha, glc::kOneMinusSrcAlpha);
        for (int i = 0; i < 10; ++i) {
            color(1.0f, 0.3f + 0.07f * float(i), 0.2f, i % 3 == 0 ? 1.0f : 0.7f);
            quad(46 + float(i % 5) * 9.5f, 17 + float(i / 5) * 10.25f, 8, 8);
        }
        // Additive glow, magnified with bilinear filtering.
        callGl("glTexParameteri", {glc::kTexture2D, glc::kTextureMagFilter, glc::kLinear});
        blend(true, glc::kSrcAlpha, glc::kOne);
        color(0.3f, 0.6f, 1.0f, 0.8f);
        quad(70, 30, 20, 20);
        blend(true, glc::kOne, glc::kOne);
        color(1, 1, 1, 1);
        callGl("glTexEnvx", {0x2300, glc::kTextureEnvMode, glc::kReplace});
        quad(84, 40, 12, 12);

        // Text: 5x7 glyphs in an alpha texture, tinted yellow.
        const u8 glyphs[4][7] = {
            {0x11, 0x11, 0x11, 0x11, 0x0A, 0x0A, 0x04},  // V
            {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},  // Q
            {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // space
            {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
        };
        std::vector<u8> font;  // 24 x 8, rows padded to 4 bytes already
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 24; ++x) {
                const int g = x / 6, col = x % 6;
                const bool on = y < 7 && col < 5 && ((glyphs[g][y] >> (4 - col)) & 1);
                font.push_back(on ? 255 : 0);
            }
        upload(3, 24, 8, glc::kAlpha, glc::kUnsignedByte, font, glc::kNearest);
        callGl("glTexEnvf", {0x2300, glc::kTextureEnvMode, floatBits(8448.0f)});  // GL_MODULATE
        blend(true, glc::kSrcAlpha, glc::kOneMinusSrcAlpha);
        color(1.0f, 0.9f, 0.2f, 1.0f);
        for (int i = 0; i < 4; ++i) quad(6 + 7.5f * float(i), 44, 6, 8, float(i) / 4, 0, float(i + 1) / 4, 1);

        // A quad in perspective: the right side three times as far away.
        callGl("glBindTexture", {glc::kTexture2D, 1});
        callGl("glTexEnvx", {0x2300, glc::kTextureEnvMode, glc::kReplace});
        blend(false);
        const float w = 3;
        const float persp[16] = {34, 42, 0, 1, 48 * w, 40 * w, 0, w, 34, 58, 0, 1, 48 * w, 54 * w, 0, w};
        for (int i = 0; i < 16; ++i) writeFloats(kArrays + 0x7000 + 4 * u32(i), {persp[i]});
        writeFloats(kArrays + 0x7100, {0, 0, 4, 0, 0, 2, 4, 2});
        callGl("glVertexPointer", {4, glc::kFloat, 0, kArrays + 0x7000});
        callGl("glTexCoordPointer", {2, glc::kFloat, 0, kArrays + 0x7100});
        callGl("glEnableClientState", {glc::kTextureCoordArray});
        callGl("glDisableClientState", {glc::kColorArray});
        callGl("glDrawArrays", {glc::kTriangleStrip, 0, 4});

        // An outline with a line loop, untextured.
        callGl("glDisable", {glc::kTexture2D});
        color(1, 1, 1, 1);
        draw(glc::kLineLoop, {{2, 2}, {98, 2}, {98, 58}, {2, 58}}, false, false);
        draw(glc::kLines, {{55, 40}, {68, 57}}, false, false);

        // A scissored clear punches a box.
        callGl("glEnable", {glc::kScissorTest});
        callGl("glScissor", {88, 4, 8, 6});  // GL rows from the bottom
        callGl("glClearColorx", {0, fixed(0.5f), 0, fixed(1)});
        callGl("glClear", {glc::kColorBufferBit});
        callGl("glDisable", {glc::kScissorTest});
    }
};
