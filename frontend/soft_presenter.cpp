#include "frontend/soft_presenter.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frontend/hotbar.h"
#include "host/config.h"
#include "host/frame_driver.h"
#include "host/startup.h"

HotbarForms hotbarForms;

std::function<bool(SDL_Renderer*, int&, int&)> rendererOutputSize = [](SDL_Renderer* renderer, int& w, int& h) {
    return SDL_GetRendererOutputSize(renderer, &w, &h) == 0;
};
std::function<void(SDL_Renderer*)> beforeRenderPresent;

namespace {

std::vector<u32> composeBuffer;

// The overlay picture last uploaded, with the keys it was made for.
SDL_Texture* overlayTexture = nullptr;
s32 overlayTextureId = -1;
s32 overlayTextureWidth = 0;
s32 overlayTextureHeight = 0;

// The picture's own size in pixels, checked against what it holds; 0 when it cannot be drawn.
u64 overlayPixelCount(const OverlayImage& overlay) {
    if (overlay.width < 1 || overlay.height < 1) return 0;
    const u64 n = u64(overlay.width) * u64(overlay.height);
    return overlay.pixels.size() >= n ? n : 0;
}

bool overlayFitsFrame(const OverlayImage* overlay) {
    if (!overlay || overlayPixelCount(*overlay) == 0) return false;
    return overlay->x >= 0 && overlay->y >= 0 && s64(overlay->x) + overlay->width <= framebufferWidth &&
           s64(overlay->y) + overlay->height <= framebufferHeight;
}

// The frame's area of the output in whole pixels, its edges rounded to the nearest: the frame is
// copied there and what is drawn over it is clipped to it. (Renderers differ in how they would
// round a fractional rectangle themselves.)
SDL_Rect frameArea(const Letterbox& box) {
    const float x1 = box.offsetX + float(framebufferWidth) * box.scale;
    const float y1 = box.offsetY + float(framebufferHeight) * box.scale;
    const int x0 = int(std::lround(box.offsetX)), y0 = int(std::lround(box.offsetY));
    return {x0, y0, int(std::lround(x1)) - x0, int(std::lround(y1)) - y0};
}

void drawOverlay(SDL_Renderer* renderer, const OverlayImage& overlay, const Letterbox& box) {
    if (overlayPixelCount(overlay) == 0) return;
    if (!overlayTexture || overlayTextureId != overlay.id || overlayTextureWidth != overlay.width ||
        overlayTextureHeight != overlay.height) {
        dropOverlayTexture();
        overlayTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                           overlay.width, overlay.height);
        if (!overlayTexture) return;
        SDL_UpdateTexture(overlayTexture, nullptr, overlay.pixels.data(), overlay.width * 4);
        SDL_SetTextureBlendMode(overlayTexture, SDL_BLENDMODE_BLEND);
        overlayTextureId = overlay.id;
        overlayTextureWidth = overlay.width;
        overlayTextureHeight = overlay.height;
    }
    // What reaches beyond the frame is cut off at its edge, never drawn into the bars.
    const SDL_Rect clip = frameArea(box);
    SDL_RenderSetClipRect(renderer, &clip);
    const float c = box.scale;
    const SDL_FRect dst{box.offsetX + float(overlay.x) * c, box.offsetY + float(overlay.y) * c,
                        float(overlay.width) * c, float(overlay.height) * c};
    SDL_RenderCopyF(renderer, overlayTexture, nullptr, &dst);
    SDL_RenderSetClipRect(renderer, nullptr);
}

void clearToBlack(SDL_Renderer* renderer) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
}

void finishFrame(SDL_Renderer* renderer) {
    if (beforeRenderPresent) beforeRenderPresent(renderer);
    SDL_RenderPresent(renderer);
}

bool unitCoordinate(float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; }

// The direct path for a pending quad; false when the frame must be composed instead.
bool presentPendingQuad(SDL_Renderer* renderer, const Letterbox& box) {
    const PendingQuad& q = pendingQuad;
    if (!fastFrameTexture || !q.pending) return false;
    // The texture may have been re-sized by an upload since the hit; only an image of exactly
    // the texture's size is handed to SDL.
    const TextureObject* image = pendingQuadImage();
    if (!image || image->width != hotbar::kFrameTextureWidth || image->height != hotbar::kFrameTextureHeight)
        return false;
    if (!unitCoordinate(q.sLeft) || !unitCoordinate(q.sRight) || !unitCoordinate(q.tTop) || !unitCoordinate(q.tBottom))
        return false;
    SDL_Rect src;
    src.x = int(std::lroundf(std::fmin(q.sLeft, q.sRight) * 512.0f));
    src.y = int(std::lroundf(std::fmin(q.tTop, q.tBottom) * 256.0f));
    src.w = int(std::lroundf(std::fmax(q.sLeft, q.sRight) * 512.0f)) - src.x;
    src.h = int(std::lroundf(std::fmax(q.tTop, q.tBottom) * 256.0f)) - src.y;
    if (src.w < 1 || src.h < 1) return false;
    const bool flipX = q.sLeft > q.sRight, flipY = q.tTop > q.tBottom;

    const bool hotbar = hotbarHud && inGameplay;
    const s32 menu = titleMenuIndex();
    const OverlayImage* overlay = currentOverlay;
    const bool decorated = hotbar || menu >= 0 || (overlay && overlay->width > 0);
    // The decorated picture is drawn from the picture's own texels, whatever the quad's
    // coordinates: only a quad that shows exactly those may take this way.
    const bool picture = src.x == 0 && src.y == 0 && src.w == hotbar::kPictureWidth &&
                         src.h == hotbar::kPictureHeight && !flipX && !flipY;
    if (decorated && !picture) return false;

    SDL_UpdateTexture(fastFrameTexture, nullptr, image->pixels.data(), hotbar::kFrameTextureWidth * 4);
    clearToBlack(renderer);
    if (decorated) {
        presentSoftware(renderer, fastFrameTexture, *image, hotbar, overlay, menu, box);
    } else {
        const SDL_Rect dst = frameArea(box);
        const int flip = (flipX ? SDL_FLIP_HORIZONTAL : 0) | (flipY ? SDL_FLIP_VERTICAL : 0);
        SDL_RenderCopyEx(renderer, fastFrameTexture, &src, &dst, 0.0, nullptr, SDL_RendererFlip(flip));
    }
    finishFrame(renderer);
    // The quad stays pending: the next frame's drawing decides whether it is drawn or dropped.
    return true;
}

}  // namespace

bool makePresenterTextures(SDL_Renderer* renderer) {
    frameTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                                     framebufferWidth, framebufferHeight);
    if (!frameTexture) return false;
    // The frame is copied as it is: a pixel whose alpha is below 255 still shows its colour.
    SDL_SetTextureBlendMode(frameTexture, SDL_BLENDMODE_NONE);
    fastFrameTexture = nullptr;
    if (!fastPresent) return true;
    fastFrameTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                                         hotbar::kFrameTextureWidth, hotbar::kFrameTextureHeight);
    if (fastFrameTexture)
        SDL_SetTextureBlendMode(fastFrameTexture, SDL_BLENDMODE_NONE);
    else
        std::fprintf(stderr, "[quad] no 512x256 texture, every frame is composed: %s\n", SDL_GetError());
    return true;
}

void dropOverlayTexture() {
    if (overlayTexture) SDL_DestroyTexture(overlayTexture);
    overlayTexture = nullptr;
    overlayTextureId = -1;
    overlayTextureWidth = overlayTextureHeight = 0;
}

namespace {

// One overlay pixel s over d: d where s is transparent, else per colour channel
// (d (255 - a) + s a) / 255 with alpha 255.
u32 blendOverlayPixel(u32 s, u32 d) {
    const u32 a = s >> 24;
    if (a == 0) return d;
    u32 out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const u32 channel = (((d >> shift) & 255) * (255 - a) + ((s >> shift) & 255) * a) / 255;
        out |= channel << shift;
    }
    return out;
}

// The same for two pixels held as eight 16-bit channels. Every sum is at most 255 x 255, so
// it stays within 16 bits, and (x + 1 + (x >> 8)) >> 8 is x / 255 for all such x.
__m128i blendOverlayPair(__m128i s, __m128i d) {
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    const __m128i x = _mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, _mm_sub_epi16(_mm_set1_epi16(255), a)));
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)), 8);
}

// Four overlay pixels src over dst at once, exactly as blendOverlayPixel does each.
void blendOverlayFour(const u32* src, u32* dst) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    const __m128i clear = _mm_cmpeq_epi32(_mm_and_si128(s, alpha), _mm_setzero_si128());
    const int clearMask = _mm_movemask_epi8(clear);
    if (clearMask == 0xFFFF) return;
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = blendOverlayPair(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    const __m128i high = blendOverlayPair(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    const __m128i blended = _mm_or_si128(_mm_packus_epi16(low, high), alpha);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, blended)));
}

}  // namespace

void blendOverlayInto(const OverlayImage& overlay, std::vector<u32>& pixels) {
    const s64 fbW = framebufferWidth;
    if (!overlayFitsFrame(&overlay) || u64(pixels.size()) < u64(fbW) * u64(std::max(framebufferHeight, 0))) return;
    for (s64 j = 0; j < overlay.height; ++j) {
        const u32* src = overlay.pixels.data() + j * overlay.width;
        u32* dst = pixels.data() + (overlay.y + j) * fbW + overlay.x;
        s64 i = 0;
        for (; i + 4 <= overlay.width; i += 4) blendOverlayFour(src + i, dst + i);
        for (; i < overlay.width; ++i) dst[i] = blendOverlayPixel(src[i], dst[i]);
    }
}

void remakePresenterTextures(SDL_Renderer* renderer) {
    dropOverlayTexture();
    if (frameTexture) SDL_DestroyTexture(frameTexture);
    if (fastFrameTexture) SDL_DestroyTexture(fastFrameTexture);
    frameTexture = fastFrameTexture = nullptr;
    makePresenterTextures(renderer);
}

const std::vector<u32>& composeSoftwareFrame() {
    ensureFramebufferSize();
    flushPendingQuad();
    const s32 menu = titleMenuIndex();
    const OverlayImage* overlay = currentOverlay;
    const bool fits = overlayFitsFrame(overlay);
    const bool hotbar = inGameplay && hotbarHud;
    if (menu < 0 && !fits && !hotbar) return framebuffer;

    const TextureObject* frame = hotbar ? findFrameTexture() : nullptr;
    if (frame && hotbarForms.composeLayout) {
        composeBuffer.resize(framebuffer.size());
        hotbarForms.composeLayout(*frame, composeBuffer);
    } else {
        composeBuffer = framebuffer;
    }
    if (menu >= 0 && hotbarForms.composeHighlight) hotbarForms.composeHighlight(composeBuffer, menu);

    if (fits) blendOverlayInto(*overlay, composeBuffer);
    return composeBuffer;
}

void presentSoftware(SDL_Renderer* renderer, SDL_Texture* texture, const TextureObject& textureObject, bool hotbar,
                     const OverlayImage* overlay, s32 menuIndex, const Letterbox& box) {
    if (hotbar && hotbarForms.drawLayout) {
        hotbarForms.drawLayout(renderer, texture, textureObject, box);
    } else {
        const SDL_Rect picture{0, 0, hotbar::kPictureWidth, hotbar::kPictureHeight};
        const SDL_Rect dst = frameArea(box);
        SDL_RenderCopy(renderer, texture, &picture, &dst);
    }
    if (menuIndex >= 0 && menuIndex <= 2 && hotbarForms.drawHighlight) hotbarForms.drawHighlight(renderer, menuIndex, box);
    if (overlay && overlay->width >= 1) drawOverlay(renderer, *overlay, box);
}

void presentSoftwareFrame() {
    SDL_Renderer* renderer = softRenderer;
    if (!renderer) return;
    int w = 0, h = 0;
    if (!rendererOutputSize(renderer, w, h)) return;
    // No output area (a minimised window): nothing is drawn or presented this frame.
    const auto box = fitLetterbox(w, h, framebufferWidth, framebufferHeight);
    if (!box) return;
    // A frame squeezed below one output pixel shows as the bars alone.
    const SDL_Rect area = frameArea(*box);
    if (area.w < 1 || area.h < 1) {
        clearToBlack(renderer);
        finishFrame(renderer);
        return;
    }
    if (presentPendingQuad(renderer, *box)) return;

    const std::vector<u32>& pixels = composeSoftwareFrame();
    SDL_UpdateTexture(frameTexture, nullptr, pixels.data(), framebufferWidth * 4);
    clearToBlack(renderer);
    SDL_RenderCopy(renderer, frameTexture, nullptr, &area);
    finishFrame(renderer);
}

void connectHotbarForms() {
    hotbarForms.composeLayout = [](const TextureObject& frame, std::vector<u32>& out) {
        composeHotbarLayout(frame.pixels.data(), out.data(), framebufferWidth, framebufferHeight, renderScale,
                            worldScaleY, hotbarHidden);
    };
    hotbarForms.composeHighlight = [](std::vector<u32>& out, s32 menuIndex) {
        blendTitleHighlight(out.data(), framebufferWidth, framebufferHeight, renderScale, menuIndex);
    };
    hotbarForms.drawLayout = [](SDL_Renderer* renderer, SDL_Texture* texture, const TextureObject& frame,
                                const Letterbox& box) {
        drawHotbarSdl(renderer, texture, frame, box, renderScale, worldScaleY, hotbarHidden);
    };
    hotbarForms.drawHighlight = [](SDL_Renderer* renderer, s32 menuIndex, const Letterbox& box) {
        drawTitleHighlightSdl(renderer, box, renderScale, menuIndex);
    };
}
