/* The demo's picture, composed on the CPU in a 384x256 RGB565 picture, copied row by row into
 * a 512x256 frame buffer, uploaded as a texture and drawn as one full-screen quad, as a game
 * that keeps its whole picture in one texture does. In field play everything is in that
 * picture: the scrolling field with the gems, the face, the spark and the scores, and the bar
 * below it. On the title the picture is the dimmed field, and the game's name and its menu are
 * drawn over it as sprites from the atlas. */
#include "demo.h"

static const char kResourcePath[] = "/sdcard/Tarnix/com.tarnix.velkin/resources.mzq";

#define TILE_PIXELS (TILE * TILE)
#define RESOURCE_BYTES (8 + 4 * TILE_PIXELS * 2 + ATLAS * ATLAS_H * 4)

static u8 resources[RESOURCE_BYTES];
static const u16* tiles;  /* 4 tiles of 16x16 */
static const u8* atlas;   /* 128x256 RGBA */
static u16 frame[FRAME_TEX_W * PICTURE_H];
static u16 picture[PICTURE_W * PICTURE_H];
static u32 frameTexture;
static u32 atlasTexture;

/* The field's tile map: 32 x 16 tiles, wrapped horizontally as the field scrolls. */
#define MAP_W 32
#define MAP_H 16
static u8 tileMap[MAP_W * MAP_H];

/* Orthographic projection of the 800x480 screen, y down. */
static const float kProjection[16] = {
    2.0f / SCREEN_W, 0, 0, 0, 0, -2.0f / SCREEN_H, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1,
};

int drawLoadAssets(void) {
    void* file = fopen(kResourcePath, "rb");
    if (!file) return 0;
    const size_t got = fread(resources, 1, sizeof resources, file);
    fclose(file);
    if (got != sizeof resources || resources[0] != 'V' || resources[1] != 'Q' || resources[2] != 'D' ||
        resources[3] != 'M' || resources[4] != 2)
        return 0;
    tiles = (const u16*)(resources + 8);
    atlas = resources + 8 + 4 * TILE_PIXELS * 2;
    for (int y = 0; y < MAP_H; ++y) {
        for (int x = 0; x < MAP_W; ++x) {
            u8 kind = 0;
            if (y == 0 || y >= (FIELD_H >> 4)) kind = 3;          /* stone border */
            else if (((x >> 2) + (y >> 2)) % 2 == 0 && (x & 3) && (y & 3)) kind = 2; /* sand islands */
            if (y >= 6 && y <= 8 && (x & 7) < 5) kind = 1;         /* a river */
            tileMap[y * MAP_W + x] = kind;
        }
    }
    return 1;
}

void drawSetUp(void) {
    u32 names[2];
    glGenTextures(2, names);
    frameTexture = names[0];
    atlasTexture = names[1];

    glBindTexture(GL_TEXTURE_2D, frameTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, FRAME_TEX_W, PICTURE_H, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, frame);

    glBindTexture(GL_TEXTURE_2D, atlasTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, ATLAS, ATLAS_H, 0, GL_RGBA, GL_UNSIGNED_BYTE, atlas);

    glViewport(0, 0, SCREEN_W, SCREEN_H);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(kProjection);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTexEnvx(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

/* The field's tiles over the picture's rows 0 to rows - 1, scrolled; dimmed to half for the
 * title. */
static void composeField(s32 rows, s32 dim) {
    for (int y = 0; y < rows; ++y) {
        const int tileRow = y >> 4;
        const int inY = y & (TILE - 1);
        u16* out = &picture[y * PICTURE_W];
        for (int x = 0; x < PICTURE_W; ++x) {
            const int fx = (x + game.scroll) & (MAP_W * TILE - 1);
            const u8 kind = tileMap[tileRow * MAP_W + (fx >> 4)];
            const u16 texel = tiles[kind * TILE_PIXELS + inY * TILE + (fx & (TILE - 1))];
            out[x] = dim ? (u16)((texel >> 1) & 0x7BEF) : texel;
        }
    }
}

static u16 rgb565(u32 r, u32 g, u32 b) { return (u16)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }

/* src over dst with weight a (1-255) of 255, in 1/256 steps: a of 255 gives src exactly. */
static u32 mix(u32 src, u32 dst, u32 a) { return (src * (a + 1) + dst * (256 - a)) >> 8; }

static void fillRect(s32 x, s32 y, s32 w, s32 h, u16 colour) {
    for (s32 j = y; j < y + h; ++j) {
        for (s32 i = x; i < x + w; ++i) picture[j * PICTURE_W + i] = colour;
    }
}

/* Draws an atlas cell into the picture, size x size pixels at (x, y), blended by the atlas
 * alpha times alpha (0-255), mirrored when flip is set, clipped to rows 0 to bottom - 1. The
 * cell's 32 texels are stepped through without a division. */
#define MAX_BLIT 96
static void blitCell(s32 x, s32 y, s32 size, s32 cell, u32 alpha, s32 flip, s32 bottom) {
    static u8 source[MAX_BLIT];
    if (size <= 0 || size > MAX_BLIT) return;
    s32 texel = 0, rest = 0;
    for (s32 i = 0; i < size; ++i) {
        source[i] = (u8)texel;
        rest += CELL;
        while (rest >= size) {
            rest -= size;
            texel += 1;
        }
    }
    const s32 cellX = (cell & 3) * CELL, cellY = (cell >> 2) * CELL;
    for (s32 j = 0; j < size; ++j) {
        const s32 py = y + j;
        if (py < 0 || py >= bottom) continue;
        const u8* atlasRow = atlas + ((cellY + source[j]) * ATLAS + cellX) * 4;
        for (s32 i = 0; i < size; ++i) {
            const s32 px = x + i;
            if (px < 0 || px >= PICTURE_W) continue;
            const u8* texelRgba = atlasRow + source[flip ? size - 1 - i : i] * 4;
            const u32 a = ((u32)texelRgba[3] * (alpha + 1)) >> 8;
            if (!a) continue;
            u16* out = &picture[py * PICTURE_W + px];
            const u32 dr = (*out >> 8) & 0xF8, dg = (*out >> 3) & 0xFC, db = (*out << 3) & 0xF8;
            *out = rgb565(mix(texelRgba[0], dr, a), mix(texelRgba[1], dg, a), mix(texelRgba[2], db, a));
        }
    }
}

/* The atlas cells of value's decimal digits, without division: powers of ten are subtracted. */
static s32 digitsOf(s32 value, s32 cells[6]) {
    static const s32 kPowers[] = {100000, 10000, 1000, 100, 10, 1};
    s32 count = 0;
    if (value < 0) value = 0;
    for (int i = 0; i < 6; ++i) {
        s32 digit = 0;
        while (value >= kPowers[i]) {
            value -= kPowers[i];
            digit += 1;
        }
        if (!digit && !count && i < 5) continue;
        cells[count++] = 6 + digit;
    }
    return count;
}

static void blitNumber(s32 x, s32 y, s32 value) {
    s32 cells[6];
    const s32 n = digitsOf(value, cells);
    for (s32 i = 0; i < n; ++i) blitCell(x + i * 9, y, SPRITE, cells[i], 255, 0, FIELD_H);
}

/* The bar below the field: five slots of 18x18 from column 125 on, 38 apart, showing the four
 * gems and the spark; a small marker at (119, 243) and the progress of the current sixteen gems
 * along (138, 245), 159 wide. Rows 216 to 221 stay plain. */
static void composeBar(void) {
    fillRect(0, FIELD_H, PICTURE_W, PICTURE_H - FIELD_H, rgb565(44, 40, 60));
    fillRect(0, FIELD_H, PICTURE_W, 1, rgb565(90, 84, 120));
    for (s32 k = 0; k < 5; ++k) {
        fillRect(125 + 38 * k, 222, 18, 18, rgb565(20, 18, 30));
        blitCell(126 + 38 * k, 223, SPRITE, k < 4 ? k : 5, 255, 0, PICTURE_H);
    }
    fillRect(119, 243, 18, 7, rgb565(240, 170, 60));
    fillRect(138, 245, 159, 3, rgb565(20, 18, 30));
    fillRect(138, 245, ((game.score & 15) * 159) >> 4, 3, rgb565(110, 220, 120));
}

static void composeFieldPlay(void) {
    composeField(FIELD_H, 0);
    for (int i = 0; i < GEM_COUNT; ++i) {
        const struct Gem* gem = &game.gems[i];
        blitCell(gem->x, gem->y, SPRITE, gem->cell, 255, 0, FIELD_H);
    }
    blitCell(game.playerX, game.playerY, SPRITE, 4, 255, g_tHeroProp.facingLeft, FIELD_H);
    if (game.sparkTicks > 0) {
        const s32 grow = (15 - game.sparkTicks) * 2;
        blitCell(game.playerX - grow, game.playerY - grow, SPRITE + 2 * grow, 5, 0xC0, 0, FIELD_H);
    }
    blitNumber(8, 6, game.score);
    blitNumber(PICTURE_W - 62, 6, game.best);
    composeBar();
}

/* Each picture row reaches the frame buffer as one 768-byte copy, as a game's row blitter would
 * do it. */
static void copyPictureToFrame(void) {
    for (int y = 0; y < PICTURE_H; ++y) memcpy(&frame[y * FRAME_TEX_W], &picture[y * PICTURE_W], PICTURE_W * 2);
}

/* Sprite batch: up to this many quads of 6 vertices each. */
#define MAX_QUADS 64
static s16 quadVertices[MAX_QUADS * 6 * 2];
static s32 quadTexCoords[MAX_QUADS * 6 * 2];
static u8 quadColors[MAX_QUADS * 6 * 4];
static int quadCount;



/* Atlas pixel to 16.16 texture coordinate: p / 128 across, p / 256 down. */
static s32 atlasU(s32 p) { return p << 9; }
static s32 atlasV(s32 p) { return p << 8; }

static void addSprite(s32 x, s32 y, s32 size, s32 cell, u32 rgba) {
    if (quadCount >= MAX_QUADS) return;
    const s32 u0 = atlasU((cell & 3) * CELL), v0 = atlasV((cell >> 2) * CELL);
    const s32 u1 = u0 + atlasU(CELL), v1 = v0 + atlasV(CELL);
    const s32 px[6] = {x, x + size, x, x + size, x + size, x};
    const s32 py[6] = {y, y, y + size, y, y + size, y + size};
    const s32 pu[6] = {u0, u1, u0, u1, u1, u0};
    const s32 pv[6] = {v0, v0, v1, v0, v1, v1};
    for (int i = 0; i < 6; ++i) {
        const int v = quadCount * 6 + i;
        quadVertices[v * 2] = (s16)px[i];
        quadVertices[v * 2 + 1] = (s16)py[i];
        quadTexCoords[v * 2] = pu[i];
        quadTexCoords[v * 2 + 1] = pv[i];
        quadColors[v * 4] = (u8)rgba;
        quadColors[v * 4 + 1] = (u8)(rgba >> 8);
        quadColors[v * 4 + 2] = (u8)(rgba >> 16);
        quadColors[v * 4 + 3] = (u8)(rgba >> 24);
    }
    quadCount += 1;
}

static void addNumber(s32 x, s32 y, s32 size, s32 value, u32 rgba) {
    s32 cells[6];
    const s32 n = digitsOf(value, cells);
    for (s32 i = 0; i < n; ++i) addSprite(x + i * (size - (size >> 2)), y, size, cells[i], rgba);
}

/* The letters of the atlas, from cell 16 on. */
static const char kLetters[] = "ABDEILMOPQSTUVY";

static void addText(s32 x, s32 y, s32 size, const char* text, u32 rgba) {
    for (; *text; ++text, x += size - (size >> 3)) {
        for (s32 i = 0; kLetters[i]; ++i) {
            if (kLetters[i] == *text) addSprite(x, y, size, 16 + i, rgba);
        }
    }
}

static void drawFieldQuad(void) {
    static const s16 vertices[8] = {0, 0, SCREEN_W, 0, 0, SCREEN_H, SCREEN_W, SCREEN_H};
    /* The picture fills 384 of the texture's 512 columns: u from 0 to 0.75. */
    static const s32 texCoords[8] = {0, 0, 0xC000, 0, 0, 0x10000, 0xC000, 0x10000};
    glBindTexture(GL_TEXTURE_2D, frameTexture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, FRAME_TEX_W, PICTURE_H, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, frame);
    glDisableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_SHORT, 0, vertices);
    glTexCoordPointer(2, GL_FIXED, 0, texCoords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

/* The game's name and, once it is up, the title menu: PLAY, BEST and the best score, QUIT. */
static void drawTitleSprites(void) {
    quadCount = 0;
    addText(60, 70, 64, "VQ DEMO", 0xFF60D0FFu);
    addSprite(90, 250, 96, 4, 0xFFFFFFFFu);
    if (g_nTitleToMainFra >= MENU_READY) {
        static const char* const kRows[MENU_ROWS] = {"PLAY", "BEST", "QUIT"};
        for (s32 row = 0; row < MENU_ROWS; ++row) {
            const s32 top = menuRowCentre(row) - 20;
            addText(510, top, 40, kRows[row], g_nMenuIndex == row ? 0xFFFFFFFFu : 0xFFB0B0B0u);
            if (row == MENU_BEST) addNumber(660, top, 40, game.best, 0xFFB0B0B0u);
        }
    }

    glBindTexture(GL_TEXTURE_2D, atlasTexture);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_SHORT, 0, quadVertices);
    glTexCoordPointer(2, GL_FIXED, 0, quadTexCoords);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, quadColors);
    glDrawArrays(GL_TRIANGLES, 0, quadCount * 6);
    glDisable(GL_BLEND);
}

void drawFrame(void) {
    const s32 title = nState == STATE_TITLE;
    if (title) composeField(PICTURE_H, 1);
    else composeFieldPlay();
    copyPictureToFrame();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    drawFieldQuad();
    if (title) drawTitleSprites();
}
