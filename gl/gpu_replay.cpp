// Placeholder: the desktop-OpenGL back end (draw replay, GPU clear, host textures) is not built
// yet; gpuActive stays false until it is, so nothing reaches these.
#include "gl/internal.h"

void replayDrawOnGpu(u32, s32, s32, const std::vector<u32>*) {}
void clearOnGpu() {}
void deleteHostTexture(u32) {}
