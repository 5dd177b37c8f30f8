#pragma once
// Geometry shared by the presenters, the screenshots and the touch mapping: the letterbox that
// fits the frame into a window, the host hotbar's grid in game units, and the title menu's rows.
#include <optional>

#include "host/types.h"

// A frame centred and scaled into an output, single precision and unrounded: scale is output
// pixels per frame pixel, (offsetX, offsetY) the frame's corner in the output.
struct Letterbox {
    float scale = 0;
    float offsetX = 0;
    float offsetY = 0;
};

// The letterbox of a frameW x frameH frame in an outputW x outputH output; nothing when either
// size is below 1 (a minimised window has no frame, never a zero or NaN scale).
std::optional<Letterbox> fitLetterbox(s64 outputW, s64 outputH, s64 frameW, s64 frameH);

// The host hotbar, in game units (the guest's 800x480 screen, y downward). One hotbar pixel is
// the width of one texel when 384 texels fill 800 units.
namespace hotbar {
constexpr float kPixel = 2.0833333f;
// Hotbar column kCentreColumn starts at the screen's centre, kCentreX.
constexpr float kCentreX = 400.0f;
constexpr s32 kCentreColumn = 63;
// Top-left corner of the grid: column 63 starts at the screen's centre.
constexpr float kGridLeft = 268.75f;
constexpr float kGridTop = 403.33334f;
constexpr s32 kGridColumns = 126;
constexpr s32 kGridRows = 32;
constexpr s32 kSlots = 5;
// Slot k spans hotbar columns 26k to 26k + 21 and rows 0 to 21.
constexpr s32 kSlotPitch = 26;
constexpr s32 kSlotSize = 22;
// The frame texture the game draws its picture into, and the part of it that holds the picture.
constexpr s32 kFrameTextureWidth = 512;
constexpr s32 kFrameTextureHeight = 256;
constexpr s32 kPictureWidth = 384;
constexpr s32 kPictureHeight = 256;
}  // namespace hotbar

// Title menu rows: centres in game units for menu index 0, 1 and 2.
constexpr float kTitleMenuRowCentres[3] = {220.0f, 296.0f, 368.0f};

// The box that marks the selected row, in game units: x from kTitleHighlightLeft to
// kTitleHighlightRight, y the row's centre +- kTitleHighlightHalfHeight. It is filled with
// kTitleHighlightColour at kTitleHighlightFillAlpha (of 255) and framed in the same colour,
// opaque, kTitleHighlightFrame units thick.
constexpr float kTitleHighlightLeft = 480.0f;
constexpr float kTitleHighlightRight = 780.0f;
constexpr float kTitleHighlightHalfHeight = 27.0f;
constexpr float kTitleHighlightFrame = 2.0f;
constexpr u8 kTitleHighlightColour[3] = {110, 200, 255};
constexpr u8 kTitleHighlightFillAlpha = 110;

// The title menu's selected row (0, 1 or 2) while the title menu is up, else -1.
s32 titleMenuIndex();
