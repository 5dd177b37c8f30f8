/*
 * Builds the button-hint picture the host lays over the game's menus, and on the title screen a
 * picture that also carries the "QZ" badge. Each frame chooseOverlay reads the game globals into
 * an OverlayGameState. chooseOverlayFor then picks the title picture, a menu panel or nothing, and
 * the result goes to currentOverlay. buildMenuHints packs kind, device, style and render size into
 * a key that it keeps as hintOverlay.id, and it repaints only when that key changes.
 * buildTitleOverlay calls buildMenuHints first and copies its pixels, so hintOverlay must hold the
 * current title panel before the copy.
 */
#include "frontend/hint_overlay.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "frontend/game_events.h"
#include "frontend/input.h"
#include "gl/gl.h"
#include "host/config.h"
#include "host/loader.h"
#include "host/memory.h"

// Holds the panel last built by buildMenuHints. Its id is that call's cache key, and
// buildTitleOverlay copies its pixels.
OverlayImage hintOverlay;
// Its id is the panel key with bit 30 set, or kBadgeOnlyId when no panel is drawn.
OverlayImage titleOverlay;

namespace {

constexpr u32 kPanelColour = 0xff000000;
// Fill strength of the panel. drawRoundRect ignores the alpha byte of kPanelColour, so this alone
// makes the panel see-through.
constexpr float kPanelOpacity = 0.72f;
constexpr u32 kPanelBorder = 0xff606060;
constexpr u32 kLabelColour = 0xfff0f0f0;
constexpr u32 kBadgeLetterColour = 0xffb0eeff;
// Title picture without a panel: a key no panel can have (bit 30 set, and a size part of 1,
// which no render size gives).
constexpr s32 kBadgeOnlyId = 0x40001234;

// The entries of the panel, at most three.
struct HintRows {
    // Every branch of hintRows adds at most three entries, which is all add relies on, since it
    // does no bounds check; count is the number filled.
    HintRow rows[3];
    s32 count = 0;
    void add(HintRow row) { rows[count++] = row; }
};

// Kinds 2 to 6 get a back entry; the dialog drops the move entry and renames the other two.
// Example: keyboard with kind 6 gives ARROWS/MOVE, ENTER/SELECT and ESC/BACK, while a controller
// on the title (kind 1) gives d-pad and stick for MOVE, then the south button for SELECT. Any
// device other than keyboard or controller gets only the mouse buttons. Every result has at least
// the select entry.
HintRows hintRows(s32 kind, s32 device) {
    const bool dialog = kind == kMenuDialog;
    const bool back = kind >= 2 && kind <= 6;
    const std::string_view select = dialog ? "NEXT" : "SELECT";
    const std::string_view backLabel = dialog ? "SKIP" : "BACK";
    HintRows out;
    if (device == kDeviceKeyboard) {
        if (!dialog) out.add({kIconKeyCap, kIconNone, "ARROWS", "MOVE"});
        out.add({kIconKeyCap, kIconNone, "ENTER", select});
        if (back) out.add({kIconKeyCap, kIconNone, "ESC", backLabel});
    } else if (device == kDeviceController) {
        if (!dialog) out.add({kIconDpad, kIconStick, "", "MOVE"});
        out.add({kIconSouthButton, kIconNone, "", select});
        if (back) out.add({kIconEastButton, kIconNone, "", backLabel});
    } else {
        out.add({kIconMouseLeft, kIconNone, "", select});
        if (back) out.add({kIconMouseRight, kIconNone, "", backLabel});
    }
    return out;
}

// The panel's measures at a render width.
struct PanelSizes {
    // m scales the 800-wide layout to the render width; s = 1.2 m scales icons.
    float m, s;
    s32 rowHeight, textScale, gap, sep, pad;
};

// Worked at fbW 800: m 1, s 1.2, rowHeight 38, textScale 2, gap 8 (8.4 truncated), sep 26, pad 20.
// At fbW 200, rowHeight is lroundf(9.5) = 10 and textScale is lroundf(0.5) = 1; the floors keep
// tiny renders legible.
PanelSizes panelSizes(s32 fbW) {
    PanelSizes z;
    z.m = static_cast<float>(fbW) / 800.0f;
    z.s = 1.2f * z.m;
    z.rowHeight = std::max(10, static_cast<s32>(std::lroundf(38.0f * z.m)));
    z.textScale = std::max(1, static_cast<s32>(std::lroundf(2.0f * z.m)));
    z.gap = static_cast<s32>(7.0f * z.s);
    z.sep = static_cast<s32>(22.0f * z.s);
    z.pad = static_cast<s32>(20.0f * z.m);
    return z;
}

// Draws one entry's icons from x and returns where its label starts (measures only while
// the painter is disabled).
s32 drawRowIcons(HintPainter& painter, const HintRow& row, s32 x, float cy, s32 style, s32 gap) {
    // When called from x = 0 the result is the icons' width. That is how buildMenuHints measures
    // with a disabled painter.
    x += painter.drawIcon(x, cy, row.icon, row.cap, style);
    if (row.second != kIconNone) x += gap + painter.drawIcon(x + gap, cy, row.second, "", style);
    return x;
}

// Zeroed pixels are fully transparent, so blendPixel composes the panel onto nothing.
void resetPicture(OverlayImage& picture, s32 id, s32 x, s32 y, s32 width, s32 height) {
    picture.id = id;
    picture.x = x;
    picture.y = y;
    picture.width = width;
    picture.height = height;
    // assign keeps the capacity, so rebuilding at the same size allocates nothing.
    picture.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
}

}  // namespace

// dialogActive stays false when the game exports no such symbol.
OverlayGameState readOverlayGameState() {
    OverlayGameState game;
    game.state = static_cast<s32>(readGuestGlobal("nState"));
    game.gameState = static_cast<s32>(readGuestGlobal("nGameState"));
    game.gameMode = static_cast<s32>(readGuestGlobal("nGameMode"));
    game.titleMenuUp = titleReady();
    // The game keeps this flag in one byte; the bytes after it belong to other variables.
    if (const auto address = exportedAddress("blnDialogActive")) game.dialogActive = guestRead8(*address) != 0;
    return game;
}

// Example: state 12 with gameMode 2 gives kind 5 whatever the dialog flag is; with gameState 5 it
// gives the list; otherwise it gives the dialog kind only while the dialog byte is non-zero.
s32 menuHintKind(const OverlayGameState& game) {
    switch (game.state) {
    case 6: return 2;
    case 13: return 3;
    case 12:
        if (game.gameMode == 2) return 5;
        if (game.gameState == 5) return kMenuList;
        return game.dialogActive ? kMenuDialog : kMenuNone;
    default: return kMenuNone;
    }
}

// Returns null for kind none or an empty render size, before any key or drawing.
const OverlayImage* buildMenuHints(s32 kind, s32 device, s32 style, s32 fbW, s32 fbH) {
    if (kind == kMenuNone || fbW < 1 || fbH < 1) return nullptr;
    // Kind fills the low 4 bits, device starts at bit 4, style at bit 8 and the size mix at bit
    // 12. Example 800x600: sizeKey = 600 + 31 x 800 = 25400, shifted to 25400 << 12.
    const u32 sizeKey = static_cast<u32>(fbH) + 31u * static_cast<u32>(fbW);
    const s32 key = static_cast<s32>(static_cast<u32>(kind) | static_cast<u32>(device) << 4 |
                                     static_cast<u32>(style) << 8 | sizeKey << 12);
    // Same key: the picture painted earlier is returned untouched.
    if (key == hintOverlay.id) return &hintOverlay;

    const PanelSizes z = panelSizes(fbW);
    const HintRows entries = hintRows(kind, device);
    // The first pass runs with a disabled painter: drawIcon and drawString return widths but touch
    // no pixels, so the layout is known before the picture is sized.
    HintPainter measure;
    measure.disabled = true;
    measure.iconScale = z.s;
    measure.textScale = z.textScale;
    s32 iconWidths[3], labelWidths[3];
    for (s32 i = 0; i < entries.count; ++i) {
        iconWidths[i] = drawRowIcons(measure, entries.rows[i], 0, 0.0f, style, z.gap);
        labelWidths[i] = textWidth(entries.rows[i].label, z.textScale);
    }

    HintPainter painter;
    painter.overlay = &hintOverlay;
    painter.iconScale = z.s;
    painter.textScale = z.textScale;
    // Moves a 7-row glyph up by half its height so that text is vertically centred on cy.
    const float textLift = -3.5f * static_cast<float>(z.textScale);

    if (kind != kMenuList) {
        // One row: a pill with the entries side by side, centred.
        s32 total = (entries.count - 1) * z.sep;
        // Worked at 800x600 for the keyboard title panel: ARROWS cap 86 + 8 + MOVE 46 = 140, ENTER
        // cap 74 + 8 + SELECT 70 = 152, plus one sep of 26, so total is 318, width 358 and height
        // 38.
        for (s32 i = 0; i < entries.count; ++i) total += iconWidths[i] + z.gap + labelWidths[i];
        const s32 width = std::min(total + 2 * z.pad, fbW);
        const s32 height = z.rowHeight;
        const s32 e = static_cast<s32>(std::lroundf(8.0f * z.m));
        s32 x = 0, y = 0;
        switch (kind) {
        // The title panel sits bottom right with margin e: with e = 8 that is x 434 and y 554 for
        // the example.
        case kMenuTitle: x = fbW - (width + e), y = fbH - (height + e); break;
        case 2:
        case 3: x = (fbW - width) / 2, y = fbH - (height + e); break;
        case kMenuDialog:
            x = fbW - (static_cast<s32>(std::lroundf(84.0f * z.m)) + width);
            y = static_cast<s32>(std::lroundf(326.0f * z.m));
            break;
        // Kind 5 goes to the top left.
        default: x = e, y = static_cast<s32>(std::lroundf(46.0f * z.m)); break;
        }
        resetPicture(hintOverlay, key, x, y, width, height);
        const float rowHeight = static_cast<float>(height);
        // A radius of half the height turns the ends into semicircles; the border stays at least
        // one pixel wide.
        painter.drawRoundRect(0, 0, static_cast<float>(width), rowHeight, rowHeight / 2.0f, kPanelColour,
                              kPanelOpacity, std::max(z.m, 1.0f), kPanelBorder);
        const float cy = rowHeight / 2.0f;
        // Centres the entries; in the example (358 - 318) / 2 = 20, which is pad.
        s32 at = (width - total) / 2;
        for (s32 i = 0; i < entries.count; ++i) {
            const s32 labelX = drawRowIcons(painter, entries.rows[i], at, cy, style, z.gap) + z.gap;
            painter.drawString(labelX, static_cast<s32>(textLift + cy), entries.rows[i].label, kLabelColour);
            // The next entry starts after the measured label plus sep, so painted positions match
            // the measured total.
            at = labelX + labelWidths[i] + z.sep;
        }
        return &hintOverlay;
    }

    // The vertical list at the right edge: icons in one column, labels in the next.
    const s32 r = static_cast<s32>(std::lroundf(32.0f * z.m));
    const s32 v = static_cast<s32>(std::lroundf(7.0f * z.m));
    // Safe to dereference because every entry list holds at least one row. Worked at 800 for the
    // keyboard list: iconPart 86, labelPart 70, labelX 114, width 204, height 3 x 32 + 14 = 110, x
    // 588, y 400 - 110 = 290.
    const s32 iconPart = *std::max_element(iconWidths, iconWidths + entries.count);
    const s32 labelPart = *std::max_element(labelWidths, labelWidths + entries.count);
    const s32 labelX = iconPart + z.gap + z.pad;
    const s32 width = std::min(labelPart + z.pad + labelX, fbW);
    const s32 height = r * entries.count + 2 * v;
    const s32 x = fbW - (static_cast<s32>(std::lroundf(8.0f * z.m)) + width);
    // The panel's bottom is anchored at 400 m, and it grows upward, stopping at the top edge.
    const s32 y = std::max(0, static_cast<s32>(std::lroundf(400.0f * z.m)) - height);
    resetPicture(hintOverlay, key, x, y, width, height);
    painter.drawRoundRect(0, 0, static_cast<float>(width), static_cast<float>(height), 10.0f * z.m, kPanelColour,
                          kPanelOpacity, std::max(z.m, 1.0f), kPanelBorder);
    const s32 iconX = static_cast<s32>(10.0f * z.m) + z.pad / 2;
    for (s32 i = 0; i < entries.count; ++i) {
        // Row centres are v + i r + r / 2: 23, 55 and 87 at scale 1.
        const float cy = static_cast<float>(v + i * r) + static_cast<float>(r) / 2.0f;
        drawRowIcons(painter, entries.rows[i], iconX, cy, style, z.gap);
        painter.drawString(labelX, static_cast<s32>(textLift + cy), entries.rows[i].label, kLabelColour);
    }
    return &hintOverlay;
}

// The picture is the bounding box of the title panel and a badge box placed at (696, 150) with
// size 76x38 in 800-wide units. Example at 800x600: panel 434..792 x 554..592 and badge 696..772 x
// 150..188 give a box of 358x442 at (434, 150).
const OverlayImage* buildTitleOverlay(s32 device, s32 style, bool hintsOff, s32 fbW, s32 fbH) {
    const OverlayImage* panel = hintsOff ? nullptr : buildMenuHints(kMenuTitle, device, style, fbW, fbH);
    const float l = static_cast<float>(fbW) / 800.0f;
    const s32 bx = static_cast<s32>(std::lroundf(696.0f * l)), by = static_cast<s32>(std::lroundf(150.0f * l));
    const s32 bw = static_cast<s32>(std::lroundf(76.0f * l)), bh = static_cast<s32>(std::lroundf(38.0f * l));
    s32 x0 = bx, y0 = by, x1 = bx + bw, y1 = by + bh;
    if (panel) {
        x0 = std::min(x0, panel->x);
        y0 = std::min(y0, panel->y);
        x1 = std::max(x1, panel->x + panel->width);
        y1 = std::max(y1, panel->y + panel->height);
    }
    // The badge-only id is the same at every render size, so the check below also compares
    // position and size.
    const s32 id = panel ? panel->id | 0x40000000 : kBadgeOnlyId;
    const s32 width = x1 - x0, height = y1 - y0;
    // A zero or negative render width collapses the badge box, giving null here.
    if (width < 1 || height < 1) return nullptr;
    if (id == titleOverlay.id && x0 == titleOverlay.x && y0 == titleOverlay.y && width == titleOverlay.width &&
        height == titleOverlay.height)
        return &titleOverlay;

    resetPicture(titleOverlay, id, x0, y0, width, height);
    if (panel) {
        // Each panel row is copied verbatim to its place inside the box. The box contains the
        // panel by construction, so the target rows stay in range; in the example the panel starts
        // 404 rows down.
        for (s32 row = 0; row < panel->height; ++row) {
            const u32* from = &panel->pixels[static_cast<size_t>(row) * static_cast<size_t>(panel->width)];
            u32* to = &titleOverlay.pixels[static_cast<size_t>(panel->y - y0 + row) * static_cast<size_t>(width) +
                                           static_cast<size_t>(panel->x - x0)];
            std::copy(from, from + panel->width, to);
        }
    }
    // The badge: Q and Z of the font in c x c blocks, centred in the badge box.
    const s32 c = std::max(1, static_cast<s32>(std::lroundf(5.0f * l)));
    const s32 left = bx - x0 + (bw - 11 * c) / 2;
    const s32 top = by - y0 + (bh - 7 * c) / 2;
    HintPainter painter;
    painter.overlay = &titleOverlay;
    painter.textScale = c;
    painter.drawString(left, top, "QZ", kBadgeLetterColour);
    return &titleOverlay;
}

const OverlayImage* chooseOverlayFor(const OverlayGameState& game, s32 hintDevice, s32 lastDevice, s32 style,
                                     s32 fbW, s32 fbH) {
    // A forced device (0 or more) wins; both auto (-1) and off (-2) fall back to the device used
    // last.
    const s32 device = hintDevice >= 0 ? hintDevice : lastDevice;
    // The title picture is shown even with hints off, then holding only the badge.
    if (game.titleMenuUp) return buildTitleOverlay(device, style, hintDevice == kHintsOff, fbW, fbH);
    if (hintDevice == kHintsOff) return nullptr;
    // A game state with no menu yields kMenuNone, so no picture.
    return buildMenuHints(menuHintKind(game), device, style, fbW, fbH);
}

void chooseOverlay() {
    // Writes the global currentOverlay; the other inputs are globals read here.
    currentOverlay = chooseOverlayFor(readOverlayGameState(), hintDevice, lastInputDevice, padGlyphStyle,
                                      framebufferWidth, framebufferHeight);
}
