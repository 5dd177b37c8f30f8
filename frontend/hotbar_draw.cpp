// The hotbar layout's rectangle form (SDL renderer) and quad form (desktop OpenGL), and the
// title-menu highlight in both.
#include <SDL_opengl.h>

#include <algorithm>
#include <cmath>

#include "frontend/hotbar.h"
#include "gl/gl.h"

using namespace hotbar;

namespace {

// Band colour from the frame's host pixels, or all zeros (a black band) when the frame is not a
// 512x256 host-memory picture or its image lives only on the GPU; the && order means pixels are
// read only once holdsFramePicture has passed.
BandMean frameBandMean(const TextureObject& frame) {
    return holdsFramePicture(frame) && !frame.gpuOnly ? bandMean(frame.pixels.data()) : BandMean{};
}

// Colours are packed with red in the low byte and alpha in the top byte, so 0xff185594 unpacks to
// R 148, G 85, B 24, A 255.
void setDrawColour(SDL_Renderer* renderer, u32 colour) {
    SDL_SetRenderDrawColor(renderer, colour & 0xFF, colour >> 8 & 0xFF, colour >> 16 & 0xFF, colour >> 24);
}

// A game-unit box in the SDL renderer's output. Its edges are rounded to whole output pixels:
// renderers that truncate position and size separately would otherwise leave seams between
// pieces that meet at a fractional edge.
SDL_FRect outputRect(const Letterbox& box, float x0, float y0, float x1, float y1, float renderScale) {
    // c turns game units into output pixels; with renderScale 2 and box.scale 1.5, x0 = 10 lands
    // at offsetX + 30. The width and height come from differences of rounded edges, so two pieces
    // sharing an edge get the same output coordinate.
    const float c = renderScale * box.scale;
    const float left = std::round(box.offsetX + x0 * c), top = std::round(box.offsetY + y0 * c);
    return {left, top, std::round(box.offsetX + x1 * c) - left, std::round(box.offsetY + y1 * c) - top};
}

// Window points of the GL presenter: y upward, letterboxed.
struct GlPlacement {
    const Letterbox& box;
    float renderScale;
    float x(float gx) const { return box.offsetX + gx * renderScale * box.scale; }
    // Game y runs downward over 480 units; gy 0 maps to the top of the letterboxed area and gy 480
    // to offsetY, the bottom in this y-upward projection.
    float y(float gy) const { return box.offsetY + (480.0f - gy) * renderScale * box.scale; }
};

// Emits four corners of one quad; the caller must already be inside glBegin(GL_QUADS), which lets
// several boxes share a single begin/end pair.
void glBox(float left, float bottom, float right, float top) {
    glVertex2f(left, bottom);
    glVertex2f(right, bottom);
    glVertex2f(right, top);
    glVertex2f(left, top);
}

}  // namespace

void drawHotbarSdl(SDL_Renderer* renderer, SDL_Texture* texture, const TextureObject& frame, const Letterbox& box,
                   float renderScale, float ys, bool hidden) {
    const BandMean mean = frameBandMean(frame);
    // No texture blending, so each copied texel overwrites the target whatever its alpha.
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    // Tracks the renderer's draw blend mode so it is switched only where a run of band steps
    // starts or ends, not once per step.
    bool blending = false;
    for (const HotbarRect& r : hotbarRects(ys, hidden)) {
        const SDL_FRect dst = outputRect(box, r.x0, r.y0, r.x1, r.y1, renderScale);
        if (r.kind == HotbarRect::kBand) {
            if (!blending) SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
            blending = true;
            const BandStep step = bandStep(r.sx);
            // The integer mean is scaled by the step's brightness and truncated to u8, and alpha
            // goes from 0-1 to 0-255; e.g. mean.ir 200 with brightness 0.5 gives red 100.
            SDL_SetRenderDrawColor(renderer, u8(step.brightness * float(mean.ir)), u8(step.brightness * float(mean.ig)),
                                   u8(step.brightness * float(mean.ib)), u8(step.alpha * 255.0f));
            SDL_RenderFillRectF(renderer, &dst);
            continue;
        }
        // Leaving a band run turns draw blending off again, so the ring fills that follow are
        // opaque.
        if (blending) SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        blending = false;
        if (r.kind == HotbarRect::kTexels || r.kind == HotbarRect::kPiece) {
            const SDL_Rect src{r.sx, r.sy, r.sw, r.sh};
            SDL_RenderCopyF(renderer, texture, &src, &dst);
        } else {
            setDrawColour(renderer, r.kind == HotbarRect::kDarkRing ? kDarkRing : kLightRing);
            SDL_RenderFillRectF(renderer, &dst);
        }
    }
    // Leaves the draw blend mode at none, whichever kind came last.
    if (blending) SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
}

void drawTitleHighlightSdl(SDL_Renderer* renderer, const Letterbox& box, float renderScale, s32 menuIndex) {
    // Indices outside 0-2 draw nothing, which also keeps the kTitleMenuRowCentres lookup in range.
    if (menuIndex < 0 || menuIndex > 2) return;
    const float top = kTitleMenuRowCentres[menuIndex] - kTitleHighlightHalfHeight;
    const float left = kTitleHighlightLeft, width = kTitleHighlightRight - kTitleHighlightLeft;
    const float height = 2.0f * kTitleHighlightHalfHeight, th = kTitleHighlightFrame;
    const u8* colour = kTitleHighlightColour;
    // Each part goes through outputRect, so the fill and the frame edges snap to the same
    // whole-pixel grid.
    auto fill = [&](float x, float y, float w, float h) {
        const SDL_FRect rect = outputRect(box, x, y, x + w, y + h, renderScale);
        SDL_RenderFillRectF(renderer, &rect);
    };
    // First a translucent fill of the whole box, then four opaque edges of thickness th over it
    // (top, bottom, left, right); the side edges overlap the top and bottom ones at the corners in
    // the same colour.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, colour[0], colour[1], colour[2], kTitleHighlightFillAlpha);
    fill(left, top, width, height);
    SDL_SetRenderDrawColor(renderer, colour[0], colour[1], colour[2], 255);
    fill(left, top, width, th);
    fill(left, top + height - th, width, th);
    fill(left, top, th, height);
    fill(left + width - th, top, th, height);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
}

void drawHotbarGl(TextureObject& frame, const Letterbox& box, float renderScale, float ys, bool hidden,
                  bool nearest) {
    const GlPlacement at{box, renderScale};
    // The game changed the picture since the replay last mirrored it: sample the new one.
    if (frame.dirty && !frame.gpuOnly && holdsFramePicture(frame) && frame.hostName) {
        // Re-uploads the whole 512x256 image; unpack alignment 1 is set so that packing left by
        // other code cannot shift rows. Clearing dirty makes later calls skip the upload until the
        // frame is marked changed again, and a zero hostName skips it entirely.
        glBindTexture(GL_TEXTURE_2D, frame.hostName);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kFrameTextureWidth, kFrameTextureHeight, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, frame.pixels.data());
        frame.dirty = false;
    }
    // Read after the upload, so the band and the sampled picture come from the same image; black
    // when the image is GPU-only.
    const BandMean mean = frameBandMean(frame);
    const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, frame.hostName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    // GL_REPLACE makes textured quads take the texel colour alone, so the current colour left by
    // band steps does not tint them.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);

    // GL state is set only when a piece's kind differs from the one before it; first forces the
    // setup for the very first piece.
    bool first = true;
    HotbarRect::Kind state = HotbarRect::kTexels;
    for (const HotbarRect& r : hotbarRects(ys, hidden)) {
        if (first || r.kind != state) {
            switch (r.kind) {
            case HotbarRect::kTexels:
                glEnable(GL_TEXTURE_2D);
                glDisable(GL_BLEND);
                break;
            case HotbarRect::kBand:
                glDisable(GL_TEXTURE_2D);
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                break;
            // The blend factors ONE, ZERO write the icon's texels over the band unchanged, alpha
            // included.
            case HotbarRect::kPiece:
                glEnable(GL_TEXTURE_2D);
                glEnable(GL_BLEND);
                glBlendFunc(GL_ONE, GL_ZERO);
                glColor4f(1, 1, 1, 1);
                break;
            // The two ring kinds: untextured, unblended colour fills.
            default:
                glDisable(GL_TEXTURE_2D);
                glDisable(GL_BLEND);
                break;
            }
            first = false;
            state = r.kind;
        }
        // top comes from y0 and bottom from y1: game y grows downward and window y upward, so top
        // > bottom.
        const float left = at.x(r.x0), right = at.x(r.x1), top = at.y(r.y0), bottom = at.y(r.y1);
        switch (r.kind) {
        case HotbarRect::kTexels:
        case HotbarRect::kPiece: {
            // Texel edges normalised by the 512x256 texture size; sx 119 with sw 182 gives s from
            // about 0.232 to 0.588.
            const float s0 = float(r.sx) / 512.0f, s1 = float(r.sx + r.sw) / 512.0f;
            float t0 = float(r.sy) / 256.0f, t1 = float(r.sy + r.sh) / 256.0f;
            // The middle strip stretches one row: sample its centre on both edges.
            if (r.sh == 1) t0 = t1 = (float(r.sy) + 0.5f) / 256.0f;
            glBegin(GL_QUADS);
            // The source's top row t0 goes to the top vertices, in the same corner order as glBox.
            glTexCoord2f(s0, t1);
            glVertex2f(left, bottom);
            glTexCoord2f(s1, t1);
            glVertex2f(right, bottom);
            glTexCoord2f(s1, t0);
            glVertex2f(right, top);
            glTexCoord2f(s0, t0);
            glVertex2f(left, top);
            glEnd();
            break;
        }
        case HotbarRect::kBand: {
            const BandStep step = bandStep(r.sx);
            // Uses the untruncated float mean, scaled into 0-1 and by brightness; alpha feeds the
            // SRC_ALPHA blend set for band runs.
            glColor4f(mean.r / 255.0f * step.brightness, mean.g / 255.0f * step.brightness,
                      mean.b / 255.0f * step.brightness, step.alpha);
            glBegin(GL_QUADS);
            glBox(left, bottom, right, top);
            glEnd();
            break;
        }
        default: {
            const u32 c = r.kind == HotbarRect::kDarkRing ? kDarkRing : kLightRing;
            // Same byte order as setDrawColour, with alpha forced to 255.
            glColor4ub(GLubyte(c & 0xFF), GLubyte(c >> 8 & 0xFF), GLubyte(c >> 16 & 0xFF), 255);
            glBegin(GL_QUADS);
            glBox(left, bottom, right, top);
            glEnd();
            break;
        }
        }
    }
    // Leaves texturing on, blending off and a white colour, the state set before the loop.
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
}

void drawTitleHighlightGl(const Letterbox& box, float renderScale, s32 menuIndex) {
    if (menuIndex < 0 || menuIndex > 2) return;
    const GlPlacement at{box, renderScale};
    const float centre = kTitleMenuRowCentres[menuIndex];
    const float left = at.x(kTitleHighlightLeft), right = at.x(kTitleHighlightRight);
    // at.y flips the axis, so the upper row edge (centre - half) gives the larger window y.
    const float top = at.y(centre - kTitleHighlightHalfHeight), bottom = at.y(centre + kTitleHighlightHalfHeight);
    // The frame thickness is kept to at least one render pixel before the letterbox scale;
    // kTitleHighlightFrame 0.5 at renderScale 1 gives 1 * box.scale.
    const float th = std::max(kTitleHighlightFrame * renderScale, 1.0f) * box.scale;
    const float r = float(kTitleHighlightColour[0]) / 255.0f, g = float(kTitleHighlightColour[1]) / 255.0f,
                b = float(kTitleHighlightColour[2]) / 255.0f;
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // One quad batch holds the translucent fill and then the four opaque edges; top and bottom
    // span the full width and the sides fit between them, so the edges do not overlap.
    glBegin(GL_QUADS);
    glColor4f(r, g, b, float(kTitleHighlightFillAlpha) / 255.0f);
    glBox(left, bottom, right, top);
    glColor4f(r, g, b, 1.0f);
    glBox(left, top - th, right, top);
    glBox(left, bottom, right, bottom + th);
    glBox(left, bottom + th, left + th, top - th);
    glBox(right - th, bottom + th, right, top - th);
    glEnd();
    // Restores the same state that drawHotbarGl leaves.
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
}
