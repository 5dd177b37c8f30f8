/* A game library for the input tests: it logs every key and touch event it receives, holds the
 * direction of the last key-down as the game does, and on every tick of its one timer moves the
 * hero along that direction by heroStep units. The hero's position lies at the fixed image offset
 * where the game keeps it, and g_tHeroProp holds the facing byte at +4. Variants:
 *   INPUT_NO_HERO_PROP    exports no g_tHeroProp
 *   INPUT_NO_HERO_WORDS   no segment covers the hero's position
 *   INPUT_QUIET           logs nothing, only counts the events (for the benchmarks)
 *   INPUT_TITLE_MENU      the title menu is up from the start (the back key asks to exit) */
typedef long long s64;

int __android_log_print(int priority, const char* tag, const char* format, ...);
#define LOG(...) __android_log_print(4, "fx", __VA_ARGS__)

#ifdef INPUT_TITLE_MENU
int nState = 4;
int g_nTitleToMainFra = 10;
#else
int nState = 12;
int g_nTitleToMainFra = 0;
#endif
int nGameMode = 0;
int nGameState = 0;
int nCheckDashPressStart = 0;

#ifndef INPUT_NO_HERO_PROP
struct HeroProp {
    int id;
    unsigned char facingLeft;
    unsigned char rest[27];
} g_tHeroProp;
#endif

#ifndef INPUT_NO_HERO_WORDS
/* Placed at image offset 0x3D30BC by the link (see input.cmake). */
int heroPosition[2] __attribute__((section(".heropos"))) = {1000, 1000};
#endif

int heroStep = 2;
int eventCount;
static int heldKey;

#ifdef INPUT_QUIET
#undef LOG
#define LOG(...) ((void)0)
#endif

typedef void* (*FindClassFn)(void*, const char*);
typedef void* (*GetStaticMethodIdFn)(void*, void*, const char*, const char*);
typedef s64 (*CallStaticLongFn)(void*, void*, void*, ...);
typedef void (*CallStaticVoidFn)(void*, void*, void*, ...);

static void* env;
static void* cls;
static void* addMethod;
static void* timeMethod;

static void* slot(int n) { return (*(void***)env)[n]; }
static s64 now(void) { return ((CallStaticLongFn)slot(132))(env, cls, timeMethod); }
static void add(int id, s64 due) { ((CallStaticVoidFn)slot(141))(env, cls, addMethod, id, due); }

void Java_com_tarnix_velkin_WrapperManager_nativeInit(void* e, void* c, void* clock, void* ints, void* flags) {
    (void)c;
    (void)clock;
    (void)ints;
    (void)flags;
    env = e;
    cls = ((FindClassFn)slot(6))(env, "com/tarnix/velkin/WrapperManager");
    addMethod = ((GetStaticMethodIdFn)slot(113))(env, cls, "Add", "(IJ)V");
    timeMethod = ((GetStaticMethodIdFn)slot(113))(env, cls, "GetCurTime", "()J");
    add(1, 16);
}

void Java_com_tarnix_velkin_WrapperManager_nativeRender(void* e, void* c, int id) {
    (void)e;
    (void)c;
    const s64 t = now();
#ifndef INPUT_NO_HERO_WORDS
    if (heldKey == 58) heroPosition[1] -= heroStep;
    if (heldKey == 59) heroPosition[1] += heroStep;
    if (heldKey == 60) heroPosition[0] -= heroStep;
    if (heldKey == 61) heroPosition[0] += heroStep;
#endif
    LOG("tick %d", heldKey);
    add(id, t + 16);
}

void Java_com_tarnix_velkin_WrapperManager_nativeReDraw(void* e, void* c) {
    (void)e;
    (void)c;
    LOG("redraw t=%d", (int)now());
}

void Java_com_tarnix_velkin_WrapperManager_nativeEvent(void* e, void* c, int type, int a, int b) {
    (void)e;
    (void)c;
    if (type == 2 && a >= 58 && a <= 61) heldKey = a;
    if (type == 3 && a == heldKey) heldKey = 0;
    eventCount += 1;
    LOG("event %x %d %d dash=%d", (unsigned)type, a, b, nCheckDashPressStart);
    nCheckDashPressStart = 0;
}

void Java_com_tarnix_velkin_WrapperManager_nativePause(void* e, void* c) {
    (void)e;
    (void)c;
    LOG("pause");
}

void Java_com_tarnix_velkin_WrapperManager_nativeResume(void* e, void* c) {
    (void)e;
    (void)c;
    LOG("resume");
}
