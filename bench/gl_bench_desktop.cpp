// Desktop OpenGL 1.x drawing of the benchmark scenes, with the same state the host's
// rasteriser gets: orthographic pixels, client arrays, texture environment, blend factors.
#include "gl_bench_desktop.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace glbench;

namespace {

// Null until initDesktopGl creates them; shutdownDesktopGl releases only the ones that are set, so
// it can follow a failed init.
SDL_Window* window = nullptr;
SDL_GLContext context = nullptr;
// GL texture names of the current scene, names[i] holding Scene::textures[i]; a Draw's texture
// index selects names[index] in drawDesktopScene.
std::vector<GLuint> names;

}  // namespace

bool initDesktopGl(int threads) {
    // llvmpipe reads its thread count when the context is created.
    setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    // A 2.1 context, which still has the fixed-function calls used here (glOrtho, client arrays,
    // texture environment).
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window = SDL_CreateWindow("bench_gl", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    if (!window) return false;
    context = SDL_GL_CreateContext(window);
    if (!context) return false;
    SDL_GL_SetSwapInterval(0);
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Top 0 and bottom kHeight give pixel coordinates with y down, as Scene positions are given:
    // vertex (0, 0) lands in the top-left corner.
    glOrtho(0, kWidth, kHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_DITHER);
    // The same clear colour prepareOurs gives the guest side, so both renderers clear to the same
    // value.
    glClearColor(0.1f, 0.2f, 0.3f, 1);
    return true;
}

std::string desktopRendererName() {
    const GLubyte* r = glGetString(GL_RENDERER);
    // glGetString can return null, for example with no current context; "?" stands in then.
    return r ? reinterpret_cast<const char*>(r) : "?";
}

void prepareDesktopScene(const Scene& scene) {
    // Only one scene's textures live at a time; on the first call names is empty and nothing is
    // deleted.
    if (!names.empty()) glDeleteTextures(GLsizei(names.size()), names.data());
    names.assign(scene.textures.size(), 0);
    glGenTextures(GLsizei(names.size()), names.data());
    for (size_t i = 0; i < scene.textures.size(); ++i) {
        const Texture& t = scene.textures[i];
        glBindTexture(GL_TEXTURE_2D, names[i]);
        // Texture rows are whole 4-byte texels, so alignment 1 changes nothing for them;
        // drawDesktopScene sets 4 again for the 565 rows.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // rgba() puts R in the low byte, which GL_UNSIGNED_BYTE reads first on a little-endian
        // host.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.rgba.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    // Waits for the uploads so they are not counted in the first timed draw.
    glFinish();
}

void drawDesktopScene(const Scene& scene) {
    if (scene.clear) {
        // glClear honours the scissor test, so it is switched off to clear the whole window.
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    if (scene.upload565) {
        glBindTexture(GL_TEXTURE_2D, names[0]);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // Needs a scene with at least one texture: names[0] is the 512x256 frame picture, and the
        // 565 rows of 1024 bytes meet alignment 4.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 512, 256, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, framePicture565().data());
    }
    for (const Draw& d : scene.draws) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(4, GL_FLOAT, 0, d.positions.data());
        if (d.texture >= 0) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, names[size_t(d.texture)]);
            // Both filters are set because the default minifying filter uses mipmaps, and with
            // only level 0 uploaded the texture would be incomplete; they are set per draw because
            // draws sharing a texture can differ in filtering.
            const GLint filter = d.bilinear ? GL_LINEAR : GL_NEAREST;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(d.envMode));
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, 0, d.texCoords.data());
        } else {
            glDisable(GL_TEXTURE_2D);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        if (!d.colors.empty()) {
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(4, GL_UNSIGNED_BYTE, 0, d.colors.data());
        } else {
            glDisableClientState(GL_COLOR_ARRAY);
            // Without a colour array the current colour comes from d.color, e.g. 0.8 grey for the
            // MODULATE quads.
            glColor4f(d.color[0], d.color[1], d.color[2], d.color[3]);
        }
        if (d.blend) {
            glEnable(GL_BLEND);
            glBlendFunc(d.blendSrc, d.blendDst);
        } else {
            glDisable(GL_BLEND);
        }
        // Four floats per vertex: the full-screen strip's 16 floats give 4 vertices.
        glDrawArrays(d.mode, 0, GLsizei(d.positions.size() / 4));
    }
    // Waits for rendering, so the timed interval covers the drawing and not only the queuing.
    glFinish();
}

void shutdownDesktopGl() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
}
