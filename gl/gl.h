#pragma once
// The OpenGL ES emulation as the rest of the host sees it: the guest's GL state, the software
// framebuffer the rasteriser draws into, the texture store, the renderer's counters and the one
// way GL features we do not emulate are reported.
#include <map>
#include <string>
#include <vector>

#include "host/types.h"

// GL enums the host itself names (the guest passes the rest through unchanged).
namespace glc {
constexpr u32 kZero = 0, kOne = 1;
constexpr u32 kPoints = 0, kLines = 1, kLineLoop = 2, kLineStrip = 3, kTriangles = 4, kTriangleStrip = 5,
              kTriangleFan = 6;
constexpr u32 kAdd = 0x0104;
constexpr u32 kSrcColor = 0x300, kOneMinusSrcColor = 0x301, kSrcAlpha = 0x302, kOneMinusSrcAlpha = 0x303,
              kDstAlpha = 0x304, kOneMinusDstAlpha = 0x305, kDstColor = 0x306, kOneMinusDstColor = 0x307,
              kSrcAlphaSaturate = 0x308;
constexpr u32 kCullFace = 0x0B44, kLighting = 0x0B50, kDepthTest = 0x0B71, kBlend = 0x0BE2,
              kScissorTest = 0x0C11, kTexture2D = 0x0DE1;
constexpr u32 kViewport = 0x0BA2, kMaxTextureSizeQuery = 0x0D33, kTextureBinding2D = 0x8069;
constexpr u32 kByte = 0x1400, kUnsignedByte = 0x1401, kShort = 0x1402, kUnsignedShort = 0x1403,
              kFloat = 0x1406, kFixed = 0x140C;
constexpr u32 kModelview = 0x1700, kProjection = 0x1701, kTexture = 0x1702;
constexpr u32 kAlpha = 0x1906, kRgb = 0x1907, kRgba = 0x1908, kLuminance = 0x1909, kLuminanceAlpha = 0x190A;
constexpr u32 kReplace = 0x1E01;
constexpr u32 kModulate = 0x2100, kDecal = 0x2101;
constexpr u32 kTextureEnvMode = 0x2200, kTextureEnvColor = 0x2201;
constexpr u32 kNearest = 0x2600, kLinear = 0x2601, kNearestMipmapLinear = 0x2702;
constexpr u32 kTextureMagFilter = 0x2800, kTextureMinFilter = 0x2801, kTextureWrapS = 0x2802,
              kTextureWrapT = 0x2803;
constexpr u32 kRepeat = 0x2901, kClampToEdge = 0x812F;
constexpr u32 kColorBufferBit = 0x4000;
constexpr u32 kUnsignedShort4444 = 0x8033, kUnsignedShort5551 = 0x8034, kUnsignedShort565 = 0x8363;
constexpr u32 kVertexArray = 0x8074, kNormalArray = 0x8075, kColorArray = 0x8076, kTextureCoordArray = 0x8078;
constexpr u32 kTexture0 = 0x84C0;
}  // namespace glc

// The largest texture side the host reports and accepts.
constexpr s32 kMaxTextureSize = 2048;

// One client vertex array.
struct ClientArray {
    bool enabled = false;
    s32 size = 4;
    u32 type = glc::kFloat;
    s32 stride = 0;
    u32 pointer = 0;
};

// A rectangle in host pixels, GL convention (origin at the lower-left corner).
struct GlRect {
    s32 x = 0, y = 0, width = 0, height = 0;
};

// The guest's fixed-function GL state. Matrices are column-major (element 4 * column + row).
struct GlState {
    float clearColor[4] = {0, 0, 0, 0};
    GlRect viewport{0, 0, 800, 480};
    GlRect scissorBox{0, 0, 800, 480};
    bool scissorTest = false;
    bool texture2D = false;
    bool blendEnabled = false;
    u32 blendSrc = glc::kOne;
    u32 blendDst = glc::kZero;
    u32 texEnvMode = glc::kModulate;
    u32 boundTexture = 0;
    u32 matrixMode = glc::kModelview;
    float modelviewMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float projectionMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float textureMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float currentColor[4] = {1, 1, 1, 1};
    ClientArray vertexArray;
    ClientArray colorArray;
    ClientArray texCoordArray;
    s32 activeTexture = 0;
    s32 clientActiveTexture = 0;
    u32 nextTextureName = 1;
};
extern GlState glState;

// The software colour buffer: pixels R | G << 8 | B << 16 | A << 24, row 0 at the top.
extern std::vector<u32> framebuffer;
extern s32 framebufferWidth;
extern s32 framebufferHeight;
// Brings framebuffer to exactly framebufferWidth x framebufferHeight pixels. A framebuffer made
// for another width or height, even of the same pixel count, is refilled completely with opaque
// black after what waits to be drawn into it: its old rows would not line up with the new width.
void ensureFramebufferSize();

// True while the OpenGL presenter runs: clears and draws go to desktop OpenGL instead.
extern bool gpuActive;
// Every triangle takes the per-pixel path (VQ_SLOW present in the environment at start-up).
extern bool forceSlowRaster;

// One texture: its image as RGBA8 texels (row 0 = first row uploaded).
struct TextureObject {
    s32 width = 0;
    s32 height = 0;
    std::vector<u32> pixels;
    u32 minFilter = glc::kNearestMipmapLinear;
    u32 magFilter = glc::kLinear;
    u32 wrapS = glc::kRepeat;
    u32 wrapT = glc::kRepeat;
    u32 hostName = 0;
    bool dirty = true;
    bool gpuOnly = false;

    // pixels holds exactly width x height texels (a triangle is textured only then).
    bool hasImage() const {
        return width > 0 && height > 0 && pixels.size() == size_t(width) * size_t(height);
    }
};
// Texture names to textures, ascending.
extern std::map<u32, TextureObject> textures;

// The renderer's counters, never reset.
struct RenderStats {
    double glSeconds = 0;
    u64 fastTriangles = 0;
    u64 perspectiveTriangles = 0;
    u64 gouraudTriangles = 0;
    u64 envTriangles = 0;
    u64 blendTriangles = 0;
    u64 fastPixels = 0;
    u64 slowPixels = 0;
    u64 quadHits = 0;
    u64 quadMisses = 0;
    u64 drawCalls = 0;
    u64 triangles = 0;
};
extern RenderStats renderStats;

// Prints "[gl] unsupported: <text>" the first time text is seen; counts every time.
void reportUnsupported(const std::string& text);
extern std::map<std::string, u32> unsupportedSeen;

// A full-screen draw of the game's 512x256 frame texture held back from rasterisation (with
// --fast-present), so that the software presenter can hand the texture itself to SDL.
struct PendingQuad {
    bool pending = false;
    u32 texture = 0;
    u32 mode = 0;
    s32 count = 0;
    // (The clip-space vertices of the hit are kept beside it, inside the GL module.)
    u32 envMode = glc::kModulate;
    // Texture coordinates along the left, top, right and bottom framebuffer edges.
    float sLeft = 0, tTop = 0, sRight = 0, tBottom = 0;
    // The viewport in force at the hit; the flush draws with it.
    GlRect viewport;
    // The texture's image as it was at the hit, kept only once the texture changed or went away
    // while the quad was pending.
    bool hasSnapshot = false;
    TextureObject snapshot;
};
extern PendingQuad pendingQuad;

// Draws a deferred full-screen quad, if one is pending, and everything still waiting to be
// drawn into the framebuffer: every reader of the framebuffer's pixels calls it first.
void flushPendingQuad();
// Draws what still waits to be drawn (not a pending full-screen quad, which the presenter may
// show itself) at the end of the game's frame, as GL time.
void finishFrameDrawing();
// The texture image a pending quad shows (its snapshot, or the live texture); null when no quad
// is pending or its texture has no image.
const TextureObject* pendingQuadImage();
// To be called before texture name changes in any way (upload, parameter, deletion) while a
// quad may be pending: the quad keeps the image it had at its hit.
void keepPendingQuadImage(u32 name);
