// The full-screen-quad fast path: which draws are held back, when a held-back quad is
// rasterised (and that it then looks exactly like the draw made at once), and when it is dropped.
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "frontend/screenshot.h"
#include "frontend/soft_presenter.h"
#include "gl_test_support.h"

namespace {

// Texture name the fixture binds as the game's frame texture.
constexpr u32 kFrameTex = 3;

// A textured quad in clip space: corner positions with their texture coordinates.
struct QuadVertex {
    // Clip-space position (x, y) and texture coordinate (s, t) of one corner.
    float x, y, s, t;
};

// Each test runs with fastPresent on, no held-back quad, and the 512x256 frame texture bound in
// replace mode.
class GlFullScreenQuad : public GlFixture {
public:
    // Guest scratch addresses for positions, texture coordinates, element indices and pixel
    // uploads, 0x10000 bytes apart so the arrays cannot overlap.
    static constexpr u32 kVerts = kGlScratch + 0x40000;
    static constexpr u32 kCoords = kGlScratch + 0x50000;
    static constexpr u32 kIndices = kGlScratch + 0x60000;
    static constexpr u32 kPixels = kGlScratch + 0x70000;

    void SetUp() override {
        GlFixture::SetUp();
        // fastPresent is saved and turned on; this is the switch under which full-screen quads are
        // held back instead of drawn at once.
        savedFast = fastPresent;
        fastPresent = true;
        discardPendingQuad();
        frameTexture(kFrameTex);
    }
    void TearDown() override {
        // The quad is discarded before fastPresent is restored, so no held-back quad outlives the
        // test.
        discardPendingQuad();
        fastPresent = savedFast;
        GlFixture::TearDown();
    }

    // The game's 512x256 frame texture, every texel different, bound and enabled.
    void frameTexture(u32 name) {
        std::vector<u32> texels(512 * 256);
        for (u32 y = 0; y < 256; ++y)
            for (u32 x = 0; x < 512; ++x) texels[y * 512 + x] = rgba(x & 255, y, 40 + (x >> 8) * 100, 255);
        bindTexture(name, 512, 256, texels, glc::kClampToEdge);
        glState.texEnvMode = glc::kReplace;
    }

    void setVertices(const std::vector<QuadVertex>& vs) {
        // Positions and coordinates go in as float pairs eight bytes apart. Both arrays are
        // enabled with stride 0, which reads them packed.
        u32 p = kVerts, c = kCoords;
        for (const auto& v : vs) {
            writeFloats(p, {v.x, v.y});
            writeFloats(c, {v.s, v.t});
            p += 8;
            c += 8;
        }
        glState.vertexArray = {true, 2, glc::kFloat, 0, kVerts};
        glState.texCoordArray = {true, 2, glc::kFloat, 0, kCoords};
    }

    // Corners in strip order (top-left, top-right, bottom-left, bottom-right) with s running
    // s0..s1 left to right and t running t0..t1 top to bottom.
    static std::vector<QuadVertex> strip(float s0, float s1, float t0, float t1) {
        return {{-1, 1, s0, t0}, {1, 1, s1, t0}, {-1, -1, s0, t1}, {1, -1, s1, t1}};
    }

    // The defaults show s 0 to 0.75 and t 0 to 0.9375 of the texture: 384 of 512 columns and 240
    // of 256 rows.
    void drawStrip(float s0 = 0, float s1 = 0.75f, float t0 = 0, float t1 = 0.9375f) {
        setVertices(strip(s0, s1, t0, t1));
        callGl("glDrawArrays", {glc::kTriangleStrip, 0, 4});
    }

    // A colour nothing else writes here, so any pixel still holding it was not drawn.
    void fillSentinel() { std::fill(framebuffer.begin(), framebuffer.end(), 0xFF00FF00u); }
    // The sum of both rasterisers' pixel counts; it shows whether and how often a quad was drawn.
    u64 pixelsDrawn() const { return renderStats.fastPixels + renderStats.slowPixels; }

    bool savedFast = false;
};

// A hit records the draw's texture, mode, count, environment and texture-coordinate extremes. It
// counts its two triangles at once, yet draws no pixel.
TEST_F(GlFullScreenQuad, HitRecordsTheQuadAndDrawsNothing) {
    fillSentinel();
    drawStrip();
    const PendingQuad& q = pendingQuad;
    ASSERT_TRUE(q.pending);
    EXPECT_EQ(q.texture, kFrameTex);
    EXPECT_EQ(q.mode, glc::kTriangleStrip);
    EXPECT_EQ(q.count, 4);
    EXPECT_EQ(q.envMode, glc::kReplace);
    EXPECT_EQ(q.sLeft, 0.0f);
    EXPECT_EQ(q.sRight, 0.75f);
    EXPECT_EQ(q.tTop, 0.0f);
    EXPECT_EQ(q.tBottom, 0.9375f);
    EXPECT_EQ(renderStats.triangles, 2u);
    EXPECT_EQ(renderStats.quadHits, 1u);
    EXPECT_EQ(pixelsDrawn(), 0u);
    EXPECT_EQ(std::count(framebuffer.begin(), framebuffer.end(), 0xFF00FF00u), 64 * 48);
}

TEST_F(GlFullScreenQuad, OnlyAnExactOpaqueUnfilteredFullScreenQuadHits) {
    // One 28.4 unit inside the right edge of a 64-pixel-wide framebuffer.
    const float justInside = 1.0f - 1.0f / 512.0f;
    struct Case {
        const char* what;
        std::function<void(GlFullScreenQuad&)> change;
        bool hit;
    } cases[] = {
        {"the plain quad", [](GlFullScreenQuad&) {}, true},
        {"alpha 0.99", [](GlFullScreenQuad&) { glState.currentColor[3] = 0.99f; }, false},
        {"alpha 0.9995", [](GlFullScreenQuad&) { glState.currentColor[3] = 0.9995f; }, true},
        {"red NaN", [](GlFullScreenQuad&) { glState.currentColor[0] = std::nanf(""); }, false},
        {"linear filter", [](GlFullScreenQuad&) { textures[kFrameTex].magFilter = glc::kLinear; }, false},
        {"linear filter, nearest only",
         [](GlFullScreenQuad&) {
             // With nearestOnly set, a linear magnification filter no longer stops the hit.
             textures[kFrameTex].magFilter = glc::kLinear;
             nearestOnly = true;
         },
         true},
        {"blending", [](GlFullScreenQuad&) { glState.blendEnabled = true; }, false},
        {"scissor test", [](GlFullScreenQuad&) { glState.scissorTest = true; }, false},
        {"texturing off", [](GlFullScreenQuad&) { glState.texture2D = false; }, false},
        {"colour array", [](GlFullScreenQuad&) { glState.colorArray = {true, 4, glc::kFloat, 0, kCoords}; }, false},
        {"decal environment", [](GlFullScreenQuad&) { glState.texEnvMode = glc::kDecal; }, false},
        {"modulate environment", [](GlFullScreenQuad&) { glState.texEnvMode = glc::kModulate; }, true},
        {"viewport one short", [](GlFullScreenQuad&) { glState.viewport.width = 63; }, false},
        // Vertices beyond the clip volume that a narrower or moved viewport puts exactly on the
        // framebuffer's edges: the vertices pass, the viewport does not (the drawing is clipped
        // to half the screen).
        {"half-width viewport, vertices out to x = 3",
         [](GlFullScreenQuad& f) {
             // In a viewport 32 wide at x 0, clip x 3 lands on pixel (3 + 1) / 2 x 32 = 64, the
             // framebuffer's right edge. Drawing is still clipped to the viewport's half, so the
             // draw must miss.
             glState.viewport.width = 32;
             auto vs = strip(0, 0.75f, 0, 0.9375f);
             vs[1].x = vs[3].x = 3;
             f.setVertices(vs);
         },
         false},
        {"viewport moved right, vertices out to x = -2",
         [](GlFullScreenQuad& f) {
             // In a viewport at x 32, 64 wide, clip x -2 lands on 32 - 32 = 0 and clip x 0 on 64.
             // The vertices reach both edges while the viewport covers only the right half.
             glState.viewport.x = 32;
             auto vs = strip(0, 0.75f, 0, 0.9375f);
             vs[0].x = vs[2].x = -2;
             vs[1].x = vs[3].x = 0;
             f.setVertices(vs);
         },
         false},
        {"texture 512x255",
         [](GlFullScreenQuad&) {
             // One row short of the 512x256 frame texture.
             textures[kFrameTex].height = 255;
             textures[kFrameTex].pixels.resize(512 * 255);
         },
         false},
        {"texture without texels", [](GlFullScreenQuad&) { textures[kFrameTex].pixels.clear(); }, false},
        {"vertex one unit inside the right edge",
         [=](GlFullScreenQuad& f) {
             auto vs = strip(0, 0.75f, 0, 0.9375f);
             // The bottom-right corner moves one 28.4 unit in from the edge, so the quad no longer
             // covers the full width.
             vs[3].x = justInside;
             f.setVertices(vs);
         },
         false},
        {"left side with two s values",
         [](GlFullScreenQuad& f) {
             auto vs = strip(0, 0.75f, 0, 0.9375f);
             // The bottom-left corner's s differs from the top-left's 0.
             vs[2].s = 0.01f;
             f.setVertices(vs);
         },
         false},
        {"one corner twice, one missing",
         [](GlFullScreenQuad& f) {
             auto vs = strip(0, 0.75f, 0, 0.9375f);
             // The top-right corner is given twice and the bottom-right not at all.
             vs[3] = vs[1];
             f.setVertices(vs);
         },
         false},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh framebuffer and texture, nearestOnly off, no held-back
        // quad and the plain quad, then applies its one change.
        useFramebuffer(64, 48);
        frameTexture(kFrameTex);
        nearestOnly = false;
        discardPendingQuad();
        setVertices(strip(0, 0.75f, 0, 0.9375f));
        c.change(*this);
        callGl("glDrawArrays", {glc::kTriangleStrip, 0, 4});
        EXPECT_EQ(pendingQuad.pending, c.hit) << c.what;
        EXPECT_EQ(renderStats.quadHits, c.hit ? 1u : 0u) << c.what;
        EXPECT_EQ(renderStats.quadMisses, c.hit ? 0u : 1u) << c.what;
    }
}

// A strip, a fan (corners in the order top-left, top-right, bottom-right, bottom-left), six-vertex
// triangles or an indexed strip can each hit. A fifth vertex, four vertices drawn as triangles, or
// lines each miss.
TEST_F(GlFullScreenQuad, ShapesOfTheQuad) {
    const auto s = strip(0, 0.75f, 0, 1);
    struct Case {
        const char* what;
        u32 mode;
        std::vector<QuadVertex> vertices;
        std::vector<u8> elements;  // drawn with glDrawElements when not empty
        bool hit;
    } cases[] = {
        {"strip", glc::kTriangleStrip, s, {}, true},
        {"fan", glc::kTriangleFan, {s[0], s[1], s[3], s[2]}, {}, true},
        {"triangles", glc::kTriangles, {s[0], s[1], s[2], s[2], s[1], s[3]}, {}, true},
        {"strip by elements", glc::kTriangleStrip, s, {0, 1, 2, 3}, true},
        {"five-vertex strip", glc::kTriangleStrip, {s[0], s[1], s[2], s[3], s[3]}, {}, false},
        {"four triangles' vertices", glc::kTriangles, s, {}, false},
        {"lines", glc::kLines, s, {}, false},
    };
    for (const auto& c : cases) {
        discardPendingQuad();
        // Stats are reset per case so each draw is judged alone.
        renderStats = RenderStats{};
        setVertices(c.vertices);
        if (c.elements.empty()) {
            callGl("glDrawArrays", {c.mode, 0, u32(c.vertices.size())});
        } else {
            // Indices go in as unsigned bytes at kIndices.
            writeBytes(kIndices, c.elements);
            callGl("glDrawElements", {c.mode, u32(c.elements.size()), glc::kUnsignedByte, kIndices});
        }
        EXPECT_EQ(pendingQuad.pending, c.hit) << c.what;
    }
}

TEST_F(GlFullScreenQuad, QuadIsRasterisedOnceWhenItsPixelsAreNeeded) {
    // The process id keeps concurrent runs from sharing the file; it is removed at the end.
    const std::string shot = "/tmp/vq_quad_shot_" + std::to_string(getpid()) + ".png";
    struct Case {
        const char* what;
        std::function<void(GlFullScreenQuad&)> need;
        bool drawn;  // false: the quad is dropped
    } cases[] = {
        {"another draw",
         [](GlFullScreenQuad& f) {
             // A small untextured triangle in the top-left corner, away from the middle pixel the
             // case checks.
             glState.texture2D = false;
             f.setVertices({{-1, 1, 0, 0}, {-0.9f, 1, 0, 0}, {-1, 0.9f, 0, 0}});
             callGl("glDrawArrays", {glc::kTriangles, 0, 3});
         },
         true},
        {"screenshot", [&](GlFullScreenQuad&) { EXPECT_TRUE(saveScreenshotPng(shot)); }, true},
        {"composition", [](GlFullScreenQuad&) { composeSoftwareFrame(); }, true},
        {"copy",
         [](GlFullScreenQuad&) {
             // The copy targets texture 9, so the frame texture is not overwritten.
             glState.boundTexture = 9;
             callGl("glCopyTexImage2D", {0x0DE1, 0, glc::kRgba, 0, 0, 8, 8, 0});
         },
         true},
        {"scissored colour clear",
         [](GlFullScreenQuad&) {
             // A 4x4 scissor box keeps this clear off the middle pixel.
             glState.scissorTest = true;
             glState.scissorBox = {0, 0, 4, 4};
             callGl("glClear", {glc::kColorBufferBit});
         },
         true},
        {"colourless clear", [](GlFullScreenQuad&) { callGl("glClear", {0}); }, true},
        {"unscissored colour clear", [](GlFullScreenQuad&) { callGl("glClear", {glc::kColorBufferBit}); }, false},
    };
    // The quad's middle pixel as the full path draws it.
    fastPresent = false;
    // With fastPresent off, drawStrip rasterises at once; this gives the reference middle texel.
    drawStrip();
    const u32 quadMiddle = pixel(32, 24);
    fastPresent = true;
    for (const auto& c : cases) {
        useFramebuffer(64, 48);
        frameTexture(kFrameTex);
        fillSentinel();
        drawStrip();
        ASSERT_TRUE(pendingQuad.pending) << c.what;
        c.need(*this);
        EXPECT_FALSE(pendingQuad.pending) << c.what;
        // The middle of the frame shows the quad's texel, or the clear's colour if it was dropped.
        const u32 middle = pixel(32, 24);
        // Taken after the need, so the repeated asks below can be shown to draw nothing more.
        const u64 drawn = pixelsDrawn();
        if (c.drawn) {
            EXPECT_EQ(middle, quadMiddle) << c.what;
        } else {
            // An unscissored colour clear covers every pixel, so the quad is dropped rather than
            // drawn, and the middle shows the clear's colour, 0 here.
            EXPECT_EQ(middle, 0u) << c.what;
        }
        // Asking again draws nothing more.
        composeSoftwareFrame();
        saveScreenshotPng(shot);
        EXPECT_EQ(pixelsDrawn(), drawn) << c.what;
        EXPECT_EQ(pixel(32, 24), middle) << c.what;
    }
    // The screenshot file written by the cases is removed.
    unlink(shot.c_str());
}

// The second hit replaces the first. Each hit counts two triangles (4), and the flush adds the two
// it rasterises (6), drawing all 64x48 pixels once.
TEST_F(GlFullScreenQuad, TwoHitsLeaveOnlyTheSecondAndTheFlushCountsItsTriangles) {
    drawStrip(0, 0.5f, 0, 0.5f);
    drawStrip(0.25f, 0.75f, 0, 1);
    EXPECT_EQ(renderStats.quadHits, 2u);
    EXPECT_EQ(renderStats.triangles, 4u);
    EXPECT_EQ(pendingQuad.sLeft, 0.25f);
    flushPendingQuad();
    EXPECT_EQ(renderStats.triangles, 6u);
    EXPECT_EQ(pixelsDrawn(), u64(64 * 48));
}

// The flushed quad is the draw it stood for, made at its hit, pixel for pixel; changes made to
// the texture or the viewport between the hit and the flush do not reach it, whether the flush
// comes on its own or from inside a later clear or draw (which draw their triangles together
// after the call, when the quad's kept image is gone).
TEST_F(GlFullScreenQuad, FlushedFrameEqualsTheFullPath) {
    // Four ways a held-back quad gets flushed: directly, or from inside a clear or draw that
    // itself changes no pixel.
    struct Flush {
        const char* what;
        std::function<void(GlFullScreenQuad&)> run;
    } flushes[] = {
        {"on its own", [](GlFullScreenQuad&) { flushPendingQuad(); }},
        {"by a colourless clear", [](GlFullScreenQuad&) { callGl("glClear", {0}); }},
        {"by a clear scissored to nothing",
         [](GlFullScreenQuad&) {
             callGl("glEnable", {glc::kScissorTest});
             // A 0x0 scissor box, so the clear itself changes nothing.
             callGl("glScissor", {0, 0, 0, 0});
             callGl("glClear", {glc::kColorBufferBit});
             callGl("glDisable", {glc::kScissorTest});
         }},
        {"by a draw of nothing",
         [](GlFullScreenQuad& f) {
             // Three vertices at the origin make a triangle that covers no pixel.
             f.setVertices({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
             callGl("glDrawArrays", {glc::kTriangles, 0, 3});
         }},
    };
    // 16x16 RGBA texels of bytes 0xFF, uploaded after the hit to show the flush ignores them.
    const std::vector<u8> red(4 * 16 * 16, 0xFF);
    struct Case {
        const char* what;
        std::vector<QuadVertex> vertices;
        u32 mode;
        std::function<void(GlFullScreenQuad&)> afterHit;
    } cases[] = {
        {"strip", strip(0, 0.75f, 0, 0.9375f), glc::kTriangleStrip, nullptr},
        {"mirrored both ways", strip(0.75f, 0, 1, 0), glc::kTriangleStrip, nullptr},
        {"fan", {{-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1}, {-1, -1, 0, 1}}, glc::kTriangleFan, nullptr},
        {"texture changed after the hit", strip(0, 0.75f, 0, 1), glc::kTriangleStrip,
         [&](GlFullScreenQuad&) {
             writeBytes(kPixels, red);
             callGl("glTexSubImage2D", {0x0DE1, 0, 0, 0, 16, 16, glc::kRgba, glc::kUnsignedByte, kPixels});
         }},
        {"texture re-made after the hit", strip(0, 0.75f, 0, 1), glc::kTriangleStrip,
         [&](GlFullScreenQuad&) {
             writeBytes(kPixels, red);
             callGl("glTexImage2D", {0x0DE1, 0, glc::kRgba, 16, 16, 0, glc::kRgba, glc::kUnsignedByte, kPixels});
         }},
        {"texture deleted after the hit", strip(0, 0.75f, 0, 1), glc::kTriangleStrip,
         [](GlFullScreenQuad&) {
             // glDeleteTextures reads its names from guest memory: one name, kFrameTex, at
             // kPixels.
             guestWrite32(kPixels, kFrameTex);
             callGl("glDeleteTextures", {1, kPixels});
         }},
        {"filter made linear after the hit", strip(0, 0.75f, 0, 1), glc::kTriangleStrip,
         [](GlFullScreenQuad&) {
             // nearestOnly is turned off so that the linear filter would change the output if the
             // flush used it.
             nearestOnly = false;
             callGl("glTexParameteri", {0x0DE1, glc::kTextureMagFilter, glc::kLinear});
         }},
        {"viewport changed after the hit", strip(0, 0.75f, 0, 1), glc::kTriangleStrip,
         [](GlFullScreenQuad&) { callGl("glViewport", {0, 0, 10, 10}); }},
    };
    // Every flush way is tried against every case; the reference frame comes from the full path
    // with fastPresent off.
    for (const auto& flush : flushes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(flush.what);
            // The full path: drawn at once.
            fastPresent = false;
            useFramebuffer(64, 48);
            frameTexture(kFrameTex);
            setVertices(c.vertices);
            callGl("glDrawArrays", {c.mode, 0, u32(c.vertices.size())});
            const std::vector<u32> expected = frame();

            fastPresent = true;
            useFramebuffer(64, 48);
            frameTexture(kFrameTex);
            setVertices(c.vertices);
            callGl("glDrawArrays", {c.mode, 0, u32(c.vertices.size())});
            ASSERT_TRUE(pendingQuad.pending) << c.what;
            // Saved so the viewport case can show the guest's own state keeps the change made
            // after the hit.
            const GlRect viewport = glState.viewport;
            if (c.afterHit) c.afterHit(*this);
            flush.run(*this);
            EXPECT_FALSE(pendingQuad.pending) << c.what;
            EXPECT_EQ(frame(), expected) << c.what;
            // The guest's own state is what it set, not what the flush used.
            if (std::string(c.what) == "viewport changed after the hit") {
                EXPECT_NE(glState.viewport.width, viewport.width);
            }
        }
    }
}

TEST_F(GlFullScreenQuad, MissLinesOnlyWithTheVariableAndOnlyForTheFirstSix) {
    // The miss-report count starts from zero, so the six-line limit applies to this test alone.
    resetQuadMissReports();
    // Blending makes every draw miss.
    glState.blendEnabled = true;
    // Without VQ_QUADSTAT, misses are counted but print nothing.
    unsetenv("VQ_QUADSTAT");
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 2; ++i) drawStrip();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    setenv("VQ_QUADSTAT", "1", 1);
    ::testing::internal::CaptureStderr();
    // Only four of these six misses print a line, because the two silent misses already used up
    // two of the six reports.
    for (int i = 0; i < 6; ++i) drawStrip();
    const std::string err = ::testing::internal::GetCapturedStderr();
    unsetenv("VQ_QUADSTAT");
    // The two silent misses count towards the six.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 4) << err;
    // The first line reports the draw's mode, count, enables, environment, colour, viewport,
    // framebuffer size and bound texture.
    EXPECT_EQ(err.substr(0, err.find('\n') + 1),
              "[quad] miss: mode=5 count=4 blend=1 scissor=0 tex=1 col=0 texMode=1e01 color=1.00,1.00,1.00,1.00 "
              "vp=0,0,64,48 fb=64x48 boundTex=3\n");
    // All eight misses are counted, printed or not.
    EXPECT_EQ(renderStats.quadMisses, 8u);
}

}  // namespace
