// The software rasteriser's front: near-plane clipping, projection to 28.4 fixed point, exact
// integer set-up with a top-left fill rule, and the choice between the span path and the
// per-pixel path.
#include <algorithm>
#include <cmath>

#include "gl/raster.h"
#include "host/config.h"

namespace {

// 28.4 coordinates are held within +-2^29 (2^25 pixels), so every edge product and the
// area stay below 2^62 whatever the guest passed.
constexpr float kCoordLimit = 536870912.0f;

// NaN becomes 0, since converting it to an integer is undefined; other values are held within
// kCoordLimit and truncated.
s64 toFixed(float v) {
    if (std::isnan(v)) return 0;
    return s64(std::clamp(v, -kCoordLimit, kCoordLimit));
}

bool finitePosition(const Vertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

Vertex lerp(const Vertex& p, const Vertex& q, float t) {
    auto mix = [t](float a, float b) { return a + (b - a) * t; };
    Vertex v;
    v.x = mix(p.x, q.x);
    v.y = mix(p.y, q.y);
    v.z = mix(p.z, q.z);
    v.w = mix(p.w, q.w);
    v.r = mix(p.r, q.r);
    v.g = mix(p.g, q.g);
    v.b = mix(p.b, q.b);
    v.a = mix(p.a, q.a);
    v.s = mix(p.s, q.s);
    v.t = mix(p.t, q.t);
    return v;
}

// E_PQ(p) = (xQ - xP)(yp - yP) - (yQ - yP)(xp - xP).
s64 edgeAt(const ScreenVertex& p, const ScreenVertex& q, s64 x, s64 y) {
    return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
}

// Top and left edges of a clockwise triangle own the pixel centres lying on them.
s64 fillBias(const ScreenVertex& p, const ScreenVertex& q) {
    // Pixels are kept where an edge value minus this bias is at least 0, so a centre exactly on
    // any other edge is left to the neighbouring triangle.
    const bool topOrLeft = q.y < p.y || (q.y == p.y && q.x > p.x);
    return topOrLeft ? 0 : 1;
}

bool sameColor(const ScreenVertex& a, const ScreenVertex& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

}  // namespace

// Narrows a half-open pixel box to the framebuffer and the enabled scissor box, whose y counts
// from the bottom: at height 480, y 0 and height 100 keep rows 380 to 480.
void clipToDrawArea(s64& x0, s64& x1, s64& y0, s64& y1) {
    x0 = std::max<s64>(x0, 0);
    y0 = std::max<s64>(y0, 0);
    x1 = std::min<s64>(x1, framebufferWidth);
    y1 = std::min<s64>(y1, framebufferHeight);
    if (glState.scissorTest) {
        const GlRect& s = glState.scissorBox;
        x0 = std::max<s64>(x0, s.x);
        x1 = std::min<s64>(x1, s64(s.x) + s.width);
        y0 = std::max<s64>(y0, s64(framebufferHeight) - s.y - s.height);
        y1 = std::min<s64>(y1, s64(framebufferHeight) - s.y);
    }
}

int classifyBlend() {
    if (!glState.blendEnabled) return 0;
    const u32 s = glState.blendSrc, d = glState.blendDst;
    if (s == glc::kOne && d == glc::kZero) return 0;
    if (s == glc::kSrcAlpha && d == glc::kOneMinusSrcAlpha) return 1;
    if (s == glc::kOne && d == glc::kOneMinusSrcAlpha) return 2;
    if (s == glc::kSrcAlpha && d == glc::kOne) return 3;
    if (s == glc::kOne && d == glc::kOne) return 4;
    return -1;
}

// x/w and y/w in [-1, 1] become pixels, y is flipped against the framebuffer height, then times 16
// plus 0.5, floored, rounds to 1/16 pixel: x/w 0 in a 320-wide viewport gives 160 px, 2560.5, then
// 2560.
ScreenVertex projectToScreen(const Vertex& v) {
    const GlRect& vp = glState.viewport;
    ScreenVertex out;
    out.invW = 1.0f / v.w;
    const float sx = (float(vp.width) * (v.x * out.invW * 0.5f + 0.5f) + float(vp.x)) * 16.0f + 0.5f;
    const float sy =
        (float(framebufferHeight) - (float(vp.height) * (v.y * out.invW * 0.5f + 0.5f) + float(vp.y))) * 16.0f +
        0.5f;
    out.x = toFixed(std::floor(sx));
    out.y = toFixed(std::floor(sy));
    out.r = v.r;
    out.g = v.g;
    out.b = v.b;
    out.a = v.a;
    out.s = v.s;
    out.t = v.t;
    return out;
}

void rasterClippedTriangle(const Vertex& a, const Vertex& b, const Vertex& c) {
    // A vertex with a NaN or infinite position has no place on the screen.
    if (!finitePosition(a) || !finitePosition(b) || !finitePosition(c)) return;
    const Vertex* in[3] = {&a, &b, &c};
    Vertex poly[4];
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        const Vertex& p = *in[i];
        const Vertex& q = *in[(i + 1) % 3];
        // z + w measures how far inside the near plane z >= -w a vertex lies; inside vertices are
        // kept and a crossing adds the point at dp / (dp - dq), e.g. dp 2, dq -2 gives 0.5.
        const float dp = p.z + p.w, dq = q.z + q.w;
        if (dp >= 0) poly[n++] = p;
        if ((dp >= 0) != (dq >= 0)) poly[n++] = lerp(p, q, dp / (dp - dq));
    }
    if (n < 3) return;
    for (int i = 0; i < n; ++i)
        if (!(poly[i].w > 0.000001f)) return;
    const ScreenVertex p0 = projectToScreen(poly[0]);
    // Fan from the first vertex: four vertices give triangles 0-1-2 and 0-2-3.
    for (int i = 1; i + 1 < n; ++i) rasterTriangle(p0, projectToScreen(poly[i]), projectToScreen(poly[i + 1]));
}

void rasterTriangle(ScreenVertex a, ScreenVertex b, ScreenVertex c) {
    // Twice the signed area in 1/256 square pixels; a negative one is made clockwise by swapping b
    // and c, so both windings are drawn.
    s64 area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (area == 0) return;
    if (area < 0) {
        std::swap(b, c);
        area = -area;
    }
    TriangleSetup t;
    t.v[0] = a;
    t.v[1] = b;
    t.v[2] = c;
    t.area = area;

    // The shift floors the minimum and +15 rounds the maximum up to an exclusive end: x from 24
    // (1.5 px) to 56 (3.5 px) gives columns 1 to 4.
    s64 x0 = std::min({a.x, b.x, c.x}) >> 4, x1 = (std::max({a.x, b.x, c.x}) + 15) >> 4;
    s64 y0 = std::min({a.y, b.y, c.y}) >> 4, y1 = (std::max({a.y, b.y, c.y}) + 15) >> 4;
    clipToDrawArea(x0, x1, y0, y1);
    if (x1 - x0 <= 0 || y1 - y0 <= 0) return;
    t.x0 = x0;
    t.x1 = x1;
    t.y0 = y0;
    t.y1 = y1;

    if (glState.texture2D) {
        auto it = textures.find(glState.boundTexture);
        if (it != textures.end() && it->second.hasImage()) {
            t.texture = &it->second;
            t.bilinear = it->second.magFilter == glc::kLinear && !nearestOnly;
        }
    }

    const ScreenVertex* v = t.v;
    const s64 px = 16 * x0 + 8, py = 16 * y0 + 8;
    // Edge i runs between the other two vertices; one pixel right changes it by 16 * (p.y - q.y),
    // one row down by 16 * (q.x - p.x).
    for (int i = 0; i < 3; ++i) {
        const ScreenVertex& p = v[(i + 1) % 3];
        const ScreenVertex& q = v[(i + 2) % 3];
        t.edge[i] = edgeAt(p, q, px, py);
        t.stepX[i] = 16 * (p.y - q.y);
        t.stepY[i] = 16 * (q.x - p.x);
        t.bias[i] = fillBias(p, q);
    }

    // Tested in order, only the first match counting in renderStats: varying 1/w, varying colour,
    // another environment or an unclassed blend needs the per-pixel path.
    if (forceSlowRaster) {
        drawSlowTriangle(t);
    } else if (std::fabs(a.invW - v[1].invW) > 0.0000001f || std::fabs(a.invW - v[2].invW) > 0.0000001f) {
        renderStats.perspectiveTriangles += 1;
        drawSlowTriangle(t);
    } else if (!sameColor(v[1], a) || !sameColor(v[2], a)) {
        renderStats.gouraudTriangles += 1;
        drawSlowTriangle(t);
    } else if (t.texture && glState.texEnvMode != glc::kModulate && glState.texEnvMode != glc::kReplace) {
        renderStats.envTriangles += 1;
        drawSlowTriangle(t);
    } else if (classifyBlend() < 0) {
        renderStats.blendTriangles += 1;
        drawSlowTriangle(t);
    } else {
        drawFastTriangle(t);
    }
}
