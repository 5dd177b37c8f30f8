// Framebuffer copies in GPU mode, read back from the host texture with glGetTexImage: texels equal
// the FBO's pixels (the rectangle's lowest row first), 0 outside the framebuffer; rectangles
// clipped before the host sees them; refused sizes change nothing.
#include "gl_test_support.h"
#include "gpu_test_support.h"

namespace {

class GpuCopies : public GlFixture {
protected:
    static constexpr s32 kW = 160, kH = 96;  // 80 x 48 guest units at scale 2

    void SetUp() override {
        GlFixture::SetUp();
        saved = unsupportedSeen;
        renderScale = 2;
        nearestOnly = true;
        useFramebuffer(kW, kH);
        ASSERT_TRUE(session.start(kW, kH));
        drawUniqueFrame();
        frame = readFbo();
    }
    void TearDown() override {
        session.stop();
        unsupportedSeen = saved;
        GlFixture::TearDown();
    }

    // Every FBO pixel different: a texture of kW x kH distinct texels drawn over the frame.
    void drawUniqueFrame() {
        std::vector<u32> texels(size_t(kW * kH));
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = u32(i * 2654435761u) | 0xFF000000u;
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glViewport(0, 0, kW, kH);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0), glVertex2f(-1, -1);
        glTexCoord2f(1, 0), glVertex2f(1, -1);
        glTexCoord2f(1, 1), glVertex2f(1, 1);
        glTexCoord2f(0, 1), glVertex2f(-1, 1);
        glEnd();
        glDeleteTextures(1, &name);
    }

    // The FBO pixel at column x, row y counted from the bottom; 0 outside.
    u32 fboPixel(s64 x, s64 y) const {
        if (x < 0 || y < 0 || x >= kW || y >= kH) return 0;
        return frame[size_t((kH - 1 - y) * kW + x)];
    }

    // The bound object's host texture as the host holds it.
    std::vector<u32> hostTexels(const TextureObject& tex, GLint& w, GLint& h) {
        glBindTexture(GL_TEXTURE_2D, tex.hostName);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        std::vector<u32> texels(size_t(w) * size_t(h));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        return texels;
    }

    std::map<std::string, u32> saved;
    std::vector<u32> frame;
    GpuSession session;
};

TEST_F(GpuCopies, FullCopyHoldsTheRectangleAndZeroOutside) {
    struct Case {
        const char* what;
        s32 x, y, w, h;  // guest units
    } cases[] = {
        {"whole frame", 0, 0, 80, 48},   {"inside", 10, 5, 30, 20},      {"across the left edge", -6, 4, 20, 10},
        {"across the right edge", 70, 4, 20, 10}, {"across the top", 10, 40, 12, 20}, {"across the bottom", 10, -7, 12, 20},
        {"outside", 90, 60, 8, 6},       {"empty", 3, 3, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        glState.boundTexture = 3;
        textures[3].magFilter = glc::kLinear;
        textures[3].pixels = {1, 2, 3};
        copyFramebufferToTextureGpu(false, 0, 0, c.x, c.y, c.w, c.h);
        const TextureObject& tex = textures.at(3);
        EXPECT_TRUE(tex.gpuOnly);
        EXPECT_FALSE(tex.dirty);
        EXPECT_TRUE(tex.pixels.empty());
        EXPECT_EQ(tex.width, 2 * c.w);
        EXPECT_EQ(tex.height, 2 * c.h);
        GLint w = 0, h = 0;
        const std::vector<u32> texels = hostTexels(tex, w, h);
        EXPECT_EQ(w, tex.width) << "recorded size is the host texture's";
        EXPECT_EQ(h, tex.height);
        int wrong = 0;
        for (s64 j = 0; j < h; ++j)
            for (s64 col = 0; col < w; ++col)
                if (texels[size_t(j * w + col)] != fboPixel(2 * c.x + col, 2 * c.y + j)) ++wrong;
        EXPECT_EQ(wrong, 0);
        GLint filter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
        EXPECT_EQ(filter, GL_NEAREST) << "nearest only, whatever the object asks";
    }
}

// A sub-copy writes its overlap with texture and framebuffer at scaled offsets; everything else
// keeps its texels.
TEST_F(GpuCopies, SubCopyWritesOnlyItsOverlap) {
    glState.boundTexture = 4;
    copyFramebufferToTextureGpu(false, 0, 0, 0, 0, 40, 24);  // 80 x 48 texels, bottom-left quarter
    struct Case {
        s32 xo, yo, x, y, w, h;
    } cases[] = {{5, 3, 50, 30, 10, 8}, {-4, 20, 60, 40, 30, 20}, {35, -2, -3, 10, 10, 10}, {0, 0, 200, 0, 5, 5}};
    GLint w = 0, h = 0;
    std::vector<u32> expected = hostTexels(textures.at(4), w, h);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.xo) + "," + std::to_string(c.yo));
        copyFramebufferToTextureGpu(true, c.xo, c.yo, c.x, c.y, c.w, c.h);
        for (s64 j = 0; j < 2 * c.h; ++j)
            for (s64 col = 0; col < 2 * c.w; ++col) {
                const s64 tx = 2 * c.xo + col, ty = 2 * c.yo + j, fx = 2 * c.x + col, fy = 2 * c.y + j;
                if (tx < 0 || ty < 0 || tx >= w || ty >= h || fx < 0 || fy < 0 || fx >= kW || fy >= kH) continue;
                expected[size_t(ty * w + tx)] = fboPixel(fx, fy);
            }
        EXPECT_EQ(hostTexels(textures.at(4), w, h), expected);
        EXPECT_EQ(textures.at(4).width, 80);
    }
}

// Copies the host cannot or must not make change nothing: a sub-copy into a texture the guest
// filled (reported once), negative sizes and sizes beyond the texture limit.
TEST_F(GpuCopies, RefusedCopiesLeaveTheObjectAlone) {
    glState.boundTexture = 5;
    TextureObject& tex = textures[5];
    tex.width = 2;
    tex.height = 1;
    tex.pixels = {0xFF0000FFu, 0xFF00FF00u};
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 2; ++i) copyFramebufferToTextureGpu(true, 0, 0, 0, 0, 1, 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[gl] unsupported: glCopyTexSubImage2D into a CPU texture\n");
    EXPECT_EQ(tex.pixels, (std::vector<u32>{0xFF0000FFu, 0xFF00FF00u}));
    EXPECT_FALSE(tex.gpuOnly);

    struct Case {
        bool sub;
        s32 w, h;
        const char* report;
    } cases[] = {
        {false, -1, 4, "glCopyTexImage2D with a negative size"},
        {false, 4, -3, "glCopyTexImage2D with a negative size"},
        {true, -2, 2, "glCopyTexSubImage2D with a negative size"},
        {false, 1025, 4, "glCopyTexImage2D larger than the texture limit"},  // 2050 pixels
        {true, 4, 5000, "glCopyTexSubImage2D larger than the texture limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        const TextureObject before = tex;
        copyFramebufferToTextureGpu(c.sub, 0, 0, 0, 0, c.w, c.h);
        EXPECT_EQ(unsupportedSeen.count(c.report), 1u);
        EXPECT_EQ(tex.width, before.width);
        EXPECT_EQ(tex.height, before.height);
        EXPECT_EQ(tex.pixels, before.pixels);
        EXPECT_EQ(tex.gpuOnly, before.gpuOnly);
        EXPECT_EQ(tex.hostName, before.hostName);
    }
}

// A GPU-only texture is drawn from its host texture, never uploaded from its empty texels.
TEST_F(GpuCopies, CopiedTextureIsDrawnFromTheHost) {
    glState.boundTexture = 6;
    copyFramebufferToTextureGpu(false, 0, 0, 0, 0, 80, 48);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_NE(readFbo(), frame);

    const u32 arrays = kGlScratch;
    // Guest units to clip space, y up, texture t = 0 at the bottom: the copy's row 0.
    writeFloats(arrays, {-1, -1, 1, -1, -1, 1, 1, 1});
    writeFloats(arrays + 64, {0, 0, 1, 0, 0, 1, 1, 1});
    callGl("glViewport", {0, 0, 80, 48});
    callGl("glEnable", {glc::kTexture2D});
    callGl("glTexEnvx", {0x2300, glc::kTextureEnvMode, glc::kReplace});
    callGl("glEnableClientState", {glc::kVertexArray});
    callGl("glEnableClientState", {glc::kTextureCoordArray});
    callGl("glVertexPointer", {2, glc::kFloat, 0, arrays});
    callGl("glTexCoordPointer", {2, glc::kFloat, 0, arrays + 64});
    const u64 uploads = hostTextureUploads;
    callGl("glDrawArrays", {glc::kTriangleStrip, 0, 4});
    EXPECT_EQ(hostTextureUploads, uploads);
    EXPECT_EQ(readFbo(), frame);
}

}  // namespace
