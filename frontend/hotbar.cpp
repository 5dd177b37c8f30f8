/*
 * Builds an output frame of fbW x fbH from the game's frame texture. Each output pixel is mapped
 * back to a texture column and row through the game-unit layout, and rows near the bottom are
 * blended toward the mean colour of the last field row in steps. A hotbar grid of slots is built
 * from texture pieces and ring colours. composeHotbarLayout computes the facts of each column
 * once, then works row by row, copying the previous output row whenever its facts repeat.
 * blendTitleHighlight paints a framed, tinted box over an already composed frame. hotbarRects
 * lists the same layout as rectangles in 800-wide game units with their texel sources, and it
 * shares bandStep with the composer.
 */
#include "frontend/hotbar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "gl/gl.h"

using namespace hotbar;

namespace {

constexpr s32 kPictureLastRow = 219;  // the last row of the strips
constexpr s32 kPictureLastColumn = kPictureWidth - 1;
// OR-ed into every composed pixel so that the output alpha is always full.
constexpr u32 kOpaque = 0xff000000u;

// Per-column facts of the per-pixel form, computed once per frame with the same expressions
// the per-pixel definition uses, so the result is bit-identical.
struct Column {
    s32 texel;          // source column
    bool middle;        // in the middle strip's columns: rows clamp to 215
    bool inGrid;        // 0 <= hx < 126
    s32 slot;           // slot k when in a slot (sx < 22), else -1
    s32 jx;             // column inside the slot
    s32 pieceA;         // piece A texel column, -1 when hx >= 18
    s32 pieceB;         // piece B texel column, -1 when hx < 20
};

// Per-row facts: source rows, band blend, hotbar row.
struct Row {
    s32 texel;
    s32 step;   // band step, -1 above the band
    s32 iy;     // hotbar row, -1 outside the grid
};

// Row-major with stride kFrameTextureWidth and no bounds check; callers keep x and y inside the
// texture.
u32 texelAt(const u32* texels, s32 x, s32 y) { return texels[y * kFrameTextureWidth + x]; }

}  // namespace

// k runs over band steps and t is the step centre divided by 15. The first value is 8t capped at
// 1, so it is 0.27 at k 0, 0.8 at k 1 and 1 from k 2 on. The second value stays 1 while t is at
// most 0.12, then falls quadratically to about 0.19 at k 14.
BandStep bandStep(s32 k) {
    const float t = (static_cast<float>(k) + 0.5f) / 15.0f;
    const float fall = std::max(0.0f, (t - 0.12f) / 0.88f);
    return {std::min(8.0f * t, 1.0f), 1.0f - 0.88f * (fall * fall)};
}

// Sums each of the three low channel bytes along row kLastFieldRow, then divides by a fixed 384,
// giving both a float mean and a truncated integer mean.
BandMean bandMean(const u32* texels) {
    u32 sum[3] = {0, 0, 0};
    for (s32 x = 0; x < kPictureWidth; ++x) {
        const u32 p = texelAt(texels, x, kLastFieldRow);
        for (int c = 0; c < 3; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
    }
    BandMean mean;
    mean.r = static_cast<float>(sum[0]) / 384.0f;
    mean.g = static_cast<float>(sum[1]) / 384.0f;
    mean.b = static_cast<float>(sum[2]) / 384.0f;
    mean.ir = static_cast<s32>(sum[0] / 384);
    mean.ig = static_cast<s32>(sum[1] / 384);
    mean.ib = static_cast<s32>(sum[2] / 384);
    return mean;
}

bool holdsFramePicture(const TextureObject& frame) {
    return frame.width == kFrameTextureWidth && frame.height == kFrameTextureHeight && frame.hasImage();
}

// Returns the first entry, in the container's iteration order, that has the frame texture's size
// and an image.
const TextureObject* findFrameTexture() {
    for (const auto& [name, object] : textures)
        if (holdsFramePicture(object)) return &object;
    return nullptr;
}

// texels must be the frame texture and out must have room for fbW x fbH pixels. Invalid sizes or
// scales write nothing.
void composeHotbarLayout(const u32* texels, u32* out, s32 fbW, s32 fbH, float renderScale, float ys, bool hidden) {
    if (fbW < 1 || fbH < 1 || !(renderScale > 0.0f) || !(ys > 0.0f)) return;
    const float p = kPixel;
    std::vector<Column> columns(static_cast<size_t>(fbW));
    for (s32 x = 0; x < fbW; ++x) {
        Column& c = columns[static_cast<size_t>(x)];
        // Game x of the pixel centre; at renderScale 2, pixel 0 maps to 0.25.
        const float gx = (static_cast<float>(x) + 0.5f) / renderScale;
        c.texel = std::min(static_cast<s32>(gx / p), kPictureLastColumn);
        c.middle = c.texel >= kMiddleFirst && c.texel <= kMiddleLast;
        // Game x 400 maps to hotbar column 63.
        const float hx = (gx - 400.0f) / p + 63.0f;
        c.inGrid = hx >= 0.0f && hx < static_cast<float>(kGridColumns);
        c.slot = -1;
        c.jx = 0;
        c.pieceA = -1;
        c.pieceB = -1;
        if (!c.inGrid) continue;
        const s32 ix = static_cast<s32>(hx);
        const s32 k = ix / kSlotPitch;
        const float sx = hx - static_cast<float>(kSlotPitch * k);
        if (sx < static_cast<float>(kSlotSize)) {
            c.slot = k;
            c.jx = static_cast<s32>(sx);
        }
        if (hx < 18.0f) c.pieceA = 119 + ix;
        // Piece B stretches hotbar columns 20..126 over texel columns 138..296, capped at offset
        // 158. Example: hx 20 reads 138, and hx 125.9 reads 138 + 158.
        if (hx >= 20.0f) c.pieceB = 138 + std::min(static_cast<s32>((hx - 20.0f) * 159.0f / 106.0f), 158);
    }

    std::vector<s32> texelColumns(static_cast<size_t>(fbW));
    for (s32 x = 0; x < fbW; ++x) texelColumns[static_cast<size_t>(x)] = columns[static_cast<size_t>(x)].texel;
    const BandMean mean = bandMean(texels);
    const float fieldBottom = static_cast<float>(kPictureLastRow + 1) * ys;
    // -2 matches no real row, because texel is never negative and step and iy are never below -1,
    // so the first row is always composed.
    Row previous{-2, -2, -2};
    for (s32 y = 0; y < fbH; ++y) {
        const float gy = (static_cast<float>(y) + 0.5f) / renderScale;
        Row row;
        row.texel = gy >= fieldBottom ? kPictureLastRow : std::min(static_cast<s32>(gy / ys), kPictureLastRow);
        row.step = -1;
        row.iy = -1;
        if (!hidden) {
            const s32 n = static_cast<s32>(gy / ys);
            // Every 3 source rows from kBandFirstRow share one step; n is capped at 255 first.
            // Example: kBandFirstRow + 7 gives step 2.
            if (n >= kBandFirstRow) row.step = (std::min(n, 255) - kBandFirstRow) / 3;
            const float hy = (gy - kGridTop) / p;
            if (hy >= 0.0f && hy < static_cast<float>(kGridRows)) row.iy = static_cast<s32>(hy);
        }
        u32* line = out + static_cast<size_t>(y) * static_cast<size_t>(fbW);
        // Rows with the same source row, band step and hotbar row are equal.
        if (row.texel == previous.texel && row.step == previous.step && row.iy == previous.iy) {
            // Copies the line just written above; it exists because the sentinel forces row 0 to
            // be composed.
            std::memcpy(line, line - fbW, static_cast<size_t>(fbW) * 4);
            continue;
        }
        previous = row;
        const u32* source = texels + row.texel * kFrameTextureWidth;
        // Middle-strip columns below the field repeat the row kLastFieldRow, the same stretch that
        // hotbarRects lists for the middle strip.
        const u32* middleSource = texels + std::min(row.texel, kLastFieldRow) * kFrameTextureWidth;
        if (row.step < 0 && row.texel <= kLastFieldRow) {
            // Field rows: one source row for every column.
            for (s32 x = 0; x < fbW; ++x) line[x] = source[texelColumns[static_cast<size_t>(x)]] | kOpaque;
        } else if (row.step < 0) {
            for (s32 x = 0; x < fbW; ++x) {
                const Column& c = columns[static_cast<size_t>(x)];
                line[x] = (c.middle ? middleSource : source)[c.texel] | kOpaque;
            }
        } else {
            // T x (1 - alpha) + mean x b x alpha, the second term fixed for the row. A channel
            // has 256 values, far fewer than a row has pixels: each is worked out once per row
            // with the same expression and looked up per pixel.
            const BandStep band = bandStep(row.step);
            const float keep = 1.0f - band.alpha;
            const float add[3] = {mean.r * band.brightness * band.alpha, mean.g * band.brightness * band.alpha,
                                  mean.b * band.brightness * band.alpha};
            std::array<std::array<u32, 256>, 3> banded;
            for (int ch = 0; ch < 3; ++ch)
                for (u32 value = 0; value < 256; ++value)
                    banded[ch][value] = static_cast<u32>(static_cast<float>(value) * keep + add[ch]) << (8 * ch);
            for (s32 x = 0; x < fbW; ++x) {
                const Column& c = columns[static_cast<size_t>(x)];
                const u32 t = (c.middle ? middleSource : source)[c.texel];
                line[x] = banded[0][t & 0xFF] | banded[1][(t >> 8) & 0xFF] | banded[2][(t >> 16) & 0xFF] | kOpaque;
            }
        }
        if (row.iy < 0) continue;
        const s32 iy = row.iy;
        // Rows 0 and 21 are the slot's outer ring rows; rows 2..19 hold the picture.
        const bool ringRow = iy == 0 || iy == 21;
        for (s32 x = 0; x < fbW; ++x) {
            const Column& c = columns[static_cast<size_t>(x)];
            if (!c.inGrid) continue;
            if (iy < kSlotSize && c.slot >= 0) {
                const s32 jx = c.jx;
                const bool ringColumn = jx == 0 || jx == 21;
                // The 18x18 interior of slot k reads texels from column 125 + 38 k and row 222.
                if (jx >= 2 && jx <= 19 && iy >= 2 && iy <= 19)
                    line[x] = texelAt(texels, 125 + 38 * c.slot + jx - 2, 222 + iy - 2) | kOpaque;
                else if (ringColumn && ringRow)
                    continue;  // the dark ring has no corners
                else if (ringColumn || ringRow)
                    line[x] = kDarkRing;
                else
                    line[x] = kLightRing;
                continue;
            }
            // Slot pixels have already continued, so pieces A and B only fill grid pixels outside
            // the slots: piece A from row 25 and piece B in rows 27..29.
            if (iy >= 25 && c.pieceA >= 0)
                line[x] = texelAt(texels, c.pieceA, 243 + iy - 25) | kOpaque;
            else if (iy >= 27 && iy < 30 && c.pieceB >= 0)
                line[x] = texelAt(texels, c.pieceB, 245 + iy - 27) | kOpaque;
        }
    }
}

// An index outside 0..2 draws nothing. The box's game-unit bounds are scaled and truncated to
// pixels, and its frame is at least one pixel thick.
void blendTitleHighlight(u32* pixels, s32 fbW, s32 fbH, float renderScale, s32 menuIndex) {
    if (menuIndex < 0 || menuIndex > 2) return;
    const float centre = kTitleMenuRowCentres[menuIndex];
    const s32 y0 = static_cast<s32>((centre - kTitleHighlightHalfHeight) * renderScale);
    const s32 y1 = static_cast<s32>((centre + kTitleHighlightHalfHeight) * renderScale);
    const s32 x0 = static_cast<s32>(kTitleHighlightLeft * renderScale);
    const s32 x1 = static_cast<s32>(kTitleHighlightRight * renderScale);
    const s32 th = std::max(1, static_cast<s32>(kTitleHighlightFrame * renderScale));
    // (a x colour + (255 - a) x d) / 255 for each channel byte d, for the fill and the frame.
    static const auto blended = [] {
        std::array<std::array<u32, 256>, 3> fill{};
        for (u32 d = 0; d < 256; ++d)
            for (int c = 0; c < 3; ++c) {
                const u32 colour = kTitleHighlightColour[c], a = kTitleHighlightFillAlpha;
                fill[c][d] = (a * colour + (255 - a) * d) / 255 << (8 * c);
            }
        return fill;
    }();
    const u32 frameColour = u32(kTitleHighlightColour[0]) | u32(kTitleHighlightColour[1]) << 8 |
                            u32(kTitleHighlightColour[2]) << 16 | kOpaque;
    for (s32 y = std::max(y0, 0); y < std::min(y1, fbH); ++y) {
        u32* line = pixels + static_cast<size_t>(y) * static_cast<size_t>(fbW);
        // Frame rows are the top th and bottom th rows of the box; the frame columns are tested in
        // the inner loop.
        const bool frameRow = y < y0 + th || y >= y1 - th;
        for (s32 x = std::max(x0, 0); x < std::min(x1, fbW); ++x) {
            if (frameRow || x < x0 + th || x >= x1 - th) {
                line[x] = frameColour;  // alpha 255: the colour itself
                continue;
            }
            const u32 d = line[x];
            line[x] = blended[0][d & 0xFF] | blended[1][d >> 8 & 0xFF] | blended[2][d >> 16 & 0xFF] | kOpaque;
        }
    }
}

// Base rectangles come first; when hidden is false they are followed by one band rectangle per
// step, the texture pieces, then the dark and light ring edges.
std::vector<HotbarRect> hotbarRects(float ys, bool hidden) {
    const float p = kPixel;
    // Hotbar pixels to game units.
    auto grid = [p](HotbarRect::Kind kind, s32 hx0, s32 hy0, s32 hx1, s32 hy1) {
        return HotbarRect{kind, kGridLeft + static_cast<float>(hx0) * p, kGridTop + static_cast<float>(hy0) * p,
                          kGridLeft + static_cast<float>(hx1) * p, kGridTop + static_cast<float>(hy1) * p};
    };
    // Adds the source texel rectangle to a rectangle built by grid.
    auto texels = [](HotbarRect r, s32 sx, s32 sy, s32 sw, s32 sh) {
        r.sx = sx, r.sy = sy, r.sw = sw, r.sh = sh;
        return r;
    };
    const float stripTop = static_cast<float>(kFieldRows) * ys;
    const float stripBottom = static_cast<float>(kFieldRows + kStripRows) * ys;
    const float middleLeft = static_cast<float>(kMiddleFirst) * p;
    const float middleRight = static_cast<float>(kMiddleLast + 1) * p;
    // The field, then the left strip, the middle strip stretched from the single row kLastFieldRow
    // (height 1), and the right strip.
    std::vector<HotbarRect> rects = {
        {HotbarRect::kTexels, 0, 0, 800, stripTop, 0, 0, kPictureWidth, kFieldRows},
        {HotbarRect::kTexels, 0, stripTop, middleLeft, stripBottom, 0, kFieldRows, kMiddleFirst, kStripRows},
        {HotbarRect::kTexels, middleLeft, stripTop, middleRight, stripBottom, kMiddleFirst, kLastFieldRow,
         kMiddleLast + 1 - kMiddleFirst, 1},
        {HotbarRect::kTexels, middleRight, stripTop, 800, stripBottom, kMiddleLast + 1, kFieldRows,
         kPictureWidth - kMiddleLast - 1, kStripRows},
    };
    if (hidden) return rects;
    for (s32 k = 0; k < kBandSteps; ++k) {
        // Each band rectangle covers 3 picture rows, clipped at kPictureHeight, and carries its
        // step k for bandStep.
        const s32 top = kBandFirstRow + 3 * k, bottom = std::min(top + 3, kPictureHeight);
        rects.push_back({HotbarRect::kBand, 0, static_cast<float>(top) * ys, 800, static_cast<float>(bottom) * ys, k});
    }
    for (s32 k = 0; k < kSlots; ++k)
        rects.push_back(texels(grid(HotbarRect::kPiece, 26 * k + 2, 2, 26 * k + 20, 20), 125 + 38 * k, 222, 18, 18));
    rects.push_back(texels(grid(HotbarRect::kPiece, 0, 25, 18, 32), 119, 243, 18, 7));
    rects.push_back(texels(grid(HotbarRect::kPiece, 20, 27, 126, 30), 138, 245, 159, 3));
    for (s32 k = 0; k < kSlots; ++k) {
        const s32 l = kSlotPitch * k;
        // The four dark edges leave out the corners: the top and bottom span l + 1..l + 21, the
        // sides rows 1..21, matching the cornerless ring of the composer.
        rects.push_back(grid(HotbarRect::kDarkRing, l + 1, 0, l + 21, 1));
        rects.push_back(grid(HotbarRect::kDarkRing, l + 1, 21, l + 21, 22));
        rects.push_back(grid(HotbarRect::kDarkRing, l, 1, l + 1, 21));
        rects.push_back(grid(HotbarRect::kDarkRing, l + 21, 1, l + 22, 21));
    }
    for (s32 k = 0; k < kSlots; ++k) {
        const s32 l = kSlotPitch * k;
        // The light ring lies one pixel inside the dark ring and around the 18x18 interior.
        rects.push_back(grid(HotbarRect::kLightRing, l + 1, 1, l + 21, 2));
        rects.push_back(grid(HotbarRect::kLightRing, l + 1, 20, l + 21, 21));
        rects.push_back(grid(HotbarRect::kLightRing, l + 1, 2, l + 2, 20));
        rects.push_back(grid(HotbarRect::kLightRing, l + 20, 2, l + 21, 20));
    }
    return rects;
}
