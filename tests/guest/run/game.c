/* A game library for the runner's tests: it logs every native call with the game time, and
 * sets timers that show the order and the re-firing rules of the frame driver. Variants are
 * compiled from this file with one RUN_* macro each:
 *   (none)               the timer plan below, no end of its own
 *   RUN_FINISH_IN_INIT   calls Finish inside Init
 *   RUN_FINISH_EARLY     calls Finish from a timer at 160 ms
 *   RUN_RUNAWAY          a timer that always re-arms itself for a time already reached
 *   RUN_NO_RENDER        exports no Render native; a timer falls due at 48 ms
 *   RUN_NO_INIT          exports no Init native
 *   RUN_CLEAR            also clears the whole frame to green at every redraw (window pictures)
 *   RUN_PAUSE_SPIN       never returns from Pause */
typedef long long s64;

int __android_log_print(int priority, const char* tag, const char* format, ...);
#define LOG(...) __android_log_print(4, "fx", __VA_ARGS__)

/* Game globals the host reads by name. */
int nState = 12;
int nGameMode = 0;
int nGameState = 0;
char blnDialogActive = 0;
int nGameMsgType = 0;
int g_nSubState = 0x1234;
int nCheckDashPressStart = 0;

typedef void* (*FindClassFn)(void*, const char*);
typedef void* (*GetStaticMethodIdFn)(void*, void*, const char*, const char*);
typedef s64 (*CallStaticLongFn)(void*, void*, void*, ...);
typedef void (*CallStaticVoidFn)(void*, void*, void*, ...);

static void* env;
static void* cls;
static void* addMethod;
static void* unsetMethod;
static void* timeMethod;
static void* finishMethod;

#define HELPER static __attribute__((unused))
static void* slot(int n) { return (*(void***)env)[n]; }
HELPER void* method(const char* name, const char* sig) {
    return ((GetStaticMethodIdFn)slot(113))(env, cls, name, sig);
}
HELPER s64 now(void) { return ((CallStaticLongFn)slot(132))(env, cls, timeMethod); }
HELPER void add(int id, s64 due) { ((CallStaticVoidFn)slot(141))(env, cls, addMethod, id, due); }
HELPER void unset(int id) { ((CallStaticVoidFn)slot(141))(env, cls, unsetMethod, id); }
HELPER void finish(void) { ((CallStaticVoidFn)slot(141))(env, cls, finishMethod); }

#ifndef RUN_NO_INIT
void Java_com_tarnix_velkin_WrapperManager_nativeInit(void* e, void* c, void* clock, void* ints, void* flags) {
    env = e;
    cls = ((FindClassFn)slot(6))(env, "com/tarnix/velkin/WrapperManager");
    addMethod = method("Add", "(IJ)V");
    unsetMethod = method("UnsetTimer", "(I)V");
    timeMethod = method("GetCurTime", "()J");
    finishMethod = method("Finish", "()V");
    LOG("init class=%x arrays=%x,%x,%x", (unsigned)c, (unsigned)clock, (unsigned)ints, (unsigned)flags);
#if defined(RUN_FINISH_IN_INIT)
    finish();
#elif defined(RUN_RUNAWAY)
    add(5, 16);
    add(8, 1000000);   /* keeps slot 0 below the highest slot, so timer 5 stays in it */
#elif defined(RUN_NO_RENDER)
    add(1, 48);
#else
    add(1, 32);        /* due exactly at a frame's time */
    add(3, 64);        /* re-arms itself in the past twice: three fires in one frame */
    add(4, 80);        /* re-arms itself for the next frame once */
    add(6, 1000000);
    add(7, 112);       /* the highest slot; re-armed into a lower free slot */
    unset(6);
#if defined(RUN_FINISH_EARLY)
    add(9, 160);
#endif
#endif
}
#endif

#ifndef RUN_NO_RENDER
static int fires[16];

void Java_com_tarnix_velkin_WrapperManager_nativeRender(void* e, void* c, int id) {
    (void)e;
    (void)c;
    const s64 t = now();
    LOG("render %d t=%d", id, (int)t);
    fires[id & 15] += 1;
    if (id == 3 && fires[3] < 3) add(3, t - 5 - fires[3]); /* a new due time each time */
    if (id == 4 && fires[4] == 1) add(4, t + 16);
    if (id == 5) add(5, -fires[5]); /* always already due, never the same time */
    if (id == 7 && fires[7] == 1) add(7, 0);
    if (id == 9) finish();
}
#endif

#ifdef RUN_CLEAR
void glClearColorx(int r, int g, int b, int a);
void glClear(unsigned mask);
#endif

void Java_com_tarnix_velkin_WrapperManager_nativeReDraw(void* e, void* c) {
    (void)e;
    (void)c;
    LOG("redraw t=%d", (int)now());
#ifdef RUN_CLEAR
    glClearColorx(0, 0x10000, 0, 0x10000);
    glClear(0x4000); /* GL_COLOR_BUFFER_BIT */
#endif
}

void Java_com_tarnix_velkin_WrapperManager_nativeEvent(void* e, void* c, int type, int a, int b) {
    (void)e;
    (void)c;
    LOG("event %x %d %d t=%d dash=%d", (unsigned)type, a, b, (int)now(), nCheckDashPressStart);
}

void Java_com_tarnix_velkin_WrapperManager_nativePause(void* e, void* c) {
    (void)e;
    (void)c;
    LOG("pause");
#ifdef RUN_PAUSE_SPIN
    for (;;) {
    }
#endif
}

void Java_com_tarnix_velkin_WrapperManager_nativeResume(void* e, void* c) {
    (void)e;
    (void)c;
    LOG("resume");
}

/* Diagnostic probes' targets. */
int GetGameVirtualTouchKey(int x, int y) { return x < 400 ? (y >> 4) : -1; }
void SetCurrentState(int a, int b) { LOG("state %d %d", a, b); }
