// The texture store: every upload format converted to RGBA8, row alignment, clipped
// sub-images, the frame picture's address for the row filter, compressed placeholders,
// parameters, names, and the size limit.
#include "gl_test_support.h"
#include "libc/strip_filter.h"

namespace {

// Adds helpers that stage bytes at kPixels and issue the upload calls for the bound texture;
// bound() looks the object up with at(), so the bound name must already have an object.
class GlTextures : public GlFixture {
protected:
    // 64 KiB past kGlScratch, so the staged pixels never overlap the name arrays the naming test
    // writes at kGlScratch.
    static constexpr u32 kPixels = kGlScratch + 0x10000;

    // An empty vector passes a null pixel pointer, so the call only sizes the texture (zeroed
    // texels); the same value is passed as internal and external format.
    void texImage(s32 w, s32 h, u32 format, u32 type, const std::vector<u8>& bytes, s32 level = 0) {
        writeBytes(kPixels, bytes);
        callGl("glTexImage2D", {0x0DE1, u32(level), format, u32(w), u32(h), 0, format, type,
                                bytes.empty() ? 0 : kPixels});
    }
    // Always passes kPixels, even for no bytes; a null source has to be sent through callGl
    // directly.
    void texSubImage(s32 x, s32 y, s32 w, s32 h, u32 format, u32 type, const std::vector<u8>& bytes) {
        writeBytes(kPixels, bytes);
        callGl("glTexSubImage2D", {0x0DE1, 0, u32(x), u32(y), u32(w), u32(h), format, type, kPixels});
    }
    TextureObject& bound() { return textures.at(glState.boundTexture); }
};

// Every case uploads a 2x1 image into the same texture 5, so each upload must replace the previous
// size and texels. In "565 ones and white", 0x0821 has red, green and blue fields of 1, which
// expand to 1*255/31 = 8, 1*255/63 = 4 and 8. The second case passes kRgba yet expects 565
// decoding: the type alone picks the layout.
TEST_F(GlTextures, EveryFormatConvertsToRgba8) {
    struct Case {
        const char* what;
        u32 format, type;
        // Stored as in guest memory, low byte first for the packed 16-bit types.
        std::vector<u8> bytes;  // two pixels
        u32 texels[2];
    } cases[] = {
        {"565 ones and white", glc::kRgb, glc::kUnsignedShort565, {0x21, 0x08, 0xFF, 0xFF},
         {rgba(8, 4, 8, 255), rgba(255, 255, 255, 255)}},
        {"565 red, format ignored", glc::kRgba, glc::kUnsignedShort565, {0x00, 0xF8, 0xE0, 0x07},
         {rgba(255, 0, 0, 255), rgba(0, 255, 0, 255)}},
        {"4444", glc::kRgba, glc::kUnsignedShort4444, {0x34, 0x12, 0x0F, 0xF0},
         {rgba(17, 34, 51, 68), rgba(255, 0, 0, 255)}},
        {"5551", glc::kRgba, glc::kUnsignedShort5551, {0xFE, 0xFF, 0x01, 0x00},
         {rgba(255, 255, 255, 0), rgba(0, 0, 0, 255)}},
        {"5551 fields", glc::kRgba, glc::kUnsignedShort5551, {0x43, 0x08, 0x00, 0x00},  // R 1, G 1, B 1, A 1
         {rgba(8, 8, 8, 255), rgba(0, 0, 0, 0)}},
        {"RGB", glc::kRgb, glc::kUnsignedByte, {1, 2, 3, 4, 5, 6}, {rgba(1, 2, 3, 255), rgba(4, 5, 6, 255)}},
        {"RGBA", glc::kRgba, glc::kUnsignedByte, {1, 2, 3, 4, 5, 6, 7, 8}, {rgba(1, 2, 3, 4), rgba(5, 6, 7, 8)}},
        {"luminance", glc::kLuminance, glc::kUnsignedByte, {7, 200}, {rgba(7, 7, 7, 255), rgba(200, 200, 200, 255)}},
        {"luminance alpha", glc::kLuminanceAlpha, glc::kUnsignedByte, {7, 9, 10, 0},
         {rgba(7, 7, 7, 9), rgba(10, 10, 10, 0)}},
        {"alpha", glc::kAlpha, glc::kUnsignedByte, {5, 0}, {rgba(255, 255, 255, 5), rgba(255, 255, 255, 0)}},
        {"unknown format reads as alpha", 0x1234, glc::kUnsignedByte, {99, 1},
         {rgba(255, 255, 255, 99), rgba(255, 255, 255, 1)}},
    };
    glState.boundTexture = 5;
    for (const auto& c : cases) {
        texImage(2, 1, c.format, c.type, c.bytes);
        // ASSERT ends the case on a wrong size, so the indexing below never reads past the store.
        ASSERT_EQ(bound().pixels.size(), 2u) << c.what;
        EXPECT_EQ(bound().pixels[0], c.texels[0]) << c.what;
        EXPECT_EQ(bound().pixels[1], c.texels[1]) << c.what;
    }
}

// Every RGB565 value, converted eight at a time and one at a time (row ends, rows clipped on the
// left): each 5- or 6-bit field x becomes x * 255 / 31 or x * 255 / 63, truncated.
TEST_F(GlTextures, EveryRgb565ValueExpandsByTruncatingDivision) {
    // Value 0x0821 gives 8, 4, 8; 0xFFFF gives 255 in each channel.
    auto expected = [](u32 v) { return rgba((v >> 11) * 255 / 31, ((v >> 5) & 63) * 255 / 63, (v & 31) * 255 / 31, 255); };
    struct Case {
        s32 x, width;  // the sub-image's column and width; 65536 / width rows
    } cases[] = {{0, 256}, {0, 2048}, {-3, 37}, {-5, 44}};
    glState.boundTexture = 8;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << ", width " << c.width);
        const s32 width = c.width, rows = (65536 + width - 1) / width;
        // Taller images would be refused as too large, leaving nothing to check.
        ASSERT_LE(rows, kMaxTextureSize);
        // Rows padded to four bytes; value n sits at row n / width, column n % width.
        const size_t stride = (size_t(width) * 2 + 3) & ~size_t(3);
        std::vector<u8> bytes(stride * size_t(rows));
        for (u32 n = 0; n < 65536; ++n) {
            // With width 37 (stride 76), value 100 sits at row 2, column 26: byte 2*76 + 26*2 =
            // 204.
            const size_t at = n / u32(width) * stride + n % u32(width) * 2;
            bytes[at] = u8(n);
            bytes[at + 1] = u8(n >> 8);
        }
        // The texture is width + x wide, so the clipped source fills it exactly: for x -3 and
        // width 37 it is 34 wide and source columns 0..2 fall off the left. No bytes means a
        // zeroed store.
        texImage(width + c.x, rows, glc::kRgb, glc::kUnsignedShort565, {});
        texSubImage(c.x, 0, width, rows, glc::kRgb, glc::kUnsignedShort565, bytes);
        int wrong = 0;
        for (u32 n = 0; n < 65536; ++n) {
            // A source column maps to texture column n % width + x; the texel index below uses the
            // texture's width, width + x.
            const s32 column = s32(n % u32(width)) + c.x;
            if (column < 0) continue;
            const u32 texel = bound().pixels[size_t(n / u32(width)) * size_t(width + c.x) + size_t(column)];
            // Reports stop after three, but every mismatch is still counted for the check below.
            if (texel != expected(n) && wrong++ < 3) ADD_FAILURE() << std::hex << "value 0x" << n << ": 0x" << texel << ", not 0x" << expected(n);
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(GlTextures, SourceRowsStartOnFourByteBoundaries) {
    glState.boundTexture = 6;
    // RGB, one texel wide: rows 4 bytes apart.
    texImage(1, 2, glc::kRgb, glc::kUnsignedByte, {1, 2, 3, 0xEE, 4, 5, 6, 0xEE});
    EXPECT_EQ(bound().pixels, (std::vector<u32>{rgba(1, 2, 3, 255), rgba(4, 5, 6, 255)}));
    // Luminance, five wide: rows 8 bytes apart.
    texImage(5, 2, glc::kLuminance, glc::kUnsignedByte, {1, 2, 3, 4, 5, 0xEE, 0xEE, 0xEE, 6, 7, 8, 9, 10});
    // Luminance lands in the low byte, and values 1..10 come out in order once the three padding
    // bytes are skipped.
    for (u32 i = 0; i < 10; ++i) EXPECT_EQ(bound().pixels[i] & 0xFF, i + 1) << i;
    // 565, three wide: 6 bytes padded to 8.
    texImage(3, 2, glc::kRgb, glc::kUnsignedShort565,
             {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xEE, 0xEE, 0, 0, 0xFF, 0xFF, 0, 0});
    // 0xFFFF expands to opaque white and 0x0000 to opaque black, 0xFF000000 with alpha in the top
    // byte; the 0xEE bytes are row padding.
    EXPECT_EQ(bound().pixels, (std::vector<u32>{0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF,
                                                0xFF000000}));
}

TEST_F(GlTextures, SubImagesWriteOnlyTheOverlap) {
    glState.boundTexture = 7;
    texImage(4, 4, glc::kLuminance, glc::kUnsignedByte, std::vector<u8>(16, 0));
    auto lum = [&](int x, int y) { return bound().pixels[y * 4 + x] & 0xFF; };
    // 3x3 source (rows padded to 4 bytes) with values 1..9.
    const std::vector<u8> src = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};

    // Only the source's top-left 2x2 (values 1, 2, 4, 5) falls inside the 4x4 texture.
    texSubImage(2, 2, 3, 3, glc::kLuminance, glc::kUnsignedByte, src);  // hangs over the far edges
    EXPECT_EQ(lum(2, 2), 1u);
    EXPECT_EQ(lum(3, 2), 2u);
    EXPECT_EQ(lum(2, 3), 4u);
    EXPECT_EQ(lum(3, 3), 5u);
    // The offset drops source column 0 and rows 0 and 1, so only 8 and 9 from row 2 land, at (0,0)
    // and (1,0).
    texSubImage(-1, -2, 3, 3, glc::kLuminance, glc::kUnsignedByte, src);  // negative offset skips
    EXPECT_EQ(lum(0, 0), 8u);
    EXPECT_EQ(lum(1, 0), 9u);
    EXPECT_EQ(lum(2, 0), 0u);
    EXPECT_EQ(lum(0, 1), 0u);
    int written = 0;
    for (u32 p : bound().pixels) written += (p & 0xFF) != 0;
    // 4 from the first sub-image plus 2 from the second; no other texel changed.
    EXPECT_EQ(written, 6);

    // A name bound before any upload is a 0x0 texture: nothing is converted, but it is dirty.
    callGl("glBindTexture", {0x0DE1, 900});
    // Cleared so the assertion below sees only what the sub-image call does.
    bound().dirty = false;
    texSubImage(0, 0, 3, 3, glc::kLuminance, glc::kUnsignedByte, src);
    EXPECT_TRUE(bound().pixels.empty());
    EXPECT_TRUE(bound().dirty);
}

TEST_F(GlTextures, NullPixelsAndGpuOnlyImages) {
    glState.boundTexture = 8;
    textures[8].gpuOnly = true;
    textures[8].dirty = false;
    // The null-source image gets a 3x2 zeroed store, clears gpuOnly and marks the texture dirty.
    texImage(3, 2, glc::kRgba, glc::kUnsignedByte, {});
    EXPECT_EQ(bound().pixels, std::vector<u32>(6, 0));
    EXPECT_TRUE(bound().dirty);
    EXPECT_FALSE(bound().gpuOnly);

    bound().dirty = false;
    callGl("glTexSubImage2D", {0x0DE1, 0, 0, 0, 1, 1, glc::kRgba, glc::kUnsignedByte, 0});
    EXPECT_FALSE(bound().dirty);  // a null source changes nothing at all

    // A texture whose image lives only on the GPU has a size but no texels; an upload gets it
    // a zeroed store of its own instead of writing past an empty one.
    bound().pixels.clear();
    bound().gpuOnly = true;
    texSubImage(1, 1, 1, 1, glc::kRgba, glc::kUnsignedByte, {9, 8, 7, 6});
    // Texel (1,1) of a 3-wide texture is index 4 in a fresh six-texel zeroed store.
    EXPECT_EQ(bound().pixels, (std::vector<u32>{0, 0, 0, 0, rgba(9, 8, 7, 6), 0}));
    EXPECT_FALSE(bound().gpuOnly);
}

// Only a 512x256 565 upload covering the whole texture from (0,0) sets frameBase to the source
// address; an offset, another type or another size leaves it at 0.
TEST_F(GlTextures, WholeFramePictureUploadsRecordTheFrameBase) {
    // Saved and restored so the strip filter's state outlives this test unchanged.
    const u32 saved = stripFilter.frameBase;
    // One full 512x256 565 frame, 2 bytes per texel, staged once for every case.
    const std::vector<u8> frame(512 * 256 * 2, 0x11);
    writeBytes(kPixels, frame);
    struct Case {
        const char* what;
        bool image;  // glTexImage2D, else glTexSubImage2D
        s32 x, y, w, h;
        u32 type;
        bool moves;
    } cases[] = {
        {"image 512x256 565", true, 0, 0, 512, 256, glc::kUnsignedShort565, true},
        {"whole sub-image", false, 0, 0, 512, 256, glc::kUnsignedShort565, true},
        {"sub-image one row down", false, 0, 1, 512, 255, glc::kUnsignedShort565, false},
        {"sub-image of another type", false, 0, 0, 512, 256, glc::kUnsignedShort4444, false},
        {"image of another size", true, 0, 0, 256, 256, glc::kUnsignedShort565, false},
    };
    glState.boundTexture = 9;
    for (const auto& c : cases) {
        // Every sub-image goes into a fresh 512x256 texture.
        if (!c.image) callGl("glTexImage2D", {0x0DE1, 0, glc::kRgb, 512, 256, 0, glc::kRgb, glc::kUnsignedShort565, 0});
        // Reset after the sizing call above, so only the call under test can set it.
        stripFilter.frameBase = 0;
        if (c.image)
            callGl("glTexImage2D", {0x0DE1, 0, glc::kRgb, u32(c.w), u32(c.h), 0, glc::kRgb, c.type, kPixels});
        else
            callGl("glTexSubImage2D",
                   {0x0DE1, 0, u32(c.x), u32(c.y), u32(c.w), u32(c.h), glc::kRgb, c.type, kPixels});
        EXPECT_EQ(stripFilter.frameBase, c.moves ? kPixels : 0u) << c.what;
    }
    stripFilter.frameBase = saved;
}

TEST_F(GlTextures, CompressedImagesBecomeMagentaAndAreReported) {
    glState.boundTexture = 10;
    const std::string text = "glCompressedTexImage2D format 0x8c00";
    // unsupportedSeen keeps each message already printed in this process; each is printed once, so
    // an earlier test may have printed it and the capture then stays empty.
    const std::string expected = unsupportedSeen.count(text) ? "" : "[gl] unsupported: " + text + "\n";
    testing::internal::CaptureStderr();
    callGl("glCompressedTexImage2D", {0x0DE1, 3, 0x8C00, 4, 2, 0, 64, 0});
    callGl("glCompressedTexImage2D", {0x0DE1, 0, 0x8C00, 4, 2, 0, 64, 0});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
    EXPECT_EQ(bound().width, 4);
    EXPECT_EQ(bound().height, 2);
    // 4x2 gives eight texels of the placeholder colour, replacing no uploaded data since the
    // pointer is 0.
    EXPECT_EQ(bound().pixels, std::vector<u32>(8, 0xFFFF00FFu));
    EXPECT_TRUE(bound().dirty);
}

TEST_F(GlTextures, SizesBeyondTheReportedMaximumAreRefused) {
    glState.boundTexture = 11;
    // A 2x1 reference texture whose size and texels must survive every refused call.
    texImage(2, 1, glc::kLuminance, glc::kUnsignedByte, {1, 2});
    const std::vector<u32> before = bound().pixels;
    struct Case {
        s32 w, h;
    } refused[] = {{2049, 1}, {1, 2049}, {-1, 4}, {4, -1}, {0x7FFFFFFF, 0x7FFFFFFF}};
    testing::internal::CaptureStderr();
    for (const auto& c : refused) {
        callGl("glTexImage2D", {0x0DE1, 0, glc::kRgba, u32(c.w), u32(c.h), 0, glc::kRgba, glc::kUnsignedByte, 0});
        callGl("glCompressedTexImage2D", {0x0DE1, 0, 0x8C01, u32(c.w), u32(c.h), 0, 0, 0});
        EXPECT_EQ(bound().width, 2) << c.w << "x" << c.h;
        EXPECT_EQ(bound().pixels, before);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // Checked through unsupportedSeen rather than the capture, since each message is printed only
    // once per process.
    EXPECT_TRUE(unsupportedSeen.count("glTexImage2D size beyond 0..2048")) << err;
    EXPECT_TRUE(unsupportedSeen.count("glCompressedTexImage2D size beyond 0..2048")) << err;

    // Exactly 2048 is accepted and allocates 2048 texels.
    texImage(2048, 1, glc::kAlpha, glc::kUnsignedByte, {});
    EXPECT_EQ(bound().pixels.size(), 2048u);
}

TEST_F(GlTextures, ParametersFromIntegerFixedAndFloatCalls) {
    struct Case {
        const char* call;
        u32 pname;
        u32 param;
        // A pointer to member lets one loop check whichever field a case sets.
        u32 TextureObject::*field;
        u32 expected;
    } cases[] = {
        {"glTexParameteri", glc::kTextureMagFilter, glc::kNearest, &TextureObject::magFilter, glc::kNearest},
        {"glTexParameteri", glc::kTextureMinFilter, glc::kLinear, &TextureObject::minFilter, glc::kLinear},
        {"glTexParameterx", glc::kTextureWrapS, glc::kClampToEdge, &TextureObject::wrapS, glc::kClampToEdge},
        {"glTexParameterx", glc::kTextureWrapT, 0x812F, &TextureObject::wrapT, 0x812F},
        {"glTexParameterf", glc::kTextureMagFilter, floatBits(9729.0f), &TextureObject::magFilter, glc::kLinear},
        {"glTexParameterf", glc::kTextureMagFilter, floatBits(9728.9f), &TextureObject::magFilter, glc::kNearest},
        {"glTexParameterf", glc::kTextureWrapS, floatBits(NAN), &TextureObject::wrapS, 0},
        {"glTexParameterf", glc::kTextureWrapT, floatBits(-1e30f), &TextureObject::wrapT, 0x80000000u},
    };
    // No object exists under 12 yet, so bound() cannot be used before the first call.
    glState.boundTexture = 12;  // created on demand by the first call
    for (const auto& c : cases) {
        callGl(c.call, {0x0DE1, c.pname, c.param});
        EXPECT_EQ(bound().*c.field, c.expected) << c.call << " " << std::hex << c.param;
    }
    bound().dirty = false;
    // Snapshot of the object so each field can be compared after the unknown name.
    const TextureObject before = bound();
    callGl("glTexParameteri", {0x0DE1, 0x2804, 5});  // unknown names are ignored
    EXPECT_EQ(bound().magFilter, before.magFilter);
    EXPECT_EQ(bound().minFilter, before.minFilter);
    EXPECT_EQ(bound().wrapS, before.wrapS);
    EXPECT_EQ(bound().wrapT, before.wrapT);
    EXPECT_FALSE(bound().dirty);
}

TEST_F(GlTextures, NamesAreHandedOutBoundAndDeleted) {
    glState.nextTextureName = 40;
    // A bind made before the name is generated creates an object that generation resets.
    callGl("glBindTexture", {0x0DE1, 41});
    texImage(2, 2, glc::kAlpha, glc::kUnsignedByte, {1, 2, 3, 4, 5, 6});
    textures.at(41).magFilter = glc::kNearest;
    // Three names from 40 are written to the guest array, the counter moves to 43, and object 41
    // goes back to its defaults.
    callGl("glGenTextures", {3, kGlScratch});
    EXPECT_EQ(guestRead32(kGlScratch), 40u);
    EXPECT_EQ(guestRead32(kGlScratch + 4), 41u);
    EXPECT_EQ(guestRead32(kGlScratch + 8), 42u);
    EXPECT_EQ(glState.nextTextureName, 43u);
    EXPECT_EQ(textures.at(41).width, 0);
    EXPECT_TRUE(textures.at(41).pixels.empty());
    EXPECT_EQ(textures.at(41).magFilter, glc::kLinear);
    EXPECT_EQ(textures.at(41).minFilter, glc::kNearestMipmapLinear);

    callGl("glActiveTexture", {glc::kTexture0 + 1});
    callGl("glBindTexture", {0x0DE1, 42});
    // Binding on unit 1 is ignored, so unit 0 keeps 41.
    EXPECT_EQ(glState.boundTexture, 41u);  // only unit 0 binds
    callGl("glActiveTexture", {glc::kTexture0});
    // Binding an unseen name creates an empty 0x0 object under it.
    callGl("glBindTexture", {0x0DE1, 500});
    EXPECT_TRUE(textures.count(500));
    EXPECT_EQ(textures.at(500).width, 0);
    callGl("glBindTexture", {0x0DE1, 0});
    EXPECT_FALSE(textures.count(0));  // binding 0 creates nothing

    guestWrite32(kGlScratch, 500);
    guestWrite32(kGlScratch + 4, 12345);  // unknown: skipped
    guestWrite32(kGlScratch + 8, 40);
    callGl("glBindTexture", {0x0DE1, 500});
    // 12345 has no object and is skipped without error; 41 is not in the list and survives.
    callGl("glDeleteTextures", {3, kGlScratch});
    EXPECT_FALSE(textures.count(500));
    EXPECT_FALSE(textures.count(40));
    EXPECT_TRUE(textures.count(41));
    // Deleting the bound name leaves it bound; the next upload creates a fresh object under it
    // with default parameters.
    EXPECT_EQ(glState.boundTexture, 500u);  // the binding stays
    texImage(1, 1, glc::kAlpha, glc::kUnsignedByte, {3});
    EXPECT_EQ(textures.at(500).pixels, std::vector<u32>{rgba(255, 255, 255, 3)});
    EXPECT_EQ(textures.at(500).magFilter, glc::kLinear);  // a fresh object
    callGl("glGenTextures", {1, kGlScratch});
    // The counter only moves forward; deleted names 40 and 500 are not handed out again.
    EXPECT_EQ(guestRead32(kGlScratch), 43u);  // names are never handed out again
}

// 16 rows of 64 bytes need 1024 bytes. EXPECT_EXIT runs the call in a child process, which must
// exit with code 2 and print the faulting address and size.
TEST_F(GlTextures, UploadsReachingUnmappedMemoryEndTheRun) {
    glState.boundTexture = 13;
    // 16 rows of 64 bytes from 512 bytes below the end of the heap: 512 bytes are left to read.
    EXPECT_EXIT(callGl("glTexImage2D", {0x0DE1, 0, glc::kRgba, 16, 16, 0, glc::kRgba, glc::kUnsignedByte,
                                        kHeapLimit - 512}),
                testing::ExitedWithCode(2), "invalid memory read addr=0x50000000 size=512");
    // The first 4-byte name fits below the heap limit; writing the second faults.
    EXPECT_EXIT(callGl("glGenTextures", {2, kHeapLimit - 4}), testing::ExitedWithCode(2),
                "invalid memory write addr=0x50000000 size=4");
}

}  // namespace
