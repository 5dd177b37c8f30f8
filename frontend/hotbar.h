#pragma once
// The hotbar layout and the title-menu highlight. In field play the game's picture (384x256
// texels in the top-left of its 512x256 frame texture) is re-laid out: the field keeps its
// width and grows downward, the bottom bar gives way to a fading band and a compact hotbar of
// five slots built from pieces of that bar. The layout is defined once, in game units
// (frontend/layout.h), and drawn in three forms: per pixel into a CPU frame, as SDL rectangles,
// and as OpenGL quads. On the title screen a box marks the selected menu row.
#include <array>
#include <vector>

#include <SDL.h>

#include "frontend/layout.h"
#include "host/types.h"

struct TextureObject;

namespace hotbar {
// Texel rows: the bottom bar starts at 216; row 215 is the last row of the field.
constexpr s32 kFieldRows = 216;
constexpr s32 kStripRows = 4;
constexpr s32 kLastFieldRow = 215;
// Columns 119-300 of the bar carry the middle strip, which repeats row 215.
constexpr s32 kMiddleFirst = 119;
constexpr s32 kMiddleLast = 300;
// The band: 15 steps of 3 texel rows from row 212.
constexpr s32 kBandSteps = 15;
constexpr s32 kBandFirstRow = 212;
constexpr u32 kDarkRing = 0xff185594;   // RGB (148, 85, 24)
constexpr u32 kLightRing = 0xff41b6ee;  // RGB (238, 182, 65)
}  // namespace hotbar

// One band step: opacity and brightness.
struct BandStep {
    float alpha;
    float brightness;
};
BandStep bandStep(s32 k);

// Row 215's mean colour over columns 0-383 of a 512x256 frame texture: as floats (sum / 384)
// and as truncated integers.
struct BandMean {
    float r = 0, g = 0, b = 0;
    s32 ir = 0, ig = 0, ib = 0;
};
BandMean bandMean(const u32* texels);

// Whether frame is 512x256 with its image in host memory: a game frame texture.
bool holdsFramePicture(const TextureObject& frame);
// The first texture that holdsFramePicture; null when none.
const TextureObject* findFrameTexture();

// The layout per pixel into out (fbW x fbH, opaque) from a 512x256 frame texture; with hidden
// only the field and its repeated last rows.
void composeHotbarLayout(const u32* texels, u32* out, s32 fbW, s32 fbH, float renderScale, float ys, bool hidden);
// The title-menu highlight for menu index 0-2 blended into pixels (fbW x fbH); nothing for
// other indices.
void blendTitleHighlight(u32* pixels, s32 fbW, s32 fbH, float renderScale, s32 menuIndex);

// The rectangle form: pieces in game units, in drawing order.
struct HotbarRect {
    // Field and strips (opaque texels), band steps (blended), icons and pieces (texels copied
    // over the band), the slot rings (opaque colours).
    enum Kind : u8 { kTexels, kBand, kPiece, kDarkRing, kLightRing };
    Kind kind;
    float x0, y0, x1, y1;
    // kTexels and kPiece: the source texels (x, y, width, height); kBand: the step in sx.
    s32 sx = 0, sy = 0, sw = 0, sh = 0;
};
std::vector<HotbarRect> hotbarRects(float ys, bool hidden);

// The rectangle form through an SDL renderer, the frame letterboxed into its output by box (y
// downward); texture holds the frame texture's texels, frame the object whose pixels give the
// band colour.
void drawHotbarSdl(SDL_Renderer* renderer, SDL_Texture* texture, const TextureObject& frame, const Letterbox& box,
                   float renderScale, float ys, bool hidden);
void drawTitleHighlightSdl(SDL_Renderer* renderer, const Letterbox& box, float renderScale, s32 menuIndex);

// The quad form with desktop OpenGL 1.1 into the bound framebuffer, whose projection is window
// pixels with y upward and the frame letterboxed by box. frame's desktop texture is sampled
// (uploaded first when its image changed); its band colour is black when the image lives only
// on the GPU.
void drawHotbarGl(TextureObject& frame, const Letterbox& box, float renderScale, float ys, bool hidden,
                  bool nearest);
void drawTitleHighlightGl(const Letterbox& box, float renderScale, s32 menuIndex);
