// The texture environment, the state queries the game makes, and the calls accepted without
// effect.
#include <cmath>

#include "gl/handlers.h"
#include "gl/internal.h"
#include "host/config.h"
#include "host/memory.h"

namespace {

// A host-pixel viewport value back in guest units.
s32 toGuestUnits(s32 v) { return roundToInt32(float(v) / renderScale); }

}  // namespace

namespace gles {

// Only the texture environment mode is kept; the target is ignored and the float carrying the
// mode's enum value is converted to an integer.
void glTexEnvf(u32, u32 pname, float param) {
    if (pname == glc::kTextureEnvMode)
        glState.texEnvMode = u32(truncToInt32(param));
    else
        reportUnsupported("glTexEnvf pname");
}

// Enum values arrive unscaled in the fixed-point call.
void glTexEnvx(u32, u32 pname, s32 param) {
    if (pname == glc::kTextureEnvMode)
        glState.texEnvMode = u32(param);
    else
        reportUnsupported("glTexEnvx pname 0x" + hexDigits(pname));
}

// params is a guest address: the mode is read from guest memory there, the environment colour is
// accepted and dropped, and any other name is reported.
void glTexEnvxv(u32, u32 pname, u32 params) {
    if (pname == glc::kTextureEnvMode)
        glState.texEnvMode = guestRead32(params);
    else if (pname != glc::kTextureEnvColor)
        reportUnsupported("glTexEnvxv pname");
}

// Results go to guest memory at params. The viewport is held in host pixels and divided back by
// renderScale, so at a scale of 2 a stored width of 640 reads as 320.
void glGetIntegerv(u32 pname, u32 params) {
    switch (pname) {
    case glc::kViewport:
        guestWrite32(params, u32(toGuestUnits(glState.viewport.x)));
        guestWrite32(params + 4, u32(toGuestUnits(glState.viewport.y)));
        guestWrite32(params + 8, u32(toGuestUnits(glState.viewport.width)));
        guestWrite32(params + 12, u32(toGuestUnits(glState.viewport.height)));
        break;
    case glc::kTextureBinding2D: guestWrite32(params, glState.boundTexture); break;
    case glc::kMaxTextureSizeQuery: guestWrite32(params, u32(kMaxTextureSize)); break;
    default:
        // The first word is still written, so the guest reads zero rather than stale memory.
        reportUnsupported("glGetIntegerv 0x" + hexDigits(pname));
        guestWrite32(params, 0);
    }
}

void glGetFixedv(u32, u32 params) {
    reportUnsupported("glGetFixedv");
    guestWrite32(params, 0);
}

void glGetPointerv(u32, u32 params) {
    reportUnsupported("glGetPointerv");
    guestWrite32(params, 0);
}

// Never reports an error, even after a call was reported unsupported.
u32 glGetError() { return 0; }
void glLightxv(u32, u32, u32) { reportUnsupported("glLightxv"); }
void glFinish() {}
void glDepthMask(u32) {}
void glLineWidthx(s32) {}
void glPointSizex(s32) {}

}  // namespace gles
