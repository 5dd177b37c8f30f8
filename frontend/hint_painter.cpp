/*
 * Draws hint graphics on the CPU into an OverlayImage's pixel vector. Shapes are judged at each
 * pixel centre by a signed distance to their edge. That distance becomes a one-pixel coverage
 * ramp, and blendPixel composites the colour with straight-alpha source-over. Text skips blending:
 * drawString writes the glyph cells opaque. Every drawing path stops early when the painter is
 * disabled or has no overlay. drawString, drawIcon and drawFaceButton still return widths then, so
 * the same icon code both measures and paints. drawIcon composes each icon from the primitives,
 * with iconScale sizing geometry and textScale sizing text.
 */
#include "frontend/hint_painter.h"

#include "frontend/input.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Read only through glyphIndex, so the entry order must match the index ranges glyphIndex returns.
const u8 kFontGlyphs[kGlyphCount][kGlyphRows] = {
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},  // B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},  // C
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C},  // D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},  // E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},  // F
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},  // G
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // H
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // I
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},  // J
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},  // K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},  // L
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},  // M
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},  // N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // O
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},  // P
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},  // Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},  // R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},  // S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // U
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},  // V
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},  // W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},  // X
    {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04},  // Y
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},  // Z
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
    {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00},  // /
    {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00},  // +
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},  // -
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00},  // :
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C},  // .
};

// Example: 'q' folds to 'Q' and gives 16, '7' gives 33, and a space gives -1, which drawString
// skips while still advancing a cell.
s32 glyphIndex(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= '0' && c <= '9') return 26 + (c - '0');
    switch (c) {
    case '/': return 36;
    case '+': return 37;
    case '-': return 38;
    case ':': return 39;
    case '.': return 40;
    default: return -1;
    }
}

// Each byte takes a 5-column glyph plus a 1-column space, with no trailing space: "SELECT" at
// scale 2 is (36 - 1) x 2 = 70. Bytes without a glyph count as well.
s32 textWidth(std::string_view text, s32 scale) {
    if (text.empty() || scale <= 0) return 0;
    // Widths of absurdly long texts saturate instead of wrapping.
    const double width = (6.0 * static_cast<double>(text.size()) - 1.0) * scale;
    return width >= std::numeric_limits<s32>::max() ? std::numeric_limits<s32>::max() : static_cast<s32>(width);
}

namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Used to reject NaN or infinite arguments before any arithmetic or conversion to int.
bool allFinite(std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// The pixel indices lo..hi (inclusive, in float) that lie in 0..limit-1. Clipping happens
// before the conversion to int, so far-off or huge shapes never overflow it.
bool clipRange(float lo, float hi, s32 limit, s32& first, s32& last) {
    // The negated comparison also rejects NaN bounds. Example: lo -5, hi 3.7 and limit 10 give
    // 0..3; lo 12 with limit 10 is clamped past hi and returns false.
    if (limit <= 0 || !(lo <= hi)) return false;
    lo = std::max(lo, 0.0f);
    hi = std::min(hi, static_cast<float>(limit - 1));
    if (lo > hi) return false;
    first = static_cast<s32>(lo);
    last = static_cast<s32>(hi);
    return true;
}

// Coverage of a pixel centre at signed distance d from a shape's edge (negative inside).
float coverage(float d) { return clamp01(0.5f - d); }

}  // namespace

// The negated test also drops a NaN strength, and the index check covers a pixel vector smaller
// than width x height. Result alpha is a + ad(1 - a), and each channel is the strength-weighted
// mix divided by that alpha. Example: onto a transparent pixel, any strength keeps the source
// colour unchanged and stores alpha round(a x 255), so 0.72 gives 184.
void HintPainter::blendPixel(s64 x, s64 y, float a, u32 colour) {
    if (disabled || !overlay || !(a > 0.0f)) return;
    if (x < 0 || y < 0 || x >= overlay->width || y >= overlay->height) return;
    const size_t index = static_cast<size_t>(y) * static_cast<size_t>(overlay->width) + static_cast<size_t>(x);
    if (index >= overlay->pixels.size()) return;
    a = std::min(a, 1.0f);
    u32& pixel = overlay->pixels[index];
    const float ad = static_cast<float>(pixel >> 24) / 255.0f;
    const float ao = ad * (1.0f - a) + a;
    if (ao <= 0.0f) return;
    u32 out = 0;
    // Covers the three low bytes; the source's top byte is never read, and the top byte of the
    // result is set from ao below.
    for (int shift = 0; shift < 24; shift += 8) {
        const float cs = static_cast<float>((colour >> shift) & 0xFF);
        const float cd = static_cast<float>((pixel >> shift) & 0xFF);
        const float c = std::min((a * cs + (1.0f - a) * ad * cd) / ao + 0.5f, 255.0f);
        out |= static_cast<u32>(c) << shift;
    }
    out |= static_cast<u32>(ao * 255.0f + 0.5f) << 24;
    pixel = out;
}

// d is the exact signed distance to a box whose corners are rounded by radius. Capping radius at
// half the shorter side makes a 38-tall box with radius 19 a pill. The scanned area reaches one
// pixel past the box for the soft edge.
void HintPainter::drawRoundRect(float x, float y, float w, float h, float radius, u32 colour, float opacity,
                                float borderWidth, u32 borderColour) {
    if (disabled || !overlay) return;
    if (!allFinite({x, y, w, h, radius, opacity, borderWidth})) return;
    if (w <= 0.0f || h <= 0.0f || radius < 0.0f) return;
    opacity = clamp01(opacity);
    radius = std::min(radius, std::min(w, h) * 0.5f);
    const float hw = w / 2.0f, hh = h / 2.0f;
    const float centreX = x + hw, centreY = y + hh;
    s32 row0, row1, col0, col1;
    if (!clipRange(std::floor(y) - 1.0f, std::ceil(y + h) + 1.0f, overlay->height, row0, row1)) return;
    if (!clipRange(std::floor(x) - 1.0f, std::ceil(x + w) + 1.0f, overlay->width, col0, col1)) return;
    for (s32 i = row0; i <= row1; ++i) {
        const float qy = std::fabs(static_cast<float>(i) + 0.5f - centreY) + radius - hh;
        for (s32 j = col0; j <= col1; ++j) {
            const float qx = std::fabs(static_cast<float>(j) + 0.5f - centreX) + radius - hw;
            const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
            const float d = std::min(std::max(qx, qy), 0.0f) + std::sqrt(ox * ox + oy * oy) - radius;
            const float c = coverage(d);
            if (c <= 0.0f) continue;
            if (borderWidth <= 0.0f) {
                blendPixel(j, i, c * opacity, colour);
                continue;
            }
            // b is 1 within borderWidth of the edge and fades to 0 deeper inside.
            const float b = clamp01(d + borderWidth + 0.5f);
            // The fill is weighted by 1 - b and the border then goes over it. With borderWidth 1,
            // a pixel at d = -0.5 gets only border colour, and one at d = -2 gets only fill.
            blendPixel(j, i, (1.0f - b) * c * opacity, colour);
            blendPixel(j, i, c * b, borderColour);
        }
    }
}

// d is the distance from the centre minus the radius. With a ring, the factor clamp01(d +
// ringWidth + 0.5) cuts pixels deeper than ringWidth inside. Example: radius 11 with ring 2 keeps
// d = -1 and drops the centre, where d is -11.
void HintPainter::drawCircle(float cx, float cy, float radius, u32 colour, float ringWidth, float opacity) {
    if (disabled || !overlay) return;
    if (!allFinite({cx, cy, radius, ringWidth, opacity})) return;
    if (radius < 0.0f || ringWidth < 0.0f) return;
    opacity = clamp01(opacity);
    s32 row0, row1, col0, col1;
    if (!clipRange(std::trunc(cy - radius) - 1.0f, std::trunc(cy + radius) + 1.0f, overlay->height, row0, row1))
        return;
    if (!clipRange(std::trunc(cx - radius) - 1.0f, std::trunc(cx + radius) + 1.0f, overlay->width, col0, col1))
        return;
    for (s32 i = row0; i <= row1; ++i) {
        for (s32 j = col0; j <= col1; ++j) {
            const float d = std::hypot(static_cast<float>(j) + 0.5f - cx, static_cast<float>(i) + 0.5f - cy) - radius;
            float c = coverage(d);
            if (ringWidth > 0.0f) c *= clamp01(d + ringWidth + 0.5f);
            if (c > 0.0f) blendPixel(j, i, c * opacity, colour);
        }
    }
}

void HintPainter::drawLine(float x0, float y0, float x1, float y1, float width, u32 colour) {
    if (disabled || !overlay) return;
    if (!allFinite({x0, y0, x1, y1, width}) || width < 0.0f) return;
    // The scanned area reaches the integer part of width plus one pixel beyond the segment's box,
    // covering the caps.
    const float reach = std::trunc(width) + 1.0f;
    s32 row0, row1, col0, col1;
    if (!clipRange(std::trunc(std::min(y0, y1)) - reach, std::trunc(std::max(y0, y1)) + reach, overlay->height, row0,
                   row1))
        return;
    if (!clipRange(std::trunc(std::min(x0, x1)) - reach, std::trunc(std::max(x0, x1)) + reach, overlay->width, col0,
                   col1))
        return;
    const float ex = x1 - x0, ey = y1 - y0;
    const float ee = ex * ex + ey * ey;
    for (s32 i = row0; i <= row1; ++i) {
        for (s32 j = col0; j <= col1; ++j) {
            const float px = static_cast<float>(j) + 0.5f - x0, py = static_cast<float>(i) + 0.5f - y0;
            // Equal end points make a disc around them rather than a division by zero.
            const float t = ee > 0.0f ? clamp01((px * ex + py * ey) / ee) : 0.0f;
            const float dx = px - t * ex, dy = py - t * ey;
            const float dist = std::sqrt(dx * dx + dy * dy);
            const float a = clamp01(width / 2.0f - dist + 0.5f);
            if (a > 0.0f) blendPixel(j, i, a, colour);
        }
    }
}

// Glyph pixels are overwritten with the colour made opaque rather than blended, so text shows
// fully over the translucent panel.
s32 HintPainter::drawString(s64 x, s64 y, std::string_view text, u32 colour) {
    const s32 t = textScale;
    const s32 width = textWidth(text, t);
    if (disabled || !overlay || t <= 0) return width;
    const s64 w = overlay->width, h = overlay->height;
    // Checks the pixel vector against width x height once, so the plain index below stays in
    // range.
    if (w <= 0 || h <= 0 || overlay->pixels.size() < size_t(w) * size_t(h)) return width;
    const u32 solid = colour | 0xFF000000u;
    for (size_t k = 0; k < text.size(); ++k) {
        // Cells advance 6 x textScale per byte, matching textWidth.
        const s64 cellX = x + static_cast<s64>(6 * k) * t;
        if (cellX >= w) break;  // the rest of the text lies right of the picture
        const s32 glyph = glyphIndex(text[k]);
        // Skips bytes without a glyph and cells lying wholly left of the picture.
        if (glyph < 0 || cellX + 5 * t <= 0) continue;
        for (s32 r = 0; r < kGlyphRows; ++r) {
            const u8 bits = kFontGlyphs[glyph][r];
            // Each glyph pixel is a textScale square; its rows and columns are clipped to the
            // picture before any write.
            const s64 top = std::max<s64>(y + s64(r) * t, 0), bottom = std::min<s64>(y + s64(r + 1) * t, h);
            for (s32 c = 0; c < kGlyphColumns; ++c) {
                if (!(bits & (0x10 >> c))) continue;
                const s64 left = std::max<s64>(cellX + s64(c) * t, 0), right = std::min<s64>(cellX + s64(c + 1) * t, w);
                for (s64 py = top; py < bottom; ++py)
                    for (s64 px = left; px < right; ++px) overlay->pixels[size_t(py * w + px)] = solid;
            }
        }
    }
    return width;
}

// Widths at s = 1.2: d-pad and stick 26, mouse 20, and a key cap 16.8 plus its text, truncated to
// int. For kIconNone the default returns 0 and draws nothing.
s32 HintPainter::drawIcon(s32 x, float cy, HintIcon icon, std::string_view cap, s32 style) {
    const float s = iconScale;
    const float t = static_cast<float>(textScale);
    const float fx = static_cast<float>(x);
    constexpr u32 kIconGrey = 0xffd2d2d2;
    switch (icon) {
    case kIconDpad:
        // The d-pad is a horizontal 22x8 bar and a vertical 8x22 bar, both centred on fx + 11 s.
        drawRoundRect(fx, cy - 4 * s, 22 * s, 8 * s, 2 * s, kIconGrey, 1.0f);
        drawRoundRect(fx + 11 * s - 4 * s, cy - 11 * s, 8 * s, 22 * s, 2 * s, kIconGrey, 1.0f);
        return static_cast<s32>(22 * s);
    case kIconStick:
        drawCircle(fx + 11 * s, cy, 11 * s, kIconGrey, 2 * s, 1.0f);
        drawCircle(fx + 11 * s, cy, 4.5f * s, kIconGrey, 0.0f, 1.0f);
        return static_cast<s32>(22 * s);
    case kIconSouthButton: return drawFaceButton(x, cy, 0, style);
    case kIconEastButton: return drawFaceButton(x, cy, 1, style);
    case kIconKeyCap: {
        const float w = 14 * s + static_cast<float>(textWidth(cap, textScale));
        drawRoundRect(fx, cy - 11 * s, w, 22 * s, 4 * s, 0xffe6e6e6, 1.0f, std::max(s, 1.0f), 0xff7a7a7a);
        // The cap text starts 7 s in, matching the 14 s added to the cap's width.
        drawString(static_cast<s32>(fx + 7 * s), static_cast<s32>(-3.5f * t + cy), cap, 0xff202020);
        return static_cast<s32>(w);
    }
    case kIconMouseLeft:
    case kIconMouseRight: {
        drawRoundRect(fx, cy - 12.5f * s, 17 * s, 25 * s, 7 * s, 0xff3c3c3c, 1.0f, std::max(1.5f * s, 1.0f),
                      0xffe6e6e6);
        // The highlighted half is chosen by left or right; the line down the middle divides the
        // two halves.
        const float bx = icon == kIconMouseLeft ? fx + 1.5f * s : fx + 9 * s;
        drawRoundRect(bx, cy - 11 * s, 7 * s, 10.5f * s, 2 * s, 0xffffb050, 1.0f);
        drawLine(fx + 8.5f * s, cy - 11 * s, fx + 8.5f * s, cy - 0.5f * s, std::max(s, 1.0f), 0xffe6e6e6);
        return static_cast<s32>(17 * s);
    }
    default: return 0;
    }
}

// The PlayStation style draws a cross or a ring on a dark disc, and the Nintendo style a letter on
// a dark disc with B for south. Any other style draws a coloured disc with A for south. The result
// is the diameter, 22 x iconScale.
s32 HintPainter::drawFaceButton(s32 x, float cy, s32 which, s32 style) {
    const float r = 11 * iconScale;
    const float cx = static_cast<float>(x) + r;
    const float t = static_cast<float>(textScale);
    constexpr u32 kDarkButton = 0xff3a3a3a;
    const char* letter = nullptr;
    if (style == kGlyphPlayStation) {
        drawCircle(cx, cy, r, kDarkButton, 0.0f, 1.0f);
        const float d = 0.45f * r;
        if (which == 0) {
            drawLine(cx - d, cy - d, cx + d, cy + d, 2 * iconScale, 0xffe0a040);
            drawLine(cx - d, cy + d, cx + d, cy - d, 2 * iconScale, 0xffe0a040);
        } else {
            drawCircle(cx, cy, 1.15f * d, 0xff4a4ae8, 2 * iconScale, 1.0f);
        }
    } else if (style == kGlyphNintendo) {
        drawCircle(cx, cy, r, kDarkButton, 0.0f, 1.0f);
        letter = which == 0 ? "B" : "A";
    } else {
        drawCircle(cx, cy, r, which == 0 ? 0xff4ab53a : 0xff3c3ce0, 0.0f, 1.0f);
        letter = which == 0 ? "A" : "B";
    }
    // One glyph is 5 x 7 cells, so shifting by 2.5 t and 3.5 t centres it on the button.
    if (letter) drawString(static_cast<s32>(cx - 2.5f * t), static_cast<s32>(cy - 3.5f * t), letter, 0xfff0f0f0);
    return static_cast<s32>(2 * r);
}
