// A small scene drawn through the guest-facing GL calls (sprites with alpha and additive
// blending, a repeating checkerboard, text from an alpha font texture, Gouraud shading, a
// perspective quad, lines and a scissored clear), compared pixel for pixel with the checked-in
// picture tests/golden/gl_scene.png. VQ_UPDATE_GOLDEN=1 writes the picture instead.
#include <stb_image.h>
#include <stb_image_write.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gl_scene.h"

namespace {

class GlGolden : public GlSceneFixture {};

TEST_F(GlGolden, SceneMatchesTheCheckedInPicture) {
    drawScene();
    const std::string path = std::string(VQ_SOURCE_DIR) + "/tests/golden/gl_scene.png";
    const char* update = std::getenv("VQ_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(stbi_write_png(path.c_str(), framebufferWidth, framebufferHeight, 4, frame().data(),
                                   framebufferWidth * 4));
        GTEST_SKIP() << "wrote " << path;
    }
    int w = 0, h = 0, channels = 0;
    u8* golden = stbi_load(path.c_str(), &w, &h, &channels, 4);
    ASSERT_NE(golden, nullptr) << path << " (VQ_UPDATE_GOLDEN=1 writes it)";
    ASSERT_EQ(w, framebufferWidth);
    ASSERT_EQ(h, framebufferHeight);
    int differing = 0, firstX = -1, firstY = -1;
    for (int i = 0; i < w * h; ++i) {
        u32 g;
        std::memcpy(&g, golden + 4 * i, 4);
        if (g != frame()[size_t(i)] && differing++ == 0) {
            firstX = i % w;
            firstY = i / w;
        }
    }
    stbi_image_free(golden);
    EXPECT_EQ(differing, 0) << "first difference at " << firstX << "," << firstY;
    // The scene exercises both paths and the band-free span path.
    EXPECT_GT(renderStats.fastTriangles, 20u);
    EXPECT_GT(renderStats.gouraudTriangles, 0u);
    EXPECT_GT(renderStats.perspectiveTriangles, 0u);
}

// The same scene, scaled up until its large triangles are cut into bands, is byte-identical
// for 1, 2 and 8 band threads.
TEST_F(GlGolden, SceneIsTheSameForAnyThreadCount) {
    std::vector<u32> reference;
    for (int threads : {1, 2, 8}) {
        overrideRasterThreads(threads);
        drawScene(10);
        if (reference.empty())
            reference = frame();
        else
            EXPECT_TRUE(frame() == reference) << threads << " threads";
    }
}

// A frame of the game's kind at full size: a clear, the frame picture over the whole screen,
// then many sprites and a line of text drawn with one call each across every band boundary, a
// Gouraud sprite among the sprites (drawn by the per-pixel path, after the ones before it), and
// a scissored clear. Byte-identical, with the same counters, for any band count and when
// worker threads cannot be started; also with the picture held back as the full-screen quad and
// its texture filled anew before the sprites' call draws it (from the image it had at the draw).
TEST_F(GlGolden, GameFrameIsTheSameForAnyThreadCount) {
    std::vector<u8> picture, sprite, font, framePicture, nextFramePicture;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) picture.insert(picture.end(), {u8(x * 4), u8(y * 8 + x), u8((x ^ y) * 5), 255});
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x) {
            framePicture.insert(framePicture.end(), {u8(x), u8(y), u8(x ^ y), 255});
            nextFramePicture.insert(nextFramePicture.end(), {u8(y), 40, u8(x), 255});
        }
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const float d = std::hypot(float(x) - 7.5f, float(y) - 7.5f) / 8.0f;
            sprite.insert(sprite.end(), {255, u8(120 + x * 8), u8(80 + y * 10), u8(d >= 1 ? 0 : 255 * (1 - d * d))});
        }
    for (int i = 0; i < 24 * 8; ++i) font.push_back(((i * 7) % 5) < 2 ? 255 : 0);

    // The triangles of a batch in one call, or each in a call of its own.
    auto drawTriangles = [&](const std::vector<V>& vs, bool colors, bool oneCallEach) {
        if (!oneCallEach) return draw(glc::kTriangles, vs, true, colors);
        for (size_t i = 0; i + 3 <= vs.size(); i += 3) draw(glc::kTriangles, {vs[i], vs[i + 1], vs[i + 2]}, true, colors);
    };
    auto drawFrame = [&](bool oneCallEach, bool heldBack) {
        beginScene(16);  // 1600 x 960
        callGl("glClearColor", {floatBits(0.2f), 0, floatBits(0.4f), floatBits(1)});
        callGl("glClear", {glc::kColorBufferBit});

        if (heldBack)
            upload(1, 512, 256, glc::kRgba, glc::kUnsignedByte, framePicture, glc::kNearest);
        else
            upload(1, 64, 32, glc::kRgba, glc::kUnsignedByte, picture, glc::kLinear);
        callGl("glEnable", {glc::kTexture2D});
        callGl("glTexEnvx", {0x2300, glc::kTextureEnvMode, glc::kModulate});
        if (heldBack)
            color(1, 1, 1, 1);
        else
            color(0.9f, 0.8f, 1.0f, 1.0f);
        quad(0, 0, 100, 60);
        if (heldBack) upload(1, 512, 256, glc::kRgba, glc::kUnsignedByte, nextFramePicture, glc::kNearest);

        // 90 sprites in one call, the 45th Gouraud-shaded.
        upload(2, 16, 16, glc::kRgba, glc::kUnsignedByte, sprite, glc::kNearest);
        blend(true, glc::kSrcAlpha, glc::kOneMinusSrcAlpha);
        std::vector<V> sprites;
        for (int i = 0; i < 90; ++i) {
            const float x = float((i * 37) % 93), y = float((i * 23) % 55) + 0.3f;
            const u8 g = i == 45 ? 0 : u8(100 + i), a = u8(140 + i);
            const V c[4] = {{x, y, 0, 0, 255, g, 90, a}, {x + 7, y, 1, 0, 255, u8(i == 45 ? 255 : g), 90, a},
                            {x, y + 7, 0, 1, 255, g, 90, a}, {x + 7, y + 7, 1, 1, 255, g, 90, a}};
            sprites.insert(sprites.end(), {c[0], c[1], c[2], c[1], c[3], c[2]});
        }
        drawTriangles(sprites, true, oneCallEach);

        // A line of text across the screen in one call: an alpha font, modulated yellow.
        upload(3, 24, 8, glc::kAlpha, glc::kUnsignedByte, font, glc::kNearest);
        color(1.0f, 0.9f, 0.2f, 1.0f);
        std::vector<V> text;
        for (int i = 0; i < 40; ++i) {
            const float x = 1 + 2.4f * float(i), y = 7.5f + float(i % 6) * 8;
            const float s0 = float(i % 4) / 4, s1 = s0 + 0.25f;
            const V c[4] = {{x, y, s0, 0}, {x + 2, y, s1, 0}, {x, y + 3, s0, 1}, {x + 2, y + 3, s1, 1}};
            text.insert(text.end(), {c[0], c[1], c[2], c[1], c[3], c[2]});
        }
        drawTriangles(text, false, oneCallEach);

        callGl("glEnable", {glc::kScissorTest});
        callGl("glScissor", {40, 20, 30, 25});
        callGl("glClear", {glc::kColorBufferBit});
        callGl("glDisable", {glc::kScissorTest});
    };

    const bool savedFastPresent = fastPresent;
    for (const bool heldBack : {false, true}) {
        SCOPED_TRACE(heldBack ? "picture held back" : "picture drawn at once");
        // The reference: one triangle at a time, each drawn before the next call.
        fastPresent = false;
        overrideRasterThreads(1);
        drawFrame(true, heldBack);
        const std::vector<u32> reference = frame();
        drawFrame(false, heldBack);
        EXPECT_TRUE(frame() == reference);
        const RenderStats stats = renderStats;
        EXPECT_EQ(stats.gouraudTriangles, 2u);
        EXPECT_EQ(stats.fastTriangles, 2u + 178u + 80u);
        EXPECT_EQ(renderStats.drawCalls, 3u);  // the picture, the sprites, the text
        fastPresent = heldBack;
        struct Case {
            int threads, failedStarts;
            bool held;  // workers too slow to start: the calling thread takes their bands back
        } cases[] = {{1, 0, false}, {2, 0, false}, {3, 0, false}, {8, 0, false}, {8, 5, false}, {8, 0, true}};
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.failedStarts << " failed starts"
                                            << (c.held ? ", held" : ""));
            overrideRasterThreads(c.threads);
            failBandThreadStartsForTesting(c.failedStarts);
            holdBandWorkersForTesting(c.held);
            drawFrame(false, heldBack);
            EXPECT_EQ(renderStats.quadHits, heldBack ? 1u : 0u);
            EXPECT_TRUE(frame() == reference);
            EXPECT_EQ(renderStats.fastPixels, stats.fastPixels);
            EXPECT_EQ(renderStats.slowPixels, stats.slowPixels);
            EXPECT_EQ(renderStats.fastTriangles, stats.fastTriangles);
        }
    }
    fastPresent = savedFastPresent;
    discardPendingQuad();
}

}  // namespace
