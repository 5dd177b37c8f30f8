#pragma once
// Shared inside gl/: vertices, the draw pipeline's and the rasteriser's entry points, and the
// guarded conversions every GL file needs.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "gl/gl.h"

// A clip-space vertex as the pipeline assembles it.
struct Vertex {
    float x = 0, y = 0, z = 0, w = 1;
    float r = 1, g = 1, b = 1, a = 1;
    float s = 0, t = 0;
};

// A vertex in framebuffer space: x, y in 28.4 fixed point (1/16 pixel, y down), 1/w, colour
// and texture coordinates carried over.
struct ScreenVertex {
    s64 x = 0, y = 0;
    float invW = 1;
    float r = 1, g = 1, b = 1, a = 1;
    float s = 0, t = 0;
};

// Copies n bytes of guest memory at addr into a host buffer of exactly n bytes. The
// range is checked against the page table before anything is allocated, so a count or stride
// the guest made up can never size a host buffer beyond what is mapped; an unmapped page ends
// the run with the usual fault line (address reached, bytes still to copy).
std::vector<u8> readGuestBlock(u32 addr, u64 n);

// Float to integer conversions that stay defined for every input: NaN gives 0, values beyond
// the 32-bit range saturate.
s32 truncToInt32(float v);
s32 roundToInt32(float v);  // halves away from zero, like lroundf
// A guest rectangle coordinate scaled to host pixels: lroundf(v * renderScale), saturated.
s32 scaleToHost(s32 v);
// v in lower-case hexadecimal without leading zeros, as the unsupported texts print it.
std::string hexDigits(u32 v);
// A 16.16 fixed-point value as a float.
inline float fixedToFloat(s32 v) { return float(v) * (1.0f / 65536.0f); }
// A colour channel as a byte: trunc(clamp(c, 0, 1) * 255 + 0.5), NaN gives 0.
inline u8 colorByte(float c) {
    if (!(c > 0)) return 0;
    if (c >= 1) return 255;
    return u8(c * 255.0f + 0.5f);
}
// Four channel bytes as one pixel of the colour buffer or one texel: R | G << 8 | B << 16 | A << 24.
constexpr u32 packPixel(u32 r, u32 g, u32 b, u32 a) { return r | g << 8 | b << 16 | a << 24; }
// A colour as a pixel, every channel through colorByte.
inline u32 colorPixel(float r, float g, float b, float a) {
    return packPixel(colorByte(r), colorByte(g), colorByte(b), colorByte(a));
}
// Narrows the pixel box [x0, x1) x [y0, y1) (rows counted from the top) to the framebuffer and,
// while the scissor test is on, to the scissor box; clears and triangles share it.
void clipToDrawArea(s64& x0, s64& x1, s64& y0, s64& y1);
// One axis of a copy from the framebuffer into a texture: destination texels [dst, dst + size)
// take source pixels [src, src + size), narrowed to the part inside both [0, dstLimit) and
// [0, srcLimit); size 0 when nothing is left. All arithmetic in 64 bits.
struct CopySpan {
    s64 dst = 0, src = 0, size = 0;
};
CopySpan clipCopySpan(s64 dst, s64 src, s64 size, s64 dstLimit, s64 srcLimit);

// The vertex data of one draw, copied out of guest memory once: four floats per vertex from
// the base index on (colours and texture coordinates empty when not fetched), and the
// projection x modelview product.
struct FetchedArrays {
    s32 base = 0;
    s64 n = 0;
    std::vector<float> positions;
    std::vector<float> colors;
    std::vector<float> texCoords;
    float mvp[16] = {};
};

// The draw core of glDrawArrays and glDrawElements; list is null for glDrawArrays.
void drawPrimitives(u32 mode, s32 first, s32 count, const std::vector<u32>* list);

// Fast triangles and fills (clears) wait in one batch, in the order they came, and are drawn
// together when something needs the pixels, the worker threads helping with blocks of the
// framebuffer's rows: one pass over the rows for a frame's clear, picture and sprites, and
// the workers wake once for all of it. Whatever reads or rewrites the framebuffer must call
// finishBandBatch first: the per-pixel path does, and flushPendingQuad, which every reader of
// the framebuffer's pixels calls. A texture's texels are only rewritten or freed after
// finishBatchSampling, and the frame loop draws what is left at the end of every frame.
void finishBandBatch();
// Draws the batch now when one of its triangles samples texture's texels.
void finishBatchSampling(const TextureObject& texture);
// Sets columns [x0, x1) of rows [y0, y1) of the framebuffer to pixel (a clear), in turn with
// the triangles around it.
void fillFramebufferRect(s64 x0, s64 x1, s64 y0, s64 y1, u32 pixel);

// Adds the steady-clock time of its scope to renderStats.glSeconds, so that draws, clears and
// texture uploads count as GL time in the run statistics rather than as game code. Scopes may
// nest (a clear that draws a pending quad); only the outermost one counts.
class GlTimeScope {
public:
    GlTimeScope();
    ~GlTimeScope();
    GlTimeScope(const GlTimeScope&) = delete;
    GlTimeScope& operator=(const GlTimeScope&) = delete;

private:
    s64 startNs_;
    bool outermost_;
};

// The vertices a draw touches: base and count of the range from first (glDrawArrays) or from
// the smallest to the largest index of list; false when the list is empty or its largest
// index is below 0 (nothing is drawn).
bool drawnVertexRange(s32 first, s32 count, const std::vector<u32>* list, s32& base, s64& n);
// 4 * n floats: elements base .. base + n - 1 of a client array, missing components defaulted.
// An array that provides no component at all (size below 1, negative stride) gives the four
// defaults once, shared by every element.
std::vector<float> fetchClientArray(const ClientArray& array, s32 base, s64 n, bool normalise);
// Element k of a fetched array.
inline const float* fetchedElement(const std::vector<float>& values, s64 k) {
    return values.size() == 4 ? values.data() : values.data() + 4 * k;
}
// The clip-space vertex of a guest vertex index inside the fetched range.
Vertex assembleVertex(const FetchedArrays& arrays, s64 index);
// Column-major 4x4 product a x b.
void multiplyMatrices(const float* a, const float* b, float* out);

// Near-plane clipping, projection and rasterisation of one clip-space triangle.
void rasterClippedTriangle(const Vertex& a, const Vertex& b, const Vertex& c);
ScreenVertex projectToScreen(const Vertex& v);
// Set-up and drawing of one screen triangle, by the span path or per pixel.
void rasterTriangle(ScreenVertex a, ScreenVertex b, ScreenVertex c);
// One one-pixel-wide segment, drawn as two triangles.
void rasterLine(const Vertex& a, const Vertex& b);

// Hooks of the back ends that are not part of the software rasteriser: GPU replay of a draw and
// of a clear, and the full-screen-quad deferral.
void replayDrawOnGpu(u32 mode, s32 first, s32 count, const std::vector<u32>* list);
void clearOnGpu();
void deleteHostTexture(u32 hostName);
bool offerFullScreenQuad(u32 mode, s32 count, const FetchedArrays& arrays, const std::vector<u32>* list);
bool quadIsPending();
// Lets the next six misses print their "[quad] miss" line again (tests).
void resetQuadMissReports();
void discardPendingQuad();
// Draws a deferred full-screen quad into the batch, after what waits there (flushPendingQuad
// also draws the batch).
void drawPendingQuad();
