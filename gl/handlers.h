#pragma once
// The guest's OpenGL ES entry points as typed host handlers; gl/register.cpp enters them under
// their guest names. GLfloat arguments arrive as float bit patterns, GLfixed ones as 16.16 words.
#include "host/types.h"

namespace gles {

// State (gl/state.cpp).
void glClearColor(float r, float g, float b, float a);
void glClearColorx(s32 r, s32 g, s32 b, s32 a);
void glViewport(s32 x, s32 y, s32 width, s32 height);
void glScissor(s32 x, s32 y, s32 width, s32 height);
void glEnable(u32 cap);
void glDisable(u32 cap);
u32 glIsEnabled(u32 cap);
void glEnableClientState(u32 array);
void glDisableClientState(u32 array);
void glActiveTexture(u32 unit);
void glClientActiveTexture(u32 unit);
void glBlendFunc(u32 sfactor, u32 dfactor);
void glColor4x(s32 r, s32 g, s32 b, s32 a);
void glMatrixMode(u32 mode);
void glLoadIdentity();
void glLoadMatrixf(u32 pointer);
void glLoadMatrixx(u32 pointer);
void glVertexPointer(s32 size, u32 type, s32 stride, u32 pointer);
void glColorPointer(s32 size, u32 type, s32 stride, u32 pointer);
void glTexCoordPointer(s32 size, u32 type, s32 stride, u32 pointer);
void glNormalPointer(u32 type, s32 stride, u32 pointer);

// Clear (gl/clear_lines.cpp) and draws (gl/pipeline.cpp).
void glClear(u32 mask);
void glDrawArrays(u32 mode, s32 first, s32 count);
void glDrawElements(u32 mode, s32 count, u32 type, u32 indices);

// Textures (gl/textures.cpp).
void glGenTextures(u32 n, u32 names);
void glDeleteTextures(u32 n, u32 names);
void glBindTexture(u32 target, u32 texture);
void glTexImage2D(u32 target, s32 level, s32 internalformat, s32 width, s32 height, s32 border, u32 format,
                  u32 type, u32 pixels);
void glTexSubImage2D(u32 target, s32 level, s32 xoffset, s32 yoffset, s32 width, s32 height, u32 format, u32 type,
                     u32 pixels);
void glCompressedTexImage2D(u32 target, s32 level, u32 internalformat, s32 width, s32 height);
void glTexParameteri(u32 target, u32 pname, s32 param);
void glTexParameterx(u32 target, u32 pname, s32 param);
void glTexParameterf(u32 target, u32 pname, float param);

// Framebuffer copies into the bound texture (gl/copies.cpp).
void glCopyTexImage2D(u32 target, s32 level, u32 internalformat, s32 x, s32 y, s32 width, s32 height, s32 border);
void glCopyTexSubImage2D(u32 target, s32 level, s32 xoffset, s32 yoffset, s32 x, s32 y, s32 width, s32 height);

// Texture environment, queries and calls accepted without effect (gl/queries.cpp).
void glTexEnvf(u32 target, u32 pname, float param);
void glTexEnvx(u32 target, u32 pname, s32 param);
void glTexEnvxv(u32 target, u32 pname, u32 params);
void glGetIntegerv(u32 pname, u32 params);
void glGetFixedv(u32 pname, u32 params);
void glGetPointerv(u32 pname, u32 params);
u32 glGetError();
void glLightxv(u32 light, u32 pname, u32 params);
void glFinish();
void glDepthMask(u32 flag);
void glLineWidthx(s32 width);
void glPointSizex(s32 size);

}  // namespace gles
