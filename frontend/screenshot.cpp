#include "frontend/screenshot.h"

#include <cstdio>
#include <filesystem>

#include <SDL_opengl.h>
#include <stb_image_write.h>

#include "frontend/soft_presenter.h"
#include "gl/gl.h"

namespace {

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<u8>*>(context);
    const u8* bytes = static_cast<const u8*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// In GPU mode the frame lives in the presenter's framebuffer object, bound between presents:
// it is read back into the software framebuffer, whose row 0 is the top, so rows are reversed.
void readGpuFrame() {
    const s64 w = framebufferWidth, h = framebufferHeight;
    std::vector<u32> rows(framebuffer.size(), 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    for (s64 i = 0; i < h; ++i)
        std::copy(rows.begin() + (h - 1 - i) * w, rows.begin() + (h - i) * w, framebuffer.begin() + i * w);
}

}  // namespace

bool writePngFile(const std::string& path, const std::vector<u32>& pixels, s32 w, s32 h) {
    if (w < 1 || h < 1 || w > 0x1FFFFFFF || u64(pixels.size()) < u64(w) * u64(h)) return false;
    std::vector<u8> png;
    if (!stbi_write_png_to_func(appendBytes, &png, w, h, 4, pixels.data(), w * 4) || png.empty()) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    ok = std::fclose(file) == 0 && ok;
    // A short or failed write leaves no truncated picture behind (a device such as /dev/full
    // is not a picture and stays).
    std::error_code ec;
    if (!ok && std::filesystem::is_regular_file(path, ec)) std::filesystem::remove(path, ec);
    return ok;
}

bool saveScreenshotPng(const std::string& path) {
    ensureFramebufferSize();
    flushPendingQuad();
    if (gpuActive) readGpuFrame();
    const std::vector<u32>& pixels = composeSoftwareFrame();
    return writePngFile(path, pixels, framebufferWidth, framebufferHeight);
}
