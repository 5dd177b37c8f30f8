/* The demo's rules. It starts on a title menu (play, the best score, quit) that the direction
 * keys move through and the action key or a touch chooses from. In field play the face is
 * steered with the direction keys or a touch to collect the bouncing gems; the action key makes
 * a spark, a second press of a direction soon after the first a dash, and the back key returns
 * to the title. The best score and the play count are saved. */
#include "demo.h"

struct Game game;

s32 nState;
s32 nGameState;
s32 nGameMode;
s32 g_nTitleToMainFra;
s32 g_nMenuIndex;
u8 blnDialogActive;
s32 nCheckDashPressStart = -1;
struct HeroProp g_tHeroProp;

#define SPEED 3
#define DASH_SPEED 9
#define DASH_TICKS 8
#define DASH_WINDOW 12 /* ticks within which a second press of a direction dashes */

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
    gem->x = (s32)(nextRandom() & 255) + 60;
    gem->y = (s32)(nextRandom() & 127) + 40;
    gem->dx = (s32)(nextRandom() & 1) + 1;
    gem->dy = (s32)(nextRandom() & 1) + 1;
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

static void releaseHeld(void) {
    game.heldDx = game.heldDy = 0;
    game.targetX = game.targetY = -1;
    game.lastPressKey = -1;
    nCheckDashPressStart = -1;
    g_tHeroProp.dashTicks = 0;
}

static void enterTitle(void) {
    nState = STATE_TITLE;
    nGameState = 0;
    g_nTitleToMainFra = 0;
    g_nMenuIndex = MENU_PLAY;
    releaseHeld();
    __android_log_print(4, "vqdemo", "title");
}

static void startFieldPlay(void) {
    nState = STATE_FIELD;
    nGameState = 0;
    nGameMode = 0;
    releaseHeld();
    game.score = 0;
    game.plays += 1;
    game.playerX = PICTURE_W / 2 - SPRITE / 2;
    game.playerY = FIELD_H / 2 - SPRITE / 2;
    g_tHeroProp.facingLeft = 0;
    for (int i = 0; i < GEM_COUNT; ++i) placeGem(&game.gems[i]);
    __android_log_print(4, "vqdemo", "field play %d at %d,%d", game.plays, game.playerX, game.playerY);
}

static void leaveFieldPlay(void) {
    __android_log_print(4, "vqdemo", "field play ends at %d,%d with %d gems", game.playerX, game.playerY, game.score);
    gameSave();
    enterTitle();
}

static void quitGame(void) {
    gameSave();
    javaFinish();
}

void gameStart(void) {
    memset(&game, 0, sizeof game);
    game.seed = 0x1234567u;
    loadProgress();
    collectSound = javaSoundCreate("collect.wav", 0);
    actionSound = javaSoundCreate("action.wav", 0);
    musicStream = javaSoundCreate("theme.ogg", 1);
    __android_log_print(4, "vqdemo", "demo ready: best %d, %d plays", game.best, game.plays);
    enterTitle();
}

s32 menuRowCentre(s32 row) { return row == 0 ? 220 : row == 1 ? 296 : 368; }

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
    if (nState == STATE_TITLE) {
        if (g_nTitleToMainFra < MENU_READY) g_nTitleToMainFra += 1;
        return;
    }
    if (game.sparkTicks > 0) game.sparkTicks -= 1;

    if (g_tHeroProp.dashTicks > 0) {
        g_tHeroProp.dashTicks -= 1;
        game.playerX += game.dashDx * DASH_SPEED;
        game.playerY += game.dashDy * DASH_SPEED;
    } else if (game.targetX >= 0) {
        game.playerX = stepToward(game.playerX, game.targetX - SPRITE / 2, SPEED);
        game.playerY = stepToward(game.playerY, game.targetY - SPRITE / 2, SPEED);
    }
    game.playerX = clamp(game.playerX + game.heldDx * SPEED, 0, PICTURE_W - SPRITE);
    game.playerY = clamp(game.playerY + game.heldDy * SPEED, 0, FIELD_H - SPRITE);

    for (int i = 0; i < GEM_COUNT; ++i) {
        struct Gem* gem = &game.gems[i];
        gem->x += gem->dx;
        gem->y += gem->dy;
        if (gem->x < 0 || gem->x > PICTURE_W - SPRITE) gem->dx = -gem->dx;
        if (gem->y < 0 || gem->y > FIELD_H - SPRITE) gem->dy = -gem->dy;
        const s32 ddx = gem->x - game.playerX;
        const s32 ddy = gem->y - game.playerY;
        if (ddx > -12 && ddx < 12 && ddy > -12 && ddy < 12) {
            game.score += 1;
            if (game.score > game.best) game.best = game.score;
            playEffect(collectSound, "collect");
            placeGem(gem);
        }
    }
}

static const char* const kDirectionNames[] = {"up", "down", "left", "right"};

/* A direction pressed again within the window, with no other press between, dashes. A host
 * that steers with several keys writes -1 to nCheckDashPressStart between its own presses. */
static void pressDirection(s32 key) {
    if (nCheckDashPressStart >= 0 && key == game.lastPressKey &&
        game.ticks - (u32)nCheckDashPressStart <= DASH_WINDOW) {
        nCheckDashPressStart = -1;
        game.dashDx = key == KEY_LEFT ? -1 : key == KEY_RIGHT ? 1 : 0;
        game.dashDy = key == KEY_UP ? -1 : key == KEY_DOWN ? 1 : 0;
        g_tHeroProp.dashTicks = DASH_TICKS;
        __android_log_print(4, "vqdemo", "dash %s", kDirectionNames[key - KEY_UP]);
        return;
    }
    nCheckDashPressStart = (s32)game.ticks;
    game.lastPressKey = key;
}

static void chooseMenuRow(s32 row) {
    g_nMenuIndex = row;
    if (row == MENU_PLAY) startFieldPlay();
    else if (row == MENU_QUIT) quitGame();
}

static void titleEvent(s32 type, s32 a, s32 b) {
    const s32 ready = g_nTitleToMainFra >= MENU_READY;
    if (type == EVENT_TOUCH_UP) {
        if (!ready || a < MENU_LEFT || a >= MENU_RIGHT) return;
        for (s32 row = 0; row < MENU_ROWS; ++row) {
            const s32 dy = b - menuRowCentre(row);
            if (dy >= -MENU_HALF_HEIGHT && dy < MENU_HALF_HEIGHT) chooseMenuRow(row);
        }
        return;
    }
    if (type != EVENT_KEY_DOWN) return;
    if (a == KEY_BACK) {
        quitGame();
        return;
    }
    if (!ready) return;
    if (a == KEY_UP) g_nMenuIndex = g_nMenuIndex == 0 ? MENU_ROWS - 1 : g_nMenuIndex - 1;
    else if (a == KEY_DOWN) g_nMenuIndex = g_nMenuIndex == MENU_ROWS - 1 ? 0 : g_nMenuIndex + 1;
    else if (a == KEY_ACTION) chooseMenuRow(g_nMenuIndex);
}

/* Touches arrive in screen units; the field is the picture's top rows stretched over the
 * screen (384/800 across, 256/480 down, here in 1/256 steps). */
static void fieldEvent(s32 type, s32 a, s32 b) {
    if (type == EVENT_TOUCH_DOWN || type == EVENT_TOUCH_MOVE) {
        game.targetX = clamp((clamp(a, 0, SCREEN_W - 1) * 123) >> 8, 0, PICTURE_W - 1);
        game.targetY = clamp((clamp(b, 0, SCREEN_H - 1) * 137) >> 8, 0, FIELD_H - 1);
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
    case KEY_LEFT:
        game.heldDx = down ? -1 : 0;
        if (down) g_tHeroProp.facingLeft = 1;
        break;
    case KEY_RIGHT:
        game.heldDx = down ? 1 : 0;
        if (down) g_tHeroProp.facingLeft = 0;
        break;
    case KEY_ACTION:
        if (down) {
            game.sparkTicks = 15;
            playEffect(actionSound, "action");
        }
        break;
    case KEY_BACK:
        if (down) leaveFieldPlay();
        return;
    default: break;
    }
    if (down && a >= KEY_UP && a <= KEY_RIGHT) pressDirection(a);
}

void gameEvent(s32 type, s32 a, s32 b) {
    if (nState == STATE_TITLE) titleEvent(type, a, b);
    else fieldEvent(type, a, b);
}
