// The window icon: hue shift of orange-red pixels, the "QZ" badge's geometry at several icon
// sizes, PNG flavours that must decode like their RGBA8 twin, and the whole path from a real
// APK to the surface handed to the window, including every way it must quietly give up.
#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "frontend/hint_painter.h"
#include "frontend/window_icon.h"
#include "host/startup.h"
#include "support/host_run.h"

namespace {

// A minimal PNG encoder for test pictures: any colour type and bit depth, no filtering, stored
// (uncompressed) deflate blocks, so the test controls every byte the decoder sees.
struct PngSpec {
    s32 width, height;
    u8 colourType;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    u8 bitDepth;    // 8 or 16
    std::vector<u8> rows;  // width x height samples, already in the PNG's sample layout
    std::vector<u8> palette, paletteAlpha;
};

u32 crc32Of(const u8* data, size_t n, u32 crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void putBig32(std::vector<u8>& out, u32 v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(u8(v >> s));
}

void putChunk(std::vector<u8>& out, const char* type, const std::vector<u8>& data) {
    putBig32(out, u32(data.size()));
    std::vector<u8> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    putBig32(out, crc32Of(body.data(), body.size()));
}

std::vector<u8> encodePng(const PngSpec& spec) {
    const size_t channels = spec.colourType == 2 ? 3 : spec.colourType == 4 ? 2 : spec.colourType == 6 ? 4 : 1;
    const size_t rowBytes = size_t(spec.width) * channels * (spec.bitDepth / 8);
    std::vector<u8> raw;
    for (s32 y = 0; y < spec.height; ++y) {
        raw.push_back(0);  // filter: none
        raw.insert(raw.end(), spec.rows.begin() + long(y * rowBytes), spec.rows.begin() + long((y + 1) * rowBytes));
    }
    std::vector<u8> z = {0x78, 0x01};
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n >= raw.size() ? 1 : 0);
        z.push_back(u8(n));
        z.push_back(u8(n >> 8));
        z.push_back(u8(~n));
        z.push_back(u8(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        if (raw.empty()) break;
    }
    u32 a = 1, b = 0;
    for (u8 v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
    putBig32(z, b << 16 | a);

    std::vector<u8> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<u8> header;
    putBig32(header, u32(spec.width));
    putBig32(header, u32(spec.height));
    header.insert(header.end(), {spec.bitDepth, spec.colourType, 0, 0, 0});
    putChunk(png, "IHDR", header);
    if (!spec.palette.empty()) putChunk(png, "PLTE", spec.palette);
    if (!spec.paletteAlpha.empty()) putChunk(png, "tRNS", spec.paletteAlpha);
    putChunk(png, "IDAT", z);
    putChunk(png, "IEND", {});
    return png;
}

// An RGBA8 PNG of the given pixels (R, G, B, A bytes).
std::vector<u8> rgbaPng(s32 w, s32 h, const std::vector<u8>& rgba) { return encodePng({w, h, 6, 8, rgba, {}, {}}); }

std::vector<u8> solidRgba(s32 w, s32 h, std::array<u8, 4> colour) {
    std::vector<u8> rgba;
    for (s32 i = 0; i < w * h; ++i) rgba.insert(rgba.end(), colour.begin(), colour.end());
    return rgba;
}

// A PNG whose image data are the given bytes (zlib-compressed here, in idatChunks IDAT chunks),
// whatever its header says the picture needs.
std::vector<u8> pngWithData(s32 w, s32 h, u8 bitDepth, u8 colourType, u8 interlace, const std::vector<u8>& raw,
                            int idatChunks = 1) {
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<u8> z(size);
    EXPECT_EQ(compress2(z.data(), &size, raw.data(), uLong(raw.size()), 9), Z_OK);
    z.resize(size);
    std::vector<u8> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<u8> header;
    putBig32(header, u32(w));
    putBig32(header, u32(h));
    header.insert(header.end(), {bitDepth, colourType, 0, 0, interlace});
    putChunk(png, "IHDR", header);
    const size_t step = idatChunks > 0 ? (z.size() + size_t(idatChunks) - 1) / size_t(idatChunks) : z.size();
    for (size_t at = 0; idatChunks > 0 && at < z.size(); at += step)
        putChunk(png, "IDAT", std::vector<u8>(z.begin() + long(at), z.begin() + long(std::min(z.size(), at + step))));
    putChunk(png, "IEND", {});
    return png;
}

// The image data may inflate to no more than the header's picture needs: one filter byte and
// the packed pixels per row, per pass of an interlaced picture. The check stops inflating as
// soon as the output passes that, so a bomb costs no more than a real icon; the decoder agrees
// with it on the pictures it lets through.
TEST(WindowIcon, ImageDataMayInflateToNoMoreThanThePictureNeeds) {
    // 9 x 7 RGBA8: 7 rows of 1 + 36 bytes; interlaced, the seven passes take 9 + 5 + 13 + 18 +
    // 42 + 68 + 111 bytes. 1-bit grey rows of 9 pixels take 1 + 2 bytes.
    const struct {
        const char* what;
        std::vector<u8> png;
        bool fits;
    } cases[] = {
        {"exactly the picture", pngWithData(9, 7, 8, 6, 0, std::vector<u8>(259)), true},
        {"one byte more", pngWithData(9, 7, 8, 6, 0, std::vector<u8>(260)), false},
        {"less than the picture", pngWithData(9, 7, 8, 6, 0, std::vector<u8>(100)), true},
        {"interlaced, exactly", pngWithData(9, 7, 8, 6, 1, std::vector<u8>(266)), true},
        {"interlaced, one byte more", pngWithData(9, 7, 8, 6, 1, std::vector<u8>(267)), false},
        {"1-bit grey, exactly", pngWithData(9, 7, 1, 0, 0, std::vector<u8>(21)), true},
        {"1-bit grey, one byte more", pngWithData(9, 7, 1, 0, 0, std::vector<u8>(22)), false},
        {"data in three chunks", pngWithData(9, 7, 8, 6, 0, std::vector<u8>(259), 3), true},
        {"64 MiB from a few KiB, in three chunks", pngWithData(1024, 1024, 8, 6, 0, std::vector<u8>(64 << 20), 3), false},
        {"a colour type the format lacks", pngWithData(9, 7, 8, 5, 0, std::vector<u8>(259)), false},
        {"no image data", pngWithData(9, 7, 8, 6, 0, {}, 0), false},
        {"not a PNG at all", {'h', 'e', 'l', 'l', 'o'}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pngDataFitsHeader(c.png), c.fits) << c.what;
        if (!c.fits) {
            EXPECT_FALSE(makeWindowIcon(c.png)) << c.what;
        }
    }
    for (const char* what : {"exactly the picture", "interlaced, exactly", "1-bit grey, exactly", "data in three chunks"}) {
        const auto& c = *std::find_if(std::begin(cases), std::end(cases), [&](const auto& k) { return k.what == std::string(what); });
        EXPECT_TRUE(makeWindowIcon(c.png)) << what;
    }
}

TEST(WindowIcon, RecolourTurnsOrangeRedTowardsBlueGreen) {
    struct Case {
        std::array<u8, 4> in, out;
    };
    const Case cases[] = {
        {{255, 0, 0, 255}, {0, 255, 170, 255}},
        {{255, 128, 0, 255}, {0, 211, 255, 255}},
        {{200, 80, 40, 255}, {39, 200, 186, 255}},
        {{255, 0, 0, 77}, {0, 255, 170, 77}},  // alpha kept
        // Unchanged: far hues, greys, black, white, low saturation.
        {{0, 0, 255, 255}, {0, 0, 255, 255}},
        {{0, 255, 0, 255}, {0, 255, 0, 255}},
        {{255, 255, 255, 255}, {255, 255, 255, 255}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{1, 1, 1, 200}, {1, 1, 1, 200}},
        {{128, 128, 128, 255}, {128, 128, 128, 255}},
        {{77, 77, 77, 9}, {77, 77, 77, 9}},
        {{250, 225, 200, 255}, {250, 225, 200, 255}},  // saturation exactly 0.2
        {{200, 180, 170, 255}, {200, 180, 170, 255}},  // saturation 0.15
    };
    for (const Case& c : cases) {
        std::array<u8, 4> px = c.in;
        recolourIconPixel(px.data());
        EXPECT_EQ(px, c.out) << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]) << "," << int(c.in[3]);
    }
}

// The badge, painted the plain way from the geometry numbers: frame, inside, and the font's
// Q and Z in cells, each pixel clipped to the picture.
std::vector<u8> expectedBadge(std::vector<u8> rgba, s32 w, s32 h, s32 x0, s32 y0, s32 bw, s32 bh, s32 border,
                              s32 cell, s32 tx, s32 ty) {
    auto put = [&](s32 x, s32 y, std::array<u8, 4> c) {
        if (x >= 0 && y >= 0 && x < w && y < h) std::memcpy(&rgba[size_t(4 * (y * w + x))], c.data(), 4);
    };
    for (s32 y = y0; y < y0 + bh; ++y)
        for (s32 x = x0; x < x0 + bw; ++x) {
            const bool inside = x >= x0 + border && x < x0 + bw - border && y >= y0 + border && y < y0 + bh - border;
            put(x, y, inside ? std::array<u8, 4>{6, 16, 34, 255} : std::array<u8, 4>{240, 184, 70, 255});
        }
    const u8* q = kFontGlyphs[16];
    const u8* z = kFontGlyphs[25];
    for (s32 r = 0; r < 7; ++r)
        for (s32 j = 0; j < 5; ++j)
            for (s32 dy = 0; dy < cell; ++dy)
                for (s32 dx = 0; dx < cell; ++dx) {
                    if (q[r] >> (4 - j) & 1) put(tx + cell * j + dx, ty + cell * r + dy, {255, 238, 176, 255});
                    if (z[r] >> (4 - j) & 1) put(tx + cell * (j + 6) + dx, ty + cell * r + dy, {255, 238, 176, 255});
                }
    return rgba;
}

TEST(WindowIcon, BadgeGeometryAtSeveralSizes) {
    struct Case {
        s32 w, h;
        s32 x0, y0, bw, bh, border, cell, tx, ty;
    };
    const Case cases[] = {
        {72, 72, 33, 47, 36, 22, 2, 2, 40, 51},
        // The 11 x 7 text overhangs the 8 x 5 badge on every side.
        {16, 16, 7, 10, 8, 5, 1, 1, 6, 9},
        // No badge rows at all; only letter cells that land on the one pixel count.
        {1, 1, -1, 0, 1, 0, 1, 1, -6, -3},
        {48, 20, 22, 12, 24, 6, 1, 1, 28, 12},
    };
    for (const Case& c : cases) {
        // Blue-grey pixels, which the recolour leaves alone, so only the badge changes them.
        const std::vector<u8> base = solidRgba(c.w, c.h, {40, 60, 200, 128});
        const auto icon = makeWindowIcon(rgbaPng(c.w, c.h, base));
        ASSERT_TRUE(icon) << c.w << "x" << c.h;
        ASSERT_EQ(icon->width, c.w);
        ASSERT_EQ(icon->height, c.h);
        EXPECT_EQ(icon->rgba, expectedBadge(base, c.w, c.h, c.x0, c.y0, c.bw, c.bh, c.border, c.cell, c.tx, c.ty))
            << c.w << "x" << c.h;
    }
}

TEST(WindowIcon, PngFlavoursDecodeLikeTheirRgbaTwin) {
    constexpr s32 w = 9, h = 7;
    std::vector<u8> grey, grey16, greyAlpha, rgb, rgb16, rgba16, indices, twinGrey, twinGreyAlpha, twinRgb, twinPalette;
    const std::vector<u8> palette = {255, 0, 0, 255, 128, 0, 20, 40, 200, 200, 80, 40};
    const std::vector<u8> paletteAlpha = {255, 128, 0, 200};
    for (s32 i = 0; i < w * h; ++i) {
        const u8 v = u8(i * 4), r = u8(255 - i * 3), g = u8(i * 2), b = u8(i * 7);
        grey.push_back(v);
        grey16.insert(grey16.end(), {v, u8(i)});  // low byte differs; 8-bit keeps the high byte
        greyAlpha.insert(greyAlpha.end(), {v, u8(255 - v)});
        rgb.insert(rgb.end(), {r, g, b});
        rgb16.insert(rgb16.end(), {r, 0x33, g, 0x44, b, 0x55});
        rgba16.insert(rgba16.end(), {r, 1, g, 2, b, 3, u8(v / 2 + 10), 4});
        indices.push_back(u8(i % 4));
        twinGrey.insert(twinGrey.end(), {v, v, v, 255});
        twinGreyAlpha.insert(twinGreyAlpha.end(), {v, v, v, u8(255 - v)});
        twinRgb.insert(twinRgb.end(), {r, g, b, 255});
        const u8* p = &palette[size_t(3 * (i % 4))];
        twinPalette.insert(twinPalette.end(), {p[0], p[1], p[2], paletteAlpha[size_t(i % 4)]});
    }
    std::vector<u8> twinRgba16;
    for (s32 i = 0; i < w * h; ++i)
        twinRgba16.insert(twinRgba16.end(), {rgba16[size_t(8 * i)], rgba16[size_t(8 * i + 2)],
                                             rgba16[size_t(8 * i + 4)], rgba16[size_t(8 * i + 6)]});
    struct Case {
        const char* what;
        PngSpec png;
        std::vector<u8> twin;
    };
    const Case cases[] = {
        {"grey", {w, h, 0, 8, grey, {}, {}}, twinGrey},
        {"grey 16-bit", {w, h, 0, 16, grey16, {}, {}}, twinGrey},
        {"grey and alpha", {w, h, 4, 8, greyAlpha, {}, {}}, twinGreyAlpha},
        {"RGB", {w, h, 2, 8, rgb, {}, {}}, twinRgb},
        {"RGB 16-bit", {w, h, 2, 16, rgb16, {}, {}}, twinRgb},
        {"RGBA 16-bit", {w, h, 6, 16, rgba16, {}, {}}, twinRgba16},
        {"palette with transparency", {w, h, 3, 8, indices, palette, paletteAlpha}, twinPalette},
    };
    for (const Case& c : cases) {
        const auto flavour = makeWindowIcon(encodePng(c.png));
        const auto twin = makeWindowIcon(rgbaPng(w, h, c.twin));
        ASSERT_TRUE(flavour) << c.what;
        ASSERT_TRUE(twin) << c.what;
        EXPECT_EQ(flavour->rgba, twin->rgba) << c.what;
    }
}

// An APK in a scratch folder holding the given entries, opened the way start-up opens it.
class IconApk : public ::testing::Test {
protected:
    void TearDown() override {
        if (apkZip) zip_discard(apkZip);
        apkZip = nullptr;
        apkOpen = false;
        applyWindowIcon = SDL_SetWindowIcon;
    }
    void openApk(const std::vector<std::pair<std::string, std::vector<u8>>>& entries) {
        const std::string path = (scratch.path() / "icon.apk").string();
        int error = 0;
        zip* out = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(out, nullptr);
        for (const auto& [name, bytes] : entries) {
            stored.push_back(bytes);
            zip_source_t* source = zip_source_buffer(out, stored.back().data(), stored.back().size(), 0);
            ASSERT_GE(zip_file_add(out, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
        }
        ASSERT_EQ(zip_close(out), 0);
        apkZip = zip_open(path.c_str(), ZIP_RDONLY, &error);
        ASSERT_NE(apkZip, nullptr);
        apkOpen = true;
    }
    struct Seen {
        int calls = 0;
        s32 w = 0, h = 0, pitch = 0;
        u32 format = 0;
        std::vector<u8> pixels;
    };
    static Seen& seen() {
        static Seen s;
        return s;
    }
    // Stands in for SDL_SetWindowIcon: records the surface.
    static void record(SDL_Window*, SDL_Surface* surface) {
        Seen& s = seen();
        ++s.calls;
        s.w = surface->w;
        s.h = surface->h;
        s.pitch = surface->pitch;
        s.format = surface->format->format;
        const u8* p = static_cast<const u8*>(surface->pixels);
        s.pixels.assign(p, p + size_t(surface->pitch) * size_t(surface->h));
    }
    Seen run() {
        seen() = Seen{};
        applyWindowIcon = record;
        setWindowIcon(nullptr);
        return seen();
    }

    ScratchDir scratch;
    std::list<std::vector<u8>> stored;
};

TEST_F(IconApk, SurfaceIsTheRecolouredBadgedIcon) {
    std::vector<u8> rgba = solidRgba(20, 12, {255, 0, 0, 255});
    std::memcpy(&rgba[4], std::array<u8, 4>{255, 128, 0, 90}.data(), 4);
    const std::vector<u8> png = rgbaPng(20, 12, rgba);
    openApk({{"lib/armeabi/libgame.so", {1, 2, 3}}, {kIconEntry, png}});
    const Seen s = run();
    ASSERT_EQ(s.calls, 1);
    EXPECT_EQ(s.w, 20);
    EXPECT_EQ(s.h, 12);
    EXPECT_EQ(s.pitch, 80);
    EXPECT_EQ(s.format, u32(SDL_PIXELFORMAT_ABGR8888));
    EXPECT_EQ(s.pixels, makeWindowIcon(png)->rgba);
    EXPECT_EQ(std::vector<u8>(s.pixels.begin(), s.pixels.begin() + 8), (std::vector<u8>{0, 255, 170, 255, 0, 211, 255, 90}));
}

TEST_F(IconApk, AnythingWrongLeavesTheDefaultIcon) {
    const std::vector<u8> good = rgbaPng(8, 8, solidRgba(8, 8, {255, 0, 0, 255}));
    std::vector<u8> padded = good;
    padded.resize(kIconEntryCap + 1, 0);  // decodes, but is past the entry cap
    std::vector<u8> corrupt = good;
    corrupt.resize(corrupt.size() / 2);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::vector<u8>>> entries;
        bool open;
    };
    const Case cases[] = {
        {"closed APK", {{kIconEntry, good}}, false},
        {"missing entry", {{"res/drawable-mdpi/icon.png", good}}, true},
        {"empty entry", {{kIconEntry, {}}}, true},
        {"truncated PNG", {{kIconEntry, corrupt}}, true},
        {"not a PNG", {{kIconEntry, {'h', 'e', 'l', 'l', 'o'}}}, true},
        {"entry over 1 MiB", {{kIconEntry, padded}}, true},
        {"wider than 1024", {{kIconEntry, rgbaPng(1025, 1, solidRgba(1025, 1, {9, 9, 9, 9}))}}, true},
        {"taller than 1024", {{kIconEntry, rgbaPng(1, 1025, solidRgba(1, 1025, {9, 9, 9, 9}))}}, true},
    };
    for (const Case& c : cases) {
        openApk(c.entries);
        apkOpen = c.open;
        testing::internal::CaptureStderr();
        const Seen s = run();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
        EXPECT_EQ(s.calls, 0) << c.what;
        zip_discard(apkZip);
        apkZip = nullptr;
    }
    // The same entry at the largest size allowed is used.
    openApk({{kIconEntry, rgbaPng(1024, 1, solidRgba(1024, 1, {9, 9, 9, 9}))}});
    EXPECT_EQ(run().calls, 1);
}

// The entry's name is compared without regard to case, and of several entries that match, the
// first in the archive's order is taken.
TEST_F(IconApk, TheEntryIsFoundWithoutCaseFirstInArchiveOrder) {
    openApk({{"RES/Drawable-HDPI/Icon.PNG", rgbaPng(3, 2, solidRgba(3, 2, {9, 9, 9, 9}))},
             {kIconEntry, rgbaPng(5, 4, solidRgba(5, 4, {9, 9, 9, 9}))}});
    const Seen s = run();
    ASSERT_EQ(s.calls, 1);
    EXPECT_EQ(s.w, 3);
    EXPECT_EQ(s.h, 2);
}

}  // namespace
