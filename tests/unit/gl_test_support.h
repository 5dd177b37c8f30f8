#pragma once
// Shared by the GL tests: a clean GL state over a framebuffer of a chosen size, guest calls of
// the registered GL handlers, and small builders for vertices and textures.
#include <gtest/gtest.h>

#include <bit>
#include <initializer_list>
#include <string>
#include <vector>

#include "gl/band_workers.h"
#include "gl/gl.h"
#include "gl/internal.h"
#include "gl/raster.h"
#include "host/config.h"
#include "host/cpu.h"
#include "host/dispatch.h"
#include "host/memory.h"
#include "host/registration.h"
#include "support/guest_env.h"

// Guest memory the GL tests use for client arrays, index lists and pixels.
constexpr u32 kGlScratch = 0x48000000;

inline u32 floatBits(float f) { return std::bit_cast<u32>(f); }
inline u32 fixed(float f) { return u32(s32(f * 65536.0f)); }

// Calls the handler registered under name as the guest would: arguments in r0-r3, the rest
// in stack words.
inline void callGl(const std::string& name, std::initializer_list<u32> args) {
    ASSERT_TRUE(importHandlers.count(name)) << name;
    callHandler(name, std::vector<u32>(args));
}

inline void writeFloats(u32 addr, std::initializer_list<float> values) {
    for (float v : values) {
        guestWrite32(addr, floatBits(v));
        addr += 4;
    }
}

inline void writeBytes(u32 addr, const std::vector<u8>& bytes) { guestWrite(addr, bytes.data(), bytes.size()); }

class GlFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGuestRuntime();
        registerGL();
        // Drawing that an earlier test left waiting lands in that test's pixels.
        finishBandBatch();
        saved = {renderScale, nearestOnly, forceSlowRaster, glState, framebufferWidth, framebufferHeight,
                 framebuffer, textures, renderStats};
        useFramebuffer(64, 48);
    }
    // Everything a test changes goes back as it was, for the tests of other modules.
    void TearDown() override {
        finishBandBatch();
        renderScale = saved.scale;
        nearestOnly = saved.nearestOnly;
        forceSlowRaster = saved.slow;
        glState = saved.state;
        framebufferWidth = saved.width;
        framebufferHeight = saved.height;
        framebuffer = std::move(saved.pixels);
        textures = std::move(saved.textures);
        renderStats = saved.stats;
        overrideRasterThreads(0);
        failBandThreadStartsForTesting(0);
        holdBandWorkersForTesting(false);
        // No worker thread is left behind for the death tests that fork after this one.
        endBandWorkers();
    }

    // A fresh GL state over a black framebuffer of w x h pixels, viewport and scissor covering it.
    void useFramebuffer(s32 w, s32 h) {
        finishBandBatch();
        glState = GlState{};
        glState.viewport = {0, 0, w, h};
        glState.scissorBox = {0, 0, w, h};
        textures.clear();
        renderStats = RenderStats{};
        framebufferWidth = w;
        framebufferHeight = h;
        // Made as the GL calls make it, so that they know the width its rows are laid out in;
        // black whatever an earlier framebuffer of this shape held.
        ensureFramebufferSize();
        framebuffer.assign(size_t(w) * size_t(h), 0xFF000000u);
        forceSlowRaster = false;
    }

    // The tests read the framebuffer directly, so they draw what still waits to be drawn
    // first, as every reader of the frame does.
    static const std::vector<u32>& frame() {
        finishBandBatch();
        return framebuffer;
    }
    u32 pixel(s64 x, s64 y) const { return frame()[size_t(y * framebufferWidth + x)]; }

    // A texture of w x h RGBA8 texels bound as the current one, filtering nearest.
    void bindTexture(u32 name, s32 w, s32 h, const std::vector<u32>& texels, u32 wrap = glc::kRepeat) {
        TextureObject& tex = textures[name];
        tex.width = w;
        tex.height = h;
        tex.pixels = texels;
        tex.magFilter = glc::kNearest;
        tex.wrapS = tex.wrapT = wrap;
        glState.boundTexture = name;
        glState.texture2D = true;
    }

    struct Saved {
        float scale;
        bool nearestOnly, slow;
        GlState state;
        s32 width, height;
        std::vector<u32> pixels;
        std::map<u32, TextureObject> textures;
        RenderStats stats;
    } saved;
};

// A screen vertex at pixel position (x, y) (converted to 28.4), with colour and coordinates.
inline ScreenVertex sv(float x, float y, float s = 0, float t = 0, float r = 1, float g = 1, float b = 1,
                       float a = 1, float invW = 1) {
    ScreenVertex v;
    v.x = s64(x * 16.0f);
    v.y = s64(y * 16.0f);
    v.invW = invW;
    v.r = r;
    v.g = g;
    v.b = b;
    v.a = a;
    v.s = s;
    v.t = t;
    return v;
}

inline u32 rgba(u32 r, u32 g, u32 b, u32 a) { return r | g << 8 | b << 16 | a << 24; }
