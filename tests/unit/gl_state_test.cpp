// GL state handlers, queries and the texture environment, called through the registry the way
// the guest calls them: argument encodings, scaling into host pixels, unit rules, matrices and
// the once-per-text unsupported report.
#include <cmath>
#include <limits>

#include "gl_test_support.h"

namespace {

using GlStateHandlers = GlFixture;

// Runs fn and returns what it printed on standard error.
template <typename Fn>
std::string stderrOf(Fn fn) {
    // Capture has to start before fn runs and be collected after it returns, so the string holds
    // only what fn wrote to standard error in between.
    testing::internal::CaptureStderr();
    fn();
    return testing::internal::GetCapturedStderr();
}

// The line a first report of text prints, or nothing when text was reported before.
std::string expectedReport(const std::string& text) {
    // Call this before the call under test: it reads unsupportedSeen as it stands, and a report
    // raises the count for text, so asking afterwards would always expect silence.
    return unsupportedSeen.count(text) ? "" : "[gl] unsupported: " + text + "\n";
}

TEST_F(GlStateHandlers, EveryGlNameIsRegistered) {
    const char* names[] = {
        "glClearColor", "glClearColorx", "glClear", "glViewport", "glScissor", "glEnable", "glDisable",
        "glIsEnabled", "glEnableClientState", "glDisableClientState", "glActiveTexture", "glClientActiveTexture",
        "glBlendFunc", "glColor4x", "glMatrixMode", "glLoadIdentity", "glLoadMatrixf", "glLoadMatrixx",
        "glVertexPointer", "glColorPointer", "glTexCoordPointer", "glNormalPointer", "glDrawArrays",
        "glDrawElements", "glGenTextures", "glDeleteTextures", "glBindTexture", "glTexImage2D", "glTexSubImage2D",
        "glCompressedTexImage2D", "glTexParameteri", "glTexParameterx", "glTexParameterf", "glTexEnvf",
        "glTexEnvx", "glTexEnvxv", "glGetIntegerv", "glGetFixedv", "glGetPointerv", "glGetError", "glLightxv",
        "glFinish", "glDepthMask", "glLineWidthx", "glPointSizex", "glCopyTexImage2D", "glCopyTexSubImage2D"};
    // Each name must be a key of importHandlers, the table callGl looks handlers up in.
    for (const char* name : names) EXPECT_TRUE(importHandlers.count(name)) << name;
    // Pins the list itself at 47 names, so dropping one from the array fails here instead of
    // quietly testing fewer handlers.
    EXPECT_EQ(std::size(names), 47u);
}

TEST_F(GlStateHandlers, ViewportAndScissorAreScaledToHostPixelsAndReadBack) {
    // in is in guest units; host is in times scale, rounded half away from zero and saturated to
    // s32; readBack is host divided by scale and rounded again. For example, 401 x 1.5 = 601.5
    // becomes 602, and 602 / 1.5 = 401.33 reads back as 401.
    struct Case {
        float scale;
        s32 in[4];
        s32 host[4];
        s32 readBack[4];
    } cases[] = {
        {2.0f, {-10, -10, 820, 500}, {-20, -20, 1640, 1000}, {-10, -10, 820, 500}},
        {1.5f, {0, 0, 401, 241}, {0, 0, 602, 362}, {0, 0, 401, 241}},  // 601.5 and 361.5 round up
        {1.5f, {0, 0, 333, 111}, {0, 0, 500, 167}, {0, 0, 333, 111}},
        {1.5f, {-1, -3, -5, -7}, {-2, -5, -8, -11}, {-1, -3, -5, -7}},  // halves away from zero
        // Values whose product leaves the 32-bit range saturate instead of wrapping.
        {2.0f,
         {std::numeric_limits<s32>::max(), std::numeric_limits<s32>::min(), 1, 0},
         {std::numeric_limits<s32>::max(), std::numeric_limits<s32>::min(), 2, 0},
         {1073741824, -1073741824, 1, 0}},
    };
    // Cases share one fixture state and each overwrites the viewport and scissor; renderScale is
    // set directly instead of through a framebuffer.
    for (const auto& c : cases) {
        renderScale = c.scale;
        callGl("glViewport", {u32(c.in[0]), u32(c.in[1]), u32(c.in[2]), u32(c.in[3])});
        callGl("glScissor", {u32(c.in[0]), u32(c.in[1]), u32(c.in[2]), u32(c.in[3])});
        // Viewport and scissor go through the same scaling, so one set of expected host values
        // checks both.
        for (const GlRect& r : {glState.viewport, glState.scissorBox}) {
            EXPECT_EQ(r.x, c.host[0]) << c.scale << " " << c.in[0];
            EXPECT_EQ(r.y, c.host[1]) << c.scale << " " << c.in[1];
            EXPECT_EQ(r.width, c.host[2]) << c.scale << " " << c.in[2];
            EXPECT_EQ(r.height, c.host[3]) << c.scale << " " << c.in[3];
        }
        // Only the viewport is read back: four words at kGlScratch. The saturated case shows the
        // read-back comes from the host values, since 2147483647 / 2 = 1073741823.5 rounds to
        // 1073741824, not the input.
        callGl("glGetIntegerv", {glc::kViewport, kGlScratch});
        for (int i = 0; i < 4; ++i) EXPECT_EQ(s32(guestRead32(kGlScratch + 4 * i)), c.readBack[i]) << i;
    }
}

TEST_F(GlStateHandlers, ColoursTakeFloatBitsAndFixedPoint) {
    // The arguments are raw register words reinterpreted as floats; 0x3F800000 is the IEEE bit
    // pattern of 1.0f.
    callGl("glClearColor", {0x3F800000u, floatBits(0.25f), floatBits(-2.0f), floatBits(1e30f)});
    EXPECT_EQ(glState.clearColor[0], 1.0f);
    EXPECT_EQ(glState.clearColor[1], 0.25f);
    EXPECT_EQ(glState.clearColor[2], -2.0f);  // stored unclamped
    EXPECT_EQ(glState.clearColor[3], 1e30f);

    // 16.16 fixed point: 0x8000 is 0.5, 0x10000 is 1.0, -0x18000 is -1.5 and 1 is the smallest
    // step, 1/65536.
    callGl("glClearColorx", {0x8000u, 0x10000u, u32(-0x18000), 1u});
    EXPECT_EQ(glState.clearColor[0], 0.5f);
    EXPECT_EQ(glState.clearColor[1], 1.0f);
    EXPECT_EQ(glState.clearColor[2], -1.5f);
    EXPECT_EQ(glState.clearColor[3], 1.0f / 65536.0f);

    callGl("glColor4x", {0x8000u, 0u, u32(-0x10000), 0x10000u});
    EXPECT_EQ(glState.currentColor[0], 0.5f);
    EXPECT_EQ(glState.currentColor[1], 0.0f);
    EXPECT_EQ(glState.currentColor[2], -1.0f);  // clamped only when pixels are written
    EXPECT_EQ(glState.currentColor[3], 1.0f);
}

// Blend and scissor have a single flag each, while texture2D follows the active texture unit.
TEST_F(GlStateHandlers, CapabilitiesFollowTheActiveTextureUnit) {
    callGl("glEnable", {glc::kBlend});
    callGl("glEnable", {glc::kScissorTest});
    callGl("glEnable", {glc::kCullFace});  // accepted, never culls
    EXPECT_TRUE(glState.blendEnabled);
    EXPECT_TRUE(glState.scissorTest);

    callGl("glActiveTexture", {glc::kTexture0 + 1});
    EXPECT_EQ(glState.activeTexture, 1);
    callGl("glEnable", {glc::kTexture2D});
    // Enabling on unit 1 leaves the unit 0 flag unset, and below, disabling on unit 1 does not
    // clear what unit 0 enabled.
    EXPECT_FALSE(glState.texture2D);
    callGl("glActiveTexture", {glc::kTexture0});
    callGl("glEnable", {glc::kTexture2D});
    callGl("glActiveTexture", {glc::kTexture0 + 1});
    callGl("glDisable", {glc::kTexture2D});
    EXPECT_TRUE(glState.texture2D);

    struct Query {
        u32 cap;
        u32 answer;
    } queries[] = {{glc::kBlend, 1}, {glc::kTexture2D, 1}, {glc::kScissorTest, 1}, {glc::kCullFace, 0}, {0x1234, 0}};
    // r0 is seeded with 0xDEAD before each query, so a handler that left r0 unchanged fails. Cull
    // face was accepted but still answers 0, and the unknown cap 0x1234 does too.
    for (const auto& q : queries) {
        setCpuReg(0, 0xDEAD);
        callGl("glIsEnabled", {q.cap});
        EXPECT_EQ(cpuReg(0), q.answer) << std::hex << q.cap;
    }
    callGl("glDisable", {glc::kBlend});
    callGl("glDisable", {glc::kScissorTest});
    EXPECT_FALSE(glState.blendEnabled);
    EXPECT_FALSE(glState.scissorTest);

    callGl("glBlendFunc", {0x9999u, glc::kSrcAlpha});  // stored unvalidated
    EXPECT_EQ(glState.blendSrc, 0x9999u);
    EXPECT_EQ(glState.blendDst, glc::kSrcAlpha);
}

// Cases run in order and share unsupportedSeen, which earlier tests may also have filled. The
// repeated 0x0B60 and both 0x8077 calls share one text, so only its first report prints. glDisable
// of 0x0B60 and the normal array are silent and counted under no text.
TEST_F(GlStateHandlers, UnsupportedFeaturesArePrintedOncePerText) {
    struct Case {
        const char* call;
        u32 arg;
        const char* text;  // null: silent
    } cases[] = {
        {"glEnable", 0x0B60, "glEnable cap 0xb60"},
        {"glEnable", 0x0B60, "glEnable cap 0xb60"},
        {"glDisable", 0x0B60, nullptr},
        {"glEnable", glc::kLighting, "GL_LIGHTING enabled"},
        {"glEnable", glc::kDepthTest, "GL_DEPTH_TEST enabled (no depth buffer)"},
        {"glDisableClientState", 0x8077, "client state"},
        {"glEnableClientState", 0x8077, "client state"},
        {"glEnableClientState", glc::kNormalArray, nullptr},
    };
    for (const auto& c : cases) {
        // This order matters: unsupportedSeen[c.text] on the next line inserts the key with 0,
        // after which expectedReport would see it as already reported.
        const std::string expected = c.text ? expectedReport(c.text) : "";
        const u32 before = c.text ? unsupportedSeen[c.text] : 0;
        EXPECT_EQ(stderrOf([&] { callGl(c.call, {c.arg}); }), expected) << c.call << " " << std::hex << c.arg;
        if (c.text) {
            // The count rises by one on every call with that text, even when nothing was printed
            // because it had been reported before.
            EXPECT_EQ(unsupportedSeen[c.text], before + 1);
        }
    }
}

// The vertex and colour arrays have no per-unit state. The texture coordinate array only takes
// pointer and enable calls while the client active unit is 0.
TEST_F(GlStateHandlers, ClientArraysFollowTheClientTextureUnit) {
    callGl("glEnableClientState", {glc::kVertexArray});
    callGl("glEnableClientState", {glc::kColorArray});
    callGl("glVertexPointer", {3, glc::kFixed, 12, 0x1000});
    EXPECT_TRUE(glState.vertexArray.enabled);  // pointer calls keep the flag
    EXPECT_EQ(glState.vertexArray.size, 3);
    EXPECT_EQ(glState.vertexArray.type, glc::kFixed);
    EXPECT_EQ(glState.vertexArray.stride, 12);
    EXPECT_EQ(glState.vertexArray.pointer, 0x1000u);
    callGl("glColorPointer", {4, glc::kUnsignedByte, 0, 0x2000});
    EXPECT_EQ(glState.colorArray.pointer, 0x2000u);
    EXPECT_TRUE(glState.colorArray.enabled);

    callGl("glClientActiveTexture", {glc::kTexture0 + 1});
    EXPECT_EQ(glState.clientActiveTexture, 1);
    callGl("glTexCoordPointer", {2, glc::kShort, 8, 0x3000});
    callGl("glEnableClientState", {glc::kTextureCoordArray});
    // With unit 1 active, both calls were dropped, so texCoordArray keeps its defaults: size 4,
    // null pointer, disabled.
    EXPECT_EQ(glState.texCoordArray.size, 4);
    EXPECT_EQ(glState.texCoordArray.pointer, 0u);
    EXPECT_FALSE(glState.texCoordArray.enabled);

    callGl("glClientActiveTexture", {glc::kTexture0});
    callGl("glTexCoordPointer", {2, glc::kShort, 8, 0x3000});
    callGl("glEnableClientState", {glc::kTextureCoordArray});
    EXPECT_EQ(glState.texCoordArray.size, 2);
    EXPECT_EQ(glState.texCoordArray.pointer, 0x3000u);
    EXPECT_TRUE(glState.texCoordArray.enabled);

    callGl("glDisableClientState", {glc::kVertexArray});
    callGl("glDisableClientState", {glc::kColorArray});
    EXPECT_FALSE(glState.vertexArray.enabled);
    EXPECT_FALSE(glState.colorArray.enabled);
    callGl("glNormalPointer", {glc::kFloat, 0, 0x4000});  // accepted, nothing stored
}

TEST_F(GlStateHandlers, MatrixCallsActOnTheSelectedMatrix) {
    const u32 m = kGlScratch + 0x100;
    // Elements 1 to 16 differ from every identity entry, so a load into the wrong matrix shows up.
    for (u32 i = 0; i < 16; ++i) guestWrite32(m + 4 * i, floatBits(float(i + 1)));

    struct Case {
        u32 mode;
        float* target;
    } cases[] = {{glc::kProjection, glState.projectionMatrix},
                 {glc::kTexture, glState.textureMatrix},
                 {glc::kModelview, glState.modelviewMatrix},
                 {0x1234, glState.modelviewMatrix}};
    for (const auto& c : cases) {
        // The state is reset per case, so the matrices not targeted must still be identity. i % 5
        // == 0 picks elements 0, 5, 10 and 15, the diagonal of a 4x4 matrix.
        glState = GlState{};
        callGl("glMatrixMode", {c.mode});
        // An unknown mode such as 0x1234 is stored as given, yet its loads land in the modelview
        // matrix.
        EXPECT_EQ(glState.matrixMode, c.mode);
        callGl("glLoadMatrixf", {m});
        for (float* other : {glState.projectionMatrix, glState.textureMatrix, glState.modelviewMatrix}) {
            for (int i = 0; i < 16; ++i) {
                const float want = other == c.target ? float(i + 1) : (i % 5 == 0 ? 1.0f : 0.0f);
                EXPECT_EQ(other[i], want) << std::hex << c.mode << " element " << i;
            }
        }
        callGl("glLoadIdentity", {});
        // glLoadIdentity resets only the selected matrix.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(c.target[i], i % 5 == 0 ? 1.0f : 0.0f);
    }
}

TEST_F(GlStateHandlers, MatricesAreReadAcrossPageBoundaries) {
    // Element 7 straddles a page boundary, half in each page.
    const u32 m = kGlScratch + 0x1FFE - 4 * 7;
    // Every i - 7.5 is exact in 16.16, for example -7.5 is -491520, so glLoadMatrixx must convert
    // back without loss for the exact comparison to hold.
    for (u32 i = 0; i < 16; ++i) guestWrite32(m + 4 * i, fixed(float(i) - 7.5f));
    callGl("glMatrixMode", {glc::kModelview});
    callGl("glLoadMatrixx", {m});
    for (int i = 0; i < 16; ++i) EXPECT_EQ(glState.modelviewMatrix[i], float(i) - 7.5f) << i;
    for (u32 i = 0; i < 16; ++i) guestWrite32(m + 4 * i, floatBits(float(i) * 0.25f));
    callGl("glLoadMatrixf", {m});
    for (int i = 0; i < 16; ++i) EXPECT_EQ(glState.modelviewMatrix[i], float(i) * 0.25f) << i;
}

TEST_F(GlStateHandlers, MatrixInUnmappedMemoryEndsTheRun) {
    // EXPECT_EXIT runs the call in a child process, which must end with code 2 and print a line
    // matching the failing read's address and size.
    EXPECT_EXIT(callGl("glLoadMatrixf", {kHeapLimit - 8}), testing::ExitedWithCode(2),
                "invalid memory read addr=0x50000000 size=4");
}

TEST_F(GlStateHandlers, IntegerQueriesAndErrors) {
    // boundTexture is set directly, so the query must read it from glState.
    glState.boundTexture = 77;
    callGl("glGetIntegerv", {glc::kTextureBinding2D, kGlScratch});
    EXPECT_EQ(guestRead32(kGlScratch), 77u);
    callGl("glGetIntegerv", {glc::kMaxTextureSizeQuery, kGlScratch});
    EXPECT_EQ(guestRead32(kGlScratch), 2048u);

    // Two rounds: the first may print the report and the second must not. Both must zero the
    // result word, which is seeded with 0xFFFFFFFF to catch a handler that writes nothing.
    for (int round = 0; round < 2; ++round) {
        guestWrite32(kGlScratch, 0xFFFFFFFF);
        const std::string expected = expectedReport("glGetIntegerv 0xb21");
        EXPECT_EQ(stderrOf([] { callGl("glGetIntegerv", {0x0B21, kGlScratch}); }), expected);
        EXPECT_EQ(guestRead32(kGlScratch), 0u);
    }
    // These two report only their name, whatever the pname, and still write 0 to the result.
    for (const char* name : {"glGetFixedv", "glGetPointerv"}) {
        guestWrite32(kGlScratch, 0xFFFFFFFF);
        const std::string expected = expectedReport(name);
        EXPECT_EQ(stderrOf([&] { callGl(name, {0x0B21, kGlScratch}); }), expected);
        EXPECT_EQ(guestRead32(kGlScratch), 0u);
    }
    const std::string light = expectedReport("glLightxv");
    // A null params pointer; the call only reports.
    EXPECT_EQ(stderrOf([] { callGl("glLightxv", {0x4000, 0x1200, 0}); }), light);

    // r0 is seeded with a nonzero value so the 0 result must come from glGetError itself.
    setCpuReg(0, 0x500);
    callGl("glGetError", {});
    EXPECT_EQ(cpuReg(0), 0u);
    // Accepted without effect; a null pointer proves nothing is read.
    for (const char* name : {"glFinish", "glDepthMask", "glLineWidthx", "glPointSizex"}) callGl(name, {0});
}

TEST_F(GlStateHandlers, TextureEnvironmentModes) {
    struct Case {
        const char* call;
        u32 pname;
        u32 param;
        u32 mode;  // expected texEnvMode afterwards
    } cases[] = {
        {"glTexEnvf", glc::kTextureEnvMode, floatBits(7681.0f), glc::kReplace},
        {"glTexEnvf", glc::kTextureEnvMode, floatBits(8449.0f), glc::kDecal},
        {"glTexEnvf", glc::kTextureEnvMode, floatBits(8449.9f), glc::kDecal},  // truncated toward zero
        {"glTexEnvf", glc::kTextureEnvMode, floatBits(NAN), 0},               // NaN converts to 0
        {"glTexEnvf", glc::kTextureEnvMode, floatBits(1e20f), 0x7FFFFFFF},   // saturates
        {"glTexEnvx", glc::kTextureEnvMode, glc::kModulate, glc::kModulate},  // enums arrive unscaled
        {"glTexEnvx", glc::kTextureEnvMode, glc::kAdd, glc::kAdd},
    };
    // All cases run on one state, each overwriting texEnvMode; the last leaves kAdd, so the
    // glTexEnvxv check below sees a real change to kReplace.
    for (const auto& c : cases) {
        callGl(c.call, {0x2300, c.pname, c.param});
        EXPECT_EQ(glState.texEnvMode, c.mode) << c.call << " " << std::hex << c.param;
    }
    guestWrite32(kGlScratch, glc::kReplace);
    // glTexEnvxv reads the mode from the guest word its pointer names, here kReplace written just
    // above.
    callGl("glTexEnvxv", {0x2300, glc::kTextureEnvMode, kGlScratch});
    EXPECT_EQ(glState.texEnvMode, glc::kReplace);
    // The environment colour is ignored without reading its pointer (null here).
    EXPECT_EQ(stderrOf([] { callGl("glTexEnvxv", {0x2300, glc::kTextureEnvColor, 0}); }), "");
    EXPECT_EQ(glState.texEnvMode, glc::kReplace);

    struct Report {
        const char* call;
        const char* text;
    } reports[] = {{"glTexEnvf", "glTexEnvf pname"}, {"glTexEnvx", "glTexEnvx pname 0x2202"},
                   {"glTexEnvxv", "glTexEnvxv pname"}};
    // Each call form reports the unknown pname 0x2202 in its own text, and only glTexEnvx adds the
    // value in hex. The mode stays kReplace.
    for (const auto& r : reports) {
        const std::string expected = expectedReport(r.text);
        EXPECT_EQ(stderrOf([&] { callGl(r.call, {0x2300, 0x2202, kGlScratch}); }), expected);
        EXPECT_EQ(glState.texEnvMode, glc::kReplace);
    }
}

}  // namespace
