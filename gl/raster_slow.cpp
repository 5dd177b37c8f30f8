// The per-pixel path: perspective-correct interpolation, texture sampling with wrap modes and
// bilinear filtering, the four texture environments and every GL blend factor, in floating
// point. It takes whatever the span path cannot do exactly.
#include <xmmintrin.h>
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gl/raster.h"

namespace {

struct Rgba {
    float r, g, b, a;
};

// A byte divided by 255 as a true quotient: multiplying by 1/255 instead is one ulp off for
// half the bytes, which moves results that land near a rounding boundary by one step.
struct ByteQuotients {
    float of[256];
    ByteQuotients() {
        for (int i = 0; i < 256; ++i) of[i] = float(i) / 255.0f;
    }
};
const ByteQuotients byteQuotients;

inline Rgba unpack(u32 p) {
    const float* q = byteQuotients.of;
    return {q[p & 0xFF], q[(p >> 8) & 0xFF], q[(p >> 16) & 0xFF], q[p >> 24]};
}

// Texture coordinates far outside any texture still give defined integer indices.
inline s64 texelIndex(float v) {
    const float f = std::floor(v);
    if (f >= -4.0e18f && f <= 4.0e18f) return s64(f);
    return clampToInt64(double(f), 4.0e18);
}

inline u32 nearestTexel(const TextureObject& tex, float s, float t) {
    const s64 col = wrapIndex(texelIndex(float(tex.width) * s), tex.width, tex.wrapS);
    const s64 row = wrapIndex(texelIndex(float(tex.height) * t), tex.height, tex.wrapT);
    return tex.pixels[size_t(row * tex.width + col)];
}

inline Rgba sampleNearest(const TextureObject& tex, float s, float t) { return unpack(nearestTexel(tex, s, t)); }

inline Rgba sampleBilinear(const TextureObject& tex, float s, float t) {
    const float u = float(tex.width) * s - 0.5f, v = float(tex.height) * t - 0.5f;
    const float fu = std::floor(u), fv = std::floor(v);
    const float fx = u - fu, fy = v - fv;
    const s64 x = texelIndex(fu), y = texelIndex(fv);
    const s64 xa = wrapIndex(x, tex.width, tex.wrapS), xb = wrapIndex(x + 1, tex.width, tex.wrapS);
    const s64 ya = wrapIndex(y, tex.height, tex.wrapT), yb = wrapIndex(y + 1, tex.height, tex.wrapT);
    const Rgba t00 = unpack(tex.pixels[size_t(ya * tex.width + xa)]);
    const Rgba t10 = unpack(tex.pixels[size_t(ya * tex.width + xb)]);
    const Rgba t01 = unpack(tex.pixels[size_t(yb * tex.width + xa)]);
    const Rgba t11 = unpack(tex.pixels[size_t(yb * tex.width + xb)]);
    auto mix = [fx, fy](float c00, float c10, float c01, float c11) {
        return (1 - fy) * ((1 - fx) * c00 + fx * c10) + fy * ((1 - fx) * c01 + fx * c11);
    };
    return {mix(t00.r, t10.r, t01.r, t11.r), mix(t00.g, t10.g, t01.g, t11.g), mix(t00.b, t10.b, t01.b, t11.b),
            mix(t00.a, t10.a, t01.a, t11.a)};
}

Rgba applyEnvironment(u32 mode, Rgba c, Rgba t) {
    switch (mode) {
    case glc::kReplace: return t;
    case glc::kDecal:
        return {c.r * (1 - t.a) + t.r * t.a, c.g * (1 - t.a) + t.g * t.a, c.b * (1 - t.a) + t.b * t.a, c.a};
    // The sum is clamped before blending, as OpenGL clamps the environment's result.
    case glc::kAdd:
        return {std::fmin(c.r + t.r, 1.0f), std::fmin(c.g + t.g, 1.0f), std::fmin(c.b + t.b, 1.0f), c.a * t.a};
    default: return {c.r * t.r, c.g * t.g, c.b * t.b, c.a * t.a};
    }
}

// A blend factor: the colour part and the alpha part.
Rgba blendFactor(u32 factor, Rgba s, Rgba d) {
    switch (factor) {
    case glc::kZero: return {0, 0, 0, 0};
    case glc::kSrcColor: return s;
    case glc::kOneMinusSrcColor: return {1 - s.r, 1 - s.g, 1 - s.b, 1 - s.a};
    case glc::kSrcAlpha: return {s.a, s.a, s.a, s.a};
    case glc::kOneMinusSrcAlpha: return {1 - s.a, 1 - s.a, 1 - s.a, 1 - s.a};
    case glc::kDstAlpha: return {d.a, d.a, d.a, d.a};
    case glc::kOneMinusDstAlpha: return {1 - d.a, 1 - d.a, 1 - d.a, 1 - d.a};
    case glc::kDstColor: return d;
    case glc::kOneMinusDstColor: return {1 - d.r, 1 - d.g, 1 - d.b, 1 - d.a};
    case glc::kSrcAlphaSaturate: {
        const float f = std::fmin(s.a, 1 - d.a);
        return {f, f, f, 1};
    }
    default: return {1, 1, 1, 1};
    }
}

// The interpolated colour and texture coordinates of four neighbouring pixels, worked side by
// side in SSE lanes with the same operations in the same order as one pixel alone.
struct Four {
    alignas(16) float r[4], g[4], b[4], a[4], s[4], t[4];
};

// The edge values of four pixels as floats: from 32-bit lanes when they fit (the conversion
// rounds the same way as from 64 bits), else one at a time.
struct EdgeLanes {
    bool narrow;
    __m128i lanes[3];
    __m128i step[3];
    s64 wide[3];
    s64 stepX[3];

    EdgeLanes(const s64* e, const s64* stepX_, s64 n) {
        narrow = true;
        for (int i = 0; i < 3; ++i) {
            const s64 last = e[i] + stepX_[i] * (n + 3);
            narrow = narrow && std::max(std::abs(e[i]), std::abs(last)) < 0x7FFFFFFF;
            wide[i] = e[i];
            stepX[i] = stepX_[i];
        }
        if (narrow)
            for (int i = 0; i < 3; ++i) {
                lanes[i] = _mm_set_epi32(s32(e[i] + 3 * stepX_[i]), s32(e[i] + 2 * stepX_[i]), s32(e[i] + stepX_[i]),
                                         s32(e[i]));
                step[i] = _mm_set1_epi32(s32(4 * stepX_[i]));
            }
    }
    __m128 get(int i) const {
        if (narrow) return _mm_cvtepi32_ps(lanes[i]);
        return _mm_set_ps(float(wide[i] + 3 * stepX[i]), float(wide[i] + 2 * stepX[i]), float(wide[i] + stepX[i]),
                          float(wide[i]));
    }
    void advance() {
        for (int i = 0; i < 3; ++i) {
            if (narrow) lanes[i] = _mm_add_epi32(lanes[i], step[i]);
            wide[i] += 4 * stepX[i];
        }
    }
};

inline void interpolateFour(const EdgeLanes& e, float r, const ScreenVertex& A, const ScreenVertex& B,
                            const ScreenVertex& C, Four& out) {
    const __m128 rr = _mm_set1_ps(r);
    const __m128 wA = _mm_mul_ps(_mm_mul_ps(e.get(0), rr), _mm_set1_ps(A.invW));
    const __m128 wB = _mm_mul_ps(_mm_mul_ps(e.get(1), rr), _mm_set1_ps(B.invW));
    const __m128 wC = _mm_mul_ps(_mm_mul_ps(e.get(2), rr), _mm_set1_ps(C.invW));
    const __m128 q = _mm_add_ps(_mm_add_ps(wA, wB), wC);
    const __m128 zero = _mm_cmpeq_ps(q, _mm_setzero_ps());
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 k = _mm_or_ps(_mm_and_ps(zero, one), _mm_andnot_ps(zero, _mm_div_ps(one, q)));
    auto mix = [&](float a, float b, float c, float* dst) {
        const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(wA, _mm_set1_ps(a)), _mm_mul_ps(wB, _mm_set1_ps(b))),
                                      _mm_mul_ps(wC, _mm_set1_ps(c)));
        _mm_store_ps(dst, _mm_mul_ps(k, sum));
    };
    mix(A.r, B.r, C.r, out.r);
    mix(A.g, B.g, C.g, out.g);
    mix(A.b, B.b, C.b, out.b);
    mix(A.a, B.a, C.a, out.a);
    mix(A.s, B.s, C.s, out.s);
    mix(A.t, B.t, C.t, out.t);
}

// colorByte of four lanes.
inline __m128i colorBytes(__m128 c) {
    const __m128i above0 = _mm_castps_si128(_mm_cmpgt_ps(c, _mm_setzero_ps()));
    const __m128i atLeast1 = _mm_castps_si128(_mm_cmpge_ps(c, _mm_set1_ps(1.0f)));
    const __m128i v = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    const __m128i inRange = _mm_andnot_si128(atLeast1, _mm_and_si128(above0, v));
    return _mm_or_si128(inRange, _mm_and_si128(atLeast1, _mm_set1_epi32(255)));
}

// Rows of the triangle, specialised on texturing and blending; the arithmetic per pixel is the
// same expression in the same order whichever branch of the template runs.
template <bool Textured, bool Bilinear, bool Blend>
void drawSlowRows(const TriangleSetup& t) {
    const ScreenVertex &A = t.v[0], &B = t.v[1], &C = t.v[2];
    const float r = 1.0f / float(t.area);
    const TextureObject* tex = t.texture;
    const u32 env = glState.texEnvMode;
    const u32 srcFactor = glState.blendSrc, dstFactor = glState.blendDst;
    const s64 width = framebufferWidth;

    // Texturing, environment and blending of one pixel whose colour and coordinates are known.
    // A replaced nearest texel without blending is written as it is: a byte divided by 255 and
    // converted back gives the same byte.
    const bool rawTexel = Textured && !Bilinear && !Blend && env == glc::kReplace;
    auto finish = [&](Rgba c, float s, float tt, u32* dst) {
        if constexpr (Textured && !Bilinear && !Blend) {
            if (rawTexel) {
                *dst = nearestTexel(*tex, s, tt);
                return;
            }
        }
        if constexpr (Textured) {
            const Rgba texel = Bilinear ? sampleBilinear(*tex, s, tt) : sampleNearest(*tex, s, tt);
            c = applyEnvironment(env, c, texel);
        }
        if constexpr (Blend) {
            const Rgba d = unpack(*dst);
            const Rgba sf = blendFactor(srcFactor, c, d), df = blendFactor(dstFactor, c, d);
            c = {c.r * sf.r + d.r * df.r, c.g * sf.g + d.g * df.g, c.b * sf.b + d.b * df.b, c.a * sf.a + d.a * df.a};
        }
        *dst = colorPixel(c.r, c.g, c.b, c.a);
    };

    for (s64 y = t.y0; y < t.y1; ++y) {
        s64 left, right;
        if (!coveredSpan(t.edge, t.stepX, t.stepY, t.bias, t.x0, t.x1, t.y0, y, left, right)) continue;
        s64 e[3];
        for (int i = 0; i < 3; ++i) e[i] = t.edge[i] + t.stepY[i] * (y - t.y0) + t.stepX[i] * (left - t.x0);
        u32* row = framebuffer.data() + y * width;
        s64 x = left;
        EdgeLanes lanes(e, t.stepX, right - left);
        for (; x + 4 <= right; x += 4) {
            Four f;
            interpolateFour(lanes, r, A, B, C, f);
            if constexpr (!Textured && !Blend) {
                const __m128i px = _mm_or_si128(
                    _mm_or_si128(colorBytes(_mm_load_ps(f.r)), _mm_slli_epi32(colorBytes(_mm_load_ps(f.g)), 8)),
                    _mm_or_si128(_mm_slli_epi32(colorBytes(_mm_load_ps(f.b)), 16),
                                 _mm_slli_epi32(colorBytes(_mm_load_ps(f.a)), 24)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), px);
            } else {
                for (int j = 0; j < 4; ++j) finish({f.r[j], f.g[j], f.b[j], f.a[j]}, f.s[j], f.t[j], row + x + j);
            }
            lanes.advance();
            for (int i = 0; i < 3; ++i) e[i] += 4 * t.stepX[i];
        }
        for (; x < right; ++x) {
            const float bA = float(e[0]) * r, bB = float(e[1]) * r, bC = float(e[2]) * r;
            const float wA = bA * A.invW, wB = bB * B.invW, wC = bC * C.invW;
            const float q = wA + wB + wC;
            const float k = q == 0.0f ? 1.0f : 1.0f / q;
            const Rgba c = {k * (wA * A.r + wB * B.r + wC * C.r), k * (wA * A.g + wB * B.g + wC * C.g),
                            k * (wA * A.b + wB * B.b + wC * C.b), k * (wA * A.a + wB * B.a + wC * C.a)};
            finish(c, k * (wA * A.s + wB * B.s + wC * C.s), k * (wA * A.t + wB * B.t + wC * C.t), row + x);
            for (int i = 0; i < 3; ++i) e[i] += t.stepX[i];
        }
    }
}

template <bool Textured, bool Bilinear>
void drawSlowRowsBlend(const TriangleSetup& t) {
    if (glState.blendEnabled)
        drawSlowRows<Textured, Bilinear, true>(t);
    else
        drawSlowRows<Textured, Bilinear, false>(t);
}

}  // namespace

void drawSlowTriangle(const TriangleSetup& t) {
    // Drawn here and now, after whatever the current batch holds.
    finishBandBatch();
    // The whole clipped box is what this path is charged with.
    renderStats.slowPixels += u64((t.x1 - t.x0) * (t.y1 - t.y0));
    if (!t.texture)
        drawSlowRowsBlend<false, false>(t);
    else if (t.bilinear)
        drawSlowRowsBlend<true, true>(t);
    else
        drawSlowRowsBlend<true, false>(t);
    renderStats.triangles += 1;
}
