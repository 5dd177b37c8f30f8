// The overlay primitives and the 5x7 font: source-over blending, anti-aliased coverage at
// points whose distance to the edge the test knows from the geometry, borders, clipping at
// every side, what invalid geometry does, and the font's glyphs and text widths.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "frontend/hint_painter.h"
#include "golden_image.h"

namespace {

// Builds a w by h picture stored row by row with every pixel set to fill, transparent black by
// default; the size is multiplied in size_t so that large pictures do not overflow s32.
OverlayImage blankPicture(s32 w, s32 h, u32 fill = 0) {
    OverlayImage o;
    o.width = w;
    o.height = h;
    o.id = 1;
    o.pixels.assign(size_t(w) * size_t(h), fill);
    return o;
}

// The painter only points at o, so o must outlive it; iconScale and textScale are the only other
// settings the tests change.
HintPainter painterFor(OverlayImage& o, float iconScale = 1.0f, s32 textScale = 1) {
    HintPainter p;
    p.overlay = &o;
    p.iconScale = iconScale;
    p.textScale = textScale;
    return p;
}

// Row-major lookup with no bounds check, so callers keep x and y inside the picture; alphaAt takes
// the top byte.
u32 at(const OverlayImage& o, s32 x, s32 y) { return o.pixels[size_t(y) * size_t(o.width) + size_t(x)]; }
u32 alphaAt(const OverlayImage& o, s32 x, s32 y) { return at(o, x, y) >> 24; }
// The alpha byte a shape of coverage c leaves on a transparent pixel.
u32 alphaFor(double c) { return u32(c * 255.0 + 0.5); }

using Draw = std::function<void(HintPainter&)>;

// Straight-alpha source-over: with strength s and destination alpha a, the table expects out alpha
// s + a(1 - s) and colour (c·s + d·a(1 - s)) / out alpha; e.g. quarter white over 0x80 black gives
// 0.25 + 0.502·0.75 = 0.626, so alpha 160 (0xa0) and colour 0.25/0.626·255 = 102 (0x66).
TEST(HintPainterBlend, StraightAlphaSourceOver) {
    struct Case {
        const char* what;
        u32 before;
        u32 colour;
        float strength;
        u32 after;
    };
    // The colour's low byte is red and its third byte blue, so 0xff0000ff is red and 0xffff0000
    // blue; black at 0.72 over white leaves 255·0.28 = 71.4, stored as 0x47.
    const Case cases[] = {
        {"black 0.72 over transparent", 0x00000000, 0xff000000, 0.72f, 0xb8000000},
        {"black 0.72 over opaque white", 0xffffffff, 0xff000000, 0.72f, 0xff474747},
        {"the colour's own alpha byte is ignored", 0x00000000, 0x004080ff, 1.0f, 0xff4080ff},
        {"half red over opaque blue", 0xffff0000, 0xff0000ff, 0.5f, 0xff800080},
        {"quarter white over half-transparent black", 0x80000000, 0xffffffff, 0.25f, 0xa0666666},
        {"strength 0 leaves the pixel", 0x12345678, 0xffffffff, 0.0f, 0x12345678},
        {"strength above 1 counts as 1", 0x80000000, 0xff00ff00, 3.0f, 0xff00ff00},
    };
    // Only pixel (1,0) is blended; pixel (0,0) proves the neighbour is left alone.
    for (const Case& c : cases) {
        OverlayImage o = blankPicture(2, 1, c.before);
        HintPainter p = painterFor(o);
        p.blendPixel(1, 0, c.strength, c.colour);
        EXPECT_EQ(at(o, 1, 0), c.after) << c.what;
        EXPECT_EQ(at(o, 0, 0), c.before) << c.what;
    }
    // Pixels off the picture are skipped on every side.
    OverlayImage o = blankPicture(2, 2);
    HintPainter p = painterFor(o);
    // Each coordinate lies exactly one step off a different side: left, top, right, bottom.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}}) p.blendPixel(x, y, 1.0f, 0xffffffff);
    // A fresh blank picture is the reference, so any write at all fails the check.
    EXPECT_EQ(o.pixels, blankPicture(2, 2).pixels);
}

// Each expected coverage is 0.5 minus the signed distance from the pixel centre (x + 0.5, y + 0.5)
// to the shape's edge, negative inside.
TEST(HintPainterShapes, CoverageFollowsTheDistanceToTheEdge) {
    // Edges at x 4.5 and 24.5, y 3.5 and 13.5; the corner arcs are centred 3 in from each side,
    // e.g. at (7.5, 6.5).
    const Draw rect = [](HintPainter& p) { p.drawRoundRect(4.5f, 3.5f, 20, 10, 3, 0xffffffff, 1.0f); };
    // Radius 4 is half the height 8, so each end is a half circle centred at (6, 6) and (18, 6).
    const Draw pill = [](HintPainter& p) { p.drawRoundRect(2, 2, 20, 8, 4, 0xffffffff, 1.0f); };
    // A ring of width 2 on radius 6 has its outer edge at distance 6 and its inner edge at 4 from
    // (10.5, 10.5); pixel 14, centred at 14.5, sits on the inner edge.
    const Draw ring = [](HintPainter& p) { p.drawCircle(10.5f, 10.5f, 6, 0xffffffff, 2, 1.0f); };
    // A ring width of 0 fills the whole disc.
    const Draw disc = [](HintPainter& p) { p.drawCircle(10.5f, 10.5f, 6, 0xffffffff, 0, 1.0f); };
    // Half-width 2 about y 10.5, with round caps of radius 2 past x 4.5 and 20.5; pixel 22,
    // centred at 22.5, lies exactly on the cap.
    const Draw line = [](HintPainter& p) { p.drawLine(4.5f, 10.5f, 20.5f, 10.5f, 4, 0xffffffff); };
    // draw points at one of the named shapes above, so the cases share them.
    struct Case {
        const char* what;
        const Draw* draw;
        s32 x, y;
        double coverage;
    };
    // Corner case traced: pixel (5,4) has its centre at (5.5, 4.5), sqrt(8) = 2.83 from the arc
    // centre, so 0.17 inside radius 3 and coverage 0.67.
    const Case cases[] = {
        {"rect: centre on the left edge", &rect, 4, 8, 0.5},
        {"rect: one pixel inside the left edge", &rect, 5, 8, 1.0},
        {"rect: one pixel outside the left edge", &rect, 3, 8, 0.0},
        {"rect: centre on the top edge", &rect, 14, 3, 0.5},
        {"rect: centre on the bottom edge", &rect, 14, 13, 0.5},
        {"rect: the square corner lies outside the rounding", &rect, 4, 3, 0.0},
        {"rect: inside the corner's arc", &rect, 5, 4, 0.5 - (std::sqrt(8.0) - 3.0)},
        {"pill: its end is a half circle", &pill, 2, 5, 0.5 - (std::hypot(3.5, 0.5) - 4.0)},
        {"pill: the very tip", &pill, 1, 5, 0.5 - (std::hypot(4.5, 0.5) - 4.0)},
        {"pill: straight top edge", &pill, 12, 2, 1.0},
        {"ring: outer edge", &ring, 16, 10, 0.5},
        {"ring: inner edge", &ring, 14, 10, 0.5},
        {"ring: inside its width", &ring, 15, 10, 1.0},
        {"ring: the hole", &ring, 12, 10, 0.0},
        {"disc: no hole", &disc, 12, 10, 1.0},
        {"disc: edge", &disc, 10, 4, 0.5},
        {"line: side at half width", &line, 10, 12, 0.5},
        {"line: beyond the side", &line, 10, 13, 0.0},
        {"line: inside", &line, 10, 11, 1.0},
        {"line: round cap along the axis", &line, 22, 10, 0.5},
        {"line: beyond the cap", &line, 23, 10, 0.0},
        {"line: cap off the axis", &line, 22, 12, 0.5 - (std::hypot(2.0, 2.0) - 2.0)},
    };
    // Each case draws on a fresh picture, so no case sees another's pixels.
    for (const Case& c : cases) {
        OverlayImage o = blankPicture(32, 24);
        HintPainter p = painterFor(o);
        (*c.draw)(p);
        // The formulas can fall outside 0..1; the off-axis cap gives 0.5 - (2.83 - 2) = -0.33 and
        // the pill tip -0.03, both meaning untouched.
        const double cov = std::clamp(c.coverage, 0.0, 1.0);
        // Zero coverage must leave the pixel exactly 0, colour bits included; any other coverage
        // must put white colour under the derived alpha byte.
        if (cov == 0.0) EXPECT_EQ(at(o, c.x, c.y), 0u) << c.what;
        else EXPECT_EQ(at(o, c.x, c.y), alphaFor(cov) << 24 | 0xffffff) << c.what;
    }
}

// Whole pictures against a double-precision distance reference: every pixel, including the
// margin of the visited box, is within one step of the exact coverage.
TEST(HintPainterShapes, EveryPixelMatchesTheDistanceReference) {
    // Signed distance to a rounded box: q measures how far the point is past the box shrunk by r
    // on each side; inside, the larger negative component counts, outside, the corner arc's
    // distance.
    auto roundRectDistance = [](double x, double y, double w, double h, double r, double px, double py) {
        const double qx = std::fabs(px - (x + w / 2)) + r - w / 2, qy = std::fabs(py - (y + h / 2)) + r - h / 2;
        return std::min(std::max(qx, qy), 0.0) + std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) - r;
    };
    // Projects the point onto the segment and clamps t to 0..1, so points past either end measure
    // to that end point and form the round caps.
    auto segmentDistance = [](double x0, double y0, double x1, double y1, double px, double py) {
        const double ex = x1 - x0, ey = y1 - y0;
        const double t = std::clamp(((px - x0) * ex + (py - y0) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
        return std::hypot(px - x0 - t * ex, py - y0 - t * ey);
    };
    // coverage takes pixel-centre coordinates and gives the unclamped exact coverage.
    struct Case {
        const char* what;
        Draw draw;
        std::function<double(double, double)> coverage;
    };
    // Fractional positions and sizes put edges between pixel boundaries, so most edge pixels get
    // partial coverage.
    const Case cases[] = {
        {"rounded rect", [](HintPainter& p) { p.drawRoundRect(3.3f, 2.7f, 17.6f, 11.2f, 3.5f, 0xffffffff, 1.0f); },
         [&](double px, double py) { return 0.5 - roundRectDistance(3.3, 2.7, 17.6, 11.2, 3.5, px, py); }},
        {"pill", [](HintPainter& p) { p.drawRoundRect(2.25f, 4.5f, 24, 9, 4.5f, 0xffffffff, 1.0f); },
         [&](double px, double py) { return 0.5 - roundRectDistance(2.25, 4.5, 24, 9, 4.5, px, py); }},
        {"ring", [](HintPainter& p) { p.drawCircle(13.2f, 9.7f, 7.3f, 0xffffffff, 2.4f, 1.0f); },
         [](double px, double py) {
             // d is the distance outside the outer circle, negative inside it.
             const double d = std::hypot(px - 13.2, py - 9.7) - 7.3;
             // The outer edge's coverage times the inner edge's; the inner edge lies 2.4 inside
             // the outer one, so d + 2.4 + 0.5 rises from 0 at the hole.
             return std::clamp(0.5 - d, 0.0, 1.0) * std::clamp(d + 2.4 + 0.5, 0.0, 1.0);
         }},
        {"diagonal line", [](HintPainter& p) { p.drawLine(3.2f, 17.1f, 25.6f, 4.4f, 2.4f, 0xffffffff); },
         [&](double px, double py) { return 1.2 - segmentDistance(3.2, 17.1, 25.6, 4.4, px, py) + 0.5; }},
    };
    for (const Case& c : cases) {
        OverlayImage o = blankPicture(30, 20);
        HintPainter p = painterFor(o);
        c.draw(p);
        // Every pixel is checked, including those far from the shape, so stray writes outside the
        // visited box also fail.
        for (s32 y = 0; y < o.height; ++y) {
            for (s32 x = 0; x < o.width; ++x) {
                const double cov = std::clamp(c.coverage(x + 0.5, y + 0.5), 0.0, 1.0);
                const s32 expected = s32(alphaFor(cov));
                // A tolerance of one step allows for float drawing against the double reference.
                EXPECT_NEAR(s32(alphaAt(o, x, y)), expected, 1) << c.what << " at " << x << "," << y;
            }
        }
    }
}

// A square box from x 2 to 14 and y 2 to 12 whose trailing arguments, as the checks show, are a
// white border of width 2.
TEST(HintPainterShapes, BorderIsFullStrengthAndFillTakesTheOpacity) {
    OverlayImage o = blankPicture(16, 14);
    HintPainter p = painterFor(o);
    p.drawRoundRect(2, 2, 12, 10, 0, 0xff0000ff, 0.5f, 2, 0xffffffff);
    // Columns 2-3 and 12-13 are the left and right border pixels, drawn at full strength despite
    // the 0.5 opacity.
    for (s32 x : {2, 3, 12, 13}) EXPECT_EQ(at(o, x, 7), 0xffffffffu) << x;
    for (s32 y : {2, 3, 10, 11}) EXPECT_EQ(at(o, 7, y), 0xffffffffu) << y;
    // Inside the border: red at half strength over transparent keeps its colour.
    EXPECT_EQ(at(o, 4, 4), 0x800000ffu);
    // Red at 0.5 over transparent gives alpha 127.5, stored as 0x80, with the colour bytes
    // unchanged.
    EXPECT_EQ(at(o, 7, 7), 0x800000ffu);
    // One pixel left of the box stays untouched.
    EXPECT_EQ(at(o, 1, 7), 0u);

    // Over opaque white the border is not weakened by the opacity either.
    OverlayImage white = blankPicture(16, 14, 0xffffffff);
    HintPainter q = painterFor(white);
    q.drawRoundRect(2, 2, 12, 10, 0, 0xff000000, 0.72f, 2, 0xff606060);
    EXPECT_EQ(at(white, 2, 7), 0xff606060u);
    // The fill matches the blend table's black 0.72 over white (0x47), while the border keeps
    // 0x606060 unblended.
    EXPECT_EQ(at(white, 7, 7), 0xff474747u);
}

// A shape crossing any side of a small picture leaves there exactly what it leaves in the same
// place of a large picture that holds it whole.
TEST(HintPainterShapes, ClippedAtEverySide) {
    // Each shape is drawn about a centre, so the large picture can draw it shifted by kMargin.
    const std::vector<std::pair<const char*, std::function<void(HintPainter&, float, float)>>> shapes = {
        {"round rect", [](HintPainter& p, float dx, float dy) {
             p.drawRoundRect(dx - 6.25f, dy - 4.125f, 12.5f, 8.25f, 3, 0xff3080ff, 0.8f, 1.5f, 0xffffffff);
         }},
        {"ring", [](HintPainter& p, float dx, float dy) { p.drawCircle(dx, dy, 6.5f, 0xff40ff40, 2, 1.0f); }},
        {"line", [](HintPainter& p, float dx, float dy) {
             p.drawLine(dx - 5.5f, dy + 3.25f, dx + 5.125f, dy - 4.375f, 2.5f, 0xffff4040);
         }},
        {"text", [](HintPainter& p, float dx, float dy) {
             // Text takes integer positions; flooring the centre shifts it by exactly kMargin as
             // well. At scale 2, "AB" is 22 by 14, hence the offsets of 11 and 7.
             p.drawString(s32(std::floor(dx)) - 11, s32(std::floor(dy)) - 7, "AB", 0xffffffff);
         }},
    };
    // kMargin exceeds every shape's reach from its centre, so the large picture holds each one
    // whole.
    constexpr s32 kSmall = 20, kMargin = 20;
    // Fractions that float holds exactly, so the large picture's shifted shape is the same shape.
    const std::pair<float, float> centres[] = {{0.75f, 10.25f}, {10.25f, 0.75f}, {19.375f, 9.625f},
                                               {9.625f, 19.375f}, {-0.25f, -0.375f}, {20.375f, 20.125f}};
    for (const auto& [name, draw] : shapes) {
        for (auto [cx, cy] : centres) {
            // A non-transparent background makes the comparison cover blending over existing
            // pixels, not only writes onto transparency.
            OverlayImage small = blankPicture(kSmall, kSmall, 0x20102030);
            HintPainter ps = painterFor(small, 1.0f, 2);
            draw(ps, cx, cy);
            OverlayImage large = blankPicture(kSmall + 2 * kMargin, kSmall + 2 * kMargin, 0x20102030);
            HintPainter pl = painterFor(large, 1.0f, 2);
            draw(pl, cx + kMargin, cy + kMargin);
            bool changed = false;
            for (s32 y = 0; y < kSmall; ++y) {
                for (s32 x = 0; x < kSmall; ++x) {
                    // ASSERT stops at the first differing pixel instead of reporting hundreds.
                    ASSERT_EQ(at(small, x, y), at(large, x + kMargin, y + kMargin))
                        << name << " centred at " << cx << "," << cy << ", pixel " << x << "," << y;
                    // Records whether the shape reached the small picture at all.
                    changed |= at(small, x, y) != 0x20102030u;
                }
            }
            // Without this, a centre whose shape missed the small picture would pass trivially.
            EXPECT_TRUE(changed) << name << " centred at " << cx << "," << cy;
        }
    }
}

TEST(HintPainterShapes, InvalidGeometryDrawsNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::pair<const char*, Draw>> cases = {
        {"NaN x", [=](HintPainter& p) { p.drawRoundRect(nan, 2, 8, 8, 2, 0xffffffff, 1.0f); }},
        {"infinite height", [=](HintPainter& p) { p.drawRoundRect(2, 2, 8, inf, 2, 0xffffffff, 1.0f); }},
        {"zero width", [](HintPainter& p) { p.drawRoundRect(2, 2, 0, 8, 0, 0xffffffff, 1.0f); }},
        {"negative height", [](HintPainter& p) { p.drawRoundRect(2, 2, 8, -3, 0, 0xffffffff, 1.0f); }},
        {"negative radius", [](HintPainter& p) { p.drawRoundRect(2, 2, 8, 8, -1, 0xffffffff, 1.0f); }},
        {"NaN opacity", [=](HintPainter& p) { p.drawRoundRect(2, 2, 8, 8, 1, 0xffffffff, nan); }},
        {"negative opacity", [](HintPainter& p) { p.drawRoundRect(2, 2, 8, 8, 1, 0xffffffff, -0.5f); }},
        {"far off the picture", [](HintPainter& p) { p.drawRoundRect(3e30f, -3e30f, 1e30f, 1e30f, 0, 0xffffffff, 1.f); }},
        {"circle: negative radius", [](HintPainter& p) { p.drawCircle(5, 5, -2, 0xffffffff, 0, 1.0f); }},
        {"circle: negative ring", [](HintPainter& p) { p.drawCircle(5, 5, 4, 0xffffffff, -1, 1.0f); }},
        {"circle: infinite centre", [=](HintPainter& p) { p.drawCircle(inf, 5, 4, 0xffffffff, 0, 1.0f); }},
        {"circle: huge off-picture", [](HintPainter& p) { p.drawCircle(-1e20f, 5, 1e10f, 0xffffffff, 0, 1.0f); }},
        {"line: negative width", [](HintPainter& p) { p.drawLine(1, 1, 9, 9, -1, 0xffffffff); }},
        {"line: NaN end", [=](HintPainter& p) { p.drawLine(1, 1, nan, 9, 2, 0xffffffff); }},
        {"text: far right", [](HintPainter& p) { p.drawString(std::numeric_limits<s32>::max(), 0, "ABC", 0xffffffff); }},
        {"text: far left", [](HintPainter& p) { p.drawString(-1000000, 2, "ABC", 0xffffffff); }},
        {"text: below", [](HintPainter& p) { p.drawString(0, 16, "ABC", 0xffffffff); }},
    };
    for (const auto& [what, draw] : cases) {
        OverlayImage o = blankPicture(16, 16);
        // Text scale 3 makes glyphs 21 rows tall, so the "below" case starting at row 16 lies
        // entirely under the 16-row picture.
        HintPainter p = painterFor(o, 1.0f, 3);
        draw(p);
        // Each invalid call must leave every pixel as it was.
        EXPECT_EQ(o.pixels, blankPicture(16, 16).pixels) << what;
    }
}

TEST(HintPainterShapes, OutOfRangeValuesAreClamped) {
    // Renders one draw on a fresh 24x16 picture and returns its pixels for whole-picture
    // comparison.
    auto draw = [](const Draw& d) {
        OverlayImage o = blankPicture(24, 16);
        HintPainter p = painterFor(o);
        d(p);
        return o.pixels;
    };
    // Opacity above 1 is 1; a radius beyond half the shorter side makes the same pill.
    EXPECT_EQ(draw([](HintPainter& p) { p.drawRoundRect(2.5f, 3, 18, 9, 1, 0xff00ff00, 4.0f); }),
              draw([](HintPainter& p) { p.drawRoundRect(2.5f, 3, 18, 9, 1, 0xff00ff00, 1.0f); }));
    // Half of the shorter side 9 is 4.5, the largest radius that still changes the shape.
    EXPECT_EQ(draw([](HintPainter& p) { p.drawRoundRect(2.5f, 3, 18, 9, 50, 0xff00ff00, 1.0f); }),
              draw([](HintPainter& p) { p.drawRoundRect(2.5f, 3, 18, 9, 4.5f, 0xff00ff00, 1.0f); }));
    // Equal end points: a disc of half the width.
    EXPECT_EQ(draw([](HintPainter& p) { p.drawLine(10.3f, 7.6f, 10.3f, 7.6f, 7, 0xffff0000); }),
              draw([](HintPainter& p) { p.drawCircle(10.3f, 7.6f, 3.5f, 0xffff0000, 0, 1.0f); }));
    // Proves the degenerate line draws something, so the equality above is not two empty pictures.
    EXPECT_NE(draw([](HintPainter& p) { p.drawLine(10.3f, 7.6f, 10.3f, 7.6f, 7, 0xffff0000); }),
              draw([](HintPainter&) {}));
}

// Disabled painting writes no pixel but still returns widths, so layout can be measured without
// drawing.
TEST(HintPainterShapes, DisabledPainterOnlyMeasures) {
    OverlayImage o = blankPicture(64, 32);
    HintPainter p = painterFor(o, 2.0f, 2);
    p.disabled = true;
    p.drawRoundRect(1, 1, 30, 20, 4, 0xffffffff, 1.0f, 2, 0xff00ff00);
    p.drawCircle(10, 10, 8, 0xffffffff, 0, 1.0f);
    p.drawLine(1, 1, 30, 20, 3, 0xffffffff);
    p.blendPixel(3, 3, 1.0f, 0xffffffff);
    // Text widths fit 6 columns per glyph minus a trailing gap, all times the scale: SELECT is
    // (6·6 - 1)·2 = 70.
    EXPECT_EQ(p.drawString(0, 0, "SELECT", 0xffffffff), 70);
    EXPECT_EQ(p.drawIcon(0, 16, kIconKeyCap, "ESC", 0), 28 + 34);
    EXPECT_EQ(p.drawIcon(0, 16, kIconMouseRight, "", 0), 34);
    // None of the calls above, blendPixel included, touched the picture.
    EXPECT_EQ(o.pixels, blankPicture(64, 32).pixels);
}

TEST(HintFont, GlyphsAreDistinctAndFiveColumnsWide) {
    std::set<std::vector<u8>> seen;
    // Every glyph must use only the low 5 bits of each row, light at least one pixel, and differ
    // from every other glyph.
    for (s32 g = 0; g < kGlyphCount; ++g) {
        u8 columns = 0;
        for (u8 row : kFontGlyphs[g]) {
            EXPECT_EQ(row & ~0x1f, 0) << "glyph " << g;
            columns |= row;
        }
        EXPECT_NE(columns, 0) << "glyph " << g << " is blank";
        // set::insert reports false for a row sequence already seen, which is how repeats are
        // caught.
        EXPECT_TRUE(seen.insert(std::vector<u8>(kFontGlyphs[g], kFontGlyphs[g] + kGlyphRows)).second)
            << "glyph " << g << " repeats another";
    }
    // The glyph index is the position in this string: letters, then digits, then the four symbols.
    const std::string order = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/+-:.";
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(glyphIndex(order[i]), s32(i)) << order[i];
    // Lower case folds to the matching capital's glyph.
    for (char c : std::string("abcxyz")) EXPECT_EQ(glyphIndex(c), glyphIndex(char(c - 'a' + 'A'))) << c;
    // Any other byte, space and bytes from 0x7f up included, has no glyph.
    for (char c : std::string("?! _*#\x7f\x80")) EXPECT_EQ(glyphIndex(c), -1) << int(c);
}

TEST(HintFont, EveryGlyphAtScalesOneAndThree) {
    const std::string all = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/+-:.";
    // Wide enough for the scale-3 line (2 + 735) and tall enough for rows 12 to 32 of 21-row
    // glyphs.
    OverlayImage o = blankPicture(742, 36, 0xff000000);
    HintPainter p = painterFor(o, 1.0f, 1);
    // 41 glyphs at scale 1 give 41·6 - 1 = 245.
    EXPECT_EQ(p.drawString(2, 2, all, 0xffffffff), 245);
    // textScale is read at each call, so one painter draws both lines.
    p.textScale = 3;
    EXPECT_EQ(p.drawString(2, 12, all, 0xff60d0ff), 735);
    // The golden image fixes every glyph's pixels at both scales.
    expectMatchesGolden("font_glyphs.png", o.width, o.height, o.pixels);
}

TEST(HintFont, StringWidthsFoldingAndUnknownBytes) {
    struct Case {
        std::string text;
        s32 scale;
        s32 width;
        std::string drawnAs;  // the same pixels as this text
    };
    // Bytes without a glyph take a blank glyph's width: the two-byte UTF-8 é counts as two, so
    // "été" is 5 slots, (5·6 - 1)·2 = 58.
    const Case cases[] = {
        {"a-b", 2, 34, "A-B"},
        {"A?B", 2, 34, "A B"},
        {"", 3, 0, ""},
        {"x", 1, 5, "X"},
        {"move 1/2", 1, 47, "MOVE 1/2"},
        {"\xc3\xa9t\xc3\xa9", 2, 58, "  T  "},
    };
    for (const Case& c : cases) {
        OverlayImage a = blankPicture(120, 20), b = blankPicture(120, 20);
        HintPainter pa = painterFor(a, 1.0f, c.scale), pb = painterFor(b, 1.0f, c.scale);
        // drawString returns the width it advanced, which must equal textWidth's measure of the
        // same text.
        EXPECT_EQ(pa.drawString(1, 2, c.text, 0xff00ffff), c.width) << c.text;
        // The reference text draws the same pixels, proving folding and blank slots.
        pb.drawString(1, 2, c.drawnAs, 0xff00ffff);
        EXPECT_EQ(a.pixels, b.pixels) << c.text;
        EXPECT_EQ(textWidth(c.text, c.scale), c.width) << c.text;
    }
    // Glyph blocks replace what is there, opaque, whatever the colour's alpha byte says.
    OverlayImage o = blankPicture(8, 9, 0x80ffffff);
    // The "-" glyph lights row 3 of its cell, picture row 4, across columns 1 to 5.
    HintPainter p = painterFor(o);
    p.drawString(1, 1, "-", 0x00123456);
    // The stored colour gets alpha 0xff although the given colour's alpha byte is 0.
    EXPECT_EQ(at(o, 1, 4), 0xff123456u);
    EXPECT_EQ(at(o, 5, 4), 0xff123456u);
    // The row above the dash keeps the translucent background, so only lit glyph pixels are
    // replaced.
    EXPECT_EQ(at(o, 1, 3), 0x80ffffffu);
    // Widths that would overflow saturate.
    EXPECT_EQ(textWidth(std::string(1000, 'A'), 1 << 20), std::numeric_limits<s32>::max());
}

}  // namespace
