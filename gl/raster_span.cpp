// The span path: triangles with one flat colour, constant 1/w, a replaced or modulated texture
// (or none) and one of five blend states are filled row by row with integer arithmetic only.
// The triangles of a draw call are drawn together, the framebuffer's rows cut into bands drawn
// on worker threads at the same time.
//
// Pixels are worked two at a time in the 16-bit lanes of an SSE2 register (two pixels, four
// channels each); every formula is the same integer rule as the one-pixel code that finishes
// odd spans, so the result never depends on where a span starts.
#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "gl/band_workers.h"
#include "gl/raster.h"
#include "platform/processors.h"

namespace {

struct SpanSetup {
    s64 edge[3], stepX[3], stepY[3], bias[3];
    s64 x0, x1, y0;
    s64 uStart, vStart, uStepX, vStepX, uStepY, vStepY;
    const u32* texels;
    s64 width, height;
    u32 wrapS, wrapT;
    bool maskS, maskT;  // the size is a power of two: repeat by masking
    bool bilinear, replace, modulateWhite;
    u8 flat[4];
    u32 flatPixel;
    int blendClass;
    u32* target;
    s64 targetWidth;
};

// ---- One pixel at a time ----

inline u32 div255(u32 x) { return (x + (x >> 8) + 1) >> 8; }

template <int Blend>
inline u32 blendOne(u32 src, u32 dst) {
    if constexpr (Blend == 0) {
        return src;
    } else {
        const u32 a = src >> 24;
        u32 out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const u32 s = (src >> shift) & 255, d = (dst >> shift) & 255;
            u32 c;
            if constexpr (Blend == 1)
                c = div255(s * a + d * (255 - a));
            else if constexpr (Blend == 2)
                c = std::min(255u, s + div255(d * (255 - a)));
            else if constexpr (Blend == 3)
                c = std::min(255u, d + div255(s * a));
            else
                c = std::min(255u, s + d);
            out |= c << shift;
        }
        return out;
    }
}

// Classes 1 and 3 leave the destination alone under a transparent source; their formulas
// give exactly the destination then (div255(255 d) = d, div255(0) = 0), so the pixel may be
// stored either way.
template <int Blend>
inline void blendPixel(u32* dst, u32 src) {
    if constexpr (Blend == 1 || Blend == 3)
        if ((src >> 24) == 0) return;
    *dst = blendOne<Blend>(src, *dst);
}

inline s64 wrapFast(s64 i, s64 size, u32 wrap, bool mask) {
    if (mask && wrap == glc::kRepeat) return i & (size - 1);
    return wrapIndex(i, size, wrap);
}

inline u32 texelAt(const SpanSetup& s, s64 x, s64 y) {
    return s.texels[wrapFast(y, s.height, s.wrapT, s.maskT) * s.width + wrapFast(x, s.width, s.wrapS, s.maskS)];
}

#define VQ_INLINE inline __attribute__((always_inline))
#define VQ_INLINE_LAMBDA __attribute__((always_inline))

// Weights below 3 drop the neighbour; weights of 253 and up move to it entirely.
VQ_INLINE void cutWeight(s64& index, u32& f) {
    const bool up = f >= 253;
    index += up;
    f = (f < 3 || up) ? 0 : f;
}

// Texel position and weights of a bilinear sample at 16.16 coordinates (u, v).
struct BilinearTap {
    s64 x, y;
    u32 fx, fy;
};
VQ_INLINE BilinearTap bilinearTap(s64 u, s64 v) {
    const s64 uu = u - 0x8000, vv = v - 0x8000;
    BilinearTap t{uu >> 16, vv >> 16, u32((uu >> 8) & 255), u32((vv >> 8) & 255)};
    cutWeight(t.x, t.fx);
    cutWeight(t.y, t.fy);
    return t;
}

inline u32 lerpTexels(u32 a, u32 b, u32 f) {
    const u32 g = 256 - f;
    const u32 rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
    const u32 ga = ((((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
    return rb | ga << 8;
}

inline u32 sampleBilinear(const SpanSetup& s, s64 u, s64 v) {
    const BilinearTap t = bilinearTap(u, v);
    if (t.fx == 0 && t.fy == 0) return texelAt(s, t.x, t.y);
    const u32 top = lerpTexels(texelAt(s, t.x, t.y), texelAt(s, t.x + 1, t.y), t.fx);
    const u32 bottom = lerpTexels(texelAt(s, t.x, t.y + 1), texelAt(s, t.x + 1, t.y + 1), t.fx);
    return lerpTexels(top, bottom, t.fy);
}

inline u32 modulateOne(u32 texel, const u8* flat) {
    return div255((texel & 0xFF) * flat[0]) | div255(((texel >> 8) & 0xFF) * flat[1]) << 8 |
           div255(((texel >> 16) & 0xFF) * flat[2]) << 16 | div255((texel >> 24) * flat[3]) << 24;
}

// ---- Two pixels at a time: eight 16-bit lanes, R G B A of the first pixel, then the second ----

inline __m128i widen(u32 p0, u32 p1) {
    return _mm_unpacklo_epi8(_mm_set_epi32(0, 0, int(p1), int(p0)), _mm_setzero_si128());
}
inline __m128i div255x8(__m128i x) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), _mm_set1_epi16(1)), 8);
}
inline __m128i alphaLanes(__m128i s) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}
// (a * (256 - f) + b * f) >> 8 in every lane; f holds one weight per pixel.
inline __m128i lerpx8(__m128i a, __m128i b, __m128i f) {
    const __m128i g = _mm_sub_epi16(_mm_set1_epi16(256), f);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, g), _mm_mullo_epi16(b, f)), 8);
}

// One bilinear sample in the low four lanes: the two rows are mixed across first (top and
// bottom side by side), then down, exactly as sampleBilinear does.
VQ_INLINE __m128i bilinearOne(const SpanSetup& s, s64 u, s64 v) {
    const BilinearTap t = bilinearTap(u, v);
    __m128i quad;  // texels (x, y), (x, y + 1), (x + 1, y), (x + 1, y + 1)
    if (t.x >= 0 && t.x < s.width - 1 && t.y >= 0 && t.y < s.height - 1) {
        const u32* p = s.texels + t.y * s.width + t.x;
        quad = _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + s.width)));
    } else {
        quad = _mm_set_epi32(int(texelAt(s, t.x + 1, t.y + 1)), int(texelAt(s, t.x + 1, t.y)),
                             int(texelAt(s, t.x, t.y + 1)), int(texelAt(s, t.x, t.y)));
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i sides = lerpx8(_mm_unpacklo_epi8(quad, zero), _mm_unpackhi_epi8(quad, zero),
                                 _mm_set1_epi16(short(t.fx)));  // top | bottom
    return lerpx8(sides, _mm_unpackhi_epi64(sides, sides), _mm_set1_epi16(short(t.fy)));
}

// Blends two widened source pixels over dst[0..1] and stores them.
template <int Blend>
inline void blendTwo(u32* dst, __m128i s) {
    if constexpr (Blend == 0) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(s, s));
    } else {
        const __m128i d = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)),
                                            _mm_setzero_si128());
        const __m128i a = alphaLanes(s);
        const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), a);
        __m128i out;
        if constexpr (Blend == 1)
            out = div255x8(_mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, inv)));
        else if constexpr (Blend == 2)
            out = _mm_add_epi16(s, div255x8(_mm_mullo_epi16(d, inv)));
        else if constexpr (Blend == 3)
            out = _mm_add_epi16(d, div255x8(_mm_mullo_epi16(s, a)));
        else
            out = _mm_add_epi16(s, d);
        // Packing saturates each lane at 255: the min(255, ...) of classes 2-4.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(out, out));
    }
}

// ---- Spans ----

inline bool rowSpan(const SpanSetup& s, s64 y, s64& left, s64& right) {
    return coveredSpan(s.edge, s.stepX, s.stepY, s.bias, s.x0, s.x1, s.y0, y, left, right);
}

// Runs a span of n pixels: sample2(i) gives pixels i and i + 1 widened, sample1(i) pixel i.
template <int Blend, bool Modulate, typename Two, typename One>
inline void runSpan(const SpanSetup& s, u32* dst, s64 n, Two sample2, One sample1) {
    const __m128i flat = widen(s.flatPixel, s.flatPixel);
    s64 i = 0;
    for (; i + 2 <= n; i += 2) {
        __m128i px = sample2(i);
        if constexpr (Modulate) px = div255x8(_mm_mullo_epi16(px, flat));
        blendTwo<Blend>(dst + i, px);
    }
    if (i < n) {
        u32 px = sample1(i);
        if constexpr (Modulate) px = modulateOne(px, s.flat);
        blendPixel<Blend>(dst + i, px);
    }
}

// True when every index from first to last (either order) lies in [0, size - reach).
inline bool inside(s64 first, s64 last, s64 size, s64 reach) {
    return std::min(first, last) >= 0 && std::max(first, last) < size - reach;
}

// Sample: 0 flat colour, 1 nearest, 2 bilinear. Modulate: texel times a flat colour that is
// not white.
template <int Blend, int Sample, bool Modulate>
void drawRows(const SpanSetup& s, s64 rowStart, s64 rowEnd, u64& count) {
    for (s64 y = rowStart; y < rowEnd; ++y) {
        s64 left, right;
        if (!rowSpan(s, y, left, right)) continue;
        const s64 n = right - left;
        count += u64(n);
        u32* dst = s.target + y * s.targetWidth + left;
        if constexpr (Sample == 0) {
            if constexpr (Blend == 0) {
                std::fill(dst, dst + n, s.flatPixel);
            } else {
                const __m128i px = widen(s.flatPixel, s.flatPixel);
                runSpan<Blend, false>(s, dst, n, [px](s64) { return px; }, [&s](s64) { return s.flatPixel; });
            }
            continue;
        }
        const s64 dy = y - s.y0, dx = left - s.x0;
        const s64 u0 = s.uStart + s.uStepY * dy + s.uStepX * dx;
        const s64 v0 = s.vStart + s.vStepY * dy + s.vStepX * dx;
        const s64 du = s.uStepX, dv = s.vStepX;
        const s64 uLast = u0 + du * (n - 1), vLast = v0 + dv * (n - 1);
        if constexpr (Sample == 1) {
            if (inside(u0 >> 16, uLast >> 16, s.width, 0) && inside(v0 >> 16, vLast >> 16, s.height, 0)) {
                // Every texel of the row is inside the texture: no wrapping needed.
                const u32* tex = s.texels;
                const s64 w = s.width;
                if (dv == 0) {
                    const u32* row = tex + (v0 >> 16) * w;
                    if constexpr (Blend == 0 && !Modulate) {
                        s64 u = u0;
                        for (s64 i = 0; i < n; ++i, u += du) dst[i] = row[u >> 16];
                    } else {
                        runSpan<Blend, Modulate>(
                            s, dst, n,
                            [=](s64 i) { return widen(row[(u0 + du * i) >> 16], row[(u0 + du * (i + 1)) >> 16]); },
                            [=](s64 i) { return row[(u0 + du * i) >> 16]; });
                    }
                } else {
                    auto at = [=](s64 i) { return tex[((v0 + dv * i) >> 16) * w + ((u0 + du * i) >> 16)]; };
                    runSpan<Blend, Modulate>(s, dst, n, [=](s64 i) { return widen(at(i), at(i + 1)); }, at);
                }
            } else {
                auto at = [&s, u0, v0, du, dv](s64 i) { return texelAt(s, (u0 + du * i) >> 16, (v0 + dv * i) >> 16); };
                runSpan<Blend, Modulate>(s, dst, n, [=](s64 i) { return widen(at(i), at(i + 1)); }, at);
            }
        } else if (dv == 0) {
            // One texel row pair and one vertical weight for the whole span.
            s64 ty = (v0 - 0x8000) >> 16;
            u32 fy = u32(((v0 - 0x8000) >> 8) & 255);
            cutWeight(ty, fy);
            const u32* top = s.texels + wrapFast(ty, s.height, s.wrapT, s.maskT) * s.width;
            const u32* bottom = s.texels + wrapFast(ty + 1, s.height, s.wrapT, s.maskT) * s.width;
            const __m128i wy = _mm_set1_epi16(short(fy));
            const s64 w = s.width;
            // Both rows' two taps, side by side: (x, top), (x, bottom), (x + 1, top), (x + 1, bottom).
            auto one = [&s, top, bottom, wy, w](s64 u) VQ_INLINE_LAMBDA {
                s64 x = (u - 0x8000) >> 16;
                u32 fx = u32(((u - 0x8000) >> 8) & 255);
                cutWeight(x, fx);
                __m128i quad;
                if (x >= 0 && x < w - 1) {
                    quad = _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + x)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom + x)));
                } else {
                    const s64 xa = wrapFast(x, w, s.wrapS, s.maskS), xb = wrapFast(x + 1, w, s.wrapS, s.maskS);
                    quad = _mm_set_epi32(int(bottom[xb]), int(top[xb]), int(bottom[xa]), int(top[xa]));
                }
                const __m128i zero = _mm_setzero_si128();
                const __m128i sides =
                    lerpx8(_mm_unpacklo_epi8(quad, zero), _mm_unpackhi_epi8(quad, zero), _mm_set1_epi16(short(fx)));
                return lerpx8(sides, _mm_unpackhi_epi64(sides, sides), wy);
            };
            runSpan<Blend, Modulate>(
                s, dst, n, [=](s64 i) { return _mm_unpacklo_epi64(one(u0 + du * i), one(u0 + du * (i + 1))); },
                [&s, u0, v0, du](s64 i) { return sampleBilinear(s, u0 + du * i, v0); });
        } else {
            auto pair = [&s, u0, v0, du, dv](s64 i) {
                return _mm_unpacklo_epi64(bilinearOne(s, u0 + du * i, v0 + dv * i),
                                          bilinearOne(s, u0 + du * (i + 1), v0 + dv * (i + 1)));
            };
            runSpan<Blend, Modulate>(s, dst, n, pair,
                                     [&s, u0, v0, du, dv](s64 i) { return sampleBilinear(s, u0 + du * i, v0 + dv * i); });
        }
    }
}

using RowDrawer = void (*)(const SpanSetup&, s64, s64, u64&);

template <int Blend>
RowDrawer pickForBlend(int sample, bool modulateFlat) {
    if (sample == 0) return drawRows<Blend, 0, false>;
    if (sample == 1) return modulateFlat ? drawRows<Blend, 1, true> : drawRows<Blend, 1, false>;
    return modulateFlat ? drawRows<Blend, 2, true> : drawRows<Blend, 2, false>;
}

RowDrawer pickDrawer(const SpanSetup& s) {
    const int sample = s.texels ? (s.bilinear ? 2 : 1) : 0;
    const bool modulateFlat = s.texels && !s.replace && !s.modulateWhite;
    switch (s.blendClass) {
    case 1: return pickForBlend<1>(sample, modulateFlat);
    case 2: return pickForBlend<2>(sample, modulateFlat);
    case 3: return pickForBlend<3>(sample, modulateFlat);
    case 4: return pickForBlend<4>(sample, modulateFlat);
    default: return pickForBlend<0>(sample, modulateFlat);
    }
}

// ---- Batches ----
//
// Fast triangles and fills wait in one batch until their pixels are needed (see
// finishBandBatch in internal.h). The rows the batch covers are cut into blocks, a few per
// thread, and every block draws its rows of every job that reaches into it, in batch order:
// each pixel sees the same operations in the same order whatever the thread count and
// whichever thread draws it. Each thread starts with the same blocks in every batch (see
// band_workers.cpp), so the rows a sprite blends over are mostly still in the cache of the
// core that drew the picture under it.

// One job: a span triangle, or (draw null) a fill of columns [x0, x1) with flatPixel.
struct BandJob {
    SpanSetup setup;
    RowDrawer draw;
    s64 y0, y1;
};

std::vector<BandJob> batch;
// A worker thread helps with a batch for each this many pixels of its jobs' boxes: waking a
// worker and waiting for it costs about as much as drawing that many pixels, so a smaller
// batch is drawn on the calling thread alone.
constexpr u64 kAreaPerHelper = 65536;

// Draws the rows of job within [rowStart, rowEnd); returns the pixels of its spans.
u64 drawJobRows(const BandJob& job, s64 rowStart, s64 rowEnd) {
    const s64 first = std::max(rowStart, job.y0), last = std::min(rowEnd, job.y1);
    if (first >= last) return 0;
    const SpanSetup& s = job.setup;
    if (!job.draw) {
        for (s64 y = first; y < last; ++y) {
            u32* row = s.target + y * s.targetWidth;
            std::fill(row + s.x0, row + s.x1, s.flatPixel);
        }
        return 0;
    }
    u64 count = 0;
    job.draw(s, first, last, count);
    return count;
}

// The batch is drawn once this many jobs wait, so that the memory of a frame of many small
// triangles stays small.
constexpr size_t kMaxWaitingJobs = 4096;

void addJob(const BandJob& job) {
    batch.push_back(job);
    if (batch.size() >= kMaxWaitingJobs) finishBandBatch();
}

// The jobs of each block, in batch order: those of block b are blockJobs[blockFirst[b] ..
// blockFirst[b + 1]). Kept between batches so that their memory is reused.
std::vector<u32> blockFirst, blockJobs;

void listJobsByBlock(s64 blocks, s64 rows, s64 top) {
    auto blockRange = [&](const BandJob& job) {
        return std::pair<s64, s64>{(job.y0 - top) / rows, (job.y1 - 1 - top) / rows};
    };
    blockFirst.assign(size_t(blocks) + 1, 0);
    for (const BandJob& job : batch) {
        if (job.y1 <= job.y0) continue;
        const auto [b0, b1] = blockRange(job);
        for (s64 b = b0; b <= b1; ++b) ++blockFirst[size_t(b) + 1];
    }
    for (s64 b = 0; b < blocks; ++b) blockFirst[size_t(b) + 1] += blockFirst[size_t(b)];
    blockJobs.resize(blockFirst[size_t(blocks)]);
    std::vector<u32> next(blockFirst.begin(), blockFirst.end() - 1);
    for (u32 j = 0; j < u32(batch.size()); ++j) {
        if (batch[j].y1 <= batch[j].y0) continue;
        const auto [b0, b1] = blockRange(batch[j]);
        for (s64 b = b0; b <= b1; ++b) blockJobs[next[size_t(b)]++] = j;
    }
}

// A waiting job writes into the framebuffer as it is when the batch is drawn; false when that
// is no longer the framebuffer it was made for (only a test replaces the pixels without
// drawing the batch first).
bool aimWaitingJob(BandJob& job) {
    if (job.setup.targetWidth != framebufferWidth || job.y1 > framebufferHeight ||
        u64(framebuffer.size()) != u64(framebufferWidth) * u64(framebufferHeight))
        return false;
    job.setup.target = framebuffer.data();
    return true;
}

// 16.16 texel coordinates; values beyond +-2^40 (2^24 texels) are held there so that stepping
// across any framebuffer never overflows.
s64 toTexelFixed(double coordinate, s64 size) {
    const float scaled = float(std::clamp(coordinate * double(size), -1e30, 1e30));
    return clampToInt64(std::round(double(scaled) * 65536.0), 1099511627776.0);
}

int threadOverride = 0;

}  // namespace

int rasterThreads() {
    // Computed once, from the processors the process may run on: a run pinned to two cores
    // cuts two bands, not one per core of the machine.
    static const int hardware = std::clamp(usableProcessorCount(), 1, kMaxBandWorkers + 1);
    return threadOverride > 0 ? std::min(threadOverride, kMaxBandWorkers + 1) : hardware;
}

void overrideRasterThreads(int count) { threadOverride = count; }

void drawFastTriangle(const TriangleSetup& t) {
    const ScreenVertex& A = t.v[0];
    SpanSetup s{};
    for (int i = 0; i < 3; ++i) {
        s.edge[i] = t.edge[i];
        s.stepX[i] = t.stepX[i];
        s.stepY[i] = t.stepY[i];
        s.bias[i] = t.bias[i];
    }
    s.x0 = t.x0;
    s.x1 = t.x1;
    s.y0 = t.y0;
    s.flat[0] = colorByte(A.r);
    s.flat[1] = colorByte(A.g);
    s.flat[2] = colorByte(A.b);
    s.flat[3] = colorByte(A.a);
    s.flatPixel = packPixel(s.flat[0], s.flat[1], s.flat[2], s.flat[3]);
    s.blendClass = classifyBlend();
    s.target = framebuffer.data();
    s.targetWidth = framebufferWidth;

    if (const TextureObject* tex = t.texture) {
        const ScreenVertex &B = t.v[1], &C = t.v[2];
        s.texels = tex->pixels.data();
        s.width = tex->width;
        s.height = tex->height;
        s.wrapS = tex->wrapS;
        s.wrapT = tex->wrapT;
        s.maskS = (s.width & (s.width - 1)) == 0;
        s.maskT = (s.height & (s.height - 1)) == 0;
        s.bilinear = t.bilinear;
        s.replace = glState.texEnvMode == glc::kReplace;
        s.modulateWhite = glState.texEnvMode == glc::kModulate && s.flatPixel == 0xFFFFFFFFu;

        // 1/w agrees at the three vertices, so s and t are affine over the triangle.
        const double r = 1.0 / double(t.area);
        const double bA = double(t.edge[0]) * r, bB = double(t.edge[1]) * r, bC = double(t.edge[2]) * r;
        const double s0 = bA * A.s + bB * B.s + bC * C.s;
        const double t0 = bA * A.t + bB * B.t + bC * C.t;
        const float fx[3] = {float(t.stepX[0]), float(t.stepX[1]), float(t.stepX[2])};
        const float fy[3] = {float(t.stepY[0]), float(t.stepY[1]), float(t.stepY[2])};
        const double sStepX = double(fx[0] * A.s + fx[1] * B.s + fx[2] * C.s) * r;
        const double sStepY = double(fy[0] * A.s + fy[1] * B.s + fy[2] * C.s) * r;
        const double tStepX = double(fx[0] * A.t + fx[1] * B.t + fx[2] * C.t) * r;
        const double tStepY = double(fy[0] * A.t + fy[1] * B.t + fy[2] * C.t) * r;
        s.uStart = toTexelFixed(s0, s.width);
        s.uStepX = toTexelFixed(sStepX, s.width);
        s.uStepY = toTexelFixed(sStepY, s.width);
        s.vStart = toTexelFixed(t0, s.height);
        s.vStepX = toTexelFixed(tStepX, s.height);
        s.vStepY = toTexelFixed(tStepY, s.height);
    }

    addJob({s, pickDrawer(s), t.y0, t.y1});
    renderStats.triangles += 1;
    renderStats.fastTriangles += 1;
}

void fillFramebufferRect(s64 x0, s64 x1, s64 y0, s64 y1, u32 pixel) {
    if (x1 <= x0 || y1 <= y0) return;
    BandJob job{};
    job.setup.x0 = x0;
    job.setup.x1 = x1;
    job.setup.flatPixel = pixel;
    job.setup.target = framebuffer.data();
    job.setup.targetWidth = framebufferWidth;
    job.y0 = y0;
    job.y1 = y1;
    // A clear is nearly always followed by a draw over the same rows (the frame's picture):
    // drawn together, each row is written while it is still in the cache. Fills that are all
    // this one covers can never be seen and are dropped.
    const bool covers = std::all_of(batch.begin(), batch.end(), [&](const BandJob& old) {
        return !old.draw && x0 <= old.setup.x0 && old.setup.x1 <= x1 && y0 <= old.y0 && old.y1 <= y1;
    });
    if (covers) batch.clear();
    addJob(job);
}

void finishBandBatch() {
    std::erase_if(batch, [](BandJob& job) { return !aimWaitingJob(job); });
    if (batch.empty()) return;
    u64 batchArea = 0;  // the jobs' boxes, in pixels
    s64 batchTop = batch[0].y0, batchBottom = batch[0].y1;  // the rows they cover
    for (const BandJob& job : batch) {
        batchArea += u64(job.setup.x1 - job.setup.x0) * u64(job.y1 - job.y0);
        batchTop = std::min(batchTop, job.y0);
        batchBottom = std::max(batchBottom, job.y1);
    }
    const int threads = rasterThreads();
    u64 pixels = 0;
    if (batchArea < kAreaPerHelper) {
        for (const BandJob& job : batch) pixels += drawJobRows(job, job.y0, job.y1);
    } else {
        // The rows the batch covers are cut into equal blocks, the last ones cut at their end
        // (or empty); each block draws its rows of the jobs that reach into it, in batch order,
        // and adds its pixel count once. Even on one thread a block's rows stay in the cache
        // from the first job that writes them to the last.
        const int helpers = int(std::min<u64>(u64(threads - 1), batchArea / kAreaPerHelper));
        const s64 blocks = bandBlocks(helpers);
        const s64 rows = (batchBottom - batchTop + blocks - 1) / blocks;
        listJobsByBlock(blocks, rows, batchTop);
        std::atomic<u64> shared{0};
        runBands(helpers, [&](int i) {
            const s64 start = batchTop + i * rows, end = std::min(start + rows, batchBottom);
            u64 count = 0;
            for (u32 j = blockFirst[size_t(i)]; j < blockFirst[size_t(i) + 1]; ++j)
                count += drawJobRows(batch[blockJobs[j]], start, end);
            shared.fetch_add(count, std::memory_order_relaxed);
        });
        pixels = shared.load();
    }
    renderStats.fastPixels += pixels;
    batch.clear();
}

void finishBatchSampling(const TextureObject& texture) {
    const u32* texels = texture.pixels.data();
    if (texels && std::any_of(batch.begin(), batch.end(), [&](const BandJob& job) { return job.setup.texels == texels; }))
        finishBandBatch();
}

void finishFrameDrawing() {
    const GlTimeScope timed;
    finishBandBatch();
}
