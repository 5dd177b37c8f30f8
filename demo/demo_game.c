/* The demo's rules: steer the face with the direction keys or a touch, collect the bouncing
 * gems, press the action key for a spark. The best score and the play count are saved. */
#include "demo.h"

struct Game game;

static const char kSavePath[] = "/data/data/com.tarnix.velkin/demo_progress.dat";
static const u32 kSaveMagic = 0x50445156; /* "VQDP" */

static s32 collectSound;
static s32 actionSound;
static s32 musicStream;

struct SaveRecord {
    u32 magic;
    s32 best;
    s32 plays;
    u32 ticks;
};

static u32 nextRandom(void) {
    game.seed = game.seed * 1103515245u + 12345u;
    return game.seed >> 8;
}

static void placeGem(struct Gem* gem) {
    gem->x = (s32)(nextRandom() & 511) + 120;
    gem->y = (s32)(nextRandom() & 255) + 100;
    gem->dx = (s32)(nextRandom() & 3) + 1;
    gem->dy = (s32)(nextRandom() & 3) + 1;
    if (nextRandom() & 1) gem->dx = -gem->dx;
    if (nextRandom() & 1) gem->dy = -gem->dy;
    gem->cell = (s32)(nextRandom() & 3);
}

static void loadProgress(void) {
    struct SaveRecord record;
    void* file = fopen(kSavePath, "rb");
    if (!file) return;
    if (fread(&record, sizeof record, 1, file) == 1 && record.magic == kSaveMagic) {
        game.best = record.best;
        game.plays = record.plays;
    }
    fclose(file);
}

void gameSave(void) {
    struct SaveRecord record = {kSaveMagic, game.best, game.plays, game.ticks};
    void* file = fopen(kSavePath, "wb");
    if (!file) return;
    fwrite(&record, sizeof record, 1, file);
    fclose(file);
}

void gameStart(void) {
    memset(&game, 0, sizeof game);
    game.seed = 0x1234567u;
    game.playerX = SCREEN_W / 2 - CELL / 2;
    game.playerY = SCREEN_H / 2 - CELL / 2;
    game.targetX = game.targetY = -1;
    loadProgress();
    game.plays += 1;
    for (int i = 0; i < GEM_COUNT; ++i) placeGem(&game.gems[i]);
    collectSound = javaSoundCreate("collect.wav", 0);
    actionSound = javaSoundCreate("action.wav", 0);
    musicStream = javaSoundCreate("theme.ogg", 1);
    __android_log_print(4, "vqdemo", "demo ready: best %d, play %d", game.best, game.plays);
}

/* Effects and the music start are logged with the game time, so a test can find them in the
 * sound output. */
static void playEffect(s32 handle, const char* name) {
    __android_log_print(4, "vqdemo", "effect %s at %d ms", name, (s32)javaCurTime());
    javaSoundPlay(handle, 0);
}

void gameChime(void) { playEffect(actionSound, "chime"); }

void gameStartMusic(void) {
    __android_log_print(4, "vqdemo", "music at %d ms", (s32)javaCurTime());
    javaSoundPlay(musicStream, 1);
}

static s32 stepToward(s32 from, s32 to, s32 speed) {
    if (to > from + speed) return from + speed;
    if (to < from - speed) return from - speed;
    return to;
}

static s32 clamp(s32 v, s32 lo, s32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

void gameTick(void) {
    game.ticks += 1;
    game.scroll = (game.scroll + 1) & 511;
    if (game.sparkTicks > 0) game.sparkTicks -= 1;

    if (game.targetX >= 0) {
        game.playerX = stepToward(game.playerX, game.targetX - CELL / 2, 6);
        game.playerY = stepToward(game.playerY, game.targetY - CELL / 2, 6);
    }
    game.playerX = clamp(game.playerX + game.heldDx * 6, 0, SCREEN_W - CELL);
    game.playerY = clamp(game.playerY + game.heldDy * 6, 0, SCREEN_H - CELL);

    for (int i = 0; i < GEM_COUNT; ++i) {
        struct Gem* gem = &game.gems[i];
        gem->x += gem->dx;
        gem->y += gem->dy;
        if (gem->x < 0 || gem->x > SCREEN_W - CELL) gem->dx = -gem->dx;
        if (gem->y < 0 || gem->y > SCREEN_H - CELL) gem->dy = -gem->dy;
        const s32 ddx = gem->x - game.playerX;
        const s32 ddy = gem->y - game.playerY;
        if (ddx > -24 && ddx < 24 && ddy > -24 && ddy < 24) {
            game.score += 1;
            if (game.score > game.best) game.best = game.score;
            playEffect(collectSound, "collect");
            placeGem(gem);
        }
    }
}

void gameEvent(s32 type, s32 a, s32 b) {
    if (type == EVENT_TOUCH_DOWN || type == EVENT_TOUCH_MOVE) {
        game.targetX = clamp(a, 0, SCREEN_W - 1);
        game.targetY = clamp(b, 0, SCREEN_H - 1);
        return;
    }
    if (type == EVENT_TOUCH_UP) {
        game.targetX = game.targetY = -1;
        return;
    }
    if (type != EVENT_KEY_DOWN && type != EVENT_KEY_UP) return;
    const s32 down = type == EVENT_KEY_DOWN;
    switch (a) {
    case KEY_UP: game.heldDy = down ? -1 : 0; break;
    case KEY_DOWN: game.heldDy = down ? 1 : 0; break;
    case KEY_LEFT: game.heldDx = down ? -1 : 0; break;
    case KEY_RIGHT: game.heldDx = down ? 1 : 0; break;
    case KEY_ACTION:
        if (down) {
            game.sparkTicks = 15;
            playEffect(actionSound, "action");
        }
        break;
    case KEY_BACK:
        if (down) {
            gameSave();
            javaFinish();
        }
        break;
    default: break;
    }
}
