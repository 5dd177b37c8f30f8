/*
 * Provides one inline check that loads the stored PNG as four 8-bit channels per pixel and
 * requires the same width, height and identical 32-bit texels, reporting only the first pixel that
 * differs, by column and row.
 */
#pragma once
// Comparing a picture with a checked-in PNG in tests/golden/, exactly. VQ_UPDATE_GOLDEN=1
// writes the PNG instead (look at it before committing it).
#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/types.h"

inline void expectMatchesGolden(const std::string& name, s32 width, s32 height, const std::vector<u32>& pixels) {
    // The caller's vector must hold exactly width × height texels, or the test stops here.
    ASSERT_EQ(pixels.size(), size_t(width) * size_t(height));
    const std::string path = std::string(VQ_SOURCE_DIR) + "/tests/golden/" + name;
    const char* update = std::getenv("VQ_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4));
        // GTEST_SKIP returns from the function, so a freshly written file is never compared with
        // itself.
        GTEST_SKIP() << "wrote " << path;
    }
    int w = 0, h = 0, channels = 0;
    u8* golden = stbi_load(path.c_str(), &w, &h, &channels, 4);
    ASSERT_NE(golden, nullptr) << path << " (VQ_UPDATE_GOLDEN=1 writes it)";
    std::vector<u32> expected(size_t(w) * size_t(h));
    // Copying the raw RGBA bytes into u32 words keeps their memory order, so the words compare
    // directly with pixels.
    std::memcpy(expected.data(), golden, expected.size() * 4);
    stbi_image_free(golden);
    ASSERT_EQ(w, width) << name;
    ASSERT_EQ(h, height) << name;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != pixels[i]) {
            ADD_FAILURE() << name << ": first difference at " << i % size_t(w) << "," << i / size_t(w) << std::hex
                          << ": 0x" << pixels[i] << " instead of 0x" << expected[i];
            return;
        }
    }
}
