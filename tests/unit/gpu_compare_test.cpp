// The two back ends draw the same pictures: each scene goes through the guest-facing GL calls
// once into the software framebuffer and once, replayed on Mesa's llvmpipe, into the presenter's
// FBO, and the two frames are compared channel by channel. Geometry sits on pixel boundaries, so
// coverage must agree everywhere; only the arithmetic of filtering, shading and blending may
// differ by the tolerance. GPU lines are one game unit wide, so line pixels are left out.
#include <stb_image.h>

#include <cmath>
#include <cstring>

#include "gl_scene.h"
#include "gpu_test_support.h"
#include "support/host_run.h"

namespace {

namespace fs = std::filesystem;

class GpuCompare : public GlSceneFixture {
public:
    // Guest units to the pixel: the scenes are laid out in 100 x 60 guest units.
    int scale = 2;
    int width() const { return 100 * scale; }
    int height() const { return 60 * scale; }

    void SetUp() override {
        GlSceneFixture::SetUp();
        useFramebuffer(width(), height());
        ASSERT_TRUE(session.start(width(), height())) << SDL_GetError();
    }
    void TearDown() override {
        session.stop();
        GlSceneFixture::TearDown();
    }

    using Scene = void (GpuCompare::*)();
    struct Case {
        const char* name;
        Scene scene;
        int tolerance;
    };

    // Draws the scene on each back end from the same fresh state (an opaque black frame).
    void compare(const Case& c, CompareSlack slack = {}) {
        SCOPED_TRACE(c.name);
        gpuActive = false;
        blendLayers.clear();
        beginScene(scale);
        (this->*c.scene)();
        const std::vector<u32> software = framebuffer;

        gpuActive = true;
        beginScene(scale);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        (this->*c.scene)();
        const std::vector<u32> gpu = readFbo();
        if (!blendLayers.empty()) slack.blendLayers = &blendLayers;
        const FrameDifference d = compareFrames(software, gpu, width(), height(), c.tolerance, slack);
        EXPECT_EQ(d.count, 0) << d;
        // A scene that draws nothing proves nothing.
        EXPECT_NE(software, std::vector<u32>(software.size(), 0xFF000000u));
    }

    // A 4 x 4 picture whose texels all differ, with alpha.
    void uploadPattern(u32 name, u32 filter, u32 wrap) {
        std::vector<u8> texels;
        for (int i = 0; i < 16; ++i)
            texels.insert(texels.end(), {u8(30 + 14 * i), u8(250 - 13 * i), u8((i * 67) & 0xFF), u8(90 + 10 * i)});
        upload(name, 4, 4, glc::kRgba, glc::kUnsignedByte, texels, filter);
        callGl("glTexParameteri", {glc::kTexture2D, glc::kTextureWrapS, wrap});
        callGl("glTexParameteri", {glc::kTexture2D, glc::kTextureWrapT, wrap});
        callGl("glEnable", {glc::kTexture2D});
    }

    void background() {
        callGl("glClearColor", {floatBits(0.2f), floatBits(0.4f), floatBits(0.6f), floatBits(0.5f)});
        callGl("glClear", {glc::kColorBufferBit});
    }

    // Clears: full, then scissored boxes inside, across each edge, outside and of negative size.
    void clears() {
        callGl("glClearColor", {floatBits(0.3f), floatBits(0.6f), floatBits(0.9f), floatBits(1)});
        callGl("glClear", {glc::kColorBufferBit});
        callGl("glEnable", {glc::kScissorTest});
        const s32 boxes[][4] = {{10, 10, 20, 15}, {-5, 30, 20, 10}, {90, 50, 30, 30}, {40, -4, 10, 10},
                                {200, 10, 10, 10}, {60, 20, -10, 10}, {70, 20, 10, -5}};
        for (size_t i = 0; i < std::size(boxes); ++i) {
            const s32* b = boxes[i];
            callGl("glScissor", {u32(b[0]), u32(b[1]), u32(b[2]), u32(b[3])});
            callGl("glClearColor", {floatBits(0.1f * float(i)), floatBits(1 - 0.1f * float(i)), 0, floatBits(1)});
            callGl("glClear", {glc::kColorBufferBit});
        }
        callGl("glDisable", {glc::kScissorTest});
    }

    // 500 soft sprites of 16 x 16 texels blended over each other, with alpha and then
    // additively, scattered over the frame as a game scatters them.
    void sprites(u32 src, u32 dst) {
        background();
        std::vector<u8> sprite;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const float d = std::hypot(float(x) - 7.5f, float(y) - 7.5f) / 8.0f;
                sprite.insert(sprite.end(), {255, u8(100 + x * 9), u8(60 + y * 11), u8(d >= 1 ? 0 : 255 * (1 - d * d))});
            }
        upload(2, 16, 16, glc::kRgba, glc::kUnsignedByte, sprite, glc::kNearest);
        callGl("glEnable", {glc::kTexture2D});
        callGl("glTexEnvx", {0x2300, glc::kTextureEnvMode, glc::kModulate});
        blend(true, src, dst);
        u32 seed = 12345;
        auto next = [&seed](u32 range) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % range;
        };
        const float pixel = 1.0f / float(scale);
        blendLayers.assign(size_t(width()) * size_t(height()), 0);
        for (int i = 0; i < 500; ++i) {
            // Corners on pixel boundaries, 16 or 32 pixels for 16 texels: no pixel centre falls
            // on a texel edge, where the back ends may pick different texels.
            const float size = float(16 * (1 + next(2)));
            const float x = float(next(u32(width()) - 16)), y = float(next(u32(height()) - 16));
            color(0.5f + float(next(50)) / 100, 0.4f + float(next(60)) / 100, 1, 0.3f + float(next(70)) / 100);
            quad(x * pixel, y * pixel, size * pixel, size * pixel);
            for (int py = int(y); py < int(y + size); ++py)
                for (int px = int(x); px < std::min(int(x + size), width()); ++px)
                    if (py < height()) blendLayers[size_t(py) * size_t(width()) + size_t(px)] += 1;
        }
    }
    void alphaSprites() { sprites(glc::kSrcAlpha, glc::kOneMinusSrcAlpha); }
    void additiveSprites() { sprites(glc::kSrcAlpha, glc::kOne); }

    // Each texture environment over a tinted, translucent colour, with coordinates beyond the
    // picture, so that the wrap mode shows.
    void environments(u32 filter, u32 wrap) {
        background();
        uploadPattern(3, filter, wrap);
        blend(true, glc::kSrcAlpha, glc::kOneMinusSrcAlpha);
        const u32 envs[] = {glc::kModulate, glc::kReplace, glc::kDecal, glc::kAdd};
        for (int i = 0; i < 4; ++i) {
            callGl("glTexEnvx", {0x2300, glc::kTextureEnvMode, envs[i]});
            color(0.9f, 0.5f, 0.3f, 0.8f);
            quad(2 + 24.5f * float(i), 4, 22, 50, -0.75f, -0.5f, 1.75f, 2.25f);
        }
    }
    void nearestRepeat() { environments(glc::kNearest, glc::kRepeat); }
    void nearestClamp() { environments(glc::kNearest, glc::kClampToEdge); }
    void bilinearRepeat() { environments(glc::kLinear, glc::kRepeat); }
    void bilinearClamp() { environments(glc::kLinear, glc::kClampToEdge); }

    // Every blend factor, as source factor and as destination factor, over a translucent
    // background, one strip per factor.
    void blendFactors() {
        background();
        callGl("glDisable", {glc::kTexture2D});
        const u32 factors[] = {glc::kZero,         glc::kOne,       glc::kSrcColor,         glc::kOneMinusSrcColor,
                               glc::kSrcAlpha,     glc::kOneMinusSrcAlpha, glc::kDstAlpha,   glc::kOneMinusDstAlpha,
                               glc::kDstColor,     glc::kOneMinusDstColor, glc::kSrcAlphaSaturate};
        for (size_t i = 0; i < std::size(factors); ++i) {
            const float y = 5 * float(i);
            blend(true, factors[i], glc::kOneMinusSrcAlpha);
            draw(glc::kTriangleStrip,
                 {{0, y, 0, 0, 250, 30, 90, 60}, {50, y, 0, 0, 20, 220, 140, 200}, {0, y + 4.5f, 0, 0, 120, 120, 10, 255},
                  {50, y + 4.5f, 0, 0, 200, 90, 250, 130}},
                 false, true);
            blend(true, glc::kSrcAlpha, factors[i]);
            draw(glc::kTriangleStrip,
                 {{50, y, 0, 0, 250, 30, 90, 60}, {100, y, 0, 0, 20, 220, 140, 200},
                  {50, y + 4.5f, 0, 0, 120, 120, 10, 255}, {100, y + 4.5f, 0, 0, 200, 90, 250, 130}},
                 false, true);
        }
    }

    // glDrawElements over ranges that start above 0, with bytes and shorts, in several modes.
    void indexRanges() {
        callGl("glDisable", {glc::kTexture2D});
        const u32 pos = kArrays + 0x9000, col = kArrays + 0x9400, idx = kArrays + 0x9800;
        for (u32 i = 0; i < 12; ++i) {
            writeFloats(pos + 8 * i, {float(8 * (i % 6)) + 2, float(20 * (i / 6)) + 4});
            writeBytes(col + 4 * i, {u8(20 * i), u8(255 - 20 * i), 128, 255});
        }
        callGl("glVertexPointer", {2, glc::kFloat, 0, pos});
        callGl("glColorPointer", {4, glc::kUnsignedByte, 0, col});
        callGl("glEnableClientState", {glc::kColorArray});
        writeBytes(idx, {7, 1, 8, 2, 9, 3, 10});
        callGl("glDrawElements", {glc::kTriangleStrip, 7, glc::kUnsignedByte, idx});
        writeBytes(idx + 16, {11, 0, 4, 0, 5, 0, 10, 0, 5, 0, 11, 0});
        callGl("glDrawElements", {glc::kTriangles, 6, glc::kUnsignedShort, idx + 16});
        writeBytes(idx + 32, {6, 7, 1, 0});
        callGl("glDrawElements", {glc::kTriangleFan, 4, glc::kUnsignedByte, idx + 32});
    }

    // A texture filled, drawn, changed by a sub-image and by a new image, drawn again.
    void textureChangedBetweenDraws() {
        uploadPattern(5, glc::kNearest, glc::kRepeat);
        callGl("glTexEnvx", {0x2300, glc::kTextureEnvMode, glc::kReplace});
        quad(2, 2, 40, 40);
        writeBytes(kImage, {255, 0, 0, 255, 0, 255, 0, 255});
        callGl("glTexSubImage2D", {glc::kTexture2D, 0, 1, 2, 2, 1, glc::kRgba, glc::kUnsignedByte, kImage});
        quad(50, 2, 40, 40);
        writeBytes(kImage, {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255});
        callGl("glTexImage2D", {glc::kTexture2D, 0, glc::kRgba, 2, 2, 0, glc::kRgba, glc::kUnsignedByte, kImage});
        quad(2, 44, 96, 14);
    }

    // The frame copied into a texture through glCopyTexImage2D (reaching past the framebuffer's
    // left edge, where texels are transparent black), drawn; then a rectangle reaching past the
    // texture and the framebuffer copied into part of it with glCopyTexSubImage2D, drawn again.
    // The texture lands one texel to the pixel, so both back ends sample texel centres.
    void copies() {
        background();
        uploadPattern(5, glc::kNearest, glc::kRepeat);
        callGl("glTexEnvx", {0x2300, glc::kTextureEnvMode, glc::kReplace});
        quad(2, 2, 40, 40, 0, 0, 3, 3);
        callGl("glDisable", {glc::kTexture2D});
        draw(glc::kTriangleStrip,
             {{44, 20, 0, 0, 250, 30, 90, 255}, {98, 20, 0, 0, 20, 220, 140, 255}, {44, 58, 0, 0, 120, 120, 10, 160},
              {98, 58, 0, 0, 200, 90, 250, 255}},
             false, true);
        callGl("glBindTexture", {glc::kTexture2D, 8});
        callGl("glTexParameteri", {glc::kTexture2D, glc::kTextureMagFilter, glc::kNearest});
        callGl("glTexParameteri", {glc::kTexture2D, glc::kTextureMinFilter, glc::kNearest});
        callGl("glCopyTexImage2D", {glc::kTexture2D, 0, glc::kRgba, u32(-4), 10, 32, 32, 0});
        callGl("glEnable", {glc::kTexture2D});
        quad(60, 2, 32, 32);
        callGl("glCopyTexSubImage2D", {glc::kTexture2D, 0, 4, 8, 30, 40, 20, 30});
        quad(6, 26, 32, 32);
    }

    // A quarter pixel off the grid the scene was laid out on, where many pixel centres fall
    // exactly on texel edges and the back ends may pick either texel.
    void golden() {
        sceneShift = 0.125f;
        drawScene(scale);
        sceneShift = 0;
    }

    // Sprites covering each pixel, counted by the sprite scenes.
    std::vector<int> blendLayers;
    GpuSession session;
};

TEST_F(GpuCompare, FlatAndNearestScenes) {
    const Case cases[] = {
        {"clears with and without scissor", &GpuCompare::clears, 0},
        {"environments, nearest, repeat", &GpuCompare::nearestRepeat, 2},
        {"environments, nearest, clamp", &GpuCompare::nearestClamp, 2},
        {"every blend factor", &GpuCompare::blendFactors, 4},
        {"glDrawElements index ranges", &GpuCompare::indexRanges, 4},
        {"texture changed between draws", &GpuCompare::textureChangedBetweenDraws, 2},
        {"full and sub copies, then drawn", &GpuCompare::copies, 2},
    };
    for (const Case& c : cases) compare(c);
}

// At the game's own size, 800 x 480, where 500 sprites overlap a few deep as in a game frame.
class GpuCompareGameSize : public GpuCompare {
public:
    GpuCompareGameSize() { scale = 8; }
};

TEST_F(GpuCompareGameSize, Sprites) {
    const Case cases[] = {
        {"500 alpha sprites", &GpuCompare::alphaSprites, 2},
        {"500 additive sprites", &GpuCompare::additiveSprites, 2},
    };
    for (const Case& c : cases) compare(c);
}

TEST_F(GpuCompare, BilinearScenes) {
    const Case cases[] = {
        {"environments, bilinear, repeat", &GpuCompare::bilinearRepeat, 4},
        {"environments, bilinear, clamp", &GpuCompare::bilinearClamp, 4},
    };
    for (const Case& c : cases) compare(c);
}

// The golden scene: Gouraud shading, perspective, bilinear glow, text, lines and a scissored
// clear. Its lines are left out (GPU lines are a game unit wide), and in perspective a texel edge
// may run through pixel centres: there a pixel may match its neighbour instead.
TEST_F(GpuCompare, GoldenScene) {
    struct Segment {
        float x0, y0, x1, y1;
    };
    // The scene's lines in guest units.
    const Segment lines[] = {{2, 2, 98, 2}, {98, 2, 98, 58}, {98, 58, 2, 58}, {2, 58, 2, 2}, {55, 40, 68, 57}};
    auto nearLine = [&](int x, int y) {
        const float px = (float(x) + 0.5f) / float(scale) - 0.125f, py = (float(y) + 0.5f) / float(scale) - 0.125f;
        for (const Segment& s : lines) {
            const float dx = s.x1 - s.x0, dy = s.y1 - s.y0;
            const float t = std::clamp(((px - s.x0) * dx + (py - s.y0) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
            if (std::hypot(px - (s.x0 + t * dx), py - (s.y0 + t * dy)) < 1.0f) return true;
        }
        return false;
    };
    compare({"golden scene", &GpuCompare::golden, 4}, {nearLine, true});
}

// The demo game through the real program: frames dumped from a headless run on the GPU path
// (read back from the FBO) equal those of the software path, on the title (the picture's quad
// with the menu's sprites blended over it) and in field play (the picture's quad alone).
//
// Where a pixel centre falls exactly on a texel edge the two back ends may sample different
// texels: the GPU takes the texel that starts at the edge (the floor of the exact coordinate),
// while the software rasteriser steps its 16.16 coordinates by a rounded step and can land a few
// units short of the edge, on the texel before it. The frame's 256 texel rows are stretched over
// 960 pixel rows (3.75 each), so the centres of rows y = 7 + 15k fall on the texel edges 2 + 4k;
// the step of 1/3.75 texel rounds down (17476/65536), so on those rows the software shows texel
// row 1 + 4k where the GPU shows 2 + 4k: a pixel that matches its neighbour in the row above.
// In field play those rows are the only differences; the title's scaled sprites have ties of
// their own, so there any difference must match a neighbour.
TEST(GpuCompareDemo, HeadlessFramesMatchTheSoftwarePath) {
    ASSERT_FALSE(sharedXvfbDisplay().empty());
    const fs::path demo = fs::path(VQ_HOST_BINARY).parent_path() / "demo";
    // The title menu takes input from frame 20 on; the action key at frame 24 starts field play.
    const std::string game = "--apk '" + (demo / "demo.apk").string() + "' --data '" + (demo / "data").string() +
                             "' --headless 61 --dump-every 20 --script '24:key:62:2;30:key:61:30;45:tap:400:240'";
    ScratchDir dir;
    // Sanitizer builds: the system's GL and D-Bus libraries leak at exit in the child.
    const std::string env = "timeout 120 env ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1";
    const HostRun soft = runVqhost(dir.path(), game + " --soft --dump-dir soft", env);
    const HostRun gpu = runVqhost(dir.path(), game + " --gpu --dump-dir gpu", env);
    ASSERT_EQ(soft.exitCode, 0) << soft.err;
    ASSERT_EQ(gpu.exitCode, 0) << gpu.err;
    ASSERT_EQ(gpu.linesStartingWith("[gpu] OpenGL renderer").size(), 1u) << gpu.err;
    ASSERT_TRUE(soft.hasLine("[log:vqdemo] field play 1 at 184,100")) << soft.err;
    struct Case {
        const char* name;
        bool fieldPlay;
    } cases[] = {
        {"frame_00000.png", false}, {"frame_00020.png", false}, {"frame_00040.png", true}, {"frame_00060.png", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int w = 0, h = 0, n = 0, gw = 0, gh = 0;
        u8* a = stbi_load((dir.path() / "soft" / c.name).c_str(), &w, &h, &n, 4);
        u8* b = stbi_load((dir.path() / "gpu" / c.name).c_str(), &gw, &gh, &n, 4);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(w, gw);
        ASSERT_EQ(h, gh);
        std::vector<u32> softFrame(size_t(w) * size_t(h)), gpuFrame(softFrame.size());
        std::memcpy(softFrame.data(), a, softFrame.size() * 4);
        std::memcpy(gpuFrame.data(), b, gpuFrame.size() * 4);
        stbi_image_free(a);
        stbi_image_free(b);
        EXPECT_NE(gpuFrame, std::vector<u32>(gpuFrame.size(), gpuFrame[0])) << "the GPU frame shows something";
        if (c.fieldPlay) {
            ASSERT_EQ(h, 960);
            const FrameDifference d =
                compareFrames(softFrame, gpuFrame, w, h, 4, {[](int, int y) { return y % 15 == 7; }});
            EXPECT_EQ(d.count, 0) << d;
        } else {
            const FrameDifference d = compareFrames(softFrame, gpuFrame, w, h, 4, {{}, true});
            EXPECT_LT(d.count, w * h / 5000) << d;
        }
    }
}

}  // namespace
