#pragma once
// The scenes of the GL benchmark, described once and drawn by both renderers: the host's
// software rasteriser (through the guest-facing GL calls) and desktop OpenGL.
#include <cstdint>
#include <string>
#include <vector>

namespace glbench {

constexpr int kWidth = 1600, kHeight = 960;

// One RGBA8 texture (bytes R, G, B, A) or one RGB565 picture.
struct Texture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgba;
};

// One glDrawArrays call with client arrays. Positions are x, y, z, w in framebuffer pixels
// (y down), before an orthographic projection; colours are optional.
struct Draw {
    unsigned mode = 4;  // GL_TRIANGLES
    std::vector<float> positions;  // 4 per vertex
    std::vector<float> texCoords;  // 2 per vertex, empty: untextured
    std::vector<uint8_t> colors;   // 4 per vertex, empty: the current colour
    int texture = -1;              // index into Scene::textures
    bool bilinear = false;
    unsigned envMode = 0x2100;     // GL_MODULATE
    bool blend = false;
    unsigned blendSrc = 1, blendDst = 0;
    float color[4] = {1, 1, 1, 1};
};

struct Scene {
    std::string name;
    bool twoD = true;              // a 2-D scene the targets compare against llvmpipe
    bool clear = false;            // one full clear first
    bool upload565 = false;        // one 512x256 RGB565 sub-image upload of texture 0
    std::vector<Texture> textures;
    std::vector<Draw> draws;
};

std::vector<Scene> makeScenes();
// The 512x256 RGB565 picture the upload scene sends, 2 bytes per texel.
const std::vector<uint8_t>& framePicture565();

}  // namespace glbench
