// A small scene drawn through the guest-facing GL calls (sprites with alpha and additive
// blending, a repeating checkerboard, text from an alpha font texture, Gouraud shading, a
// perspective quad, lines and a scissored clear), compared pixel for pixel with the checked-in
// picture tests/golden/gl_scene.png. VQ_UPDATE_GOLDEN=1 writes the picture instead.
#include <stb_image.h>
#include <stb_image_write.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gl_scene.h"

namespace {

class GlGolden : public GlSceneFixture {};

TEST_F(GlGolden, SceneMatchesTheCheckedInPicture) {
    drawScene();
    const std::string path = std::string(VQ_SOURCE_DIR) + "/tests/golden/gl_scene.png";
    const char* update = std::getenv("VQ_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(stbi_write_png(path.c_str(), framebufferWidth, framebufferHeight, 4, framebuffer.data(),
                                   framebufferWidth * 4));
        GTEST_SKIP() << "wrote " << path;
    }
    int w = 0, h = 0, channels = 0;
    u8* golden = stbi_load(path.c_str(), &w, &h, &channels, 4);
    ASSERT_NE(golden, nullptr) << path << " (VQ_UPDATE_GOLDEN=1 writes it)";
    ASSERT_EQ(w, framebufferWidth);
    ASSERT_EQ(h, framebufferHeight);
    int differing = 0, firstX = -1, firstY = -1;
    for (int i = 0; i < w * h; ++i) {
        u32 g;
        std::memcpy(&g, golden + 4 * i, 4);
        if (g != framebuffer[size_t(i)] && differing++ == 0) {
            firstX = i % w;
            firstY = i / w;
        }
    }
    stbi_image_free(golden);
    EXPECT_EQ(differing, 0) << "first difference at " << firstX << "," << firstY;
    // The scene exercises both paths and the band-free span path.
    EXPECT_GT(renderStats.fastTriangles, 20u);
    EXPECT_GT(renderStats.gouraudTriangles, 0u);
    EXPECT_GT(renderStats.perspectiveTriangles, 0u);
}

// The same scene, scaled up until its large triangles are cut into bands, is byte-identical
// for 1, 2 and 8 band threads.
TEST_F(GlGolden, SceneIsTheSameForAnyThreadCount) {
    std::vector<u32> reference;
    for (int threads : {1, 2, 8}) {
        overrideRasterThreads(threads);
        drawScene(10);
        if (reference.empty())
            reference = framebuffer;
        else
            EXPECT_TRUE(framebuffer == reference) << threads << " threads";
    }
}

}  // namespace
