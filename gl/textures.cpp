// The texture store: every guest texture is kept as an RGBA8 image in host memory, whatever
// format it was uploaded in, so the rasteriser samples one layout only.
#include <emmintrin.h>

#include <algorithm>

#include "gl/handlers.h"
#include "gl/internal.h"
#include "host/memory.h"
#include "libc/strip_filter.h"

std::map<u32, TextureObject> textures;

namespace {

TextureObject& boundObject() { return textures[glState.boundTexture]; }

// The bound texture about to change: a full-screen quad pending on it keeps its image.
TextureObject& changingBoundObject() {
    keepPendingQuadImage(glState.boundTexture);
    return boundObject();
}

// The bound texture's texels about to be rewritten or replaced: the triangles waiting to
// sample them are drawn first.
TextureObject& changingBoundImage() {
    TextureObject& tex = changingBoundObject();
    finishBatchSampling(tex);
    return tex;
}

// Source layouts of an upload; the packed types win over the format.
enum class SourceKind { k4444, k565, k5551, kRgb, kRgba, kLuminance, kLuminanceAlpha, kAlpha };

SourceKind sourceKind(u32 format, u32 type) {
    switch (type) {
    case glc::kUnsignedShort4444: return SourceKind::k4444;
    case glc::kUnsignedShort565: return SourceKind::k565;
    case glc::kUnsignedShort5551: return SourceKind::k5551;
    default: break;
    }
    switch (format) {
    case glc::kRgb: return SourceKind::kRgb;
    case glc::kRgba: return SourceKind::kRgba;
    case glc::kLuminance: return SourceKind::kLuminance;
    case glc::kLuminanceAlpha: return SourceKind::kLuminanceAlpha;
    default: return SourceKind::kAlpha;  // one byte per pixel, alpha over white
    }
}

u32 bytesPerPixel(SourceKind kind) {
    switch (kind) {
    case SourceKind::k4444:
    case SourceKind::k565:
    case SourceKind::k5551:
    case SourceKind::kLuminanceAlpha: return 2;
    case SourceKind::kRgb: return 3;
    case SourceKind::kRgba: return 4;
    default: return 1;
    }
}

// Expansion of 5- and 6-bit fields to bytes by truncating integer division.
struct ExpandTables {
    u8 five[32];
    u8 six[64];
    constexpr ExpandTables() : five(), six() {
        for (u32 i = 0; i < 32; ++i) five[i] = u8(i * 255 / 31);
        for (u32 i = 0; i < 64; ++i) six[i] = u8(i * 255 / 63);
    }
};
constexpr ExpandTables expand;

// RGB565 to RGBA8, eight pixels at a time in 16-bit lanes: a field x becomes x * 255 / 31 (or
// / 63), truncated, computed as (x * 255 * m) >> 20 with an m that is exact for every field
// value; the last count % 8 pixels are left to the table.
s64 convert565Wide(const u8* src, u32* dst, s64 count) {
    const __m128i fiveMul = _mm_set1_epi16(s16(33826)), sixMul = _mm_set1_epi16(16645);
    const __m128i times255 = _mm_set1_epi16(255), low5 = _mm_set1_epi16(31), low6 = _mm_set1_epi16(63);
    const __m128i opaque = _mm_set1_epi16(s16(0xFF00));
    s64 i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
        auto widen = [&](__m128i field, __m128i mul) {
            return _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(field, times255), mul), 4);
        };
        const __m128i r = widen(_mm_srli_epi16(v, 11), fiveMul);
        const __m128i g = widen(_mm_and_si128(_mm_srli_epi16(v, 5), low6), sixMul);
        const __m128i b = widen(_mm_and_si128(v, low5), fiveMul);
        const __m128i rg = _mm_or_si128(r, _mm_slli_epi16(g, 8)), ba = _mm_or_si128(b, opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi16(rg, ba));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4), _mm_unpackhi_epi16(rg, ba));
    }
    return i;
}

void convertRow(SourceKind kind, const u8* src, u32* dst, s64 count) {
    switch (kind) {
    case SourceKind::k4444:
        for (s64 i = 0; i < count; ++i, src += 2) {
            const u32 v = src[0] | src[1] << 8;
            dst[i] = packPixel((v >> 12) * 17, ((v >> 8) & 15) * 17, ((v >> 4) & 15) * 17, (v & 15) * 17);
        }
        break;
    case SourceKind::k565:
        for (s64 i = convert565Wide(src, dst, count); i < count; ++i) {
            const u32 v = src[2 * i] | src[2 * i + 1] << 8;
            dst[i] = packPixel(expand.five[v >> 11], expand.six[(v >> 5) & 63], expand.five[v & 31], 255);
        }
        break;
    case SourceKind::k5551:
        for (s64 i = 0; i < count; ++i, src += 2) {
            const u32 v = src[0] | src[1] << 8;
            dst[i] = packPixel(expand.five[v >> 11], expand.five[(v >> 6) & 31], expand.five[(v >> 1) & 31],
                               (v & 1) ? 255 : 0);
        }
        break;
    case SourceKind::kRgb:
        for (s64 i = 0; i < count; ++i, src += 3) dst[i] = packPixel(src[0], src[1], src[2], 255);
        break;
    case SourceKind::kRgba:
        for (s64 i = 0; i < count; ++i, src += 4) dst[i] = packPixel(src[0], src[1], src[2], src[3]);
        break;
    case SourceKind::kLuminance:
        for (s64 i = 0; i < count; ++i, src += 1) dst[i] = packPixel(src[0], src[0], src[0], 255);
        break;
    case SourceKind::kLuminanceAlpha:
        for (s64 i = 0; i < count; ++i, src += 2) dst[i] = packPixel(src[0], src[0], src[0], src[1]);
        break;
    case SourceKind::kAlpha:
        for (s64 i = 0; i < count; ++i, src += 1) dst[i] = packPixel(255, 255, 255, src[0]);
        break;
    }
}

bool sizeAccepted(s32 width, s32 height) {
    return width >= 0 && height >= 0 && width <= kMaxTextureSize && height <= kMaxTextureSize;
}

// Converts the guest rectangle (x, y, w, h) at pixels into the texture; the parts outside the
// texture are skipped.
void uploadTexturePixels(TextureObject& tex, s32 x, s32 y, s32 w, s32 h, u32 format, u32 type, u32 pixels) {
    if (pixels == 0) return;
    tex.dirty = true;
    tex.gpuOnly = false;
    if (tex.width == 512 && tex.height == 256 && type == glc::kUnsignedShort565 && x == 0 && y == 0 && w == 512 &&
        h == 256)
        stripFilter.frameBase = pixels;
    if (w <= 0 || h <= 0) return;

    const SourceKind kind = sourceKind(format, type);
    const u64 bpp = bytesPerPixel(kind);
    // Rows start on 4-byte boundaries (the default unpack alignment).
    const u64 stride = (u64(w) * bpp + 3) & ~u64(3);
    const std::vector<u8> source = readGuestBlock(pixels, stride * u64(h));

    // A texture whose image lives elsewhere (filled by a GPU copy) has a size but no texels;
    // it gets a store of its own before anything is written into it.
    if (!tex.hasImage()) {
        if (tex.width <= 0 || tex.height <= 0 || !sizeAccepted(tex.width, tex.height)) return;
        tex.pixels.assign(size_t(tex.width) * size_t(tex.height), 0);
    }
    const s64 c0 = std::max<s64>(0, -s64(x)), c1 = std::min<s64>(w, s64(tex.width) - x);
    const s64 r0 = std::max<s64>(0, -s64(y)), r1 = std::min<s64>(h, s64(tex.height) - y);
    if (c1 <= c0) return;
    for (s64 r = r0; r < r1; ++r) {
        u32* dst = tex.pixels.data() + (s64(y) + r) * tex.width + (s64(x) + c0);
        convertRow(kind, source.data() + r * stride + c0 * bpp, dst, c1 - c0);
    }
}

void setParameter(u32 pname, s32 value) {
    TextureObject& tex = changingBoundObject();
    switch (pname) {
    case glc::kTextureMagFilter: tex.magFilter = u32(value); break;
    case glc::kTextureMinFilter: tex.minFilter = u32(value); break;
    case glc::kTextureWrapS: tex.wrapS = u32(value); break;
    case glc::kTextureWrapT: tex.wrapT = u32(value); break;
    default: break;
    }
}

}  // namespace

namespace gles {

void glGenTextures(u32 n, u32 names) {
    for (u32 i = 0; i < n; ++i) {
        guestWrite32(names + 4 * i, glState.nextTextureName);
        // An object made on demand under this name may already own a host texture; the reset
        // object starts without one, so that texture goes with it.
        keepPendingQuadImage(glState.nextTextureName);
        TextureObject& tex = textures[glState.nextTextureName];
        finishBatchSampling(tex);
        if (gpuActive && tex.hostName != 0) deleteHostTexture(tex.hostName);
        tex = TextureObject{};
        glState.nextTextureName += 1;
    }
}

void glDeleteTextures(u32 n, u32 names) {
    for (u32 i = 0; i < n; ++i) {
        const u32 name = guestRead32(names + 4 * i);
        auto it = textures.find(name);
        if (it == textures.end()) continue;
        keepPendingQuadImage(name);
        finishBatchSampling(it->second);
        if (gpuActive && it->second.hostName != 0) deleteHostTexture(it->second.hostName);
        textures.erase(it);
    }
}

void glBindTexture(u32, u32 texture) {
    if (glState.activeTexture != 0) return;
    glState.boundTexture = texture;
    if (texture != 0) textures.try_emplace(texture);
}

void glTexImage2D(u32, s32 level, s32, s32 width, s32 height, s32, u32 format, u32 type, u32 pixels) {
    const GlTimeScope timed;
    if (level != 0) return;
    if (!sizeAccepted(width, height)) {
        reportUnsupported("glTexImage2D size beyond 0.." + std::to_string(kMaxTextureSize));
        return;
    }
    TextureObject& tex = changingBoundImage();
    tex.width = width;
    tex.height = height;
    tex.pixels.assign(size_t(width) * size_t(height), 0);
    tex.dirty = true;
    tex.gpuOnly = false;
    uploadTexturePixels(tex, 0, 0, width, height, format, type, pixels);
}

void glTexSubImage2D(u32, s32 level, s32 xoffset, s32 yoffset, s32 width, s32 height, u32 format, u32 type,
                     u32 pixels) {
    const GlTimeScope timed;
    if (level != 0) return;
    uploadTexturePixels(changingBoundImage(), xoffset, yoffset, width, height, format, type, pixels);
}

void glCompressedTexImage2D(u32, s32, u32 internalformat, s32 width, s32 height) {
    const GlTimeScope timed;
    reportUnsupported("glCompressedTexImage2D format 0x" + hexDigits(internalformat));
    if (!sizeAccepted(width, height)) {
        reportUnsupported("glCompressedTexImage2D size beyond 0.." + std::to_string(kMaxTextureSize));
        return;
    }
    TextureObject& tex = changingBoundImage();
    tex.width = width;
    tex.height = height;
    tex.pixels.assign(size_t(width) * size_t(height), 0xFFFF00FFu);
    tex.dirty = true;
    tex.gpuOnly = false;
}

void glTexParameteri(u32, u32 pname, s32 param) { setParameter(pname, param); }
// Enum values arrive unscaled in the fixed-point call.
void glTexParameterx(u32, u32 pname, s32 param) { setParameter(pname, param); }
void glTexParameterf(u32, u32 pname, float param) { setParameter(pname, truncToInt32(param)); }

}  // namespace gles
