#include "frontend/window_icon.h"

#include <stb_image.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "frontend/hint_painter.h"
#include "host/startup.h"

void (*applyWindowIcon)(SDL_Window* window, SDL_Surface* surface) = SDL_SetWindowIcon;

namespace {

constexpr u8 kBadgeFrame[4] = {240, 184, 70, 255};
constexpr u8 kBadgeInside[4] = {6, 16, 34, 255};
constexpr u8 kBadgeLetters[4] = {255, 238, 176, 255};

// Fills the pixels x0 <= x < x1, y0 <= y < y1 that lie inside the picture.
void fillBox(IconImage& image, s64 x0, s64 y0, s64 x1, s64 y1, const u8* colour) {
    x0 = std::max<s64>(x0, 0);
    y0 = std::max<s64>(y0, 0);
    x1 = std::min<s64>(x1, image.width);
    y1 = std::min<s64>(y1, image.height);
    for (s64 y = y0; y < y1; ++y)
        for (s64 x = x0; x < x1; ++x) std::copy(colour, colour + 4, &image.rgba[size_t(4 * (y * image.width + x))]);
}

u32 readBigEndian32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | u32(p[3]); }

// The bytes a PNG's image data inflate to when they hold exactly the picture its header
// describes: each row of each interlace pass is one filter byte and its packed pixels. Nothing
// for a colour type or bit depth the format does not have.
std::optional<u64> pngDataSize(u32 width, u32 height, u8 bitDepth, u8 colourType, u8 interlace) {
    static constexpr std::array<u32, 7> kSamples = {1, 0, 3, 1, 2, 0, 4};  // per pixel, by colour type
    if (colourType >= kSamples.size() || kSamples[colourType] == 0) return std::nullopt;
    if (bitDepth != 1 && bitDepth != 2 && bitDepth != 4 && bitDepth != 8 && bitDepth != 16) return std::nullopt;
    const u64 bitsPerPixel = u64(kSamples[colourType]) * bitDepth;
    auto passSize = [&](u64 x0, u64 y0, u64 dx, u64 dy) -> u64 {
        const u64 w = width > x0 ? (width - x0 + dx - 1) / dx : 0;
        const u64 h = height > y0 ? (height - y0 + dy - 1) / dy : 0;
        return w == 0 ? 0 : h * (1 + (w * bitsPerPixel + 7) / 8);
    };
    if (interlace == 0) return passSize(0, 0, 1, 1);
    // Adam7: seven passes over sub-grids of the picture.
    return passSize(0, 0, 8, 8) + passSize(4, 0, 8, 8) + passSize(0, 4, 4, 8) + passSize(2, 0, 4, 4) +
           passSize(0, 2, 2, 4) + passSize(1, 0, 2, 2) + passSize(0, 1, 1, 2);
}

}  // namespace

bool pngDataFitsHeader(const std::vector<u8>& png) {
    static constexpr u8 kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) return true;  // not a PNG
    z_stream inflater{};
    if (inflateInit(&inflater) != Z_OK) return false;
    std::optional<u64> allowed;
    u64 inflated = 0;
    int status = Z_OK;
    std::vector<u8> out(65536);
    // Inflates what input there is into a scratch buffer, counting the output and stopping as
    // soon as it passes what the header allows. Leaves status Z_OK when more input is wanted.
    auto pump = [&] {
        for (;;) {
            inflater.next_out = out.data();
            inflater.avail_out = uInt(out.size());
            status = inflate(&inflater, Z_NO_FLUSH);
            inflated += out.size() - inflater.avail_out;
            if (inflated > *allowed) status = Z_DATA_ERROR;
            if (status == Z_BUF_ERROR) status = Z_OK;  // no progress without more input
            if (status != Z_OK || (inflater.avail_in == 0 && inflater.avail_out != 0)) return;
        }
    };
    for (size_t at = 8; status == Z_OK && at + 12 <= png.size();) {
        const u64 length = readBigEndian32(&png[at]);
        const u8* type = &png[at + 4];
        const u8* data = type + 4;
        if (length > png.size() - at - 12) break;
        if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13 && !allowed) {
            allowed = pngDataSize(readBigEndian32(data), readBigEndian32(data + 4), data[8], data[9], data[12]);
            if (!allowed) break;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            if (!allowed) break;
            inflater.next_in = const_cast<u8*>(data);
            inflater.avail_in = uInt(length);
            pump();
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        at += 12 + length;
    }
    // Output the inflater still holds back.
    if (status == Z_OK && allowed) pump();
    inflateEnd(&inflater);
    return status == Z_STREAM_END;
}

void recolourIconPixel(u8* rgba) {
    const float r = rgba[0] / 255.0f, g = rgba[1] / 255.0f, b = rgba[2] / 255.0f;
    const float v = std::max({r, g, b});
    const float m = std::min({r, g, b});
    const float c = v - m;
    if (v < 0.0001f || c < 0.0001f) return;
    const float s = c / v;
    float h;
    if (v == r) h = std::fmod((g - b) / c, 6.0f);
    else if (v == g) h = (b - r) / c + 2.0f;
    else h = (r - g) / c + 4.0f;
    float hue = 60.0f * h;
    if (hue < 0.0f) hue += 360.0f;
    // Weight by closeness to orange-red (15 degrees) and by saturation.
    float d = std::fabs(hue - 15.0f);
    if (d > 180.0f) d = 360.0f - d;
    const float w = std::clamp((60.0f - d) / 25.0f, 0.0f, 1.0f) * std::clamp((s - 0.2f) / 0.2f, 0.0f, 1.0f);
    if (w <= 0.0f) return;
    const float hue2 = std::fmod(hue + 160.0f * w, 360.0f);
    const float c2 = s * v;
    const float q = hue2 / 60.0f;
    const float x = c2 * (1.0f - std::fabs(std::fmod(q, 2.0f) - 1.0f));
    float out[3];
    switch (static_cast<s32>(q)) {
    case 0: out[0] = c2, out[1] = x, out[2] = 0; break;
    case 1: out[0] = x, out[1] = c2, out[2] = 0; break;
    case 2: out[0] = 0, out[1] = c2, out[2] = x; break;
    case 3: out[0] = 0, out[1] = x, out[2] = c2; break;
    case 4: out[0] = x, out[1] = 0, out[2] = c2; break;
    default: out[0] = c2, out[1] = 0, out[2] = x; break;
    }
    for (int i = 0; i < 3; ++i) rgba[i] = static_cast<u8>((out[i] + v - c2) * 255.0f);
}

void drawIconBadge(IconImage& image) {
    const s32 w = image.width, h = image.height;
    const s32 bw = static_cast<s32>(std::lroundf(0.5f * w));
    const s32 bh = static_cast<s32>(std::lroundf(0.3f * h));
    const s32 margin = std::max(1, static_cast<s32>(std::lroundf(0.04f * w)));
    const s32 border = std::max(1, static_cast<s32>(std::lroundf(0.022f * w)));
    const s32 x0 = w - bw - margin, y0 = h - bh - margin;
    if (bw > 0 && bh > 0) fillBox(image, x0, y0, x0 + bw, y0 + bh, kBadgeFrame);
    if (bw - 2 * border > 0 && bh - 2 * border > 0)
        fillBox(image, x0 + border, y0 + border, x0 + bw - border, y0 + bh - border, kBadgeInside);
    // Two letters of 5x7 cells with one blank column between them, centred in the badge.
    const s32 cell = std::max(1, static_cast<s32>(std::floor(std::min(0.72f * bh / 7.0f, 0.8f * bw / 11.0f))));
    const s32 tx = x0 + (bw - 11 * cell) / 2;
    const s32 ty = y0 + (bh - 7 * cell) / 2;
    const u8* letters[2] = {kFontGlyphs[glyphIndex('Q')], kFontGlyphs[glyphIndex('Z')]};
    for (s32 r = 0; r < kGlyphRows; ++r) {
        for (s32 j = 0; j < kGlyphColumns; ++j) {
            for (s32 n = 0; n < 2; ++n) {
                if (!(letters[n][r] & (0x10 >> j))) continue;
                const s64 x = tx + s64(cell) * (j + 6 * n), y = ty + s64(cell) * r;
                fillBox(image, x, y, x + cell, y + cell, kBadgeLetters);
            }
        }
    }
}

std::optional<IconImage> makeWindowIcon(const std::vector<u8>& png) {
    if (png.empty() || png.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return std::nullopt;
    const int length = static_cast<int>(png.size());
    // The size is checked before decoding, so a forged header cannot make us allocate.
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(png.data(), length, &w, &h, &channels)) return std::nullopt;
    if (w < 1 || h < 1 || w > kIconMaxSide || h > kIconMaxSide) return std::nullopt;
    // The decoder inflates a PNG's data whole, however far past the picture's size it goes.
    if (!pngDataFitsHeader(png)) return std::nullopt;
    stbi_uc* pixels = stbi_load_from_memory(png.data(), length, &w, &h, &channels, 4);
    if (!pixels) return std::nullopt;
    IconImage image;
    if (w >= 1 && h >= 1 && w <= kIconMaxSide && h <= kIconMaxSide) {
        image.width = w;
        image.height = h;
        image.rgba.assign(pixels, pixels + size_t(4) * size_t(w) * size_t(h));
    }
    stbi_image_free(pixels);
    if (image.rgba.empty()) return std::nullopt;
    for (size_t i = 0; i < image.rgba.size(); i += 4) recolourIconPixel(&image.rgba[i]);
    drawIconBadge(image);
    return image;
}

void setWindowIcon(SDL_Window* window) {
    const auto png = readApkEntry(kIconEntry, kIconEntryCap);
    if (!png) return;
    auto icon = makeWindowIcon(*png);
    if (!icon) return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon->rgba.data(), icon->width, icon->height, 32,
                                                              4 * icon->width, SDL_PIXELFORMAT_ABGR8888);
    if (!surface) return;
    applyWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}
