// Framebuffer copies into textures in the software back end: guest rectangles scaled to host
// pixels, the texture's row 0 taking the rectangle's lowest row, and every part of a rectangle
// that lies outside the framebuffer or the texture left alone.
#include "gl_test_support.h"

namespace {

// The texture target that every copy call in these tests passes as its first word.
constexpr u32 kTarget = 0x0DE1;
// Fill value for texels a copy must leave as they were; the tests count texels that differ from
// it.
constexpr u32 kUntouched = 0xABABABABu;

// Each test starts from the fixture's 64x48 framebuffer with texture 4 bound, so every copy lands
// in textures[4].
class GlCopies : public GlFixture {
protected:
    void SetUp() override {
        // The pixel fill below runs after the base SetUp, so it paints the framebuffer that the
        // base fixture sized.
        GlFixture::SetUp();
        // Every pixel different: x in red, y in green.
        for (s64 y = 0; y < framebufferHeight; ++y)
            for (s64 x = 0; x < framebufferWidth; ++x) framebuffer[size_t(y * framebufferWidth + x)] = rgba(u32(x), u32(y), 7, 255);
        // Copies write the bound texture, so binding 4 here is what makes tex() the copies'
        // destination.
        glState.boundTexture = 4;
    }
    void TearDown() override {
        // Drops any held-back full-screen quad before the base teardown, so none outlives a copy
        // test.
        discardPendingQuad();
        GlFixture::TearDown();
    }

    TextureObject& tex() { return textures[4]; }

    // The framebuffer pixel a texel copied from host row-from-bottom r, column c must hold; 0
    // outside the framebuffer.
    u32 source(s64 c, s64 r) const {
        // Texture row r counts up from the framebuffer's bottom row, so it reads framebuffer row
        // height-1-r; with height 48, r = 0 reads row 47. A texel whose source lies outside the
        // framebuffer must be 0 (transparent black).
        if (c < 0 || r < 0 || c >= framebufferWidth || r >= framebufferHeight) return 0;
        return pixel(c, framebufferHeight - 1 - r);
    }

    // Guest units to host pixels, rounded to nearest with halves away from zero: 3 at scale 1.5 is
    // 4.5 and becomes 5, and -3 becomes -5.
    static s64 scaled(s32 v) { return std::lroundf(float(v) * renderScale); }

    // Words in call order: target, level, internal format, x, y, width, height, border 0. Negative
    // values travel as their two's-complement words.
    void copyImage(s32 x, s32 y, s32 w, s32 h, u32 level = 0) {
        callGl("glCopyTexImage2D", {kTarget, level, glc::kRgba, u32(x), u32(y), u32(w), u32(h), 0});
    }
    // Words in call order: target, level 0, x offset, y offset, x, y, width, height.
    void copySub(s32 xo, s32 yo, s32 x, s32 y, s32 w, s32 h) {
        callGl("glCopyTexSubImage2D", {kTarget, 0, u32(xo), u32(yo), u32(x), u32(y), u32(w), u32(h)});
    }
};

struct Rect {
    const char* what;
    s32 x, y, w, h;
};
// Guest rectangles against a 64x48 framebuffer, at render scales 1, 1.5 and 2.
const Rect kRects[] = {
    {"inside", 2, 3, 10, 8},
    {"across the left edge", -3, 5, 10, 6},
    {"across the right edge", 28, 5, 10, 6},
    {"across the bottom edge", 4, -2, 6, 6},
    {"across the top edge", 4, 20, 6, 10},
    {"around the whole frame", -2, -2, 40, 30},
    {"outside", 100, 100, 5, 5},
};
const float kScales[] = {1.0f, 1.5f, 2.0f};

// A full copy resizes the texture to the scaled rectangle, and texel (c, j) takes source(X + c, Y
// + j). For "across the left edge" at scale 1, X is -3, so columns 0 to 2 take 0.
TEST_F(GlCopies, FullCopyTakesTheRectangleBottomRowFirst) {
    for (float scale : kScales) {
        renderScale = scale;
        for (const auto& r : kRects) {
            copyImage(r.x, r.y, r.w, r.h);
            const s64 X = scaled(r.x), Y = scaled(r.y), W = scaled(r.w), H = scaled(r.h);
            ASSERT_EQ(tex().width, W) << r.what << " at " << scale;
            ASSERT_EQ(tex().height, H) << r.what << " at " << scale;
            ASSERT_EQ(tex().pixels.size(), size_t(W * H));
            int wrong = 0;
            for (s64 j = 0; j < H; ++j)
                for (s64 c = 0; c < W; ++c) wrong += tex().pixels[size_t(j * W + c)] != source(X + c, Y + j);
            EXPECT_EQ(wrong, 0) << r.what << " at " << scale;
        }
    }
}

// A sub copy keeps the texture's 40x30 size. It writes a texel only where the offset rectangle
// covers it and the source lies inside the framebuffer. Unlike a full copy, it leaves parts
// outside the framebuffer untouched rather than writing 0.
TEST_F(GlCopies, SubCopyWritesOnlyInsideTheTexture) {
    struct Case {
        const char* what;
        s32 xo, yo;
    } offsets[] = {{"at the corner", 0, 0}, {"inside", 3, 2}, {"negative", -4, -3}, {"near the far edge", 15, 11}};
    for (float scale : kScales) {
        renderScale = scale;
        for (const auto& o : offsets) {
            for (const auto& r : kRects) {
                // Each case starts from a fresh 40x30 texture of untouched texels.
                tex().width = 40;
                tex().height = 30;
                tex().pixels.assign(40 * 30, kUntouched);
                copySub(o.xo, o.yo, r.x, r.y, r.w, r.h);
                const s64 XO = scaled(o.xo), YO = scaled(o.yo), X = scaled(r.x), Y = scaled(r.y);
                const s64 W = scaled(r.w), H = scaled(r.h);
                int wrong = 0;
                for (s64 ty = 0; ty < 30; ++ty)
                    for (s64 tx = 0; tx < 40; ++tx) {
                        // Position of texel (tx, ty) inside the copied rectangle. With offset (3,
                        // 2) at scale 1, texel (3, 2) takes the rectangle's column 0, row 0.
                        const s64 c = tx - XO, j = ty - YO;
                        const bool covered = c >= 0 && c < W && j >= 0 && j < H;
                        const s64 fx = X + c, fy = Y + j;
                        const bool inFrame = fx >= 0 && fy >= 0 && fx < framebufferWidth && fy < framebufferHeight;
                        const u32 want = covered && inFrame ? source(fx, fy) : kUntouched;
                        wrong += tex().pixels[size_t(ty * 40 + tx)] != want;
                    }
                EXPECT_EQ(wrong, 0) << r.what << ", offset " << o.what << " at " << scale;
                EXPECT_EQ(tex().width, 40);
                EXPECT_EQ(tex().height, 30);
            }
        }
    }
}

TEST_F(GlCopies, SizesTheStoreCannotHoldAreRefusedAndTheTextureKept) {
    struct Case {
        const char* what;
        bool sub;
        s32 x, y, w, h;
        bool accepted;
    } cases[] = {
        {"negative width", false, 0, 0, -1, 4, false},
        {"negative height", true, 0, 0, 4, -5, false},
        {"wider than 2048 and the framebuffer", false, 0, 0, 2049, 1, false},
        {"taller than 2048", true, 0, 0, 1, 2049, false},
        {"2048 wide", false, 0, 0, 2048, 1, true},
        {"corner far beyond 32 bits when scaled", false, 0x7FFFFFFF, s32(0x80000000), 8, 8, true},
        {"empty", false, 5, 5, 0, 3, true},
    };
    // At scale 1 the sizes are checked exactly as given.
    renderScale = 1;
    for (const auto& c : cases) {
        // Emptied for every case, since each refused case expects its own unsupported line on
        // stderr.
        unsupportedSeen.clear();
        tex().width = 8;
        tex().height = 8;
        tex().pixels.assign(64, kUntouched);
        ::testing::internal::CaptureStderr();
        if (c.sub)
            copySub(0, 0, c.x, c.y, c.w, c.h);
        else
            copyImage(c.x, c.y, c.w, c.h);
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (c.accepted) {
            EXPECT_EQ(err, "") << c.what;
            // An accepted full copy takes the requested width. The 2048-wide copy is exempt from
            // the all-zero count because, at corner (0, 0), its first 64 texels come from the
            // framebuffer.
            if (!c.sub) {
                EXPECT_EQ(tex().width, c.w) << c.what;
                // Nothing of these lies inside the framebuffer: transparent black throughout.
                if (c.w != 2048) {
                    EXPECT_EQ(std::count(tex().pixels.begin(), tex().pixels.end(), 0u), c.w * c.h) << c.what;
                }
            }
        } else {
            const std::string name = c.sub ? "glCopyTexSubImage2D" : "glCopyTexImage2D";
            EXPECT_EQ(err, "[gl] unsupported: " + name + " size outside 0..max(2048, framebuffer)\n") << c.what;
            // A refused call keeps the texture's 8x8 size and every texel it had.
            EXPECT_EQ(tex().width, 8) << c.what;
            EXPECT_EQ(tex().pixels, std::vector<u32>(64, kUntouched)) << c.what;
        }
    }
}

// A copy at a level other than 0 neither writes the texture nor flushes a held-back quad.
TEST_F(GlCopies, OtherLevelsDoNothingAtAll) {
    tex().width = 2;
    tex().height = 2;
    tex().pixels.assign(4, kUntouched);
    // Set by hand to show that neither copy call reaches the quad flush.
    pendingQuad.pending = true;
    copyImage(0, 0, 4, 4, 1);
    callGl("glCopyTexSubImage2D", {kTarget, 2, 0, 0, 0, 0, 4, 4});
    EXPECT_TRUE(pendingQuad.pending);
    EXPECT_EQ(tex().pixels, std::vector<u32>(4, kUntouched));
}

// A 100-entry framebuffer is brought to 64x48 and filled opaque black before the copy reads it.
// The 4x4 copy therefore sees black, not the old 0x11223344 values.
TEST_F(GlCopies, AFramebufferOfTheWrongSizeIsRefilledBlackFirst) {
    renderScale = 1;
    framebuffer.resize(100, 0x11223344u);
    copyImage(0, 0, 4, 4);
    ASSERT_EQ(framebuffer.size(), size_t(64 * 48));
    EXPECT_EQ(tex().pixels, std::vector<u32>(16, 0xFF000000u));
}

}  // namespace
