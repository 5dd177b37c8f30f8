// glClear in the software back end, and lines drawn as thin quads through the triangle
// rasteriser so that they share its fill rule, texturing, blending and span path.
#include <algorithm>
#include <cmath>

#include "gl/handlers.h"
#include "gl/internal.h"

void rasterLine(const Vertex& a, const Vertex& b) {
    if (!(a.w > 0) || !(b.w > 0)) return;  // lines are not clipped: an end behind the eye drops it
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.w) || !std::isfinite(b.x) ||
        !std::isfinite(b.y) || !std::isfinite(b.w))
        return;
    const ScreenVertex p0 = projectToScreen(a), p1 = projectToScreen(b);
    const float ex = float(p1.x - p0.x) / 16.0f, ey = float(p1.y - p0.y) / 16.0f;
    const float len = std::sqrt(ex * ex + ey * ey);
    if (!(len >= 0.001f)) return;
    // Half a pixel along the normal, in 28.4 units.
    const s64 nx = s64(-ey / len * 8.0f), ny = s64(ex / len * 8.0f);
    ScreenVertex p0Plus = p0, p0Minus = p0, p1Plus = p1, p1Minus = p1;
    p0Plus.x += nx;
    p0Plus.y += ny;
    p0Minus.x -= nx;
    p0Minus.y -= ny;
    p1Plus.x += nx;
    p1Plus.y += ny;
    p1Minus.x -= nx;
    p1Minus.y -= ny;
    rasterTriangle(p0Plus, p0Minus, p1Plus);
    rasterTriangle(p0Minus, p1Minus, p1Plus);
}

namespace gles {

void glClear(u32 mask) {
    const GlTimeScope timed;
    ensureFramebufferSize();
    const bool color = (mask & glc::kColorBufferBit) != 0;
    if (quadIsPending()) {
        if (!glState.scissorTest && color)
            discardPendingQuad();
        else
            drawPendingQuad();
    }
    if (!color) return;
    if (gpuActive) {
        clearOnGpu();
        return;
    }
    const float* c = glState.clearColor;
    s64 x0 = 0, x1 = framebufferWidth, y0 = 0, y1 = framebufferHeight;
    clipToDrawArea(x0, x1, y0, y1);
    fillFramebufferRect(x0, x1, y0, y1, colorPixel(c[0], c[1], c[2], c[3]));
}

}  // namespace gles
