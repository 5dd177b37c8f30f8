// Framebuffer copies in GPU mode: the picture exists only in the presenter's FBO, so the copy is
// made there, into the bound object's host texture, which then holds the object's image alone.
// The rectangle is clipped to the FBO and to the texture before the host sees it, so the host is
// never asked for texels it would leave undefined or for a call it would refuse.
#include <SDL_opengl.h>

#include <algorithm>
#include <string>

#include "gl/gpu_backend.h"
#include "gl/internal.h"
#include "host/config.h"

namespace {

// The largest copy the software path accepts, within what the host can hold.
bool copySizeAccepted(const char* call, s32 w, s32 h) {
    const s32 limitW = std::min(std::max(kMaxTextureSize, framebufferWidth), hostMaxTextureSize);
    const s32 limitH = std::min(std::max(kMaxTextureSize, framebufferHeight), hostMaxTextureSize);
    if (w < 0 || h < 0) {
        reportUnsupported(std::string(call) + " with a negative size");
        return false;
    }
    if (w > limitW || h > limitH) {
        reportUnsupported(std::string(call) + " larger than the texture limit");
        return false;
    }
    return true;
}

// Copies the overlap of the FBO rectangle (x, y, w, h) with the FBO into the bound host texture
// at (dx, dy) for the rectangle's corner, inside a texture of texW x texH.
void copyOverlap(s64 dx, s64 dy, s64 x, s64 y, s64 w, s64 h, s64 texW, s64 texH) {
    const CopySpan cols = clipCopySpan(dx, x, w, texW, framebufferWidth);
    const CopySpan rows = clipCopySpan(dy, y, h, texH, framebufferHeight);
    if (cols.size == 0 || rows.size == 0) return;
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, GLint(cols.dst), GLint(rows.dst), GLint(cols.src), GLint(rows.src),
                        GLsizei(cols.size), GLsizei(rows.size));
}

}  // namespace

void copyFramebufferToTextureGpu(bool sub, s32 xoffset, s32 yoffset, s32 x, s32 y, s32 width, s32 height) {
    const char* call = sub ? "glCopyTexSubImage2D" : "glCopyTexImage2D";
    const s32 X = scaleToHost(x), Y = scaleToHost(y), W = scaleToHost(width), H = scaleToHost(height);
    if (!copySizeAccepted(call, W, H)) return;

    TextureObject& tex = textures[glState.boundTexture];
    if (tex.hostName == 0) {
        GLuint name = 0;
        glGenTextures(1, &name);
        tex.hostName = name;
    }
    glBindTexture(GL_TEXTURE_2D, tex.hostName);

    if (!sub) {
        // The texture is defined whole, transparent black, before the part inside the FBO is
        // copied: the recorded size is always the host texture's, and no texel is left undefined.
        const std::vector<u32> zeros(size_t(W) * size_t(H), 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());
        copyOverlap(0, 0, X, Y, W, H, W, H);
        tex.dirty = false;
        tex.gpuOnly = true;
        tex.width = W;
        tex.height = H;
        std::vector<u32>().swap(tex.pixels);
        const GLint filter = tex.magFilter == glc::kLinear && !nearestOnly ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        return;
    }
    if (!tex.gpuOnly) {
        // The guest's texels live in host memory; a GPU picture cannot be merged into them here.
        reportUnsupported("glCopyTexSubImage2D into a CPU texture");
        return;
    }
    copyOverlap(scaleToHost(xoffset), scaleToHost(yoffset), X, Y, W, H, tex.width, tex.height);
}
