// The OpenGL ES entry points the game imports, by guest name. glCopyTexImage2D and
// glCopyTexSubImage2D join this table with the framebuffer copies.
#include "gl/handlers.h"
#include "host/adapter.h"
#include "host/registration.h"

// Hands the whole table of OpenGL ES handlers to registerHandlers in one call. Each entry pairs
// the exact symbol name the guest imports with adapt instantiated on the gles function of that
// name. The fixed-point x forms and the float forms are separate entries, so each guest spelling
// reaches its own handler. registerGL only fills the table and keeps no state of its own.
void registerGL() {
    using namespace gles;
    // The string key is what the guest looks up, and the template argument picks the handler. A
    // new entry therefore needs a gles function with a matching signature, and the key must be
    // spelled exactly as the guest imports it.
    registerHandlers({
        {"glClearColor", adapt<glClearColor>()},
        {"glClearColorx", adapt<glClearColorx>()},
        {"glClear", adapt<glClear>()},
        {"glViewport", adapt<glViewport>()},
        {"glScissor", adapt<glScissor>()},
        {"glEnable", adapt<glEnable>()},
        {"glDisable", adapt<glDisable>()},
        {"glIsEnabled", adapt<glIsEnabled>()},
        {"glEnableClientState", adapt<glEnableClientState>()},
        {"glDisableClientState", adapt<glDisableClientState>()},
        {"glActiveTexture", adapt<glActiveTexture>()},
        {"glClientActiveTexture", adapt<glClientActiveTexture>()},
        {"glBlendFunc", adapt<glBlendFunc>()},
        {"glColor4x", adapt<glColor4x>()},
        {"glMatrixMode", adapt<glMatrixMode>()},
        {"glLoadIdentity", adapt<glLoadIdentity>()},
        {"glLoadMatrixf", adapt<glLoadMatrixf>()},
        {"glLoadMatrixx", adapt<glLoadMatrixx>()},
        {"glVertexPointer", adapt<glVertexPointer>()},
        {"glColorPointer", adapt<glColorPointer>()},
        {"glTexCoordPointer", adapt<glTexCoordPointer>()},
        {"glNormalPointer", adapt<glNormalPointer>()},
        {"glDrawArrays", adapt<glDrawArrays>()},
        {"glDrawElements", adapt<glDrawElements>()},
        {"glGenTextures", adapt<glGenTextures>()},
        {"glDeleteTextures", adapt<glDeleteTextures>()},
        {"glBindTexture", adapt<glBindTexture>()},
        {"glTexImage2D", adapt<glTexImage2D>()},
        {"glTexSubImage2D", adapt<glTexSubImage2D>()},
        {"glCompressedTexImage2D", adapt<glCompressedTexImage2D>()},
        {"glTexParameteri", adapt<glTexParameteri>()},
        {"glTexParameterx", adapt<glTexParameterx>()},
        {"glTexParameterf", adapt<glTexParameterf>()},
        {"glTexEnvf", adapt<glTexEnvf>()},
        {"glTexEnvx", adapt<glTexEnvx>()},
        {"glTexEnvxv", adapt<glTexEnvxv>()},
        {"glGetIntegerv", adapt<glGetIntegerv>()},
        {"glGetFixedv", adapt<glGetFixedv>()},
        {"glGetPointerv", adapt<glGetPointerv>()},
        {"glGetError", adapt<glGetError>()},
        {"glLightxv", adapt<glLightxv>()},
        {"glFinish", adapt<glFinish>()},
        {"glDepthMask", adapt<glDepthMask>()},
        {"glLineWidthx", adapt<glLineWidthx>()},
        {"glPointSizex", adapt<glPointSizex>()},
    });
}
