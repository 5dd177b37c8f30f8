// The draw pipeline: client arrays fetched once over the draw's index range and converted by
// type, vertices assembled through the matrices, primitive modes split into triangles and
// lines, the counters, and guest counts that must not outgrow mapped memory.
#include <cmath>
#include <functional>

#include "gl_test_support.h"

namespace {

class GlPipeline : public GlFixture {
protected:
    static constexpr u32 kVerts = kGlScratch + 0x20000;
    static constexpr u32 kIndices = kGlScratch + 0x30000;

    // Pixel position to clip space under identity matrices and a full-framebuffer viewport.
    float clipX(float px) const { return px / (float(framebufferWidth) / 2) - 1; }
    float clipY(float py) const { return 1 - py / (float(framebufferHeight) / 2); }

    // Two-float positions at kVerts, given in pixels.
    void positions(const std::vector<std::pair<float, float>>& pts) {
        u32 a = kVerts;
        for (auto [x, y] : pts) {
            writeFloats(a, {clipX(x), clipY(y)});
            a += 8;
        }
        glState.vertexArray = {true, 2, glc::kFloat, 0, kVerts};
    }

    void drawArrays(u32 mode, s32 first, s32 count) { callGl("glDrawArrays", {mode, u32(first), u32(count)}); }

    int litPixels() const {
        int n = 0;
        for (u32 p : frame()) n += p != 0xFF000000u;
        return n;
    }
};

TEST_F(GlPipeline, ClientArraysConvertByTypeAndDefaultMissingComponents) {
    struct Case {
        const char* what;
        ClientArray array;
        std::vector<u8> bytes;
        bool normalise;
        std::vector<float> expected;  // two elements
    } cases[] = {
        {"signed bytes", {true, 2, glc::kByte, 0, 0}, {0xFF, 0x7F, 0x80, 0x01}, false, {-1, 127, 0, 1, -128, 1, 0, 1}},
        {"unsigned bytes normalised, opaque", {true, 3, glc::kUnsignedByte, 4, 0}, {255, 0, 51, 9, 0, 255, 0, 9},
         true, {1, 0, 0.2f, 1, 0, 1, 0, 1}},
        {"unsigned bytes as positions", {true, 2, glc::kUnsignedByte, 0, 0}, {255, 1, 2, 3}, false,
         {255, 1, 0, 1, 2, 3, 0, 1}},
        {"shorts are not normalised", {true, 2, glc::kShort, 0, 0}, {0xFF, 0xFF, 2, 0, 0, 0x80, 3, 0}, true,
         {-1, 2, 1, 1, -32768, 3, 1, 1}},
        {"unsigned shorts", {true, 1, glc::kUnsignedShort, 0, 0}, {0xFF, 0xFF, 1, 0}, false,
         {65535, 0, 0, 1, 1, 0, 0, 1}},
        {"fixed point", {true, 2, glc::kFixed, 0, 0},
         {0, 0x80, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 2, 0, 0, 0, 0, 0}, false, {0.5f, -1, 0, 1, 2, 0, 0, 1}},
        {"floats with a stride", {true, 4, glc::kFloat, 20, 0}, {}, false, {1, 2, 3, 4, 6, 7, 8, 9}},
        {"int types read as zero", {true, 2, 0x1404, 0, 0}, {1, 0, 0, 0, 2, 0, 0, 0}, false, {0, 0, 0, 1, 0, 0, 0, 1}},
        {"size 0 reads nothing", {true, 0, glc::kFloat, 0, 0}, {}, true, {1, 1, 1, 1}},
        {"size above 4 reads four", {true, 6, glc::kUnsignedByte, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         false, {1, 2, 3, 4, 7, 8, 9, 10}},
        {"a negative stride reads nothing", {true, 2, glc::kFloat, -8, 0}, {}, false, {0, 0, 0, 1}},
    };
    for (auto& c : cases) {
        c.array.pointer = kVerts;
        if (c.bytes.empty()) {
            for (int i = 0; i < 10; ++i) writeFloats(kVerts + 4 * i, {float(i + 1)});
        } else {
            writeBytes(kVerts, c.bytes);
        }
        EXPECT_EQ(fetchClientArray(c.array, 0, 2, c.normalise), c.expected) << c.what;
    }
    // Base indexes move the start by whole strides.
    for (int i = 0; i < 10; ++i) writeFloats(kVerts + 4 * i, {float(i)});
    EXPECT_EQ(fetchClientArray({true, 2, glc::kFloat, 12, kVerts}, 2, 1, false), (std::vector<float>{6, 7, 0, 1}));
    // The start address wraps in 32 bits even where base x stride leaves 64 bits: a size of
    // 2^31 - 1 floats makes the stride 2^33 - 4, and base 2^31 - 1 lands 4 bytes in.
    EXPECT_EQ(fetchClientArray({true, 0x7FFFFFFF, glc::kFloat, 0, kVerts}, 0x7FFFFFFF, 1, false),
              (std::vector<float>{1, 2, 3, 4}));
}

TEST_F(GlPipeline, OnlyTheUsedRangeIsRead) {
    // Two floats per vertex. With indices {5, 3, 9} vertex 3 is the first byte of the heap and
    // vertex 2 would be unmapped; vertex 9 ends at the last byte of the heap for the second
    // array. Reading anything outside 3 .. 9 would end the run.
    glState.vertexArray = {true, 2, glc::kFloat, 0, kHeapBase - 3 * 8};
    const u16 idx[3] = {5, 3, 9};
    guestWrite(kIndices, idx, sizeof idx);
    callGl("glDrawElements", {glc::kTriangles, 3, glc::kUnsignedShort, kIndices});
    glState.vertexArray.pointer = kHeapLimit - 10 * 8;
    callGl("glDrawElements", {glc::kTriangles, 3, glc::kUnsignedShort, kIndices});
    // Components beyond the fourth are never read, whatever the size says: the third element
    // starts 18 bytes in and its four used bytes end at the heap's end.
    glState.vertexArray = {true, 9, glc::kUnsignedByte, 9, kHeapLimit - 22};
    drawArrays(glc::kTriangles, 0, 3);
    EXPECT_EQ(renderStats.drawCalls, 3u);

    EXPECT_EXIT(drawArrays(glc::kTriangles, 0, 4), testing::ExitedWithCode(2),
                "invalid memory read addr=0x50000000 size=9");
}

TEST_F(GlPipeline, IndexListsDrawTheirVerticesInListOrder) {
    // A line strip 5 -> 3 -> 9 lights the two segments it names and not the one between 5 and 9.
    std::vector<std::pair<float, float>> pts(10, {0, 0});
    pts[5] = {4.5f, 4};
    pts[3] = {60.5f, 4};
    pts[9] = {60.5f, 40};
    positions(pts);
    const u8 idx[3] = {5, 3, 9};
    guestWrite(kIndices, idx, sizeof idx);
    callGl("glDrawElements", {glc::kLineStrip, 3, glc::kUnsignedByte, kIndices});
    EXPECT_NE(pixel(30, 3), 0xFF000000u);   // along 5 -> 3
    EXPECT_NE(pixel(60, 20), 0xFF000000u);  // along 3 -> 9
    EXPECT_EQ(pixel(32, 22), 0xFF000000u);  // the diagonal 5 -> 9 is not drawn
    EXPECT_EQ(renderStats.triangles, 4u);
}

TEST_F(GlPipeline, EveryModeSplitsIntoTrianglesOrLines) {
    // Points on a circle: any three are a proper triangle, any two a proper line.
    std::vector<std::pair<float, float>> pts;
    for (int i = 0; i < 8; ++i)
        pts.push_back({32 + 20 * std::cos(float(i) * 0.7f), 24 + 20 * std::sin(float(i) * 0.7f)});
    positions(pts);
    struct Case {
        u32 mode;
        s32 count;
        u64 triangles;  // a line is two
    } cases[] = {
        {glc::kTriangles, 7, 2},  {glc::kTriangles, 2, 0},  {glc::kTriangleStrip, 5, 3},
        {glc::kTriangleFan, 5, 3}, {glc::kTriangleFan, 2, 0}, {glc::kLines, 5, 4},
        {glc::kLineStrip, 4, 6},  {glc::kLineStrip, 1, 0},  {glc::kLineLoop, 4, 8},
        {glc::kLineLoop, 1, 0},  // one zero-length segment
        {glc::kPoints, 4, 0},     {7, 4, 0},
    };
    for (const auto& c : cases) {
        renderStats = RenderStats{};
        drawArrays(c.mode, 0, c.count);
        EXPECT_EQ(renderStats.triangles, c.triangles) << "mode " << c.mode << " count " << c.count;
        EXPECT_EQ(renderStats.drawCalls, 1u);
    }
    EXPECT_TRUE(unsupportedSeen.count("draw mode 0"));
    EXPECT_TRUE(unsupportedSeen.count("draw mode 7"));
    testing::internal::CaptureStderr();
    drawArrays(glc::kPoints, 0, 4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // reported once per mode
}

TEST_F(GlPipeline, EmptyDrawsOnlyCountTheCall) {
    positions({{0, 0}, {60, 0}, {0, 40}});
    drawArrays(glc::kTriangles, 0, 0);
    drawArrays(glc::kTriangles, 0, -3);
    callGl("glDrawElements", {glc::kTriangles, u32(-1), glc::kUnsignedShort, 0});
    callGl("glDrawElements", {glc::kTriangles, 0, glc::kUnsignedShort, 0});
    glState.vertexArray.enabled = false;
    drawArrays(glc::kTriangles, 0, 3);
    EXPECT_EQ(renderStats.drawCalls, 5u);
    EXPECT_EQ(renderStats.triangles, 0u);
    EXPECT_GE(renderStats.glSeconds, 0.0);
    EXPECT_EQ(litPixels(), 0);
    glState.vertexArray.enabled = true;
    drawArrays(glc::kTriangles, 0, 3);
    EXPECT_GT(litPixels(), 0);
}

// The run statistics split the time of a frame into GL and game code: draws, clears and
// texture uploads are GL time; state changes are not timed at all.
TEST_F(GlPipeline, DrawsClearsAndUploadsCountAsGlTime) {
    useFramebuffer(800, 480);
    positions({{0, 0}, {600, 0}, {0, 400}});
    writeBytes(kIndices, std::vector<u8>(64 * 64 * 4, 0x7F));
    struct Case {
        const char* name;
        std::vector<u32> args;
        bool timed;
    } cases[] = {
        {"glClear", {glc::kColorBufferBit}, true},
        {"glTexImage2D", {glc::kTexture2D, 0, glc::kRgba, 64, 64, 0, glc::kRgba, glc::kUnsignedByte, kIndices}, true},
        {"glTexSubImage2D", {glc::kTexture2D, 0, 0, 0, 64, 64, glc::kRgba, glc::kUnsignedByte, kIndices}, true},
        {"glDrawArrays", {glc::kTriangles, 0, 3}, true},
        {"glBindTexture", {glc::kTexture2D, 3}, false},
        {"glClearColor", {floatBits(1), 0, 0, floatBits(1)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double before = renderStats.glSeconds;
        callHandler(c.name, c.args);
        if (c.timed)
            EXPECT_GT(renderStats.glSeconds, before);
        else
            EXPECT_EQ(renderStats.glSeconds, before);
    }
    // Draws wait for the end of the frame, which draws them as GL time too.
    callHandler("glDrawArrays", {glc::kTriangles, 0, 3});
    const double before = renderStats.glSeconds;
    finishFrameDrawing();
    EXPECT_GT(renderStats.glSeconds, before);
}

// Draws wait to be drawn together until their pixels, or the texels they sample, are needed.
// Whatever comes between two draws of one texture, the frame equals the one drawn call by
// call: the first draw shows the texture as it was, the copy reads what was drawn before it.
TEST_F(GlPipeline, WaitingDrawsMeetTextureChangesAndReadersInOrder) {
    constexpr u32 kTexels = kGlScratch + 0x40000, kCoords = kGlScratch + 0x48000, kNames = kGlScratch + 0x50000;
    const u32 red = rgba(255, 0, 0, 255);
    auto upload = [&](const char* call, s32 size, u8 r, u8 b) {
        std::vector<u8> texels;
        for (s32 i = 0; i < size * size; ++i) texels.insert(texels.end(), {r, 0, b, 255});
        writeBytes(kTexels, texels);
        if (std::string(call) == "glTexImage2D")
            callGl(call, {glc::kTexture2D, 0, glc::kRgba, u32(size), u32(size), 0, glc::kRgba, glc::kUnsignedByte,
                          kTexels});
        else
            callGl(call, {glc::kTexture2D, 0, 0, 0, u32(size), u32(size), glc::kRgba, glc::kUnsignedByte, kTexels});
    };
    struct Case {
        const char* what;
        std::function<void()> between;
    } cases[] = {
        {"nothing", [] {}},
        {"the texels rewritten", [&] { upload("glTexSubImage2D", 2, 0, 255); }},
        {"the texture made again at another size", [&] { upload("glTexImage2D", 4, 0, 255); }},
        {"the texture deleted",
         [] {
             guestWrite32(kNames, 1);
             callGl("glDeleteTextures", {1, kNames});
         }},
        {"the texture's name handed out again",
         [] {
             glState.nextTextureName = 1;
             callGl("glGenTextures", {1, kNames});
         }},
        {"the drawn frame copied into the texture",
         [] { callGl("glCopyTexSubImage2D", {glc::kTexture2D, 0, 0, 0, 4, 4, 2, 2}); }},
        {"a texture parameter changed",
         [] { callGl("glTexParameteri", {glc::kTexture2D, glc::kTextureWrapS, glc::kClampToEdge}); }},
        {"the end of the frame", [] { finishFrameDrawing(); }},
    };
    auto drawHalf = [&](float x0, float x1) {
        positions({{x0, 0}, {x1, 0}, {x0, 48}, {x1, 48}});
        writeFloats(kCoords, {0, 0, 1, 0, 0, 1, 1, 1});
        glState.texCoordArray = {true, 2, glc::kFloat, 0, kCoords};
        drawArrays(glc::kTriangleStrip, 0, 4);
    };
    for (const auto& c : cases) {
        std::vector<u32> frames[2];
        for (int waiting = 0; waiting < 2; ++waiting) {
            useFramebuffer(64, 48);
            glState.texture2D = true;
            glState.texEnvMode = glc::kReplace;
            callGl("glBindTexture", {glc::kTexture2D, 1});
            upload("glTexImage2D", 2, 255, 0);
            // Drawn call by call, as the frame must come out, or left to wait.
            auto step = [&](const std::function<void()>& f) {
                f();
                if (!waiting) finishBandBatch();
            };
            step([&] { drawHalf(0, 32); });
            step(c.between);
            step([&] { drawHalf(32, 64); });
            frames[waiting] = frame();
        }
        EXPECT_EQ(frames[1][size_t(24 * 64 + 8)], red) << c.what;
        EXPECT_TRUE(frames[1] == frames[0]) << c.what;
    }
}

TEST_F(GlPipeline, VerticesPassThroughTheMatricesAndFixedPoint) {
    // Positions as 16.16 fixed point in guest units (0..64, 0..48 with y up); the projection
    // maps that box onto clip space and the modelview moves everything 8 right and 4 up.
    const s32 quad[8] = {0, 0, 16 << 16, 0, 0, 8 << 16, 16 << 16, 8 << 16};
    guestWrite(kVerts, quad, sizeof quad);
    glState.vertexArray = {true, 2, glc::kFixed, 0, kVerts};
    float* p = glState.projectionMatrix;
    p[0] = 2.0f / 64;
    p[5] = 2.0f / 48;
    p[12] = -1;
    p[13] = -1;
    glState.modelviewMatrix[12] = 8;
    glState.modelviewMatrix[13] = 4;
    drawArrays(glc::kTriangleStrip, 0, 4);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool inside = x >= 8 && x < 24 && y >= 48 - 12 && y < 48 - 4;
            ASSERT_EQ(pixel(x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
        }
}

TEST_F(GlPipeline, ColoursComeFromTheArrayOrTheCurrentColour) {
    positions({{0, 0}, {64, 0}, {0, 48}});
    const u32 colors = kVerts + 0x1000;
    writeBytes(colors, {255, 51, 0, 255, 255, 51, 0, 255, 255, 51, 0, 255});
    glState.colorArray = {true, 4, glc::kUnsignedByte, 0, colors};
    drawArrays(glc::kTriangles, 0, 3);
    EXPECT_EQ(pixel(2, 2), rgba(255, 51, 0, 255));
    // The same bytes read as shorts are far above 1 and clamp when written.
    const s16 shorts[12] = {2, 0, -1, 1, 2, 0, -1, 1, 2, 0, -1, 1};
    guestWrite(colors, shorts, sizeof shorts);
    glState.colorArray = {true, 4, glc::kShort, 0, colors};
    drawArrays(glc::kTriangles, 0, 3);
    EXPECT_EQ(pixel(2, 2), rgba(255, 0, 0, 255));
    glState.colorArray.enabled = false;
    glState.currentColor[1] = 0.2f;
    drawArrays(glc::kTriangles, 0, 3);
    EXPECT_EQ(pixel(2, 2), rgba(255, 51, 255, 255));
}

TEST_F(GlPipeline, TextureCoordinatesNeedTexturingAndFollowTheTextureMatrix) {
    FetchedArrays arrays;
    arrays.base = 10;
    arrays.n = 1;
    arrays.positions = {0.5f, 0.25f, 0, 1};
    arrays.texCoords = {0.5f, 2.0f, 9, 9};
    for (int i = 0; i < 16; ++i) arrays.mvp[i] = i % 5 == 0 ? 1.0f : 0.0f;
    glState.vertexArray.size = 2;
    float* tm = glState.textureMatrix;
    tm[0] = 2;   // s' = 2s + 0.25t + 1
    tm[4] = 0.25f;
    tm[12] = 1;
    tm[1] = 0;   // t' = 3t - 1
    tm[5] = 3;
    tm[13] = -1;
    tm[2] = tm[3] = tm[15] = 100;  // the projective rows are ignored
    Vertex v = assembleVertex(arrays, 10);
    EXPECT_EQ(v.x, 0.5f);
    EXPECT_EQ(v.y, 0.25f);
    EXPECT_EQ(v.w, 1.0f);
    EXPECT_EQ(v.s, 2.5f);
    EXPECT_EQ(v.t, 5.0f);
    EXPECT_EQ(v.r, glState.currentColor[0]);

    // The coordinate array is not read while texturing is off (its pointer is unmapped).
    positions({{0, 0}, {64, 0}, {0, 48}, {64, 48}});
    glState.texCoordArray = {true, 2, glc::kFloat, 0, 0x60000000};
    drawArrays(glc::kTriangleStrip, 0, 4);
    EXPECT_EQ(renderStats.triangles, 2u);
    // Texturing without coordinates samples texel (0, 0) everywhere.
    glState.texCoordArray.enabled = false;
    bindTexture(1, 2, 2, {rgba(10, 20, 30, 255), rgba(1, 1, 1, 255), rgba(2, 2, 2, 255), rgba(3, 3, 3, 255)});
    glState.texEnvMode = glc::kReplace;
    drawArrays(glc::kTriangleStrip, 0, 4);
    for (u32 p : frame()) ASSERT_EQ(p, rgba(10, 20, 30, 255));
}

TEST_F(GlPipeline, DrawCountsBeyondMappedMemoryEndTheRunCleanly) {
    // The index list is checked against mapped memory before a host list is sized by it.
    EXPECT_EXIT(callGl("glDrawElements", {glc::kTriangles, 0x7FFFFFFF, glc::kUnsignedShort, kHeapLimit - 16}),
                testing::ExitedWithCode(2), "invalid memory read addr=0x50000000 size=4294967278 ");
    glState.vertexArray = {true, 4, glc::kFloat, 0, kHeapLimit - 64};
    EXPECT_EXIT(drawArrays(glc::kTriangles, 0, 0x7FFFFFFF), testing::ExitedWithCode(2),
                "invalid memory read addr=0x50000000 size=");
    // An array that reads nothing is not sized by the count either.
    EXPECT_EQ(fetchClientArray({true, 0, glc::kFloat, 0, 0}, 0, 0x7FFFFFFF, true).size(), 4u);
    EXPECT_EQ(fetchClientArray({true, 2, glc::kFloat, -4, 0}, 0, 0x7FFFFFFF, false).size(), 4u);
}

}  // namespace
