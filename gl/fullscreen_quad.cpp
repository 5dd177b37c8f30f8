// The full-screen-quad fast path: with --fast-present a draw that covers the framebuffer
// exactly with the game's 512x256 frame texture is not rasterised at once. It is held back as
// the one pending quad, which the software presenter can show by handing the texture itself to
// SDL; it is rasterised only when something needs the framebuffer's pixels.
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "gl/internal.h"
#include "host/config.h"

PendingQuad pendingQuad;

namespace {

Vertex quadVertices[6];
// Misses seen so far; only the first six may print their diagnostic line.
s32 quadMissPrints = 0;

bool allChannelsOpaque(const float* c) {
    for (int i = 0; i < 4; ++i)
        if (!(c[i] > 0.999f)) return false;
    return true;
}

bool quadShape(u32 mode, s32 count) {
    if (count == 4) return mode == glc::kTriangleStrip || mode == glc::kTriangleFan;
    return count == 6 && mode == glc::kTriangles;
}

// The state conditions of the quad test, before any vertex is looked at.
bool stateAllowsQuad(u32 mode, s32 count) {
    const GlState& g = glState;
    if (g.blendEnabled || g.scissorTest || !g.texture2D || g.colorArray.enabled) return false;
    if (g.texEnvMode != glc::kReplace && g.texEnvMode != glc::kModulate) return false;
    if (!allChannelsOpaque(g.currentColor)) return false;
    if (!quadShape(mode, count)) return false;
    const GlRect& vp = g.viewport;
    if (vp.x != 0 || vp.y != 0 || vp.width != framebufferWidth || vp.height != framebufferHeight) return false;
    auto it = textures.find(g.boundTexture);
    if (it == textures.end()) return false;
    const TextureObject& tex = it->second;
    if (tex.width != 512 || tex.height != 256 || !tex.hasImage()) return false;
    // A bilinear texture would look different scaled by SDL than drawn by the rasteriser.
    return tex.magFilter != glc::kLinear || nearestOnly;
}

// Side 0 or 1 of a 28.4 coordinate that must lie exactly on one framebuffer edge; -1 if inside.
int edgeSide(s64 v, s64 far) {
    if (v == 0) return 0;
    if (v == far) return 1;
    return -1;
}

// One coordinate per side: the first vertex on a side fixes it, the later ones must repeat it.
struct SideCoords {
    bool seen[2] = {false, false};
    float value[2] = {0, 0};
    bool accept(int side, float v) {
        if (!seen[side]) {
            seen[side] = true;
            value[side] = v;
            return true;
        }
        return value[side] == v;
    }
};

void printMiss(u32 mode, s32 count) {
    const GlState& g = glState;
    const GlRect& vp = g.viewport;
    std::fprintf(stderr,
                 "[quad] miss: mode=%u count=%d blend=%d scissor=%d tex=%d col=%d texMode=%x "
                 "color=%.2f,%.2f,%.2f,%.2f vp=%d,%d,%d,%d fb=%dx%d boundTex=%u\n",
                 mode, count, int(g.blendEnabled), int(g.scissorTest), int(g.texture2D), int(g.colorArray.enabled),
                 g.texEnvMode, double(g.currentColor[0]), double(g.currentColor[1]), double(g.currentColor[2]),
                 double(g.currentColor[3]), vp.x, vp.y, vp.width, vp.height, framebufferWidth, framebufferHeight,
                 g.boundTexture);
}

bool quadMiss(u32 mode, s32 count) {
    renderStats.quadMisses += 1;
    if (quadMissPrints++ <= 5 && std::getenv("VQ_QUADSTAT")) printMiss(mode, count);
    return false;
}

}  // namespace

bool offerFullScreenQuad(u32 mode, s32 count, const FetchedArrays& arrays, const std::vector<u32>* list) {
    if (!stateAllowsQuad(mode, count)) return quadMiss(mode, count);
    Vertex vertices[6];
    SideCoords sCoords, tCoords;
    bool corner[2][2] = {};
    const s64 right = 16 * s64(framebufferWidth), bottom = 16 * s64(framebufferHeight);
    for (s32 k = 0; k < count; ++k) {
        const s64 index = list ? s64(s32((*list)[size_t(k)])) : s64(arrays.base) + k;
        vertices[k] = assembleVertex(arrays, index);
        const ScreenVertex p = projectToScreen(vertices[k]);
        const int xSide = edgeSide(p.x, right), ySide = edgeSide(p.y, bottom);
        if (xSide < 0 || ySide < 0) return quadMiss(mode, count);
        if (!sCoords.accept(xSide, vertices[k].s) || !tCoords.accept(ySide, vertices[k].t))
            return quadMiss(mode, count);
        corner[xSide][ySide] = true;
    }
    if (!corner[0][0] || !corner[0][1] || !corner[1][0] || !corner[1][1]) return quadMiss(mode, count);

    // A quad still pending is replaced without being drawn: the new one covers it entirely.
    discardPendingQuad();
    PendingQuad& q = pendingQuad;
    q.pending = true;
    q.texture = glState.boundTexture;
    q.mode = mode;
    q.count = count;
    for (s32 k = 0; k < count; ++k) quadVertices[k] = vertices[k];
    q.envMode = glState.texEnvMode;
    q.sLeft = sCoords.value[0];
    q.sRight = sCoords.value[1];
    q.tTop = tCoords.value[0];
    q.tBottom = tCoords.value[1];
    q.viewport = glState.viewport;
    renderStats.triangles += 2;
    renderStats.quadHits += 1;
    return true;
}

void resetQuadMissReports() { quadMissPrints = 0; }

bool quadIsPending() { return pendingQuad.pending; }

void discardPendingQuad() {
    pendingQuad.pending = false;
    pendingQuad.hasSnapshot = false;
    pendingQuad.snapshot = TextureObject{};
}

void keepPendingQuadImage(u32 name) {
    PendingQuad& q = pendingQuad;
    if (!q.pending || q.hasSnapshot || name != q.texture) return;
    auto it = textures.find(name);
    q.snapshot = it != textures.end() ? it->second : TextureObject{};
    q.hasSnapshot = true;
}

const TextureObject* pendingQuadImage() {
    const PendingQuad& q = pendingQuad;
    if (!q.pending) return nullptr;
    const TextureObject* image = nullptr;
    if (q.hasSnapshot) {
        image = &q.snapshot;
    } else if (auto it = textures.find(q.texture); it != textures.end()) {
        image = &it->second;
    }
    return image && image->hasImage() ? image : nullptr;
}

void drawPendingQuad() {
    PendingQuad& q = pendingQuad;
    if (!q.pending) return;
    q.pending = false;

    // The quad is drawn as it would have been at its hit: with that viewport and that image.
    GlState& g = glState;
    const u32 boundTexture = g.boundTexture, envMode = g.texEnvMode;
    const bool texture2D = g.texture2D, blend = g.blendEnabled, scissor = g.scissorTest;
    const GlRect viewport = g.viewport;
    g.boundTexture = q.texture;
    g.texEnvMode = q.envMode;
    g.texture2D = true;
    g.blendEnabled = false;
    g.scissorTest = false;
    g.viewport = q.viewport;
    const bool swapIn = q.hasSnapshot;
    const bool existed = textures.count(q.texture) != 0;
    if (swapIn) std::swap(textures[q.texture], q.snapshot);

    const Vertex* v = quadVertices;
    rasterClippedTriangle(v[0], v[1], v[2]);
    if (q.mode == glc::kTriangleFan)
        rasterClippedTriangle(v[0], v[2], v[3]);
    else if (q.mode == glc::kTriangleStrip)
        rasterClippedTriangle(v[1], v[2], v[3]);
    else
        rasterClippedTriangle(v[3], v[4], v[5]);
    if (swapIn) {
        // The snapshot it samples goes below: drawn now.
        finishBandBatch();
        std::swap(textures[q.texture], q.snapshot);
        if (!existed) textures.erase(q.texture);
    }
    g.boundTexture = boundTexture;
    g.texEnvMode = envMode;
    g.texture2D = texture2D;
    g.blendEnabled = blend;
    g.scissorTest = scissor;
    g.viewport = viewport;
    q.hasSnapshot = false;
    q.snapshot = TextureObject{};
}

void flushPendingQuad() {
    drawPendingQuad();
    finishBandBatch();
}
