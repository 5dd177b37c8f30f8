#pragma once
// The host's button hints over the game's menus: a dark panel naming, for the device the player
// uses, the keys or buttons that move, select and go back, and on the title screen the panel
// with the "QZ" edition badge. Once per frame chooseOverlay picks the picture for currentOverlay;
// pictures are rebuilt only when their content key changes.
#include <string_view>

#include "frontend/hint_painter.h"
#include "frontend/overlay_image.h"
#include "host/types.h"

// The two pictures of the run: the hint panel alone, and the title screen's panel plus badge.
extern OverlayImage hintOverlay;
extern OverlayImage titleOverlay;

// The --hints option besides a forced device (kDeviceKeyboard... in frontend/input.h).
constexpr s32 kHintsOff = -2;
constexpr s32 kHintsAuto = -1;

// Menu kinds: 0 none, 1 title, 2 and 3 full-screen menus, 4 dialog, 5 in-game menu, 6 the
// vertical list at the right edge.
constexpr s32 kMenuNone = 0;
constexpr s32 kMenuTitle = 1;
constexpr s32 kMenuDialog = 4;
constexpr s32 kMenuList = 6;

// One panel entry: an icon, an optional second icon, the text inside a key cap, the action.
struct HintRow {
    HintIcon icon = kIconNone;
    HintIcon second = kIconNone;
    std::string_view cap;
    std::string_view label;
};

// The game state the overlay choice reads each frame.
struct OverlayGameState {
    s32 state = 0;       // nState
    s32 gameState = 0;   // nGameState
    s32 gameMode = 0;    // nGameMode
    bool titleMenuUp = false;
    bool dialogActive = false;  // the byte blnDialogActive
};
OverlayGameState readOverlayGameState();

// The menu kind of a game state (the title menu itself is not a kind here: kMenuNone).
s32 menuHintKind(const OverlayGameState& game);

// The panel for kind, device and pad style at a render size of fbW x fbH; null for kind 0.
const OverlayImage* buildMenuHints(s32 kind, s32 device, s32 style, s32 fbW, s32 fbH);
// The title picture: the title panel (none when hints are off) and the badge.
const OverlayImage* buildTitleOverlay(s32 device, s32 style, bool hintsOff, s32 fbW, s32 fbH);

// The picture for a game state: hintDevice is the option (-2 off, -1 auto, else forced),
// lastDevice the device used last.
const OverlayImage* chooseOverlayFor(const OverlayGameState& game, s32 hintDevice, s32 lastDevice, s32 style,
                                     s32 fbW, s32 fbH);
// Sets currentOverlay for the frame about to be presented, from the game, the --hints option,
// the input device used last and the controller's button style.
void chooseOverlay();
