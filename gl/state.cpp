// The GL state shared by the whole emulation, the software framebuffer, the unsupported-feature
// report, and the handlers that only change state.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>

#include "gl/handlers.h"
#include "gl/internal.h"
#include "host/config.h"
#include "host/memory.h"

// The one GL state that every handler in these files reads and writes, so all calls share one set
// of matrices, arrays and toggles.
GlState glState;
// Row-major pixels, framebufferWidth per row. Only ensureFramebufferSize resizes it, filling every
// pixel with 0xFF000000.
std::vector<u32> framebuffer;
// Changing either size leaves framebuffer as it is until ensureFramebufferSize runs.
s32 framebufferWidth = 1600;
s32 framebufferHeight = 960;
bool gpuActive = false;
// Read once at static initialisation, and only the variable's presence is tested, so even an empty
// VQ_SLOW turns this on.
bool forceSlowRaster = std::getenv("VQ_SLOW") != nullptr;
RenderStats renderStats;
// Counts each distinct message, so each one is printed only once.
std::map<std::string, u32> unsupportedSeen;

void reportUnsupported(const std::string& text) {
    // The post-increment yields the old count, so only the first report of a text prints and later
    // ones are just counted. Each distinct cap hex value counts as a separate text.
    if (unsupportedSeen[text]++ == 0) std::fprintf(stderr, "[gl] unsupported: %s\n", text.c_str());
}

namespace {
// The width and height framebuffer was last made for: one of another width has rows that do not
// line up, even at the same pixel count (800x600 turned to 600x800).
s32 madeWidth = 0, madeHeight = 0;
}  // namespace

void ensureFramebufferSize() {
    // Negative sizes clamp to zero, which gives an empty buffer.
    const s32 width = std::max(framebufferWidth, 0), height = std::max(framebufferHeight, 0);
    // 64-bit product: two large sides must not wrap into a small, matching count.
    const u64 want = u64(width) * u64(height);
    // When size and shape match, it returns after a comparison, so calling it every frame is
    // cheap. Otherwise the old pixels are discarded, not rescaled.
    if (u64(framebuffer.size()) == want && width == madeWidth && height == madeHeight) return;
    finishBandBatch();  // what waits to be drawn belongs to the old pixels
    framebuffer.assign(size_t(want), 0xFF000000u);
    madeWidth = width;
    madeHeight = height;
}

std::vector<u8> readGuestBlock(u32 addr, u64 n) {
    // The range is checked before out is allocated. n is 64-bit, so a stride-times-rows product
    // arrives without wrapping.
    requireGuestRange("read", addr, n);
    std::vector<u8> out(static_cast<size_t>(n));
    guestRead(addr, out.data(), size_t(n));
    return out;
}

// Saturating conversion: NaN gives 0, values at or beyond ±2^31 clamp to the s32 limits, and
// others truncate toward zero (3.9f gives 3, -3.9f gives -3). The cast alone is undefined out of
// range.
s32 truncToInt32(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<s32>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<s32>::min();
    return s32(v);
}

// Same clamping, but lroundf rounds halves away from zero: 2.5f gives 3, -2.5f gives -3.
s32 roundToInt32(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<s32>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<s32>::min();
    return s32(std::lroundf(v));
}

// With renderScale 1.5, 3 becomes 4.5, which rounds to 5.
s32 scaleToHost(s32 v) { return roundToInt32(float(v) * renderScale); }

// Lowercase hex with no prefix or leading zeros; 16 chars hold any u32's eight digits plus the
// terminator.
std::string hexDigits(u32 v) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", v);
    return text;
}

namespace {

float* currentMatrix() {
    // Any unknown mode falls to the modelview matrix, so the load functions always have a target.
    switch (glState.matrixMode) {
    case glc::kProjection: return glState.projectionMatrix;
    case glc::kTexture: return glState.textureMatrix;
    default: return glState.modelviewMatrix;
    }
}

GlRect scaledRect(s32 x, s32 y, s32 width, s32 height) {
    // Each value is scaled on its own. With scale 1.5, x=1 and width=1 both become 2, so the right
    // edge is 4 where the scaled edge 2 would give 3.
    return {scaleToHost(x), scaleToHost(y), scaleToHost(width), scaleToHost(height)};
}

void setClientState(u32 array, bool enable) {
    switch (array) {
    case glc::kVertexArray: glState.vertexArray.enabled = enable; break;
    case glc::kNormalArray: break;  // normals are never used
    case glc::kColorArray: glState.colorArray.enabled = enable; break;
    case glc::kTextureCoordArray:
        // Only unit 0 has a coordinate array, so the call has no effect while another client unit
        // is active.
        if (glState.clientActiveTexture == 0) glState.texCoordArray.enabled = enable;
        break;
    default: reportUnsupported("client state");
    }
}

void setPointer(ClientArray& array, s32 size, u32 type, s32 stride, u32 pointer) {
    array.size = size;
    array.type = type;
    array.stride = stride;
    array.pointer = pointer;
}

}  // namespace

namespace gles {

void glClearColor(float r, float g, float b, float a) {
    glState.clearColor[0] = r;
    glState.clearColor[1] = g;
    glState.clearColor[2] = b;
    glState.clearColor[3] = a;
}

void glClearColorx(s32 r, s32 g, s32 b, s32 a) {
    // Goes through glClearColor, so both forms store the same float components.
    glClearColor(fixedToFloat(r), fixedToFloat(g), fixedToFloat(b), fixedToFloat(a));
}

// Scaled to host pixels when called, so a later change of renderScale leaves it as it was.
void glViewport(s32 x, s32 y, s32 width, s32 height) { glState.viewport = scaledRect(x, y, width, height); }

void glScissor(s32 x, s32 y, s32 width, s32 height) { glState.scissorBox = scaledRect(x, y, width, height); }

void glEnable(u32 cap) {
    switch (cap) {
    case glc::kBlend: glState.blendEnabled = true; break;
    case glc::kScissorTest: glState.scissorTest = true; break;
    case glc::kTexture2D:
        // Only unit 0 keeps a 2D-texture flag.
        if (glState.activeTexture == 0) glState.texture2D = true;
        break;
    case glc::kCullFace: break;  // both windings are always drawn
    case glc::kLighting: reportUnsupported("GL_LIGHTING enabled"); break;
    case glc::kDepthTest: reportUnsupported("GL_DEPTH_TEST enabled (no depth buffer)"); break;
    default: reportUnsupported(std::string("glEnable cap 0x") + hexDigits(cap));
    }
}

void glDisable(u32 cap) {
    switch (cap) {
    case glc::kBlend: glState.blendEnabled = false; break;
    case glc::kScissorTest: glState.scissorTest = false; break;
    case glc::kTexture2D:
        if (glState.activeTexture == 0) glState.texture2D = false;
        break;
    // Unlike glEnable, unknown caps are dropped without a report.
    default: break;
    }
}

u32 glIsEnabled(u32 cap) {
    switch (cap) {
    case glc::kBlend: return glState.blendEnabled;
    case glc::kTexture2D: return glState.texture2D;
    case glc::kScissorTest: return glState.scissorTest;
    // Untracked caps read as 0, GL_CULL_FACE included, even after glEnable accepted it.
    default: return 0;
    }
}

void glEnableClientState(u32 array) { setClientState(array, true); }
void glDisableClientState(u32 array) { setClientState(array, false); }

// Stored as an index counted from GL_TEXTURE0, so GL_TEXTURE0 + 1 gives 1.
void glActiveTexture(u32 unit) { glState.activeTexture = s32(unit - glc::kTexture0); }
void glClientActiveTexture(u32 unit) { glState.clientActiveTexture = s32(unit - glc::kTexture0); }

void glBlendFunc(u32 sfactor, u32 dfactor) {
    glState.blendSrc = sfactor;
    glState.blendDst = dfactor;
}

void glColor4x(s32 r, s32 g, s32 b, s32 a) {
    glState.currentColor[0] = fixedToFloat(r);
    glState.currentColor[1] = fixedToFloat(g);
    glState.currentColor[2] = fixedToFloat(b);
    glState.currentColor[3] = fixedToFloat(a);
}

void glMatrixMode(u32 mode) { glState.matrixMode = mode; }

void glLoadIdentity() {
    float* m = currentMatrix();
    // The diagonal of a 4x4 array sits at indices 0, 5, 10 and 15, which are exactly the multiples
    // of 5 below 16.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void glLoadMatrixf(u32 pointer) {
    float* m = currentMatrix();
    // Sixteen consecutive guest words, each reinterpreted bit-for-bit as a float and stored in the
    // order given.
    for (u32 i = 0; i < 16; ++i) m[i] = std::bit_cast<float>(guestRead32(pointer + 4 * i));
}

void glLoadMatrixx(u32 pointer) {
    float* m = currentMatrix();
    // Each word is taken as signed fixed-point and converted with fixedToFloat.
    for (u32 i = 0; i < 16; ++i) m[i] = fixedToFloat(s32(guestRead32(pointer + 4 * i)));
}

void glVertexPointer(s32 size, u32 type, s32 stride, u32 pointer) {
    setPointer(glState.vertexArray, size, type, stride, pointer);
}

void glColorPointer(s32 size, u32 type, s32 stride, u32 pointer) {
    setPointer(glState.colorArray, size, type, stride, pointer);
}

void glTexCoordPointer(s32 size, u32 type, s32 stride, u32 pointer) {
    // As in setClientState, pointers given for other client units are dropped.
    if (glState.clientActiveTexture == 0) setPointer(glState.texCoordArray, size, type, stride, pointer);
}

// Accepted and ignored, since normals are never used.
void glNormalPointer(u32, s32, u32) {}

}  // namespace gles
