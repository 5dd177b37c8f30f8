/* The demo's picture: a scrolling tiled field composed in a 512x256 RGB565 buffer, uploaded
 * as a texture and drawn as one full-screen quad, then the gems, the player, a spark and the
 * score drawn as sprites from the atlas. */
#include "demo.h"

static const char kResourcePath[] = "/sdcard/Tarnix/com.tarnix.velkin/resources.mzq";

#define TILE_PIXELS (TILE * TILE)
#define RESOURCE_BYTES (8 + 4 * TILE_PIXELS * 2 + ATLAS * ATLAS * 4)

static u8 resources[RESOURCE_BYTES];
static const u16* tiles;  /* 4 tiles of 16x16 */
static const u8* atlas;   /* 128x128 RGBA */
static u16 frame[FRAME_TEX_W * PICTURE_H];
static u16 row[PICTURE_W];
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
        resources[3] != 'M')
        return 0;
    tiles = (const u16*)(resources + 8);
    atlas = resources + 8 + 4 * TILE_PIXELS * 2;
    for (int y = 0; y < MAP_H; ++y) {
        for (int x = 0; x < MAP_W; ++x) {
            u8 kind = 0;
            if (y == 0 || y == MAP_H - 1) kind = 3;               /* stone border */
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
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, ATLAS, ATLAS, 0, GL_RGBA, GL_UNSIGNED_BYTE, atlas);

    glViewport(0, 0, SCREEN_W, SCREEN_H);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(kProjection);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTexEnvx(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

/* Composes the field into the frame buffer one picture row at a time; each row reaches the
 * texture buffer as one 768-byte copy, as a game's row blitter would do it. */
static void composeField(void) {
    for (int y = 0; y < PICTURE_H; ++y) {
        const int tileRow = y >> 4;
        const int inY = y & (TILE - 1);
        for (int x = 0; x < PICTURE_W; ++x) {
            const int fx = (x + game.scroll) & (MAP_W * TILE - 1);
            const u8 kind = tileMap[tileRow * MAP_W + (fx >> 4)];
            row[x] = tiles[kind * TILE_PIXELS + inY * TILE + (fx & (TILE - 1))];
        }
        memcpy(&frame[y * FRAME_TEX_W], row, sizeof row);
    }
}

/* Sprite batch: up to this many quads of 6 vertices each. */
#define MAX_QUADS 64
static s16 quadVertices[MAX_QUADS * 6 * 2];
static s32 quadTexCoords[MAX_QUADS * 6 * 2];
static u8 quadColors[MAX_QUADS * 6 * 4];
static int quadCount;



/* Atlas pixel to 16.16 texture coordinate: p / 128. */
static s32 atlasCoord(s32 p) { return p << 9; }

static void addSprite(s32 x, s32 y, s32 size, s32 cell, u32 rgba) {
    if (quadCount >= MAX_QUADS) return;
    const s32 u0 = atlasCoord((cell & 3) * CELL), v0 = atlasCoord((cell >> 2) * CELL);
    const s32 u1 = u0 + atlasCoord(CELL), v1 = v0 + atlasCoord(CELL);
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

/* Decimal digits without division: subtract powers of ten. */
static void addNumber(s32 x, s32 y, s32 value) {
    static const s32 kPowers[] = {100000, 10000, 1000, 100, 10, 1};
    int started = 0;
    if (value < 0) value = 0;
    for (int i = 0; i < 6; ++i) {
        s32 digit = 0;
        while (value >= kPowers[i]) {
            value -= kPowers[i];
            digit += 1;
        }
        if (!digit && !started && i < 5) continue;
        started = 1;
        addSprite(x, y, 24, 6 + digit, 0xFFFFFFFFu);
        x += 18;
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

static void drawSprites(void) {
    quadCount = 0;
    for (int i = 0; i < GEM_COUNT; ++i) {
        const struct Gem* gem = &game.gems[i];
        addSprite(gem->x, gem->y, CELL, gem->cell, 0xFFFFFFFFu);
    }
    addSprite(game.playerX, game.playerY, CELL, 4, 0xFFFFFFFFu);
    if (game.sparkTicks > 0) {
        const s32 grow = (15 - game.sparkTicks) * 4;
        addSprite(game.playerX - grow, game.playerY - grow, CELL + 2 * grow, 5, 0xC0FFFFFFu);
    }
    addNumber(16, 12, game.score);
    addNumber(SCREEN_W - 130, 12, game.best);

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
    composeField();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    drawFieldQuad();
    drawSprites();
}
