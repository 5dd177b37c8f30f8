#include "frontend/screenshot.h"

#include <stb_image_write.h>

#include "frontend/soft_presenter.h"
#include "gl/gl.h"
#include "gl/gpu_backend.h"
#include "platform/files.h"

namespace {

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<u8>*>(context);
    const u8* bytes = static_cast<const u8*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// The PNG file's bytes; empty when the pixels cannot be encoded.
std::vector<u8> encodePng(const std::vector<u32>& pixels, s32 w, s32 h) {
    std::vector<u8> png;
    if (w < 1 || h < 1 || w > 0x1FFFFFFF || u64(pixels.size()) < u64(w) * u64(h)) return png;
    if (!stbi_write_png_to_func(appendBytes, &png, w, h, 4, pixels.data(), w * 4)) png.clear();
    return png;
}

}  // namespace

std::vector<u8> encodeScreenshotPng() {
    ensureFramebufferSize();
    flushPendingQuad();
    // In GPU mode the frame lives in the presenter's framebuffer object, bound between presents.
    if (gpuActive) readGpuFrameIntoFramebuffer();
    return encodePng(composeSoftwareFrame(), framebufferWidth, framebufferHeight);
}

bool writePngFile(const std::string& path, const std::vector<u32>& pixels, s32 w, s32 h) {
    const std::vector<u8> png = encodePng(pixels, w, h);
    // Never a truncated picture, even from a run killed part way; a device such as /dev/full
    // is not a picture and is neither written nor replaced.
    return !png.empty() && writeFileReplacing(path, png.data(), png.size()) == FileWrite::Written;
}

bool saveScreenshotPng(const std::string& path) {
    const std::vector<u8> png = encodeScreenshotPng();
    return !png.empty() && writeFileReplacing(path, png.data(), png.size()) == FileWrite::Written;
}
