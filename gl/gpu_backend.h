#pragma once
// The desktop-OpenGL back end as the presenter, the copy handlers and the tests see it: draws and
// clears are replayed into the presenter's framebuffer object, textures are mirrored into host
// textures when a draw first needs them after a change, and framebuffer copies stay on the GPU.
// Everything here runs on the thread that owns the presenter's context, with its FBO bound.
#include "gl/gl.h"

// Images sent to host textures by the replay (one per mirrored change), never reset.
extern u64 hostTextureUploads;
// GL_MAX_TEXTURE_SIZE of the presenter's context, read at set-up; 0 without a context.
extern s32 hostMaxTextureSize;

// The GPU half of glCopyTexImage2D (sub false) and glCopyTexSubImage2D (sub true): copies the
// rectangle (x, y, width, height) of the FBO, in guest units from its lower-left corner, into the
// bound texture's host texture. A full copy makes the object GPU-only with the scaled size;
// texels outside the framebuffer are 0.
void copyFramebufferToTextureGpu(bool sub, s32 xoffset, s32 yoffset, s32 x, s32 y, s32 width, s32 height);

// Reads the FBO's picture into the software framebuffer (row 0 at the top), so that screenshots
// and the frame composition see what the GPU drew.
void readGpuFrameIntoFramebuffer();
