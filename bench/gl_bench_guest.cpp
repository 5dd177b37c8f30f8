// The benchmark scenes laid out in guest memory and drawn through the guest-facing GL calls, as
// the game keeps and draws them; whichever back end is active draws them.
#include "gl_bench_guest.h"

#include <bit>

#include "gl/gl.h"
#include "host/dispatch.h"
#include "host/config.h"
#include "host/memory.h"
#include "host/registration.h"
#include "support/guest_env.h"

namespace glbench {

namespace {

// Guest memory for the scenes' arrays and pictures.
constexpr u32 kGuestData = 0x44000000;

// Guest arguments are u32 words, so floats such as glClearColor's pass as their raw bit pattern.
u32 bits(float f) { return std::bit_cast<u32>(f); }
// 16.16 fixed point for glColor4x: 1.0 gives 65536, 0.8 gives s32(52428.8) = 52428.
u32 fixed(float f) { return u32(s32(f * 65536.0f)); }

}  // namespace

// Must run before callGl, which looks handlers up by name once registerGL has registered them; the
// framebuffer is sized after its width and height are set.
void startGuestGl() {
    ensureGuestRuntime();
    registerGL();
    renderScale = 2.0f;
    nearestOnly = false;
    framebufferWidth = kWidth;
    framebufferHeight = kHeight;
    ensureFramebufferSize();
}

// The arguments are copied into a vector and dispatched by handler name.
void callGl(const char* name, std::initializer_list<u32> args) { callHandler(name, std::vector<u32>(args)); }

GuestScene prepareOurs(const Scene& scene) {
    // A fresh state and an empty texture table for each scene, so enables and textures of an
    // earlier scene do not carry over.
    glState = GlState{};
    glState.viewport = {0, 0, kWidth, kHeight};
    glState.scissorBox = {0, 0, kWidth, kHeight};
    textures.clear();
    u32 next = kGuestData;
    // Each call writes at next and advances by the size rounded up to 16 bytes (20 bytes advance
    // 32); every scene starts again at kGuestData, over the previous one's data.
    auto place = [&next](const void* data, size_t n) {
        const u32 at = next;
        guestWrite(at, data, n);
        next += u32((n + 15) & ~size_t(15));
        return at;
    };
    for (size_t i = 0; i < scene.textures.size(); ++i) {
        const Texture& t = scene.textures[i];
        // Four bytes per texel, since each texel is one uint32_t.
        const u32 pixels = place(t.rgba.data(), t.rgba.size() * 4);
        // Guest names are index + 1, so Scene::textures[0] is name 1; drawOurs binds d.texture +
        // 1, and name 1 for the 565 upload.
        callGl("glBindTexture", {glc::kTexture2D, u32(i + 1)});
        callGl("glTexImage2D", {glc::kTexture2D, 0, glc::kRgba, u32(t.width), u32(t.height), 0, glc::kRgba,
                                glc::kUnsignedByte, pixels});
    }
    GuestScene g;
    // Placed for every scene, whether or not it uploads.
    g.picture565 = place(framePicture565().data(), framePicture565().size());
    for (const Draw& d : scene.draws) {
        GuestScene::Arrays a;
        a.positions = place(d.positions.data(), d.positions.size() * 4);
        // Absent arrays keep address 0; drawOurs tests a.colors against 0 to choose between colour
        // array and current colour.
        if (!d.texCoords.empty()) a.texCoords = place(d.texCoords.data(), d.texCoords.size() * 4);
        if (!d.colors.empty()) a.colors = place(d.colors.data(), d.colors.size());
        g.arrays.push_back(a);
    }
    // Pixels to clip space, y down.
    const float ortho[16] = {2.0f / kWidth, 0, 0, 0, 0, -2.0f / kHeight, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    // Column-major pixels-to-clip: x = 800 gives 800 * 2 / 1600 - 1 = 0, and y = 0 gives +1, the
    // top.
    const u32 matrix = place(ortho, sizeof ortho);
    callGl("glMatrixMode", {glc::kProjection});
    callGl("glLoadMatrixf", {matrix});
    callGl("glMatrixMode", {glc::kModelview});
    callGl("glLoadIdentity", {});
    callGl("glClearColor", {bits(0.1f), bits(0.2f), bits(0.3f), bits(1)});
    return g;
}

void drawOurs(const Scene& scene, const GuestScene& g) {
    // No scissor change is needed here: prepareOurs set the scissor box to the whole framebuffer.
    if (scene.clear) callGl("glClear", {glc::kColorBufferBit});
    if (scene.upload565) {
        callGl("glBindTexture", {glc::kTexture2D, 1});
        callGl("glTexSubImage2D",
               {glc::kTexture2D, 0, 0, 0, 512, 256, glc::kRgb, glc::kUnsignedShort565, g.picture565});
    }
    for (size_t i = 0; i < scene.draws.size(); ++i) {
        const Draw& d = scene.draws[i];
        const GuestScene::Arrays& a = g.arrays[i];
        callGl("glEnableClientState", {glc::kVertexArray});
        callGl("glVertexPointer", {4, glc::kFloat, 0, a.positions});
        if (d.texture >= 0) {
            callGl("glEnable", {glc::kTexture2D});
            callGl("glBindTexture", {glc::kTexture2D, u32(d.texture + 1)});
            callGl("glTexParameteri",
                   {glc::kTexture2D, glc::kTextureMagFilter, d.bilinear ? glc::kLinear : glc::kNearest});
            callGl("glTexEnvx", {0x2300, glc::kTextureEnvMode, d.envMode});  // GL_TEXTURE_ENV
            callGl("glEnableClientState", {glc::kTextureCoordArray});
            callGl("glTexCoordPointer", {2, glc::kFloat, 0, a.texCoords});
        } else {
            callGl("glDisable", {glc::kTexture2D});
            callGl("glDisableClientState", {glc::kTextureCoordArray});
        }
        if (a.colors) {
            callGl("glEnableClientState", {glc::kColorArray});
            callGl("glColorPointer", {4, glc::kUnsignedByte, 0, a.colors});
        } else {
            callGl("glDisableClientState", {glc::kColorArray});
        }
        // Blend factors are sent every draw, also when blending is off.
        callGl(d.blend ? "glEnable" : "glDisable", {glc::kBlend});
        callGl("glBlendFunc", {d.blendSrc, d.blendDst});
        // The colour is sent every draw, also when a colour array supplies per-vertex colours.
        callGl("glColor4x", {fixed(d.color[0]), fixed(d.color[1]), fixed(d.color[2]), fixed(d.color[3])});
        // Same vertex count as the desktop side: four floats per vertex.
        callGl("glDrawArrays", {d.mode, 0, u32(d.positions.size() / 4)});
    }
    // The frame's pixels are wanted, as by the presenter: what waits to be drawn (the whole
    // scene) is drawn now.
    flushPendingQuad();
}

}  // namespace glbench
