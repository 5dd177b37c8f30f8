// glClear in the software back end (colour conversion, scissor box, framebuffer sizing) and
// lines drawn as one-pixel quads.
#include <algorithm>
#include <climits>
#include <functional>

#include "gl_test_support.h"

namespace {

using GlClearLines = GlFixture;

TEST_F(GlClearLines, ClearColourIsClampedAndRounded) {
    struct Case {
        float c[4];
        u32 expected;
    } cases[] = {
        {{1.2f, -0.5f, 0.5f, 1}, rgba(255, 0, 128, 255)},
        {{NAN, 0.2f, INFINITY, -INFINITY}, rgba(0, 51, 255, 0)},
        {{0.001f, 0.003f, 0.999f, 0.998f}, rgba(0, 1, 255, 254)},
    };
    glState.viewport = {10, 10, 5, 5};  // the viewport never limits a clear
    for (const auto& c : cases) {
        for (int i = 0; i < 4; ++i) glState.clearColor[i] = c.c[i];
        callGl("glClear", {glc::kColorBufferBit | 0x100});
        for (u32 p : frame()) ASSERT_EQ(p, c.expected);
    }
    // Without the colour bit nothing changes.
    glState.clearColor[0] = 0;
    callGl("glClear", {0x100 | 0x400});
    EXPECT_EQ(frame()[0], cases[2].expected);
}

TEST_F(GlClearLines, ScissoredClearsChangeOnlyTheBox) {
    useFramebuffer(1600, 960);
    glState.clearColor[0] = glState.clearColor[3] = 1;
    glState.scissorTest = true;
    struct Case {
        GlRect box;
        int x0, x1, y0, y1;  // expected changed area (framebuffer rows, exclusive ends)
    } cases[] = {
        {{0, 0, 100, 50}, 0, 100, 910, 960},
        {{-20, 950, 40, 100}, 0, 20, 0, 10},  // hangs over the top-left corner
        {{1590, -5, INT_MAX, 10}, 1590, 1600, 955, 960},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 0, 0, 0, 0},
        {{1600, 0, 10, 10}, 0, 0, 0, 0},  // outside
        {{5, 5, -3, 10}, 0, 0, 0, 0},     // negative width
    };
    for (const auto& c : cases) {
        framebuffer.assign(framebuffer.size(), 0xFF000000u);
        glState.scissorBox = c.box;
        callGl("glClear", {glc::kColorBufferBit});
        int changed = 0;
        for (int y = 0; y < 960; ++y)
            for (int x = 0; x < 1600; ++x) {
                const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                const u32 p = pixel(x, y);
                changed += p != 0xFF000000u;
                if (inside) {
                    ASSERT_EQ(p, 0xFF0000FFu) << x << "," << y;
                }
            }
        EXPECT_EQ(changed, (c.x1 - c.x0) * (c.y1 - c.y0)) << c.box.x << "," << c.box.y;
    }
}

TEST_F(GlClearLines, ClearsAndDrawsBringTheFramebufferToItsSize) {
    // A framebuffer of the wrong size is refilled black entirely: its old rows would not line up.
    framebuffer.assign(10, 0x12345678u);
    callGl("glClear", {0});
    ASSERT_EQ(framebuffer.size(), size_t(64 * 48));
    EXPECT_EQ(std::count(framebuffer.begin(), framebuffer.end(), 0xFF000000u), 64 * 48);
    framebuffer.resize(5000, 7);
    callGl("glDrawArrays", {glc::kTriangles, 0, 0});
    ASSERT_EQ(framebuffer.size(), size_t(64 * 48));
    EXPECT_EQ(framebuffer[0], 0xFF000000u);
    // One of the right size keeps its pixels.
    framebuffer[5] = 0x12345678u;
    callGl("glClear", {0});
    EXPECT_EQ(framebuffer[5], 0x12345678u);
}

// A clear waits, to be drawn with the draws after it in one pass over the rows; every
// reader of the frame (flushPendingQuad, which the presenters, screenshots and copies call)
// sees it in order with what came before and after it.
TEST_F(GlClearLines, ClearsWaitingForADrawReachEveryReaderInOrder) {
    const u32 red = rgba(255, 0, 0, 255), green = rgba(0, 255, 0, 255), blue = rgba(0, 0, 255, 255);
    auto clear = [](float r, float g, float b, const GlRect* box) {
        callGl("glClearColor", {floatBits(r), floatBits(g), floatBits(b), floatBits(1)});
        glState.scissorTest = box != nullptr;
        if (box) glState.scissorBox = *box;
        callGl("glClear", {glc::kColorBufferBit});
        glState.scissorTest = false;
    };
    const GlRect box{10, 8, 20, 16};  // framebuffer columns 10..29, rows 24..39
    auto inBox = [](int x, int y) { return x >= 10 && x < 30 && y >= 24 && y < 40; };
    struct Case {
        const char* what;
        std::function<void()> steps;
        u32 inside, outside;
    } cases[] = {
        {"a clear over a clear", [&] { clear(1, 0, 0, nullptr); clear(0, 1, 0, nullptr); }, green, green},
        {"a scissored clear over a clear", [&] { clear(1, 0, 0, nullptr); clear(0, 1, 0, &box); }, green, red},
        {"a clear over a scissored clear", [&] { clear(0, 1, 0, &box); clear(1, 0, 0, nullptr); }, red, red},
        {"a draw over a clear",
         [&] {
             clear(1, 0, 0, nullptr);
             glState.currentColor[0] = glState.currentColor[1] = 0;
             glState.currentColor[2] = glState.currentColor[3] = 1;
             const float l = 10 / 32.0f - 1, r = 30 / 32.0f - 1, t = 1 - 24 / 24.0f, b = 1 - 40 / 24.0f;
             writeFloats(kGlScratch, {l, t, r, t, l, b, r, b});
             callGl("glEnableClientState", {glc::kVertexArray});
             callGl("glVertexPointer", {2, glc::kFloat, 0, kGlScratch});
             callGl("glDrawArrays", {glc::kTriangleStrip, 0, 4});
         },
         blue, red},
    };
    for (const auto& c : cases) {
        useFramebuffer(64, 48);
        c.steps();
        flushPendingQuad();
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(framebuffer[size_t(y * 64 + x)], inBox(x, y) ? c.inside : c.outside)
                    << c.what << " at " << x << "," << y;
    }
    // A clear still waiting when the framebuffer takes another size belongs to the old pixels.
    clear(1, 0, 0, nullptr);
    framebufferWidth = 32;
    framebufferHeight = 16;
    callGl("glDrawArrays", {glc::kTriangles, 0, 0});
    flushPendingQuad();
    ASSERT_EQ(framebuffer.size(), size_t(32 * 16));
    EXPECT_EQ(std::count(framebuffer.begin(), framebuffer.end(), 0xFF000000u), 32 * 16);
}

TEST_F(GlClearLines, LinesAreOnePixelWide) {
    // Ends in 28.4 pixels via clip space: pixel (x, y) is clip ((x / 32) - 1, 1 - y / 24).
    auto at = [](float x, float y) {
        Vertex v;
        v.x = x / 32 - 1;
        v.y = 1 - y / 24;
        return v;
    };
    struct Case {
        const char* what;
        float x0, y0, x1, y1;
        int px0, px1, py0, py1;  // the lit pixels, inclusive
    } cases[] = {
        // Along a row boundary: the row above it, whose centres lie on the quad's top edge.
        {"horizontal on a boundary", 2, 5, 10, 5, 2, 9, 4, 4},
        {"horizontal backwards", 10, 5, 2, 5, 2, 9, 4, 4},
        {"horizontal through centres", 2, 5.5f, 10, 5.5f, 2, 9, 5, 5},
        {"vertical on a boundary", 5, 2, 5, 10, 4, 4, 2, 9},
        {"vertical upwards", 5, 10, 5, 2, 4, 4, 2, 9},
    };
    for (const auto& c : cases) {
        useFramebuffer(64, 48);
        callGl("glLineWidthx", {10 << 16});  // has no effect
        rasterLine(at(c.x0, c.y0), at(c.x1, c.y1));
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool lit = x >= c.px0 && x <= c.px1 && y >= c.py0 && y <= c.py1;
                ASSERT_EQ(pixel(x, y), lit ? 0xFFFFFFFFu : 0xFF000000u) << c.what << " at " << x << "," << y;
            }
        EXPECT_EQ(renderStats.triangles, 2u) << c.what;
    }
    // A diagonal lights about one pixel per step along its length.
    useFramebuffer(64, 48);
    rasterLine(at(4, 4), at(40, 40));
    int lit = 0;
    for (u32 p : frame()) lit += p != 0xFF000000u;
    EXPECT_GE(lit, 36);
    EXPECT_LE(lit, 52);

    useFramebuffer(64, 48);
    Vertex behind = at(20, 20);
    behind.w = 0;
    rasterLine(at(4, 4), behind);
    rasterLine(at(4, 4), at(4.00001f, 4));  // shorter than 0.001 pixel after projection
    Vertex bad = at(20, 20);
    bad.x = NAN;
    rasterLine(at(4, 4), bad);
    EXPECT_EQ(renderStats.triangles, 0u);
    for (u32 p : frame()) ASSERT_EQ(p, 0xFF000000u);
}

}  // namespace
