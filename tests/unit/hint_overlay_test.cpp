// The button-hint overlay: which picture a game state and input device get, the panel's
// rectangle for every kind and device at several render sizes, the pictures themselves
// (golden), the title badge's letters, and that unchanged frames reuse the built picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/hint_overlay.h"
#include "frontend/input.h"
#include "golden_image.h"
#include "gl/gl.h"
#include "host/config.h"
#include "host/loader.h"
#include "host/memory.h"
#include "support/guest_env.h"

namespace {

// Pictures live for the run; each test starts from "never built".
class HintOverlay : public ::testing::Test {
protected:
    void SetUp() override {
        hintOverlay = OverlayImage{};
        titleOverlay = OverlayImage{};
    }
};

TEST_F(HintOverlay, PanelRectanglePerKindDeviceAndSize) {
    struct Case {
        s32 kind, device, fbW, fbH;
        s32 x, y, width, height;
    };
    // Worked out by hand from the panel's measures (icon scale 1.2 m, row height 38 m, ...).
    const Case cases[] = {
        {1, 0, 1600, 960, 866, 868, 718, 76},    {1, 1, 1600, 960, 1016, 868, 568, 76},
        {1, 2, 1600, 960, 1308, 868, 276, 76},   {2, 0, 1600, 960, 310, 868, 979, 76},
        {2, 1, 1600, 960, 410, 868, 780, 76},    {2, 2, 1600, 960, 562, 868, 476, 76},
        {3, 0, 1600, 960, 310, 868, 979, 76},    {3, 1, 1600, 960, 410, 868, 780, 76},
        {3, 2, 1600, 960, 562, 868, 476, 76},    {4, 0, 1600, 960, 834, 652, 598, 76},
        {4, 1, 1600, 960, 980, 652, 452, 76},    {4, 2, 1600, 960, 1004, 652, 428, 76},
        {5, 0, 1600, 960, 16, 92, 979, 76},      {5, 1, 1600, 960, 16, 92, 780, 76},
        {5, 2, 1600, 960, 16, 92, 476, 76},      {6, 0, 1600, 960, 1175, 580, 409, 220},
        {6, 1, 1600, 960, 1228, 580, 356, 220},  {6, 2, 1600, 960, 1308, 644, 276, 156},
        {1, 1, 800, 480, 508, 434, 284, 38},     {2, 2, 800, 480, 281, 434, 238, 38},
        {3, 0, 800, 480, 156, 434, 488, 38},     {4, 1, 800, 480, 490, 326, 226, 38},
        {5, 2, 800, 480, 8, 46, 238, 38},        {6, 0, 800, 480, 588, 290, 204, 110},
        {1, 2, 1800, 1080, 1454, 976, 328, 86},  {2, 0, 1800, 1080, 308, 976, 1183, 86},
        {3, 1, 1800, 1080, 439, 976, 921, 86},   {4, 2, 1800, 1080, 1106, 734, 505, 86},
        {5, 0, 1800, 1080, 18, 104, 1183, 86},   {6, 1, 1800, 1080, 1363, 652, 419, 248},
        {1, 0, 2400, 1440, 1295, 1302, 1081, 114}, {2, 1, 2400, 1440, 610, 1302, 1180, 114},
        {3, 2, 2400, 1440, 840, 1302, 719, 114}, {4, 0, 2400, 1440, 1247, 978, 901, 114},
        {5, 1, 2400, 1440, 24, 138, 1180, 114},  {6, 2, 2400, 1440, 1960, 966, 416, 234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " device " << c.device << " at " << c.fbW << "x"
                                          << c.fbH);
        const OverlayImage* panel = buildMenuHints(c.kind, c.device, 0, c.fbW, c.fbH);
        ASSERT_EQ(panel, &hintOverlay);
        EXPECT_EQ(panel->x, c.x);
        EXPECT_EQ(panel->y, c.y);
        EXPECT_EQ(panel->width, c.width);
        EXPECT_EQ(panel->height, c.height);
        EXPECT_EQ(panel->pixels.size(), size_t(c.width) * size_t(c.height));
        const u32 sizeKey = u32(c.fbH + 31 * c.fbW) << 12;
        EXPECT_EQ(u32(panel->id), sizeKey | u32(c.kind) | u32(c.device) << 4);
    }
    EXPECT_EQ(buildMenuHints(kMenuNone, 0, 0, 1600, 960), nullptr);
}

TEST_F(HintOverlay, PanelNeverWiderThanTheFrame) {
    // At 100x60 the text keeps its smallest scale while the frame shrinks: the keyboard panel's
    // entries need 177 pixels. The panel is cut to 100, the entries start at (100 - 177) / 2.
    const OverlayImage* panel = buildMenuHints(2, kDeviceKeyboard, 0, 100, 60);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->x, 0);
    EXPECT_EQ(panel->width, 100);
    EXPECT_EQ(panel->height, 10);
    ASSERT_EQ(panel->pixels.size(), size_t(1000));
    // "MOVE" (text scale 1) starts at -38 + 37 + 1 + 1 = 1, its M's left column in rows 1-7.
    EXPECT_EQ(panel->pixels[2 * 100 + 1], 0xfff0f0f0u);
}

// Each picture, pixel for pixel: the keyboard's key caps, the controller in its three button
// styles, the mouse, a dialog, the vertical list and the title picture.
TEST_F(HintOverlay, PicturesMatchTheCheckedInSheet) {
    struct Entry {
        s32 kind, device, style;
    };
    const Entry entries[] = {
        {2, kDeviceKeyboard, 0},   {2, kDeviceController, 0}, {2, kDeviceController, 1}, {2, kDeviceController, 2},
        {2, kDeviceMouse, 0},      {4, kDeviceKeyboard, 0},   {6, kDeviceController, 1}, {6, kDeviceMouse, 0},
    };
    // The pictures are copied (not blended) onto one transparent sheet, one below the other.
    constexpr s32 kSheetWidth = 1000, kSheetHeight = 1400;
    std::vector<u32> sheet(size_t(kSheetWidth) * kSheetHeight, 0);
    s32 top = 0, left = 0, rowHeight = 0;
    auto place = [&](const OverlayImage& picture) {
        if (left + picture.width > kSheetWidth) {
            left = 0;
            top += rowHeight + 4;
            rowHeight = 0;
        }
        ASSERT_LE(top + picture.height, kSheetHeight);
        for (s32 y = 0; y < picture.height; ++y)
            for (s32 x = 0; x < picture.width; ++x)
                sheet[size_t(top + y) * kSheetWidth + size_t(left + x)] = picture.pixels[size_t(y * picture.width + x)];
        left += picture.width + 4;
        rowHeight = std::max(rowHeight, picture.height);
    };
    for (const Entry& e : entries) place(*buildMenuHints(e.kind, e.device, e.style, 1600, 960));
    place(*buildTitleOverlay(kDeviceKeyboard, 0, false, 1600, 960));
    expectMatchesGolden("hint_panels.png", kSheetWidth, kSheetHeight, sheet);
}

TEST_F(HintOverlay, TitlePictureJoinsPanelAndBadge) {
    // Hints off: the badge box alone at (1392, 300), 152 x 76, with Q and Z of the font in
    // 10 x 10 cells from (21, 3).
    const OverlayImage* badge = buildTitleOverlay(kDeviceKeyboard, 0, true, 1600, 960);
    ASSERT_EQ(badge, &titleOverlay);
    EXPECT_EQ(badge->id, 0x40001234);
    EXPECT_EQ((std::vector<s32>{badge->x, badge->y, badge->width, badge->height}),
              (std::vector<s32>{1392, 300, 152, 76}));
    for (s32 y = 0; y < badge->height; ++y) {
        for (s32 x = 0; x < badge->width; ++x) {
            const s32 cx = (x - 21) / 10, cy = (y - 3) / 10;
            bool set = false;
            if (x >= 21 && y >= 3 && cy < 7 && cx < 11 && cx != 5) {
                const u8* glyph = kFontGlyphs[glyphIndex(cx < 5 ? 'Q' : 'Z')];
                set = glyph[cy] >> (4 - cx % 6) & 1;
            }
            ASSERT_EQ(badge->pixels[size_t(y * badge->width + x)], set ? 0xffb0eeffu : 0u) << x << "," << y;
        }
    }
    // With a panel: the union of both boxes, the panel's pixels copied in unchanged.
    const OverlayImage panel = *buildMenuHints(kMenuTitle, kDeviceController, 0, 1600, 960);
    const OverlayImage* title = buildTitleOverlay(kDeviceController, 0, false, 1600, 960);
    EXPECT_EQ(title->id, panel.id | 0x40000000);
    EXPECT_EQ((std::vector<s32>{title->x, title->y, title->width, title->height}),
              (std::vector<s32>{1016, 300, 1584 - 1016, 944 - 300}));
    for (s32 y = 0; y < panel.height; ++y)
        for (s32 x = 0; x < panel.width; ++x)
            ASSERT_EQ(title->pixels[size_t((panel.y - title->y + y) * title->width + panel.x - title->x + x)],
                      panel.pixels[size_t(y * panel.width + x)]);
}

// Every game state against every way the device is chosen.
TEST_F(HintOverlay, ChoiceByGameStateAndDevice) {
    struct State {
        const char* what;
        OverlayGameState game;
        s32 kind;  // -1: the title picture
    };
    const State states[] = {
        {"title before its menu", {4, 0, 0, false, false}, 0},
        {"title menu up", {4, 0, 0, true, false}, -1},
        {"state 6", {6, 0, 0, false, false}, 2},
        {"state 13", {13, 0, 0, false, false}, 3},
        {"field, mode 2", {12, 5, 2, false, true}, 5},
        {"field, game state 5", {12, 5, 0, false, true}, 6},
        {"field, dialog", {12, 1, 0, false, true}, 4},
        {"field, no dialog", {12, 1, 0, false, false}, 0},
        {"unknown state", {99, 0, 0, false, true}, 0},
    };
    struct Device {
        const char* what;
        s32 option, last;
        s32 device;  // -2: hints off
    };
    const Device devices[] = {
        {"auto after keyboard", kHintsAuto, 0, 0}, {"auto after controller", kHintsAuto, 1, 1},
        {"auto after mouse", kHintsAuto, 2, 2},    {"forced keyboard", 0, 2, 0},
        {"forced controller", 1, 0, 1},            {"forced mouse", 2, 1, 2},
        {"off", kHintsOff, 1, -2},
    };
    const u32 sizeKey = u32(960 + 31 * 1600) << 12;
    for (const State& s : states) {
        for (const Device& d : devices) {
            SCOPED_TRACE(std::string(s.what) + ", " + d.what);
            const OverlayImage* got = chooseOverlayFor(s.game, d.option, d.last, 1, 1600, 960);
            if (s.kind == -1) {
                ASSERT_EQ(got, &titleOverlay);
                const u32 panelId = sizeKey | 1u | u32(d.device) << 4 | 1u << 8;
                EXPECT_EQ(u32(got->id), d.device == -2 ? 0x40001234u : panelId | 0x40000000u);
            } else if (s.kind == 0 || d.device == -2) {
                EXPECT_EQ(got, nullptr);
            } else {
                ASSERT_EQ(got, &hintOverlay);
                EXPECT_EQ(u32(got->id), sizeKey | u32(s.kind) | u32(d.device) << 4 | 1u << 8);
            }
        }
    }
}

TEST_F(HintOverlay, UnchangedFramesReuseThePicture) {
    const OverlayGameState menu{6, 0, 0, false, false};
    const OverlayImage* first = chooseOverlayFor(menu, kHintsAuto, kDeviceKeyboard, 0, 1600, 960);
    ASSERT_NE(first, nullptr);
    const u32* storage = first->pixels.data();
    // A mark that only a rebuild would wipe.
    hintOverlay.pixels[0] = 0x12345678;
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(chooseOverlayFor(menu, kHintsAuto, kDeviceKeyboard, 0, 1600, 960), first);
        EXPECT_EQ(hintOverlay.pixels.data(), storage);
        EXPECT_EQ(hintOverlay.pixels[0], 0x12345678u);
    }
    // A device switch rebuilds once; the frames after it reuse the new picture.
    const s32 keyboardId = hintOverlay.id;
    chooseOverlayFor(menu, kHintsAuto, kDeviceController, 0, 1600, 960);
    EXPECT_NE(hintOverlay.id, keyboardId);
    EXPECT_NE(hintOverlay.pixels[0], 0x12345678u);
    hintOverlay.pixels[0] = 0x12345678;
    chooseOverlayFor(menu, kHintsAuto, kDeviceController, 0, 1600, 960);
    EXPECT_EQ(hintOverlay.pixels[0], 0x12345678u);

    // The title picture follows the panel's key: same key, same picture; a new panel, a new id.
    const OverlayGameState title{4, 0, 0, true, false};
    const OverlayImage* t1 = chooseOverlayFor(title, kHintsAuto, kDeviceMouse, 0, 1600, 960);
    const s32 mouseId = t1->id;
    titleOverlay.pixels[0] = 0x0badf00d;
    chooseOverlayFor(title, kHintsAuto, kDeviceMouse, 0, 1600, 960);
    EXPECT_EQ(titleOverlay.pixels[0], 0x0badf00du);
    chooseOverlayFor(title, kHintsAuto, kDeviceKeyboard, 0, 1600, 960);
    EXPECT_NE(titleOverlay.id, mouseId);
    EXPECT_NE(titleOverlay.pixels[0], 0x0badf00du);
}

// The state is read by name from the game's exports; the dialog flag is one byte, whatever the
// bytes after it hold.
TEST(HintOverlayState, ReadsTheGameGlobalsByName) {
    ensureGuestRuntime();
    const auto saved = guestSymbols;
    constexpr u32 kGlobals = 0x30600000;
    guestSymbols["nState"] = kGlobals;
    guestSymbols["nGameState"] = kGlobals + 4;
    guestSymbols["nGameMode"] = kGlobals + 8;
    guestSymbols["blnDialogActive"] = kGlobals + 13;
    guestSymbols["g_nTitleToMainFra"] = kGlobals + 16;
    guestWrite32(kGlobals, 12);
    guestWrite32(kGlobals + 4, 1);
    guestWrite32(kGlobals + 8, 0);
    guestWrite32(kGlobals + 12, 0xffff00ff);  // the flag byte (kGlobals + 13) is 0
    guestWrite32(kGlobals + 16, 0);
    OverlayGameState game = readOverlayGameState();
    EXPECT_EQ(game.state, 12);
    EXPECT_EQ(game.gameState, 1);
    EXPECT_FALSE(game.dialogActive);
    EXPECT_FALSE(game.titleMenuUp);
    EXPECT_EQ(menuHintKind(game), kMenuNone);
    guestWrite8(kGlobals + 13, 1);
    EXPECT_EQ(menuHintKind(readOverlayGameState()), kMenuDialog);

    guestWrite32(kGlobals, 4);
    guestWrite32(kGlobals + 16, 10);
    EXPECT_TRUE(readOverlayGameState().titleMenuUp);
    guestWrite32(kGlobals + 16, 9);
    EXPECT_FALSE(readOverlayGameState().titleMenuUp);

    // The frame's choice takes the --hints option, the device used last and the pad's style.
    guestWrite32(kGlobals, 6);
    const s32 savedLast = lastInputDevice, savedStyle = padGlyphStyle;
    const s32 savedW = framebufferWidth, savedH = framebufferHeight;
    lastInputDevice = kDeviceController;
    padGlyphStyle = kGlyphNintendo;
    framebufferWidth = 800;
    framebufferHeight = 480;
    chooseOverlay();
    ASSERT_EQ(currentOverlay, &hintOverlay);
    EXPECT_EQ(u32(currentOverlay->id), u32(480 + 31 * 800) << 12 | 2u | 1u << 4 | 2u << 8);
    hintDevice = kDeviceMouse;
    chooseOverlay();
    EXPECT_EQ(currentOverlay->id & 0xff, 2 | 2 << 4);
    hintDevice = kHintsOff;
    chooseOverlay();
    EXPECT_EQ(currentOverlay, nullptr);
    hintDevice = kHintsAuto;
    lastInputDevice = savedLast;
    padGlyphStyle = savedStyle;
    framebufferWidth = savedW;
    framebufferHeight = savedH;

    // A game without these exports reads all zero: no overlay.
    guestSymbols.clear();
    game = readOverlayGameState();
    EXPECT_EQ(game.state, 0);
    EXPECT_FALSE(game.dialogActive);
    chooseOverlay();
    EXPECT_EQ(currentOverlay, nullptr);
    guestSymbols = saved;
}

}  // namespace
