// The GPU back end's replay of draws and clears into the presenter's FBO, on Mesa's llvmpipe:
// host state set from the guest's on every draw, textures mirrored only after a change, guest
// values the software path would not honour mapped to what it does instead.
#include "gl_scene.h"
#include "gpu_test_support.h"

namespace {

class GpuReplay : public GlSceneFixture {
protected:
    static constexpr s32 kW = 64, kH = 48;

    void SetUp() override {
        GlSceneFixture::SetUp();
        saved = {fastPresent, unsupportedSeen, hostTextureUploads};
        renderScale = 1;
        nearestOnly = true;
        useFramebuffer(kW, kH);
        ASSERT_TRUE(session.start(kW, kH)) << SDL_GetError();
        pixelProjection();
    }
    void TearDown() override {
        session.stop();
        fastPresent = saved.fastPresent;
        unsupportedSeen = saved.unsupported;
        GlSceneFixture::TearDown();
    }

    // Guest units are framebuffer pixels, y down.
    void pixelProjection() {
        const float ortho[16] = {2.0f / kW, 0, 0, 0, 0, -2.0f / kH, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
        for (int i = 0; i < 16; ++i) writeFloats(kArrays + 0x6000 + 4 * u32(i), {ortho[i]});
        callGl("glMatrixMode", {glc::kProjection});
        callGl("glLoadMatrixf", {kArrays + 0x6000});
        callGl("glMatrixMode", {glc::kModelview});
        callGl("glLoadIdentity", {});
        callGl("glEnableClientState", {glc::kVertexArray});
    }
    // A 2 x 2 RGBA texture under name, nearest.
    void smallTexture(u32 name, const std::vector<u8>& texels) {
        upload(name, 2, 2, glc::kRgba, glc::kUnsignedByte, texels, glc::kNearest);
        callGl("glEnable", {glc::kTexture2D});
    }
    void clearBlack() {
        callGl("glClearColor", {0, 0, 0, floatBits(1)});
        callGl("glClear", {glc::kColorBufferBit});
    }
    GLint hostTexParameter(GLenum pname) {
        GLint v = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, pname, &v);
        return v;
    }

    struct Saved {
        bool fastPresent;
        std::map<std::string, u32> unsupported;
        u64 uploads;
    } saved;
    GpuSession session;
};

TEST_F(GpuReplay, TextureIsSentOnceUntilItsPixelsChange) {
    smallTexture(1, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    const u64 before = hostTextureUploads;
    for (int i = 0; i < 10; ++i) quad(float(i), 0, 8, 8);
    EXPECT_EQ(hostTextureUploads, before + 1);
    // Parameters are set on every draw and never send the image again.
    callGl("glTexParameteri", {glc::kTexture2D, glc::kTextureWrapS, glc::kClampToEdge});
    quad(0, 10, 8, 8);
    EXPECT_EQ(hostTextureUploads, before + 1);
    writeBytes(kImage, {9, 9, 9, 255});
    callGl("glTexSubImage2D", {glc::kTexture2D, 0, 1, 1, 1, 1, glc::kRgba, glc::kUnsignedByte, kImage});
    EXPECT_EQ(hostTextureUploads, before + 1) << "sent at the next draw, not at the upload";
    quad(0, 20, 8, 8);
    quad(10, 20, 8, 8);
    EXPECT_EQ(hostTextureUploads, before + 2);
    // The new texel is what the host samples: the bottom-right quarter of the last quad.
    const std::vector<u32> frame = readFbo();
    EXPECT_EQ(frame[size_t(26 * kW + 16)], rgba(9, 9, 9, 255));
    EXPECT_EQ(frame[size_t(22 * kW + 12)], rgba(255, 0, 0, 255));
}

// Deleting a texture object, or handing out its name again with glGenTextures, deletes the host
// texture that mirrored it.
TEST_F(GpuReplay, HostTextureGoesWithItsObject) {
    for (bool regenerate : {false, true}) {
        SCOPED_TRACE(regenerate ? "glGenTextures over a bound-on-demand name" : "glDeleteTextures");
        const u32 name = glState.nextTextureName;
        smallTexture(name, {1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255});
        quad(0, 0, 4, 4);
        const GLuint host = textures.at(name).hostName;
        ASSERT_NE(host, 0u);
        EXPECT_TRUE(glIsTexture(host));
        guestWrite32(kImage, name);
        if (regenerate) {
            callGl("glGenTextures", {1, kImage});
            EXPECT_EQ(textures.at(name).hostName, 0u);
        } else {
            callGl("glDeleteTextures", {1, kImage});
            EXPECT_EQ(textures.count(name), 0u);
        }
        EXPECT_FALSE(glIsTexture(host));
    }
}

// What each draw sets on the host: filters, wraps, environment, blend factors and line width,
// including the guest values the software path does not know.
TEST_F(GpuReplay, DrawSetsHostStateFromTheGuestState) {
    struct Case {
        const char* what;
        bool nearestOnly;
        u32 magFilter, wrapS, wrapT, env, blendSrc, blendDst;
        GLint hostFilter, hostWrapS, hostWrapT, hostEnv, hostSrc, hostDst;
    } cases[] = {
        {"bilinear allowed", false, glc::kLinear, glc::kRepeat, glc::kClampToEdge, glc::kReplace, glc::kSrcAlpha,
         glc::kOneMinusSrcAlpha, GL_LINEAR, GL_REPEAT, GL_CLAMP_TO_EDGE, GL_REPLACE, GL_SRC_ALPHA,
         GL_ONE_MINUS_SRC_ALPHA},
        {"nearest only", true, glc::kLinear, glc::kClampToEdge, glc::kRepeat, glc::kDecal, glc::kDstColor,
         glc::kZero, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_DECAL, GL_DST_COLOR, GL_ZERO},
        {"nearest filter", false, glc::kNearest, 0x2900 /* GL_CLAMP */, 0x8370 /* mirrored */, glc::kAdd,
         glc::kOne, glc::kSrcAlphaSaturate, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_ADD, GL_ONE,
         GL_SRC_ALPHA_SATURATE},
        {"unknown environment and factors", false, 0x1234, glc::kRepeat, glc::kRepeat, 0x0BE2 /* GL_BLEND */,
         0x8001 /* GL_CONSTANT_COLOR */, 0x309, GL_NEAREST, GL_REPEAT, GL_REPEAT, GL_MODULATE, GL_ONE, GL_ONE},
    };
    smallTexture(1, std::vector<u8>(16, 200));
    callGl("glEnable", {glc::kBlend});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nearestOnly = c.nearestOnly;
        callGl("glTexParameteri", {glc::kTexture2D, glc::kTextureMagFilter, c.magFilter});
        callGl("glTexParameteri", {glc::kTexture2D, glc::kTextureWrapS, c.wrapS});
        callGl("glTexParameteri", {glc::kTexture2D, glc::kTextureWrapT, c.wrapT});
        callGl("glTexEnvx", {0x2300, glc::kTextureEnvMode, c.env});
        callGl("glBlendFunc", {c.blendSrc, c.blendDst});
        quad(0, 0, 8, 8);
        EXPECT_EQ(hostTexParameter(GL_TEXTURE_MAG_FILTER), c.hostFilter);
        EXPECT_EQ(hostTexParameter(GL_TEXTURE_MIN_FILTER), c.hostFilter);
        EXPECT_EQ(hostTexParameter(GL_TEXTURE_WRAP_S), c.hostWrapS);
        EXPECT_EQ(hostTexParameter(GL_TEXTURE_WRAP_T), c.hostWrapT);
        GLint env = 0, src = 0, dst = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        EXPECT_EQ(env, c.hostEnv);
        EXPECT_EQ(src, c.hostSrc);
        EXPECT_EQ(dst, c.hostDst);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    // Lines are as wide as one game unit, at least one pixel.
    callGl("glDisable", {glc::kTexture2D});
    for (auto [scale, width] : {std::pair{2.0f, 2.0f}, {0.75f, 1.0f}}) {
        renderScale = scale;
        const u64 triangles = renderStats.triangles;
        draw(glc::kLines, {{1, 1}, {9, 1}, {1, 3}, {9, 3}, {1, 5}, {9, 5}}, false, false);
        GLfloat hostWidth = 0;
        glGetFloatv(GL_LINE_WIDTH, &hostWidth);
        EXPECT_EQ(hostWidth, width) << "scale " << scale;
        EXPECT_EQ(renderStats.triangles, triangles + 4) << "any draw of six vertices counts four";
    }
}

// Draws the software path does not make: points, and index lists drawn over arrays fetched from
// their smallest index; and a full-screen quad is drawn at once, never deferred.
TEST_F(GpuReplay, PointsIndexListsAndFullScreenQuads) {
    clearBlack();
    callGl("glDisable", {glc::kTexture2D});
    color(1, 1, 0, 1);
    draw(glc::kPoints, {{10.5f, 20.5f}, {30.5f, 5.5f}}, false, false);
    std::vector<u32> frame = readFbo();
    EXPECT_EQ(frame[size_t(20 * kW + 10)], rgba(255, 255, 0, 255));
    EXPECT_EQ(frame[size_t(5 * kW + 30)], rgba(255, 255, 0, 255));
    EXPECT_EQ(unsupportedSeen.count("draw mode 0"), 0u);

    // Vertices 5, 6 and 7 form a triangle; 0-4 lie far outside and are not part of the draw.
    clearBlack();
    const u32 pos = kArrays + 0x8000;
    for (u32 i = 0; i < 5; ++i) writeFloats(pos + 8 * i, {1000.0f, 1000.0f});
    writeFloats(pos + 8 * 5, {2, 2, 40, 2, 2, 40});
    writeBytes(kArrays + 0x8100, {7, 0, 5, 0, 6, 0});
    callGl("glVertexPointer", {2, glc::kFloat, 0, pos});
    color(0, 1, 0, 1);
    callGl("glDrawElements", {glc::kTriangles, 3, glc::kUnsignedShort, kArrays + 0x8100});
    frame = readFbo();
    EXPECT_EQ(frame[size_t(10 * kW + 10)], rgba(0, 255, 0, 255));
    EXPECT_EQ(frame[size_t(30 * kW + 30)], rgba(0, 0, 0, 255));

    fastPresent = true;
    std::vector<u8> picture(size_t(512) * 256 * 4, 0);
    for (size_t i = 0; i < picture.size(); i += 4) picture[i] = 77, picture[i + 3] = 255;
    upload(4, 512, 256, glc::kRgba, glc::kUnsignedByte, picture, glc::kNearest);
    callGl("glEnable", {glc::kTexture2D});
    callGl("glTexEnvx", {0x2300, glc::kTextureEnvMode, glc::kReplace});
    color(1, 1, 1, 1);
    quad(0, 0, kW, kH, 0, 0, 0.75f, 0.9375f);
    EXPECT_EQ(renderStats.quadHits + renderStats.quadMisses, 0u);
    EXPECT_EQ(readFbo()[size_t(kH / 2 * kW + kW / 2)], rgba(77, 0, 0, 255));
}

// Guest values the host would refuse are never handed to it: a negative viewport size skips the
// draw, a negative scissor size is an empty box, clear colours are clamped with NaN as 0; a
// texture whose texels do not fill it is not sampled.
TEST_F(GpuReplay, UnusableGuestValuesBehaveAsInSoftware) {
    clearBlack();
    callGl("glDisable", {glc::kTexture2D});
    color(1, 1, 1, 1);
    callGl("glViewport", {0, 0, u32(-5), kH});
    quad(0, 0, kW, kH);
    EXPECT_EQ(unsupportedSeen.count("draw with a negative viewport size"), 1u);
    callGl("glViewport", {0, 0, kW, kH});
    callGl("glEnable", {glc::kScissorTest});
    callGl("glScissor", {0, 0, kW, u32(-1)});
    quad(0, 0, kW, kH);
    callGl("glClearColor", {floatBits(1), floatBits(1), floatBits(1), floatBits(1)});
    callGl("glClear", {glc::kColorBufferBit});
    EXPECT_EQ(readFbo(), std::vector<u32>(size_t(kW * kH), rgba(0, 0, 0, 255)));
    callGl("glDisable", {glc::kScissorTest});

    callGl("glClearColor", {floatBits(1.2f), floatBits(-0.5f), floatBits(0.5f), floatBits(std::nanf(""))});
    callGl("glClear", {glc::kColorBufferBit});
    EXPECT_EQ(readFbo()[0], rgba(255, 0, 128, 0));

    clearBlack();
    smallTexture(2, std::vector<u8>(16, 0));
    textures.at(2).pixels.resize(3);  // one texel short
    color(0, 0, 1, 1);
    quad(0, 0, kW, kH);
    EXPECT_EQ(readFbo()[0], rgba(0, 0, 255, 255)) << "drawn untextured";
    EXPECT_EQ(textures.at(2).hostName, 0u) << "never mirrored";
}

}  // namespace
