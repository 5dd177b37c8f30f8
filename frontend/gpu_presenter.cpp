#include "frontend/gpu_presenter.h"

#include <SDL_opengl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/hotbar.h"
#include "gl/gpu_backend.h"
#include "host/config.h"
#include "host/frame_driver.h"
#include "platform/files.h"

SDL_Window* gpuWindow = nullptr;
SDL_GLContext gpuContext = nullptr;
u32 fbo = 0;
u32 fboTexture = 0;
s32 winshotFrames = 0;
bool winshotDone = false;
GpuPresenterSeams gpuPresenterSeams;

namespace {

constexpr GLenum kFramebuffer = 0x8D40;
constexpr GLenum kColorAttachment0 = 0x8CE0;
constexpr GLenum kFramebufferComplete = 0x8CD5;
// The field-play frame the window capture shows.
constexpr s32 kWinshotFrame = 90;

// The framebuffer-object entry points, looked up at set-up.
using GenFramebuffersFn = void(APIENTRY*)(GLsizei, GLuint*);
using BindFramebufferFn = void(APIENTRY*)(GLenum, GLuint);
using FramebufferTexture2DFn = void(APIENTRY*)(GLenum, GLenum, GLenum, GLuint, GLint);
using CheckFramebufferStatusFn = GLenum(APIENTRY*)(GLenum);
using DeleteFramebuffersFn = void(APIENTRY*)(GLsizei, const GLuint*);
GenFramebuffersFn genFramebuffers = nullptr;
BindFramebufferFn bindFramebuffer = nullptr;
FramebufferTexture2DFn framebufferTexture2D = nullptr;
CheckFramebufferStatusFn checkFramebufferStatus = nullptr;
DeleteFramebuffersFn deleteFramebuffers = nullptr;

GLuint overlayGlTexture = 0;
s32 overlayGlId = -1;
s32 overlayGlWidth = 0;
s32 overlayGlHeight = 0;

const GLubyte* glString(GLenum name) {
    return gpuPresenterSeams.getString ? gpuPresenterSeams.getString(name) : glGetString(name);
}

const char* glText(GLenum name) {
    const GLubyte* text = glString(name);
    return text ? reinterpret_cast<const char*>(text) : "?";
}

// A non-null entry point proves nothing (some drivers answer any name): the context itself must
// offer framebuffer objects, as OpenGL 3.0 or the ARB extension.
bool contextHasFramebufferObjects() {
    const GLubyte* version = glString(GL_VERSION);
    if (version && std::atoi(reinterpret_cast<const char*>(version)) >= 3) return true;
    const GLubyte* list = glString(GL_EXTENSIONS);
    if (!list) return false;
    const std::string extensions = " " + std::string(reinterpret_cast<const char*>(list)) + " ";
    return extensions.find(" GL_ARB_framebuffer_object ") != std::string::npos;
}

bool loadFramebufferEntryPoints() {
    genFramebuffers = reinterpret_cast<GenFramebuffersFn>(SDL_GL_GetProcAddress("glGenFramebuffers"));
    bindFramebuffer = reinterpret_cast<BindFramebufferFn>(SDL_GL_GetProcAddress("glBindFramebuffer"));
    framebufferTexture2D = reinterpret_cast<FramebufferTexture2DFn>(SDL_GL_GetProcAddress("glFramebufferTexture2D"));
    checkFramebufferStatus =
        reinterpret_cast<CheckFramebufferStatusFn>(SDL_GL_GetProcAddress("glCheckFramebufferStatus"));
    deleteFramebuffers = reinterpret_cast<DeleteFramebuffersFn>(SDL_GL_GetProcAddress("glDeleteFramebuffers"));
    return genFramebuffers && bindFramebuffer && framebufferTexture2D && checkFramebufferStatus &&
           deleteFramebuffers && contextHasFramebufferObjects();
}

// The first pending GL error, after draining all of them; GL_NO_ERROR when none.
GLenum takeGlError() {
    GLenum first = GL_NO_ERROR;
    // Bounded: a lost context may report errors for ever.
    for (int i = 0; i < 32; ++i) {
        const GLenum e = glGetError();
        if (e == GL_NO_ERROR) break;
        if (first == GL_NO_ERROR) first = e;
    }
    return first;
}

void releaseContext() {
    if (gpuContext) SDL_GL_DeleteContext(gpuContext);
    gpuContext = nullptr;
    hostMaxTextureSize = 0;
}

void releaseFramebuffer() {
    if (bindFramebuffer) bindFramebuffer(kFramebuffer, 0);
    if (fbo != 0 && deleteFramebuffers) {
        const GLuint name = fbo;
        deleteFramebuffers(1, &name);
    }
    if (fboTexture != 0) {
        const GLuint name = fboTexture;
        glDeleteTextures(1, &name);
    }
    fbo = fboTexture = 0;
}

GLint presentFilter() { return nearestOnly ? GL_NEAREST : GL_LINEAR; }

// A textured quad in window pixels: corners left-bottom, right-bottom, right-top, left-top with
// texture t running from tBottom to tTop.
void texturedQuad(float left, float bottom, float right, float top, float tBottom, float tTop) {
    glBegin(GL_QUADS);
    glTexCoord2f(0, tBottom);
    glVertex2f(left, bottom);
    glTexCoord2f(1, tBottom);
    glVertex2f(right, bottom);
    glTexCoord2f(1, tTop);
    glVertex2f(right, top);
    glTexCoord2f(0, tTop);
    glVertex2f(left, top);
    glEnd();
}

// The game's frame texture as this presenter samples it: the first 512x256 object, in name
// order, that has a host texture (its image may live only there, after a GPU copy).
TextureObject* hostFrameTexture() {
    for (auto& [name, tex] : textures)
        if (tex.width == hotbar::kFrameTextureWidth && tex.height == hotbar::kFrameTextureHeight && tex.hostName != 0)
            return &tex;
    return nullptr;
}

void drawOverlay(const OverlayImage& overlay, const Letterbox& box) {
    // Only a picture that holds all its pixels, and fits a host texture, is shown.
    if (overlay.height <= 0 || overlay.width > hostMaxTextureSize || overlay.height > hostMaxTextureSize) return;
    if (overlay.pixels.size() != size_t(overlay.width) * size_t(overlay.height)) return;
    if (overlayGlTexture == 0) glGenTextures(1, &overlayGlTexture);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, overlayGlTexture);
    // The id names the picture's content; a new size is a new picture even under the same id.
    if (overlay.id != overlayGlId || overlay.width != overlayGlWidth || overlay.height != overlayGlHeight) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, overlay.width, overlay.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     overlay.pixels.data());
        overlayGlId = overlay.id;
        overlayGlWidth = overlay.width;
        overlayGlHeight = overlay.height;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 1);
    const float c = box.scale;
    const float left = float(overlay.x) * c + box.offsetX;
    const float right = left + float(overlay.width) * c;
    const float top = (float(framebufferHeight) - float(overlay.y)) * c + box.offsetY;
    const float bottom = top - float(overlay.height) * c;
    // The picture's row 0 is its top row.
    texturedQuad(left, bottom, right, top, 1, 0);
}

void captureWindow(int dw, int dh) {
    const char* path = std::getenv("VQ_WINSHOT");
    const s64 w = dw, h = dh;
    std::vector<u8> bgra;
    // Far larger than any window: the reading is not even attempted.
    if (u64(w) * u64(h) * 4 <= 0xFFFFFFFFu - 54) {
        bgra.assign(size_t(w * h * 4), 0);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, dw, dh, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
    }
    writeWindowCapture(path, w, h, bgra);
}

}  // namespace

bool writeWindowCapture(const std::string& path, s64 width, s64 height, const std::vector<u8>& bgra) {
    const u64 pixelBytes = u64(width) * u64(height) * 4;
    const u64 fileSize = 54 + pixelBytes;
    if (width <= 0 || height <= 0 || fileSize > 0xFFFFFFFFu || bgra.size() != pixelBytes) {
        std::fprintf(stderr, "[gpu] window capture %lldx%lld too large for a BMP file\n",
                     static_cast<long long>(width), static_cast<long long>(height));
        return false;
    }
    std::vector<u8> file(54);
    file.reserve(54 + bgra.size());
    u8* header = file.data();
    auto put16 = [&](size_t at, u32 v) {
        header[at] = u8(v);
        header[at + 1] = u8(v >> 8);
    };
    auto put32 = [&](size_t at, u32 v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    header[0] = 'B';
    header[1] = 'M';
    put32(2, u32(fileSize));
    put32(10, 54);
    put32(14, 40);
    put32(18, u32(width));
    put32(22, u32(height));
    put16(26, 1);
    put16(28, 32);
    file.insert(file.end(), bgra.begin(), bgra.end());
    // A cut-off picture is worse than none: the file appears whole or not at all.
    // Every way it can fail (no such folder, a folder or a device at the name, no permission, a
    // full disk) is told: the capture is taken once per run.
    const FileWrite written = writeFileReplacing(path, file.data(), file.size());
    if (written != FileWrite::Written) std::fprintf(stderr, "[gpu] window capture not written: %s\n", path.c_str());
    return written == FileWrite::Written;
}

bool initGpuPresenter(SDL_Window* window) {
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    gpuContext = gpuPresenterSeams.createContext ? gpuPresenterSeams.createContext(window)
                                                 : SDL_GL_CreateContext(window);
    if (!gpuContext) {
        std::fprintf(stderr, "[gpu] no OpenGL context: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_SetSwapInterval(1);

    if (!loadFramebufferEntryPoints()) {
        std::fprintf(stderr, "[gpu] framebuffer objects not available\n");
        releaseContext();
        return false;
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    hostMaxTextureSize = maxSize;
    if (framebufferWidth < 1 || framebufferHeight < 1 || framebufferWidth > maxSize || framebufferHeight > maxSize) {
        std::fprintf(stderr, "[gpu] %dx%d framebuffer not supported\n", framebufferWidth, framebufferHeight);
        releaseContext();
        return false;
    }

    GLuint texture = 0;
    glGenTextures(1, &texture);
    fboTexture = texture;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, framebufferWidth, framebufferHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, presentFilter());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, presentFilter());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    GLuint name = 0;
    genFramebuffers(1, &name);
    fbo = name;
    bindFramebuffer(kFramebuffer, fbo);
    framebufferTexture2D(kFramebuffer, kColorAttachment0, GL_TEXTURE_2D, fboTexture, 0);
    const u32 status =
        gpuPresenterSeams.framebufferStatus ? gpuPresenterSeams.framebufferStatus() : checkFramebufferStatus(kFramebuffer);
    if (status != kFramebufferComplete) {
        std::fprintf(stderr, "[gpu] %dx%d framebuffer not supported\n", framebufferWidth, framebufferHeight);
        releaseFramebuffer();
        releaseContext();
        return false;
    }

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_DITHER);
    glClearColor(0, 0, 0, 1);
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT);

    // Everything above must have worked: a presenter that draws into a broken FBO shows nothing.
    if (gpuPresenterSeams.beforeSetupErrorCheck) gpuPresenterSeams.beforeSetupErrorCheck();
    if (const GLenum error = takeGlError(); error != GL_NO_ERROR) {
        std::fprintf(stderr, "[gpu] OpenGL error 0x%x during set-up\n", error);
        releaseFramebuffer();
        releaseContext();
        return false;
    }

    std::fprintf(stderr, "[gpu] OpenGL renderer: %s (%s)\n", glText(GL_RENDERER), glText(GL_VERSION));
    gpuWindow = window;
    gpuActive = true;
    return true;
}

void presentGpu(s32 menuIndex, const OverlayImage* overlay) {
    int dw = 0, dh = 0;
    if (gpuPresenterSeams.drawableSize)
        gpuPresenterSeams.drawableSize(gpuWindow, &dw, &dh);
    else
        SDL_GL_GetDrawableSize(gpuWindow, &dw, &dh);
    // A minimised window: nothing to draw into, and the FBO stays bound for the game.
    if (dw < 1 || dh < 1) return;

    bindFramebuffer(kFramebuffer, 0);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, dw, dh);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    if (const auto box = fitLetterbox(dw, dh, framebufferWidth, framebufferHeight)) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, dw, 0, dh, -1, 1);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();

        glDisable(GL_BLEND);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, fboTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, presentFilter());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, presentFilter());
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glColor4f(1, 1, 1, 1);

        TextureObject* frameTexture = hotbarHud && inGameplay ? hostFrameTexture() : nullptr;
        if (frameTexture) {
            drawHotbarGl(*frameTexture, *box, renderScale, worldScaleY, hotbarHidden, nearestOnly);
            glColor4f(1, 1, 1, 1);
        } else {
            const float c = box->scale;
            // The FBO's row 0 is the bottom of the picture.
            texturedQuad(box->offsetX, box->offsetY, box->offsetX + float(framebufferWidth) * c,
                         box->offsetY + float(framebufferHeight) * c, 0, 1);
        }
        if (menuIndex >= 0 && menuIndex <= 2) drawTitleHighlightGl(*box, renderScale, menuIndex);
        if (overlay && overlay->width > 0) drawOverlay(*overlay, *box);
    }

    if (std::getenv("VQ_WINSHOT") && !winshotDone && inGameplay) {
        winshotFrames += 1;
        if (winshotFrames >= kWinshotFrame) {
            winshotDone = true;
            captureWindow(dw, dh);
        }
    }
    if (gpuPresenterSeams.beforeSwap) gpuPresenterSeams.beforeSwap(dw, dh);
    SDL_GL_SwapWindow(gpuWindow);
    bindFramebuffer(kFramebuffer, fbo);
}

void shutdownGpuPresenter() {
    if (!gpuContext) return;
    if (overlayGlTexture != 0) glDeleteTextures(1, &overlayGlTexture);
    overlayGlTexture = 0;
    overlayGlId = -1;
    overlayGlWidth = overlayGlHeight = 0;
    releaseFramebuffer();
    releaseContext();
    // Host textures went with the context: the objects mirror again into the next one.
    for (auto& [name, tex] : textures) {
        tex.hostName = 0;
        tex.dirty = true;
    }
    gpuWindow = nullptr;
    gpuActive = false;
}
