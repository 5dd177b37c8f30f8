// Copies of a rectangle of the drawn frame into a texture (glCopyTexImage2D and
// glCopyTexSubImage2D). The guest's coordinates are in its 800x480 units and scale to host pixels
// like the viewport's; (x, y) is the rectangle's lower-left corner, and texture row 0 receives
// its lowest row.
#include <algorithm>

#include "gl/gpu_backend.h"
#include "gl/handlers.h"
#include "gl/internal.h"

namespace {

// A copy size the texture store can hold: not negative, and no larger than the framebuffer or
// the largest texture side, whichever is more. Anything else is refused before a texel moves.
bool copySizeAccepted(const char* name, s32 w, s32 h) {
    const s64 maxW = std::max<s64>(kMaxTextureSize, framebufferWidth);
    const s64 maxH = std::max<s64>(kMaxTextureSize, framebufferHeight);
    if (w >= 0 && h >= 0 && w <= maxW && h <= maxH) return true;
    reportUnsupported(std::string(name) + " size outside 0..max(2048, framebuffer)");
    return false;
}

// Copies the framebuffer rectangle with lower-left corner (x, y), w x h host pixels, into tex at
// (xo, yo), visiting only texels whose source lies in the framebuffer and whose target lies in
// the texture.
void copyRectangle(TextureObject& tex, s64 xo, s64 yo, s64 x, s64 y, s64 w, s64 h) {
    const s64 fbW = framebufferWidth, fbH = framebufferHeight;
    const CopySpan cols = clipCopySpan(xo, x, w, tex.width, fbW);
    const CopySpan rows = clipCopySpan(yo, y, h, tex.height, fbH);
    if (cols.size == 0) return;
    for (s64 j = 0; j < rows.size; ++j) {
        const u32* src = framebuffer.data() + (fbH - 1 - (rows.src + j)) * fbW + cols.src;
        std::copy(src, src + cols.size, tex.pixels.data() + (rows.dst + j) * tex.width + cols.dst);
    }
}

TextureObject& boundTextureObject() { return textures[glState.boundTexture]; }

}  // namespace

CopySpan clipCopySpan(s64 dst, s64 src, s64 size, s64 dstLimit, s64 srcLimit) {
    const s64 lo = std::max({s64(0), -dst, -src});
    const s64 hi = std::min({size, dstLimit - dst, srcLimit - src});
    if (hi <= lo) return {};
    return {dst + lo, src + lo, hi - lo};
}

namespace gles {

void glCopyTexImage2D(u32, s32 level, u32, s32 x, s32 y, s32 width, s32 height, s32) {
    if (level != 0) return;
    // A deferred full-screen quad belongs to the frame being copied.
    flushPendingQuad();
    if (gpuActive) {
        copyFramebufferToTextureGpu(false, 0, 0, x, y, width, height);
        return;
    }
    ensureFramebufferSize();
    const s32 w = scaleToHost(width), h = scaleToHost(height);
    if (!copySizeAccepted("glCopyTexImage2D", w, h)) return;
    TextureObject& tex = boundTextureObject();
    tex.width = w;
    tex.height = h;
    // Texels outside the framebuffer stay transparent black.
    tex.pixels.assign(size_t(w) * size_t(h), 0);
    copyRectangle(tex, 0, 0, scaleToHost(x), scaleToHost(y), w, h);
}

void glCopyTexSubImage2D(u32, s32 level, s32 xoffset, s32 yoffset, s32 x, s32 y, s32 width, s32 height) {
    if (level != 0) return;
    flushPendingQuad();
    if (gpuActive) {
        copyFramebufferToTextureGpu(true, xoffset, yoffset, x, y, width, height);
        return;
    }
    ensureFramebufferSize();
    const s32 w = scaleToHost(width), h = scaleToHost(height);
    if (!copySizeAccepted("glCopyTexSubImage2D", w, h)) return;
    TextureObject& tex = boundTextureObject();
    // A texture without texels of its own (never filled, or filled by a GPU copy) has nowhere to
    // put them.
    if (w == 0 || h == 0 || !tex.hasImage()) return;
    copyRectangle(tex, scaleToHost(xoffset), scaleToHost(yoffset), scaleToHost(x), scaleToHost(y), w, h);
}

}  // namespace gles
