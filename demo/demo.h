/* The demo game: a small field game of our own, built as the ARM library that vqhost runs in
 * place of a real game. It talks to the host exactly as an Android game library would: JNI
 * natives called by the Java side, the Java side's timers and clock, OpenGL ES 1.x, C library
 * files, and the Java side's sound methods.
 *
 * Guest code has no C library headers: every import is declared here. Arithmetic stays integer
 * (shifts, no division): the host answers the C library and a few runtime helpers, not the
 * whole soft-float and division runtime. */
#ifndef VQDEMO_H
#define VQDEMO_H

typedef unsigned char u8;
typedef unsigned short u16;
typedef short s16;
typedef unsigned int u32;
typedef int s32;
typedef long long s64;
typedef unsigned int size_t;

/* C library imports. */
void* fopen(const char* path, const char* mode);
size_t fread(void* buf, size_t size, size_t count, void* file);
size_t fwrite(const void* buf, size_t size, size_t count, void* file);
int fclose(void* file);
void* memcpy(void* dst, const void* src, size_t n);
void* memset(void* dst, int c, size_t n);
int __android_log_print(int priority, const char* tag, const char* format, ...);

/* OpenGL ES 1.x imports. */
void glClearColor(float r, float g, float b, float a);
void glClear(u32 mask);
void glViewport(s32 x, s32 y, s32 w, s32 h);
void glEnable(u32 cap);
void glDisable(u32 cap);
void glEnableClientState(u32 array);
void glDisableClientState(u32 array);
void glBlendFunc(u32 src, u32 dst);
void glMatrixMode(u32 mode);
void glLoadIdentity(void);
void glLoadMatrixf(const float* m);
void glVertexPointer(s32 size, u32 type, s32 stride, const void* pointer);
void glTexCoordPointer(s32 size, u32 type, s32 stride, const void* pointer);
void glColorPointer(s32 size, u32 type, s32 stride, const void* pointer);
void glDrawArrays(u32 mode, s32 first, s32 count);
void glDrawElements(u32 mode, s32 count, u32 type, const void* indices);
void glGenTextures(s32 n, u32* names);
void glBindTexture(u32 target, u32 name);
void glTexParameteri(u32 target, u32 pname, s32 param);
void glTexImage2D(u32 target, s32 level, s32 internalFormat, s32 w, s32 h, s32 border, u32 format, u32 type,
                  const void* pixels);
void glTexSubImage2D(u32 target, s32 level, s32 x, s32 y, s32 w, s32 h, u32 format, u32 type, const void* pixels);
void glTexEnvx(u32 target, u32 pname, s32 param);

#define GL_TEXTURE_2D 0x0DE1
#define GL_BLEND 0x0BE2
#define GL_SRC_ALPHA 0x0302
#define GL_ONE_MINUS_SRC_ALPHA 0x0303
#define GL_VERTEX_ARRAY 0x8074
#define GL_COLOR_ARRAY 0x8076
#define GL_TEXTURE_COORD_ARRAY 0x8078
#define GL_SHORT 0x1402
#define GL_UNSIGNED_BYTE 0x1401
#define GL_UNSIGNED_SHORT 0x1403
#define GL_FIXED 0x140C
#define GL_TRIANGLES 4
#define GL_TRIANGLE_STRIP 5
#define GL_RGB 0x1907
#define GL_RGBA 0x1908
#define GL_UNSIGNED_SHORT_5_6_5 0x8363
#define GL_TEXTURE_MAG_FILTER 0x2800
#define GL_TEXTURE_MIN_FILTER 0x2801
#define GL_NEAREST 0x2600
#define GL_PROJECTION 0x1701
#define GL_MODELVIEW 0x1700
#define GL_COLOR_BUFFER_BIT 0x4000
#define GL_TEXTURE_ENV 0x2300
#define GL_TEXTURE_ENV_MODE 0x2200
#define GL_MODULATE 0x2100

/* The game's screen and its picture: a 384x256 picture held in a 512x256 RGB565 texture and
 * stretched over the 800x480 screen. In field play the picture is the whole game: the field
 * in its top 216 rows, a bar of five slots and a progress bar in the 40 rows below. */
#define SCREEN_W 800
#define SCREEN_H 480
#define PICTURE_W 384
#define PICTURE_H 256
#define FIELD_H 216
#define FRAME_TEX_W 512
#define TILE 16
#define ATLAS 128
#define ATLAS_H 256
#define CELL 32
#define SPRITE 16 /* an atlas cell drawn into the picture at half size */

/* Events as the Java side delivers them to nativeEvent. */
#define EVENT_TOUCH_DOWN ((s32)0x80000001u)
#define EVENT_TOUCH_MOVE ((s32)0x80000002u)
#define EVENT_TOUCH_UP ((s32)0x80000003u)
#define EVENT_KEY_DOWN 2
#define EVENT_KEY_UP 3
#define KEY_UP 58
#define KEY_DOWN 59
#define KEY_LEFT 60
#define KEY_RIGHT 61
#define KEY_ACTION 62
#define KEY_BACK 73

/* The Java side (demo_java.c). */
void javaBind(void* env, void* wrapperClass);
s64 javaCurTime(void);
void javaAddTimer(s32 id, s64 due);
s32 javaSoundCreate(const char* name, s32 stream);
void javaSoundPlay(s32 handle, s32 loop);
void javaFinish(void);

/* Game state (demo_game.c). Positions are picture pixels. */
#define GEM_COUNT 40
struct Gem {
    s32 x, y;   /* top-left corner */
    s32 dx, dy; /* pixels per tick */
    s32 cell;   /* atlas cell */
};
struct Game {
    s32 playerX, playerY;
    s32 heldDx, heldDy;    /* the direction key held */
    s32 targetX, targetY;  /* touch target, -1 when none */
    s32 dashDx, dashDy;    /* direction of the dash in progress */
    s32 lastPressKey;      /* the direction pressed last, for the double press of a dash */
    s32 score, best, plays;
    u32 ticks;
    s32 scroll;            /* field scroll in picture pixels */
    s32 sparkTicks;        /* ticks left of the action spark */
    u32 seed;
    struct Gem gems[GEM_COUNT];
};
extern struct Game game;

/* The state words the game keeps under the names a desktop host looks for. */
#define STATE_TITLE 4
#define STATE_FIELD 12
#define MENU_READY 10 /* ticks after the title comes up before its menu takes input */
#define MENU_PLAY 0
#define MENU_BEST 1
#define MENU_QUIT 2
#define MENU_ROWS 3
extern s32 nState;
extern s32 nGameState;
extern s32 nGameMode;
extern s32 g_nTitleToMainFra;
extern s32 g_nMenuIndex;
extern u8 blnDialogActive;
extern s32 nCheckDashPressStart;
struct HeroProp {
    s32 dashTicks;  /* ticks left of the dash in progress */
    u8 facingLeft;  /* the face looks left; a host may turn it */
};
extern struct HeroProp g_tHeroProp;
/* The title menu's rows: their centres and the box a touch selects them in, in screen units. */
#define MENU_LEFT 480
#define MENU_RIGHT 780
#define MENU_HALF_HEIGHT 27
s32 menuRowCentre(s32 row);

void gameStart(void);
void gameTick(void);
void gameEvent(s32 type, s32 a, s32 b);
void gameSave(void);
/* The music starts once the first frames are behind (they are slow while the host warms up);
 * the chime is one effect at a fixed game time after it, in the melody's first rest. */
#define MUSIC_MS 300
#define CHIME_MS 1150
void gameStartMusic(void);
void gameChime(void);

/* Assets and drawing (demo_draw.c). */
int drawLoadAssets(void);
void drawSetUp(void);
void drawFrame(void);

#endif
