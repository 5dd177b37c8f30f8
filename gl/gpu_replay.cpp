// The GPU back end's draws and clears: the guest's GL ES 1.x state lives in glState, not in the
// host context, so every replayed draw sets again each host state it depends on. Values the
// software rasteriser would not honour are mapped to what it does instead of being handed to the
// host as errors nobody reads, so that both back ends draw the same picture.
#include <SDL_opengl.h>

#include <algorithm>

#include "gl/gpu_backend.h"
#include "gl/internal.h"
#include "host/config.h"

u64 hostTextureUploads = 0;
s32 hostMaxTextureSize = 0;

namespace {

// Texture environments the software path knows; any other behaves as GL_MODULATE there.
GLint hostEnvMode(u32 mode) {
    switch (mode) {
    case glc::kReplace:
    case glc::kDecal:
    case glc::kAdd:
    case glc::kModulate: return GLint(mode);
    default: return GL_MODULATE;
    }
}

// Blend factors the software path knows; any other is GL_ONE there.
GLenum hostBlendFactor(u32 factor) {
    if (factor == glc::kZero || factor == glc::kOne) return factor;
    if (factor >= glc::kSrcColor && factor <= glc::kSrcAlphaSaturate) return factor;
    return GL_ONE;
}

// The scissor test as the software path applies it; a negative size gives an empty box.
void applyScissor() {
    if (!glState.scissorTest) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    const GlRect& s = glState.scissorBox;
    if (s.width < 0 || s.height < 0)
        glScissor(0, 0, 0, 0);
    else
        glScissor(s.x, s.y, s.width, s.height);
}

// The texture a draw samples: the bound object when texturing is on and its image exists, as
// texels (exactly width x height of them) or only in its host texture after a GPU copy.
TextureObject* drawTexture() {
    if (!glState.texture2D) return nullptr;
    auto it = textures.find(glState.boundTexture);
    if (it == textures.end()) return nullptr;
    TextureObject& tex = it->second;
    if (tex.width > hostMaxTextureSize || tex.height > hostMaxTextureSize) return nullptr;
    if (tex.gpuOnly) return tex.width > 0 && tex.height > 0 && tex.hostName != 0 ? &tex : nullptr;
    return tex.hasImage() ? &tex : nullptr;
}

// Binds the object's host texture, creating it and sending the image when it changed since the
// last upload, and sets its sampling state for this draw.
void bindMirroredTexture(TextureObject& tex) {
    glEnable(GL_TEXTURE_2D);
    if (tex.hostName == 0) {
        GLuint name = 0;
        glGenTextures(1, &name);
        tex.hostName = name;
        tex.dirty = true;
    }
    glBindTexture(GL_TEXTURE_2D, tex.hostName);
    if (tex.dirty && !tex.gpuOnly) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tex.width, tex.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     tex.pixels.data());
        tex.dirty = false;
        hostTextureUploads += 1;
    }
    const GLint filter = tex.magFilter == glc::kLinear && !nearestOnly ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, tex.wrapS == glc::kRepeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, tex.wrapT == glc::kRepeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, hostEnvMode(glState.texEnvMode));
}

void loadMatrices() {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(glState.projectionMatrix);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(glState.modelviewMatrix);
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(glState.textureMatrix);
    glMatrixMode(GL_MODELVIEW);
}

// A fetched array holds one element per vertex, or one element shared by all when the guest's
// array provides no component (fetchClientArray keeps the defaults once).
bool sharedElement(const std::vector<float>& values, s64 n) { return values.size() == 4 && n != 1; }

}  // namespace

void replayDrawOnGpu(u32 mode, s32 first, s32 count, const std::vector<u32>* list) {
    if (mode > glc::kTriangleFan) {
        reportUnsupported("draw mode " + std::to_string(mode));
        return;
    }
    s32 base = 0;
    s64 n = 0;
    if (!drawnVertexRange(first, count, list, base, n)) return;
    const GlRect& v = glState.viewport;
    if (v.width < 0 || v.height < 0) {
        reportUnsupported("draw with a negative viewport size");
        return;
    }
    const std::vector<float> positions = fetchClientArray(glState.vertexArray, base, n, false);
    // Without position components every vertex is the same point: the software path draws
    // nothing for such a draw, and nothing is replayed.
    if (sharedElement(positions, n)) {
        renderStats.triangles += u64(std::max(count, 2) - 2);
        return;
    }
    std::vector<float> colors;
    if (glState.colorArray.enabled) colors = fetchClientArray(glState.colorArray, base, n, true);
    TextureObject* tex = drawTexture();
    std::vector<float> texCoords;
    if (tex && glState.texCoordArray.enabled) texCoords = fetchClientArray(glState.texCoordArray, base, n, false);

    glViewport(v.x, v.y, v.width, v.height);
    applyScissor();
    loadMatrices();
    if (glState.blendEnabled) {
        glEnable(GL_BLEND);
        glBlendFunc(hostBlendFactor(glState.blendSrc), hostBlendFactor(glState.blendDst));
    } else {
        glDisable(GL_BLEND);
    }

    if (!tex) {
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    } else {
        bindMirroredTexture(*tex);
        if (!texCoords.empty() && !sharedElement(texCoords, n)) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(4, GL_FLOAT, 0, texCoords.data());
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            if (texCoords.empty())
                glTexCoord2f(0, 0);
            else
                glTexCoord4fv(texCoords.data());
        }
    }

    if (!colors.empty() && !sharedElement(colors, n)) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, 0, colors.data());
    } else {
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4fv(colors.empty() ? glState.currentColor : colors.data());
    }

    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(4, GL_FLOAT, 0, positions.data());
    if (mode == glc::kLines || mode == glc::kLineLoop || mode == glc::kLineStrip)
        glLineWidth(std::max(renderScale, 1.0f));

    if (!list) {
        glDrawArrays(mode, 0, count);
    } else {
        std::vector<GLuint> indices(list->size());
        for (size_t i = 0; i < list->size(); ++i) indices[i] = GLuint(s64(s32((*list)[i])) - base);
        glDrawElements(mode, GLsizei(indices.size()), GL_UNSIGNED_INT, indices.data());
    }
    renderStats.triangles += u64(std::max(count, 2) - 2);
}

void clearOnGpu() {
    // The viewport never limits a clear; an unusable one is simply not handed to the host.
    const GlRect& v = glState.viewport;
    if (v.width >= 0 && v.height >= 0) glViewport(v.x, v.y, v.width, v.height);
    applyScissor();
    const float* c = glState.clearColor;
    // The same bytes the software clear writes: clamped, NaN as 0.
    glClearColor(colorByte(c[0]) / 255.0f, colorByte(c[1]) / 255.0f, colorByte(c[2]) / 255.0f,
                 colorByte(c[3]) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void deleteHostTexture(u32 hostName) {
    const GLuint name = hostName;
    glDeleteTextures(1, &name);
}

void readGpuFrameIntoFramebuffer() {
    ensureFramebufferSize();
    const s64 w = framebufferWidth, h = framebufferHeight;
    if (w <= 0 || h <= 0) return;
    std::vector<u32> rows(size_t(w * h), 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // OpenGL hands the bottom row first.
    for (s64 i = 0; i < h; ++i)
        std::copy_n(rows.begin() + (h - 1 - i) * w, w, framebuffer.begin() + i * w);
}
