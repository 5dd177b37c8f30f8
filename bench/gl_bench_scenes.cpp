// The benchmark scenes: what the game draws in a frame, one kind at a time, at 1600x960.
#include <cmath>

#include "gl/gl.h"
#include "gl_bench_scenes.h"

namespace glbench {
namespace {

using glc::kModulate, glc::kOne, glc::kOneMinusSrcAlpha, glc::kReplace, glc::kSrcAlpha, glc::kTriangles,
    glc::kTriangleStrip;

// R in the low byte, A in the high byte: rgba(255, 0, 0, 255) is 0xFF0000FF.
uint32_t rgba(unsigned r, unsigned g, unsigned b, unsigned a) { return r | g << 8 | b << 16 | a << 24; }

// The game's frame picture: a 512x256 pattern with smooth and sharp detail.
Texture framePicture() {
    // Row-major, y outer: texel (x, y) is rgba[y * 512 + x].
    Texture t{512, 256, {}};
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x)
            t.rgba.push_back(rgba((x * 7) & 255, (y * 3 + x) & 255, ((x ^ y) * 5) & 255, 255));
    return t;
}

// A 32x32 sprite: a disc with a soft edge and transparent corners.
Texture spriteTexture() {
    Texture t{32, 32, {}};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Distance from the centre (15.5, 15.5) in units of 16 pixels; alpha is 255 * (1 - d *
            // d), 0 from d = 1 on: texel (15, 15) has d about 0.044 and alpha 254, corner (0, 0)
            // has d about 1.37 and alpha 0.
            const float d = std::hypot(float(x) - 15.5f, float(y) - 15.5f) / 16.0f;
            const unsigned a = d >= 1 ? 0 : unsigned(255 * (1 - d * d));
            // Green reaches 120 + 31 * 4 = 244 and blue 80 + 31 * 5 = 235, both within a byte.
            t.rgba.push_back(rgba(255, 120 + x * 4, 80 + y * 5, a));
        }
    return t;
}

// Two triangles, (x, y) (x+w, y) (x, y+h) and (x+w, y) (x+w, y+h) (x, y+h): 6 vertices, 24
// position floats with z 0 and w 1, and 12 texture-coordinate floats.
void addQuad(Draw& d, float x, float y, float w, float h, float s0, float t0, float s1, float t1) {
    const float xs[6] = {x, x + w, x, x + w, x + w, x};
    const float ys[6] = {y, y, y + h, y, y + h, y + h};
    const float ss[6] = {s0, s1, s0, s1, s1, s0};
    const float ts[6] = {t0, t0, t1, t0, t1, t1};
    for (int i = 0; i < 6; ++i) {
        d.positions.insert(d.positions.end(), {xs[i], ys[i], 0, 1});
        d.texCoords.insert(d.texCoords.end(), {ss[i], ts[i]});
    }
}

// Four-vertex strip over the whole screen with texture 0 mapped corner to corner; tint sets R, G
// and B, alpha stays 1.
Draw fullScreenQuad(bool bilinear, unsigned env, float tint) {
    Draw d;
    d.mode = kTriangleStrip;
    d.positions = {0, 0, 0, 1, kWidth, 0, 0, 1, 0, kHeight, 0, 1, kWidth, kHeight, 0, 1};
    d.texCoords = {0, 0, 1, 0, 0, 1, 1, 1};
    d.texture = 0;
    d.bilinear = bilinear;
    d.envMode = env;
    for (int i = 0; i < 3; ++i) d.color[i] = tint;
    return d;
}

// count sprites of 32x32 pixels spread over the screen, one GL_TRIANGLES draw.
Draw spriteBatch(int count, unsigned src, unsigned dst) {
    Draw d;
    d.mode = kTriangles;
    d.texture = 1;
    d.envMode = kModulate;
    d.blend = true;
    d.blendSrc = src;
    d.blendDst = dst;
    // A fixed seed gives the same positions on every call, for both renderers; next(range) takes
    // the bits above the lowest 8 modulo range, so with range kWidth - 32 x lies in 0..1567 and
    // each 32-pixel sprite stays on screen.
    uint32_t seed = 7;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return float((seed >> 8) % unsigned(range));
    };
    for (int i = 0; i < count; ++i) addQuad(d, next(kWidth - 32), next(kHeight - 32), 32, 32, 0, 0, 1, 1);
    return d;
}

}  // namespace

const std::vector<uint8_t>& framePicture565() {
    // Built once on the first call; 512 * 256 * 2 = 262144 bytes, low byte first. Red is x >> 4,
    // green y >> 2, blue (x ^ y) & 31: x = 16, y = 4 gives 0x0834, bytes 0x34 then 0x08.
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 512; ++x) {
                const uint16_t v = uint16_t(((x >> 4) & 31) << 11 | ((y >> 2) & 63) << 5 | ((x ^ y) & 31));
                b.push_back(uint8_t(v));
                b.push_back(uint8_t(v >> 8));
            }
        return b;
    }();
    return bytes;
}

std::vector<Scene> makeScenes() {
    const std::vector<Texture> textures = {framePicture(), spriteTexture()};
    std::vector<Scene> scenes;
    // Every scene gets both textures, twoD true, clear and upload565 false. The reference returned
    // is used before the next call, since a later push_back can reallocate scenes.
    auto scene = [&](const std::string& name) -> Scene& {
        scenes.push_back(Scene{name, true, false, false, textures, {}});
        return scenes.back();
    };

    scene("full-screen quad, nearest, REPLACE").draws = {fullScreenQuad(false, kReplace, 1)};
    scene("full-screen quad, nearest, MODULATE").draws = {fullScreenQuad(false, kModulate, 0.8f)};
    scene("full-screen quad, bilinear, REPLACE").draws = {fullScreenQuad(true, kReplace, 1)};
    scene("full-screen quad, bilinear, MODULATE").draws = {fullScreenQuad(true, kModulate, 0.8f)};
    scene("500 alpha-blended 32x32 sprites").draws = {spriteBatch(500, kSrcAlpha, kOneMinusSrcAlpha)};
    scene("500 additive 32x32 sprites").draws = {spriteBatch(500, kSrcAlpha, kOne)};

    Scene& gouraud = scene("Gouraud-shaded full-screen quad");
    // Not 2-D: gl_bench marks its ratio "(3-D, no target)".
    gouraud.twoD = false;
    Draw g;
    g.mode = kTriangleStrip;
    g.positions = {0, 0, 0, 1, kWidth, 0, 0, 1, 0, kHeight, 0, 1, kWidth, kHeight, 0, 1};
    // Untextured, one RGBA colour per corner interpolated across the quad.
    g.colors = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    gouraud.draws = {g};

    Scene& persp = scene("perspective-textured quad");
    persp.twoD = false;
    Draw p;
    p.mode = kTriangleStrip;
    const float w = 3;  // the right side three times as far away
    // The right vertices have x and y multiplied by w = 3, so after the divide by w they land at
    // (kWidth, 200) and (kWidth, 760): the right edge is shorter.
    p.positions = {0, 0, 0, 1, kWidth * w, 200 * w, 0, w, 0, kHeight, 0, 1, kWidth * w, 760 * w, 0, w};
    p.texCoords = {0, 0, 1, 0, 0, 1, 1, 1};
    p.texture = 0;
    p.envMode = kReplace;
    persp.draws = {p};

    // No draws: the scene times the clear alone.
    scene("full clear").clear = true;
    scene("512x256 RGB565 upload").upload565 = true;

    // A frame of the game's kind: the frame picture over the screen, sprites and glyphs.
    Scene& frame = scene("game frame: clear, upload, picture, 300 sprites, 200 glyphs");
    frame.clear = true;
    frame.upload565 = true;
    // spriteBatch starts from the same seed, so the 200 glyph cells sit where the first 200 of the
    // 300 sprites do.
    Draw glyphs = spriteBatch(200, kSrcAlpha, kOneMinusSrcAlpha);
    for (size_t i = 0; i < glyphs.positions.size(); i += 4) {
        // Shrink each 32x32 quad to a 12x16 glyph cell.
        const size_t q = i / 24 * 24;
        glyphs.positions[i] = glyphs.positions[q] + (glyphs.positions[i] - glyphs.positions[q]) * 0.375f;
        glyphs.positions[i + 1] = glyphs.positions[q + 1] + (glyphs.positions[i + 1] - glyphs.positions[q + 1]) * 0.5f;
    }
    glyphs.color[0] = 1;
    glyphs.color[1] = 0.9f;
    glyphs.color[2] = 0.3f;
    // Draw order: the picture first, then the sprites, then the glyphs on top.
    frame.draws = {fullScreenQuad(false, kReplace, 1), spriteBatch(300, kSrcAlpha, kOneMinusSrcAlpha), glyphs};
    return scenes;
}

}  // namespace glbench
