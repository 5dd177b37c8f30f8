#pragma once
// The benchmark scenes laid out in guest memory and drawn through the guest-facing GL calls (the
// registered handlers), as the game keeps and draws them; the active back end draws them.
#include <initializer_list>
#include <vector>

#include "gl_bench_scenes.h"
#include "host/types.h"

namespace glbench {

// A scene laid out in guest memory, ready to be drawn again and again.
struct GuestScene {
    struct Arrays {
        u32 positions = 0, texCoords = 0, colors = 0;
    };
    std::vector<Arrays> arrays;
    u32 picture565 = 0;
};

// The guest runtime with the GL handlers registered, over a kWidth x kHeight framebuffer at
// render scale 2 with bilinear filtering allowed.
void startGuestGl();
// One guest call of a registered GL handler.
void callGl(const char* name, std::initializer_list<u32> args);
// A fresh GL state over kWidth x kHeight with the scene's textures uploaded and its arrays placed.
GuestScene prepareOurs(const Scene& scene);
void drawOurs(const Scene& scene, const GuestScene& g);

}  // namespace glbench
