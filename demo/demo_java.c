/* The demo's JNI natives and its calls of the Java side: timers, clock, sound and quitting. */
#include "demo.h"

/* JNIEnv function table slots. */
#define JNI_FIND_CLASS 6
/* Slot numbers index the JNIEnv function table and must match the JNI table order for the host's
   calls to land on FindClass, GetStaticMethodID, the CallStatic methods and NewStringUTF. */
#define JNI_GET_STATIC_METHOD_ID 113
#define JNI_CALL_STATIC_INT 129
#define JNI_CALL_STATIC_LONG 132
#define JNI_CALL_STATIC_VOID 141
#define JNI_NEW_STRING_UTF 167

typedef void* (*FindClassFn)(void* env, const char* name);
typedef void* (*GetStaticMethodIdFn)(void* env, void* cls, const char* name, const char* sig);
typedef s32 (*CallStaticIntFn)(void* env, void* cls, void* method, ...);
typedef s64 (*CallStaticLongFn)(void* env, void* cls, void* method, ...);
typedef void (*CallStaticVoidFn)(void* env, void* cls, void* method, ...);
typedef void* (*NewStringUtfFn)(void* env, const char* text);

/* Set once by javaBind and read by every later Java call, so javaBind must run before any of them. */
static void* jniEnv;
static void* javaClass;
static void* methodAdd;
static void* methodGetCurTime;
static void* methodSoundCreate;
static void* methodSoundPlay;
static void* methodFinish;

/* A JNIEnv points to a table of function pointers; the slot picks one entry, which callers cast to
   its type. */
static void* jniSlot(u32 slot) { return (*(void***)jniEnv)[slot]; }

static void* staticMethod(const char* name, const char* signature) {
    return ((GetStaticMethodIdFn)jniSlot(JNI_GET_STATIC_METHOD_ID))(jniEnv, javaClass, name, signature);
}

void javaBind(void* env, void* wrapperClass) {
    jniEnv = env;
    /* The class is looked up by name first; if that fails, the class passed into nativeInit is
       used instead. */
    javaClass = ((FindClassFn)jniSlot(JNI_FIND_CLASS))(env, "com/tarnix/velkin/WrapperManager");
    if (!javaClass) javaClass = wrapperClass;
    methodAdd = staticMethod("Add", "(IJ)V");
    methodGetCurTime = staticMethod("GetCurTime", "()J");
    methodSoundCreate = staticMethod("SoundCreate", "(Ljava/lang/String;I)I");
    methodSoundPlay = staticMethod("SoundPlay", "(II)I");
    methodFinish = staticMethod("Finish", "()V");
}

s64 javaCurTime(void) { return ((CallStaticLongFn)jniSlot(JNI_CALL_STATIC_LONG))(jniEnv, javaClass, methodGetCurTime); }

void javaAddTimer(s32 id, s64 due) {
    ((CallStaticVoidFn)jniSlot(JNI_CALL_STATIC_VOID))(jniEnv, javaClass, methodAdd, id, due);
}

s32 javaSoundCreate(const char* name, s32 stream) {
    /* The C name is turned into a Java string before SoundCreate sees it. */
    void* text = ((NewStringUtfFn)jniSlot(JNI_NEW_STRING_UTF))(jniEnv, name);
    return ((CallStaticIntFn)jniSlot(JNI_CALL_STATIC_INT))(jniEnv, javaClass, methodSoundCreate, text, stream);
}

void javaSoundPlay(s32 handle, s32 loop) {
    /* A handle of zero or less plays nothing, so a sound that failed to load stays silent. */
    if (handle <= 0) return;
    ((CallStaticIntFn)jniSlot(JNI_CALL_STATIC_INT))(jniEnv, javaClass, methodSoundPlay, handle, loop);
}

void javaFinish(void) { ((CallStaticVoidFn)jniSlot(JNI_CALL_STATIC_VOID))(jniEnv, javaClass, methodFinish); }

/* Timer ids: the game tick, the periodic save, the start of the music and the chime. */
#define TIMER_TICK 1
#define TIMER_SAVE 2
#define TIMER_MUSIC 3
#define TIMER_CHIME 4
#define TICK_MS 20
#define SAVE_MS 5000

s32 JNI_OnLoad(void* vm, void* reserved) {
    (void)vm;
    (void)reserved;
    /* JNI_OnLoad reports the JNI version the library needs. */
    return 0x00010004; /* JNI 1.4 */
}

void Java_com_tarnix_velkin_WrapperManager_nativeInit(void* env, void* cls, void* clock, void* ints, void* flags) {
    (void)clock;
    (void)ints;
    (void)flags;
    javaBind(env, cls);
    /* The assets must load before drawSetUp, which uploads the atlas from the loaded resources. */
    if (!drawLoadAssets()) {
        __android_log_print(6, "vqdemo", "resources.mzq is missing or damaged");
        javaFinish();
        return;
    }
    gameStart();
    drawSetUp();
    const s64 now = javaCurTime();
    /* Each timer fires once. The tick and save timers rearm themselves in nativeRender, and the
       music timer schedules the one-time chime. */
    javaAddTimer(TIMER_TICK, now + TICK_MS);
    javaAddTimer(TIMER_SAVE, now + SAVE_MS);
    javaAddTimer(TIMER_MUSIC, now + MUSIC_MS);
}

void Java_com_tarnix_velkin_WrapperManager_nativeRender(void* env, void* cls, s32 id) {
    (void)env;
    (void)cls;
    if (id == TIMER_TICK) {
        gameTick();
        /* The next tick is timed from when this tick ends, so ticks are TICK_MS plus the tick's
           own running time apart. */
        javaAddTimer(TIMER_TICK, javaCurTime() + TICK_MS);
    } else if (id == TIMER_SAVE) {
        gameSave();
        javaAddTimer(TIMER_SAVE, javaCurTime() + SAVE_MS);
    } else if (id == TIMER_MUSIC) {
        gameStartMusic();
        javaAddTimer(TIMER_CHIME, javaCurTime() + CHIME_MS);
    } else if (id == TIMER_CHIME) {
        gameChime();
    }
}

void Java_com_tarnix_velkin_WrapperManager_nativeReDraw(void* env, void* cls) {
    (void)env;
    (void)cls;
    /* Draws the current state only; game state advances only on tick timers. */
    drawFrame();
}

void Java_com_tarnix_velkin_WrapperManager_nativeEvent(void* env, void* cls, s32 type, s32 a, s32 b) {
    (void)env;
    (void)cls;
    gameEvent(type, a, b);
}

void Java_com_tarnix_velkin_WrapperManager_nativePause(void* env, void* cls) {
    (void)env;
    (void)cls;
    /* Progress is saved on pause, as well as every SAVE_MS. */
    gameSave();
}

void Java_com_tarnix_velkin_WrapperManager_nativeResume(void* env, void* cls) {
    (void)env;
    (void)cls;
}
