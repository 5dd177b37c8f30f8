#pragma once
// The host's own drawing on the CPU into an OverlayImage: anti-aliased rounded rectangles,
// discs, rings and round-ended lines composited with straight-alpha source-over, text in a
// built-in 5x7 font, and the button icons of the hint panel built from them.
#include <string_view>

#include "frontend/overlay_image.h"
#include "host/types.h"

// The font: seven rows per glyph from the top, the five low bits of a row its columns with
// bit 4 the leftmost. Order: A-Z, 0-9, then / + - : .
constexpr s32 kGlyphCount = 41;
constexpr s32 kGlyphRows = 7;
constexpr s32 kGlyphColumns = 5;
extern const u8 kFontGlyphs[kGlyphCount][kGlyphRows];
// The glyph index of a text byte (a-z folded to A-Z), -1 for a byte the font lacks.
s32 glyphIndex(char c);

enum HintIcon : s32 {
    kIconNone = 0,
    kIconDpad = 1,
    kIconStick = 2,
    kIconSouthButton = 3,
    kIconEastButton = 4,
    kIconKeyCap = 5,
    kIconMouseLeft = 6,
    kIconMouseRight = 7,
};

struct HintPainter {
    OverlayImage* overlay = nullptr;
    // Set: nothing is drawn, only widths are computed.
    bool disabled = false;
    float iconScale = 1.0f;
    s32 textScale = 1;

    // Source-over of colour's RGB at strength a (0 < a <= 1) onto pixel (x, y); pixels outside
    // the picture are skipped.
    void blendPixel(s64 x, s64 y, float a, u32 colour);

    // Pixel centres sit at (j + 0.5, i + 0.5); a colour's alpha byte is ignored, the strength
    // comes from coverage and opacity. Invalid geometry (NaN, infinity, empty or negative
    // sizes) draws nothing.
    void drawRoundRect(float x, float y, float w, float h, float radius, u32 colour, float opacity,
                       float borderWidth = 0, u32 borderColour = 0);
    // A disc when ringWidth is 0, else a ring of that width inside the radius.
    void drawCircle(float cx, float cy, float radius, u32 colour, float ringWidth, float opacity);
    // A capsule of the given width between the two points, opacity 1.
    void drawLine(float x0, float y0, float x1, float y1, float width, u32 colour);
    // Text at textScale with its top-left corner at (x, y), opaque; returns (6n - 1) x textScale
    // for n bytes (0 for none), also while disabled.
    s32 drawString(s64 x, s64 y, std::string_view text, u32 colour);

    // One hint icon with its left edge at x, centred on cy; returns its width.
    s32 drawIcon(s32 x, float cy, HintIcon icon, std::string_view cap, s32 style);
    // A controller face button: which 0 the south, 1 the east button, in a pad glyph style
    // (frontend/input.h); returns its width.
    s32 drawFaceButton(s32 x, float cy, s32 which, s32 style);
};

// The width drawString gives text at scale.
s32 textWidth(std::string_view text, s32 scale);
