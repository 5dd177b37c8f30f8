// The software rasteriser: the fill rule, near-plane clipping, scissor, perspective-correct
// texturing, sampling, texture environments, blending, the choice of path with its counters,
// the span path's agreement with the per-pixel path, and worker bands.
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gl_test_support.h"

namespace {

// A small deterministic generator for the randomised comparisons in these tests.
struct Lcg {
    u64 state;
    float next(float lo, float hi) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return lo + (hi - lo) * float(state >> 40) / float(1 << 24);
    }
};

class GlRaster : public GlFixture {
protected:
    // Additive blending of a dim colour: a pixel written twice shows 2x the value.
    void additive() {
        glState.blendEnabled = true;
        glState.blendSrc = glc::kOne;
        glState.blendDst = glc::kOne;
        framebuffer.assign(framebuffer.size(), 0);
    }

    // The rectangle [x0, x1) x [y0, y1) (pixels, may be fractional) as two triangles split on
    // one diagonal, in either winding.
    void rectangle(float x0, float y0, float x1, float y1, bool otherDiagonal, bool reversed, float c = 0.2f) {
        ScreenVertex a = sv(x0, y0, 0, 0, c, c, c, c), b = sv(x1, y0, 0, 0, c, c, c, c),
                     d = sv(x1, y1, 0, 0, c, c, c, c), e = sv(x0, y1, 0, 0, c, c, c, c);
        if (otherDiagonal) {
            if (reversed) {
                rasterTriangle(b, a, e);
                rasterTriangle(e, d, b);
            } else {
                rasterTriangle(a, b, e);
                rasterTriangle(b, d, e);
            }
        } else if (reversed) {
            rasterTriangle(d, b, a);
            rasterTriangle(a, e, d);
        } else {
            rasterTriangle(a, b, d);
            rasterTriangle(a, d, e);
        }
    }

    // Pixels whose value differs from the background value 'background'.
    int changed(u32 background) const {
        int n = 0;
        for (u32 p : frame()) n += p != background;
        return n;
    }
};

TEST_F(GlRaster, SharedEdgesWriteEveryPixelExactlyOnce) {
    struct Rect {
        float x0, y0, x1, y1;
    } rects[] = {
        {0, 0, 16, 16},            // diagonals through pixel centres
        {2.5f, 3.5f, 20.5f, 9.5f},  // edges through pixel centres
        {1.3f, 0.7f, 40.1f, 33.9f},
        {-5, -7, 70, 60},          // larger than the framebuffer
        {10.25f, 10.0625f, 11.75f, 30.9375f},
    };
    for (bool slow : {false, true})
        for (const auto& r : rects)
            for (int variant = 0; variant < 4; ++variant) {
                forceSlowRaster = slow;
                additive();
                rectangle(r.x0, r.y0, r.x1, r.y1, variant & 1, variant & 2);
                for (int y = 0; y < framebufferHeight; ++y)
                    for (int x = 0; x < framebufferWidth; ++x) {
                        // A centre on the left or top side is inside, on the right or bottom side outside.
                        const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
                        const bool inside = cx >= r.x0 && cx < r.x1 && cy >= r.y0 && cy < r.y1;
                        ASSERT_EQ(pixel(x, y), inside ? rgba(51, 51, 51, 51) : 0u)
                            << "rect " << r.x0 << "," << r.y0 << " variant " << variant << " slow " << slow << " at "
                            << x << "," << y;
                    }
            }
}

TEST_F(GlRaster, FansAroundOnePointLeaveNoGapsOrOverlaps) {
    additive();
    const float cx = 31.5f, cy = 23.5f;  // a pixel centre
    std::vector<ScreenVertex> ring;
    for (int i = 0; i < 12; ++i) {
        const float angle = float(i) * 0.5235988f;
        ring.push_back(sv(cx + 20 * std::cos(angle), cy + 17 * std::sin(angle), 0, 0, 0.2f, 0.2f, 0.2f, 0.2f));
    }
    const ScreenVertex centre = sv(cx, cy, 0, 0, 0.2f, 0.2f, 0.2f, 0.2f);
    for (int i = 0; i < 12; ++i) rasterTriangle(centre, ring[i], ring[(i + 1) % 12]);
    int once = 0;
    for (u32 p : frame()) {
        ASSERT_TRUE(p == 0 || p == rgba(51, 51, 51, 51)) << std::hex << p;
        once += p != 0;
    }
    EXPECT_GT(once, 900);
    EXPECT_EQ(pixel(31, 23), rgba(51, 51, 51, 51));  // the shared centre itself
}

TEST_F(GlRaster, OnePixelSquaresAndDegenerateTriangles) {
    struct Case {
        float x, y;
        int px, py;
    } cases[] = {{5, 7, 5, 7}, {5.5f, 7.5f, 5, 7}};  // shifted: the pixel whose centre is the corner
    for (const auto& c : cases) {
        additive();
        rectangle(c.x, c.y, c.x + 1, c.y + 1, false, false);
        EXPECT_EQ(changed(0), 1);
        EXPECT_EQ(pixel(c.px, c.py), rgba(51, 51, 51, 51));
    }
    const RenderStats before = renderStats;
    rasterTriangle(sv(3, 3), sv(3, 3), sv(3, 3));
    rasterTriangle(sv(1, 1), sv(5, 5), sv(9, 9));  // collinear
    EXPECT_EQ(renderStats.triangles, before.triangles);
    EXPECT_EQ(renderStats.fastTriangles, before.fastTriangles);
}

TEST_F(GlRaster, NearPlaneClippingAndInvalidVertices) {
    auto clip = [](float x, float y, float z, float w) {
        Vertex v;
        v.x = x;
        v.y = y;
        v.z = z;
        v.w = w;
        return v;
    };
    // One vertex behind the near plane: a quadrilateral whose top is at clip y = -1/3, which is
    // framebuffer row 32 of 48.
    rasterClippedTriangle(clip(-1, -1, 0, 1), clip(1, -1, 0, 1), clip(0, 1, -3, 1));
    EXPECT_EQ(renderStats.triangles, 2u);
    for (int y = 0; y < 48; ++y) {
        bool any = false;
        for (int x = 0; x < 64; ++x) any |= pixel(x, y) != 0xFF000000u;
        EXPECT_EQ(any, y >= 32) << y;
    }
    // Two vertices behind: one smaller triangle.
    useFramebuffer(64, 48);
    rasterClippedTriangle(clip(-1, -1, -3, 1), clip(1, -1, -3, 1), clip(0, 1, 0, 1));
    EXPECT_EQ(renderStats.triangles, 1u);
    EXPECT_EQ(pixel(32, 30), 0xFF000000u);  // the cut-away bottom half
    EXPECT_NE(pixel(32, 10), 0xFF000000u);
    // All behind, or a vertex at w = 0 in front of the plane: nothing.
    useFramebuffer(64, 48);
    rasterClippedTriangle(clip(-1, -1, -3, 1), clip(1, -1, -3, 1), clip(0, 1, -2, 1));
    rasterClippedTriangle(clip(-1, -1, 1, 0), clip(1, -1, 0, 1), clip(0, 1, 0, 1));
    // NaN or infinite positions drop the triangle.
    rasterClippedTriangle(clip(NAN, -1, 0, 1), clip(1, -1, 0, 1), clip(0, 1, 0, 1));
    rasterClippedTriangle(clip(-1, -1, 0, 1), clip(1, INFINITY, 0, 1), clip(0, 1, 0, 1));
    rasterClippedTriangle(clip(-1, -1, 0, 1), clip(1, -1, 0, 1), clip(0, 1, 0, NAN));
    EXPECT_EQ(renderStats.triangles, 0u);
    EXPECT_EQ(changed(0xFF000000u), 0);
}

TEST_F(GlRaster, ExtremeCoordinatesStayInsideTheFramebuffer) {
    auto clip = [](float x, float y, float w) {
        Vertex v;
        v.x = x;
        v.y = y;
        v.w = w;
        return v;
    };
    // Just in front of the eye the projected positions are far beyond the 28.4 range.
    rasterClippedTriangle(clip(-3e38f, -3e38f, 2e-6f), clip(3e38f, -1, 1), clip(0, 3e38f, 2e-6f));
    rasterClippedTriangle(clip(-1e30f, -1, 1), clip(1e30f, -1, 1), clip(0, 1e30f, 1));
    // Huge texture coordinates through the span path and the per-pixel path.
    bindTexture(1, 4, 4, std::vector<u32>(16, 0xFF00FF00u));
    rasterTriangle(sv(0, 0, -3e38f, 3e38f), sv(64, 0, 3e38f, NAN), sv(0, 48, 1e20f, -1e20f));
    rasterTriangle(sv(0, 0, -3e38f, 3e38f, 1), sv(64, 0, 3e38f, NAN, 0), sv(0, 48, 1e20f, -1e20f, 1));
    EXPECT_EQ(framebuffer.size(), size_t(64 * 48));
}

TEST_F(GlRaster, ScissorLimitsDrawing) {
    useFramebuffer(1600, 960);
    glState.scissorTest = true;
    glState.scissorBox = {0, 0, 100, 50};
    for (bool slow : {false, true}) {
        forceSlowRaster = slow;
        framebuffer.assign(framebuffer.size(), 0xFF000000u);
        rectangle(-10, -10, 1700, 1000, false, false, 1.0f);
        for (int y = 0; y < 960; y += 1)
            for (int x : {0, 50, 99, 100, 800, 1599}) {
                const bool inside = x < 100 && y >= 910;
                ASSERT_EQ(pixel(x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y << " slow " << slow;
            }
        EXPECT_EQ(changed(0xFF000000u), 100 * 50);
    }
}

TEST_F(GlRaster, TexturesArePerspectiveCorrect) {
    // Two texel columns, red then green. The right side is twice as far away (w = 2): half
    // way across the screen s is only 1/3, so red reaches two thirds of the way.
    bindTexture(1, 2, 1, {rgba(255, 0, 0, 255), rgba(0, 255, 0, 255)});
    glState.texEnvMode = glc::kReplace;
    auto v = [](float x, float y, float s, float invW) { return sv(x, y, s, 0.5f, 1, 1, 1, 1, invW); };
    rasterTriangle(v(0, 0, 0, 1), v(60, 0, 1, 0.5f), v(60, 48, 1, 0.5f));
    rasterTriangle(v(0, 0, 0, 1), v(60, 48, 1, 0.5f), v(0, 48, 0, 1));
    EXPECT_EQ(renderStats.perspectiveTriangles, 2u);
    for (int y : {5, 24, 40}) {
        EXPECT_EQ(pixel(34, y), rgba(255, 0, 0, 255)) << y;  // f = 0.58: affine would be green
        EXPECT_EQ(pixel(38, y), rgba(255, 0, 0, 255)) << y;  // f = 0.64
        EXPECT_EQ(pixel(42, y), rgba(0, 255, 0, 255)) << y;  // f = 0.71
    }
}

TEST_F(GlRaster, SamplingWithWrapModesOnBothPaths) {
    const std::vector<u32> texels = {rgba(0, 0, 0, 255), rgba(100, 100, 100, 255), rgba(200, 200, 200, 255),
                                     rgba(40, 40, 40, 255)};
    struct Case {
        const char* what;
        bool bilinear;
        u32 wrap;
        float s;
        u8 fast, slow;  // expected grey level
    } cases[] = {
        {"nearest inside", false, glc::kRepeat, 0.3f, 100, 100},
        {"nearest below 0 repeats", false, glc::kRepeat, -0.25f, 40, 40},
        {"nearest below 0 clamps", false, glc::kClampToEdge, -0.25f, 0, 0},
        {"nearest beyond 1 repeats", false, glc::kRepeat, 1.1f, 0, 0},
        {"nearest beyond 1 clamps", false, 0x2900, 1.1f, 40, 40},
        {"bilinear at 0 mixes last and first", true, glc::kRepeat, 0.0f, 20, 20},
        {"bilinear at 0 clamped", true, glc::kClampToEdge, 0.0f, 0, 0},
        {"bilinear on a texel centre", true, glc::kRepeat, 0.375f, 100, 100},
        {"bilinear between centres", true, glc::kRepeat, 0.5f, 150, 150},
        // The span path drops weights below 3/256 and moves weights above 252/256 to the next
        // texel; the per-pixel path mixes exactly.
        {"bilinear weight 2/256", true, glc::kRepeat, 0.376953125f, 100, 101},
        {"bilinear weight 253/256", true, glc::kRepeat, 0.6240234375f, 200, 200},
        {"bilinear weight 250/256", true, glc::kRepeat, 0.619140625f, 197, 198},
    };
    nearestOnly = false;
    for (const auto& c : cases)
        for (bool slow : {false, true}) {
            useFramebuffer(8, 8);
            bindTexture(1, 4, 1, texels, c.wrap);
            textures[1].magFilter = c.bilinear ? glc::kLinear : glc::kNearest;
            glState.texEnvMode = glc::kReplace;
            forceSlowRaster = slow;
            // Constant coordinates: every pixel samples the same place.
            rasterTriangle(sv(0, 0, c.s, 0.5f), sv(8, 0, c.s, 0.5f), sv(0, 8, c.s, 0.5f));
            const u8 want = slow ? c.slow : c.fast;
            EXPECT_EQ(pixel(1, 1), rgba(want, want, want, 255)) << c.what << (slow ? " (slow)" : " (fast)");
        }
    // A linear magnification filter samples nearest while nearestOnly is set.
    nearestOnly = true;
    useFramebuffer(8, 8);
    bindTexture(1, 4, 1, texels);
    textures[1].magFilter = glc::kLinear;
    glState.texEnvMode = glc::kReplace;
    rasterTriangle(sv(0, 0, 0.0f, 0.5f), sv(8, 0, 0.0f, 0.5f), sv(0, 8, 0.0f, 0.5f));
    EXPECT_EQ(pixel(1, 1), rgba(0, 0, 0, 255));
    // Non-power-of-two repeating textures wrap through the remainder on the span path.
    useFramebuffer(8, 8);
    std::vector<u32> wide(100, rgba(1, 1, 1, 255));
    wide[99] = rgba(99, 99, 99, 255);
    bindTexture(2, 100, 1, wide);
    glState.texEnvMode = glc::kReplace;
    rasterTriangle(sv(0, 0, -0.005f, 0.5f), sv(8, 0, -0.005f, 0.5f), sv(0, 8, -0.005f, 0.5f));
    EXPECT_EQ(pixel(1, 1), rgba(99, 99, 99, 255));
}

// The span path's sampling against its integer rules, pixel by pixel, for coordinates that
// change along both axes: s = (px + py / 4) / 32 and t = (py - px / 2) / 32 + 1 / 8 at pixel
// centre (px, py), or t = 5 / 16 along every row, so every 16.16 coordinate is exact and
// known here.
TEST_F(GlRaster, SpanSamplingFollowsItsIntegerRules) {
    struct Tex {
        s32 w, h;
    } sizes[] = {{5, 3}, {8, 4}};
    Lcg rng{99};
    for (const auto& size : sizes)
        for (u32 wrap : {glc::kRepeat, glc::kClampToEdge})
            for (int mode = 0; mode < 4; ++mode) {
                const bool bilinear = mode & 1, constantT = mode & 2;
                std::vector<u32> texels(size_t(size.w * size.h));
                for (u32& t : texels) t = u32(rng.next(0, 16777216)) | u32(rng.next(0, 255)) << 24;
                auto texel = [&](s64 x, s64 y) {
                    return texels[size_t(wrapIndex(y, size.h, wrap) * size.w + wrapIndex(x, size.w, wrap))];
                };
                auto lerp = [](u32 a, u32 b, u32 f) {
                    u32 out = 0;
                    for (int sh = 0; sh < 32; sh += 8)
                        out |= ((((a >> sh) & 255) * (256 - f) + ((b >> sh) & 255) * f) >> 8) << sh;
                    return out;
                };
                auto cut = [](s64& i, u32& f) {
                    if (f < 3) f = 0;
                    if (f >= 253) f = 0, i += 1;
                };
                auto expected = [&](s64 u, s64 v) {
                    if (!bilinear) return texel(u >> 16, v >> 16);
                    const s64 uu = u - 0x8000, vv = v - 0x8000;
                    s64 x = uu >> 16, y = vv >> 16;
                    u32 fx = u32((uu >> 8) & 255), fy = u32((vv >> 8) & 255);
                    cut(x, fx);
                    cut(y, fy);
                    if (fx == 0 && fy == 0) return texel(x, y);
                    return lerp(lerp(texel(x, y), texel(x + 1, y), fx), lerp(texel(x, y + 1), texel(x + 1, y + 1), fx),
                                fy);
                };
                useFramebuffer(40, 40);
                nearestOnly = false;
                bindTexture(1, size.w, size.h, texels, wrap);
                textures[1].magFilter = bilinear ? glc::kLinear : glc::kNearest;
                glState.texEnvMode = glc::kReplace;
                if (constantT)
                    rasterTriangle(sv(0, 0, 0, 0.3125f), sv(32, 0, 1, 0.3125f), sv(0, 32, 0.25f, 0.3125f));
                else
                    rasterTriangle(sv(0, 0, 0, 0.125f), sv(32, 0, 1, -0.375f), sv(0, 32, 0.25f, 1.125f));
                for (s64 y = 0; y < 32; ++y)
                    for (s64 x = 0; x + y <= 30; ++x) {
                        const s64 u = size.w * 2048 * (2 * x + 1) / 2 + size.w * 512 * (2 * y + 1) / 2;
                        const s64 v = constantT ? size.h * 20480
                                                : size.h * 2048 * (2 * y + 1) / 2 - size.h * 1024 * (2 * x + 1) / 2 +
                                                      size.h * 8192;
                        ASSERT_EQ(pixel(x, y), expected(u, v)) << size.w << "x" << size.h << " wrap " << std::hex << wrap
                                                               << " mode " << mode << " at " << std::dec << x
                                                               << "," << y;
                    }
            }
}

TEST_F(GlRaster, TextureEnvironments) {
    const u32 texel = rgba(200, 100, 50, 128);
    struct Case {
        u32 mode;
        u32 expected;
        bool fast;
    } cases[] = {
        {glc::kReplace, rgba(200, 100, 50, 128), true},
        {glc::kModulate, rgba(100, 25, 50, 64), true},
        {glc::kDecal, rgba(164, 82, 152, 128), false},
        {glc::kAdd, rgba(255, 164, 255, 64), false},  // sums above 1 are written as 255
        {0x1234, rgba(100, 25, 50, 64), false},        // anything else modulates
    };
    for (const auto& c : cases)
        for (bool slow : {false, true}) {
            useFramebuffer(8, 8);
            bindTexture(1, 1, 1, {texel});
            glState.texEnvMode = c.mode;
            forceSlowRaster = slow;
            rasterTriangle(sv(0, 0, 0, 0, 0.5f, 0.25f, 1, 0.5f), sv(8, 0, 0, 0, 0.5f, 0.25f, 1, 0.5f),
                           sv(0, 8, 0, 0, 0.5f, 0.25f, 1, 0.5f));
            EXPECT_EQ(pixel(1, 1), c.expected) << std::hex << c.mode << " slow " << slow;
            EXPECT_EQ(renderStats.fastTriangles, !slow && c.fast ? 1u : 0u) << std::hex << c.mode;
            EXPECT_EQ(renderStats.envTriangles, !slow && !c.fast ? 1u : 0u) << std::hex << c.mode;
        }
    // An untextured triangle ignores the environment and stays on the span path.
    useFramebuffer(8, 8);
    glState.texEnvMode = glc::kDecal;
    rasterTriangle(sv(0, 0), sv(8, 0), sv(0, 8));
    EXPECT_EQ(renderStats.fastTriangles, 1u);
    // Colours outside 0..1 are clamped when written.
    rasterTriangle(sv(0, 0, 0, 0, -0.5f, 7, NAN, 1), sv(8, 0, 0, 0, -0.5f, 7, NAN, 1),
                   sv(0, 8, 0, 0, -0.5f, 7, NAN, 1));
    EXPECT_EQ(pixel(1, 1), rgba(0, 255, 0, 255));
}

// Texel bytes enter the per-pixel arithmetic as byte / 255. A reciprocal multiply is one ulp
// off for half the bytes, which shows where a product lands next to a rounding boundary. At
// the centre of vertex A (area 2^14) the weights are exactly 1, 0, 0, so the colour is A's.
TEST_F(GlRaster, TexelBytesAreExactQuotientsOf255) {
    struct Case {
        float color;  // modulating colour channel
        u8 texel;
        u8 expected;
    } cases[] = {
        {std::bit_cast<float>(0x3EBFFFFFu), 12, 4},  // 0.37499997: 4.4999995 rounds down
        {std::bit_cast<float>(0x3F6DB6DAu), 7, 6},
        {std::bit_cast<float>(0x3DFFFFFFu), 12, 1},
    };
    forceSlowRaster = true;
    for (const auto& c : cases) {
        useFramebuffer(16, 16);
        forceSlowRaster = true;
        bindTexture(1, 1, 1, {rgba(c.texel, c.texel, c.texel, 255)});
        glState.texEnvMode = glc::kModulate;
        const float k = c.color;
        rasterTriangle(sv(0.5f, 0.5f, 0, 0, k, k, k, 1), sv(8.5f, 0.5f, 0, 0, k, k, k, 1),
                       sv(0.5f, 8.5f, 0, 0, k, k, k, 1));
        EXPECT_EQ(pixel(0, 0), rgba(c.expected, c.expected, c.expected, 255)) << c.color << " x " << int(c.texel);
    }
}

TEST_F(GlRaster, EveryBlendFactorOnThePerPixelPath) {
    // Source (0.8, 0.4, 0.2, 0.6) over destination bytes (20, 60, 200, 40).
    struct Case {
        u32 src, dst;
        u32 expected;
    } cases[] = {
        {glc::kSrcColor, glc::kZero, rgba(163, 41, 10, 92)},
        {glc::kOneMinusSrcColor, glc::kOne, rgba(61, 121, 241, 101)},
        {glc::kZero, glc::kDstColor, rgba(2, 14, 157, 6)},
        {glc::kZero, glc::kOneMinusDstColor, rgba(18, 46, 43, 34)},
        {glc::kDstAlpha, glc::kOneMinusDstAlpha, rgba(49, 67, 177, 58)},
        {glc::kSrcAlphaSaturate, glc::kZero, rgba(122, 61, 31, 153)},
        {glc::kSrcAlpha, glc::kOneMinusSrcAlpha, rgba(130, 85, 111, 108)},
        {0x9999, glc::kZero, rgba(204, 102, 51, 153)},  // unknown factors count as 1
        {glc::kOne, glc::kSrcAlpha, rgba(216, 138, 171, 177)},
        {glc::kDstColor, glc::kSrcColor, rgba(32, 48, 80, 48)},
        {glc::kOneMinusDstAlpha, glc::kDstAlpha, rgba(175, 95, 74, 135)},
    };
    forceSlowRaster = true;
    for (const auto& c : cases) {
        framebuffer.assign(framebuffer.size(), rgba(20, 60, 200, 40));
        glState.blendEnabled = true;
        glState.blendSrc = c.src;
        glState.blendDst = c.dst;
        rasterTriangle(sv(0, 0, 0, 0, 0.8f, 0.4f, 0.2f, 0.6f), sv(64, 0, 0, 0, 0.8f, 0.4f, 0.2f, 0.6f),
                       sv(0, 48, 0, 0, 0.8f, 0.4f, 0.2f, 0.6f));
        EXPECT_EQ(pixel(1, 1), c.expected) << std::hex << c.src << " " << c.dst;
    }
}

TEST_F(GlRaster, BlendClassesOnTheSpanPath) {
    struct Case {
        u32 src, dst;
        int blendClass;
        u32 expected;  // source bytes (204, 102, 51, 153) over (20, 60, 200, 40)
    } cases[] = {
        {glc::kOne, glc::kZero, 0, rgba(204, 102, 51, 153)},
        {glc::kSrcAlpha, glc::kOneMinusSrcAlpha, 1, rgba(130, 85, 110, 107)},
        {glc::kOne, glc::kOneMinusSrcAlpha, 2, rgba(212, 126, 131, 169)},
        {glc::kSrcAlpha, glc::kOne, 3, rgba(142, 121, 230, 131)},
        {glc::kOne, glc::kOne, 4, rgba(224, 162, 251, 193)},
        {glc::kOne, glc::kSrcAlpha, -1, rgba(216, 138, 171, 177)},
    };
    for (const auto& c : cases) {
        useFramebuffer(64, 48);
        framebuffer.assign(framebuffer.size(), rgba(20, 60, 200, 40));
        glState.blendEnabled = true;
        glState.blendSrc = c.src;
        glState.blendDst = c.dst;
        EXPECT_EQ(classifyBlend(), c.blendClass);
        rasterTriangle(sv(0, 0, 0, 0, 0.8f, 0.4f, 0.2f, 0.6f), sv(64, 0, 0, 0, 0.8f, 0.4f, 0.2f, 0.6f),
                       sv(0, 48, 0, 0, 0.8f, 0.4f, 0.2f, 0.6f));
        // Spans of every length: pixels worked in pairs and the odd last one agree.
        for (u32 p : frame()) ASSERT_TRUE(p == c.expected || p == rgba(20, 60, 200, 40)) << c.blendClass;
        EXPECT_EQ(pixel(1, 1), c.expected) << c.blendClass;
        EXPECT_EQ(renderStats.blendTriangles, c.blendClass < 0 ? 1u : 0u);
    }
    glState.blendEnabled = false;
    EXPECT_EQ(classifyBlend(), 0);

    // Alpha-weighted classes skip fully transparent texels; additive ones add them anyway.
    for (int cls : {1, 3, 4}) {
        useFramebuffer(8, 8);
        framebuffer.assign(framebuffer.size(), rgba(1, 2, 3, 4));
        bindTexture(1, 1, 1, {rgba(10, 20, 30, 0)});
        glState.texEnvMode = glc::kReplace;
        glState.blendEnabled = true;
        glState.blendSrc = cls == 4 ? glc::kOne : glc::kSrcAlpha;
        glState.blendDst = cls == 1 ? glc::kOneMinusSrcAlpha : glc::kOne;
        rasterTriangle(sv(0, 0), sv(8, 0), sv(0, 8));
        EXPECT_EQ(pixel(1, 1), cls == 4 ? rgba(11, 22, 33, 4) : rgba(1, 2, 3, 4)) << cls;
        EXPECT_EQ(renderStats.fastPixels, 28u) << cls;  // skipped pixels still count
    }
}

TEST_F(GlRaster, PathChoiceAndItsCounters) {
    bindTexture(1, 2, 2, std::vector<u32>(4, 0xFFFFFFFFu));
    glState.texture2D = false;
    struct Case {
        const char* what;
        ScreenVertex b;
        u64 RenderStats::*counter;  // null: span path
    } cases[] = {
        {"flat", sv(20, 0), nullptr},
        {"1/w differs", sv(20, 0, 0, 0, 1, 1, 1, 1, 0.5f), &RenderStats::perspectiveTriangles},
        {"1/w within 1e-7", sv(20, 0, 0, 0, 1, 1, 1, 1, 1.00000005f), nullptr},
        {"colour differs", sv(20, 0, 0, 0, 1, 0.5f, 1, 1), &RenderStats::gouraudTriangles},
        {"NaN colour", sv(20, 0, 0, 0, 1, 1, 1, NAN), &RenderStats::gouraudTriangles},
    };
    for (const auto& c : cases) {
        renderStats = RenderStats{};
        rasterTriangle(sv(0, 0), c.b, sv(0, 10));
        finishBandBatch();
        EXPECT_EQ(renderStats.triangles, 1u) << c.what;
        if (c.counter) {
            EXPECT_EQ(renderStats.*c.counter, 1u) << c.what;
            EXPECT_EQ(renderStats.slowPixels, 200u) << c.what;  // the whole 20x10 box
            EXPECT_EQ(renderStats.fastTriangles, 0u) << c.what;
        } else {
            EXPECT_EQ(renderStats.fastTriangles, 1u) << c.what;
            EXPECT_EQ(renderStats.fastPixels, 100u) << c.what;  // covered pixels
            EXPECT_EQ(renderStats.slowPixels, 0u) << c.what;
        }
    }
    // The first reason found is the only one counted; the forced slow path counts none.
    renderStats = RenderStats{};
    rasterTriangle(sv(0, 0), sv(20, 0, 0, 0, 0, 0, 0, 0, 0.5f), sv(0, 10));
    EXPECT_EQ(renderStats.perspectiveTriangles, 1u);
    EXPECT_EQ(renderStats.gouraudTriangles, 0u);
    forceSlowRaster = true;
    renderStats = RenderStats{};
    rasterTriangle(sv(0, 0), sv(20, 0, 0, 0, 0, 0, 0, 0, 0.5f), sv(0, 10));
    EXPECT_EQ(renderStats.perspectiveTriangles + renderStats.gouraudTriangles + renderStats.fastTriangles, 0u);
    EXPECT_EQ(renderStats.triangles, 1u);

    // A texture without an image makes the triangle untextured.
    forceSlowRaster = false;
    textures[1].pixels.clear();
    glState.texture2D = true;
    glState.texEnvMode = glc::kDecal;
    renderStats = RenderStats{};
    rasterTriangle(sv(0, 0), sv(20, 0), sv(0, 10));
    EXPECT_EQ(renderStats.fastTriangles, 1u);

    // Where all 1/w are 0 the weights sum to 0 and the colour scale falls back to 1.
    useFramebuffer(8, 8);
    rasterTriangle(sv(0, 0, 0, 0, 1, 1, 1, 1, 0), sv(8, 0, 0, 0, 0, 1, 1, 1, 0), sv(0, 8, 0, 0, 1, 1, 1, 1, 0));
    EXPECT_EQ(pixel(1, 1), 0u);
}

TEST_F(GlRaster, SpanCoverageEqualsPerPixelCoverage) {
    Lcg rng{12345};
    for (int i = 0; i < 400; ++i) {
        const bool scissor = i % 3 == 0;
        ScreenVertex v[3];
        for (auto& p : v) {
            p = sv(rng.next(-20, 84), rng.next(-20, 68));
            p.r = p.g = p.b = p.a = 0.6f;
        }
        if (i % 4 == 1) {
            // A near-vertical sliver.
            v[2] = sv(float(v[0].x) / 16 + rng.next(-0.5f, 0.5f), rng.next(-20, 68), 0, 0, 0.6f, 0.6f, 0.6f, 0.6f);
        } else if (i % 4 == 2) {
            // Corners on pixel centres and boundaries, where the fill rule decides.
            for (auto& p : v) {
                p.x = (p.x / 8) * 8;
                p.y = (p.y / 8) * 8;
            }
        }
        std::vector<u32> images[2];
        for (int slow = 0; slow < 2; ++slow) {
            useFramebuffer(64, 48);
            glState.scissorTest = scissor;
            glState.scissorBox = {7, 5, 40, 30};
            forceSlowRaster = slow;
            rasterTriangle(v[0], v[1], v[2]);
            images[slow] = frame();
        }
        ASSERT_EQ(images[0], images[1]) << "triangle " << i;
    }
}

TEST_F(GlRaster, WorkerBandsGiveTheSameImageForAnyThreadCount) {
    std::vector<u32> texels(64 * 32);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = u32(i * 2654435761u) | 0x40000000u;
    // A bilinear, modulated, alpha-blended triangle over most of the screen, then a replaced
    // nearest one over it: both large enough to be cut into bands.
    auto drawScene = [&] {
        useFramebuffer(1600, 960);
        bindTexture(1, 64, 32, texels);
        textures[1].magFilter = glc::kLinear;
        nearestOnly = false;
        glState.blendEnabled = true;
        glState.blendSrc = glc::kSrcAlpha;
        glState.blendDst = glc::kOneMinusSrcAlpha;
        glState.texEnvMode = glc::kModulate;
        const float c = 0.9f;
        rasterTriangle(sv(-30, 10, -0.3f, 0.1f, c, c, c, c), sv(1650, 60, 2.7f, -0.4f, c, c, c, c),
                       sv(400, 955, 0.8f, 3.1f, c, c, c, c));
        textures[1].magFilter = glc::kNearest;
        glState.texEnvMode = glc::kReplace;
        rasterTriangle(sv(100, 100, 0, 0), sv(700.5f, 100.25f, 1, 0), sv(100.75f, 700, 0, 1));
        EXPECT_EQ(renderStats.fastTriangles, 2u);
    };
    overrideRasterThreads(1);
    drawScene();
    const std::vector<u32> reference = frame();
    const u64 referencePixels = renderStats.fastPixels;
    for (int threads : {2, 3, 8}) {
        overrideRasterThreads(threads);
        drawScene();
        EXPECT_TRUE(frame() == reference) << threads << " threads";
        EXPECT_EQ(renderStats.fastPixels, referencePixels) << threads << " threads";
    }
    // Bands whose thread cannot be started are drawn on the calling thread.
    failBandThreadStartsForTesting(4);
    drawScene();
    EXPECT_TRUE(frame() == reference) << "with failed thread starts";
    EXPECT_EQ(renderStats.fastPixels, referencePixels);
}

// Once a batch is drawn the band workers sleep: while the main thread waits (for the next
// frame's deadline, say) the process uses no processor, where workers that spun a millisecond
// after each batch would use seven.
TEST_F(GlRaster, BandWorkersSleepAfterABatch) {
    overrideRasterThreads(8);
    useFramebuffer(1600, 960);
    // A busy machine may run a worker late, inside the quiet time of one try; workers that spin
    // after every batch spend their milliseconds in every try. So the quietest of three counts.
    double cpuMs = 1e9;
    for (int attempt = 0; attempt < 3; ++attempt) {
        for (int i = 0; i < 3; ++i) rasterTriangle(sv(-10, -10), sv(1700, -10), sv(-10, 1000));
        finishBandBatch();
        ASSERT_GT(renderStats.fastPixels, 0u);
        const std::clock_t before = std::clock();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cpuMs = std::min(cpuMs, double(std::clock() - before) * 1000.0 / CLOCKS_PER_SEC);
    }
    EXPECT_LT(cpuMs, 2.0);
}

// A framebuffer that takes another shape starts afresh, even at the same pixel count: its rows
// would not line up with the new width. What still waits to be drawn goes with it, so the frame
// is the same as when every draw is drawn at once.
TEST_F(GlRaster, AFramebufferOfAnotherShapeStartsAfreshWithWhatWaits) {
    struct Case {
        s32 width, height, newWidth, newHeight;
    } cases[] = {{800, 600, 600, 800}, {64, 48, 48, 64}, {64, 48, 96, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " to " << c.newWidth << "x" << c.newHeight);
        std::vector<u32> images[2];
        for (int batched = 0; batched < 2; ++batched) {
            useFramebuffer(c.width, c.height);
            const float w = float(c.width), h = float(c.height);
            rasterTriangle(sv(0, 0, 0, 0, 1, 0, 0), sv(w, 0, 0, 0, 1, 0, 0), sv(0, h, 0, 0, 1, 0, 0));
            finishBandBatch();
            rasterTriangle(sv(w, 0, 0, 0, 0, 0, 1), sv(w, h, 0, 0, 0, 0, 1), sv(0, h, 0, 0, 0, 0, 1));
            if (!batched) finishBandBatch();
            framebufferWidth = c.newWidth;
            framebufferHeight = c.newHeight;
            callGl("glDrawArrays", {glc::kTriangles, 0, 0});
            images[batched] = frame();
        }
        EXPECT_TRUE(images[1] == images[0]);
        EXPECT_TRUE(images[1] == std::vector<u32>(size_t(c.newWidth) * size_t(c.newHeight), 0xFF000000u));
    }
}

}  // namespace

namespace {

// VQ_SLOW, present with any value (empty included), sends every triangle to the per-pixel path
// from start-up on. Checked in fresh copies of this test program.
TEST(GlStartup, VqSlowInTheEnvironmentSelectsThePerPixelPath) {
    if (std::getenv("VQ_GL_SLOW_PROBE")) {
        std::printf("forceSlowRaster=%d\n", int(forceSlowRaster));
        return;
    }
    const std::string self =
        std::filesystem::read_symlink("/proc/self/exe").string() + " --gtest_filter=GlStartup.*";
    struct Case {
        const char* env;
        const char* expected;
    } cases[] = {{"VQ_SLOW=", "forceSlowRaster=1"},
                 {"VQ_SLOW=0", "forceSlowRaster=1"},
                 {"-u VQ_SLOW", "forceSlowRaster=0"}};
    for (const auto& c : cases) {
        const CommandResult r = runCommand(std::string("env ") + c.env + " VQ_GL_SLOW_PROBE=1 " + self);
        EXPECT_EQ(r.exitCode, 0) << c.env;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.env << ": " << r.out;
    }
}

// The band count follows the processors the process may run on, not the machine's: checked in
// fresh copies of this test program started under taskset.
TEST(GlBands, BandCountFollowsTheAffinityMask) {
    if (std::getenv("VQ_GL_BANDS_PROBE")) {
        std::printf("rasterThreads=%d\n", rasterThreads());
        return;
    }
    // The processors this test may use, from "Cpus_allowed_list:" (e.g. "0-3,8").
    std::vector<int> allowed;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Cpus_allowed_list:", 0) != 0) continue;
        std::istringstream list(line.substr(18));
        for (std::string range; std::getline(list, range, ',');) {
            int first = 0, last = 0;
            const int fields = std::sscanf(range.c_str(), "%d-%d", &first, &last);
            for (int cpu = first; fields >= 1 && cpu <= (fields == 2 ? last : first); ++cpu) allowed.push_back(cpu);
        }
    }
    ASSERT_FALSE(allowed.empty());
    const std::string self =
        std::filesystem::read_symlink("/proc/self/exe").string() + " --gtest_filter=GlBands.*";
    struct Case {
        std::string pin;
        int expected;
    };
    std::vector<Case> cases = {{"taskset -c " + std::to_string(allowed[0]), 1},
                               {"", std::min(int(allowed.size()), 8)}};
    if (allowed.size() >= 2)
        cases.push_back({"taskset -c " + std::to_string(allowed[0]) + "," + std::to_string(allowed[1]), 2});
    for (const auto& c : cases) {
        const CommandResult r = runCommand("env VQ_GL_BANDS_PROBE=1 " + c.pin + " " + self);
        EXPECT_EQ(r.exitCode, 0) << c.pin;
        EXPECT_NE(r.out.find("rasterThreads=" + std::to_string(c.expected) + "\n"), std::string::npos)
            << c.pin << ": " << r.out;
    }
}

}  // namespace
