#pragma once
// The window icon: the game's launcher icon from the APK, its orange-red parts turned
// blue-green, with a "QZ" badge in its bottom-right corner. Any failure leaves the window's
// default icon, silently.
#include <optional>
#include <vector>

#include <SDL.h>

#include "host/types.h"

constexpr const char* kIconEntry = "res/drawable-hdpi/icon.png";
// Larger entries or images are not the launcher icon; they are left alone.
constexpr size_t kIconEntryCap = 1u << 20;
constexpr s32 kIconMaxSide = 1024;

// An RGBA8 picture, 4 bytes per pixel in memory order R, G, B, A, row 0 at the top.
struct IconImage {
    s32 width = 0;
    s32 height = 0;
    std::vector<u8> rgba;
};

// Turns one pixel's orange-red hue towards blue-green, keeping saturation, value and alpha.
void recolourIconPixel(u8* rgba);
// Paints the edition badge into the bottom-right corner of a width x height picture.
void drawIconBadge(IconImage& image);
// False when the bytes are a PNG whose image data inflate to more than its header's width,
// height and format need (a small file can inflate to gigabytes), or whose data cannot be
// inflated; the inflating stops as soon as the output passes that size. True for any other
// format, whose decoding is bounded by its picture's size.
bool pngDataFitsHeader(const std::vector<u8>& png);
// The finished icon from PNG bytes; nothing when they do not decode or a side exceeds
// kIconMaxSide.
std::optional<IconImage> makeWindowIcon(const std::vector<u8>& png);

// Hands the finished surface to the window; tests replace it to look at the surface.
extern void (*applyWindowIcon)(SDL_Window* window, SDL_Surface* surface);

// Builds the icon from the open APK and sets it on window.
void setWindowIcon(SDL_Window* window);
