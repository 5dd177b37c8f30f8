/* A game library that misbehaves the way a broken or hostile one would, one way per variant.
 * Each variant is compiled from this file with one HARD_* macro; the misdeed happens in
 * JNI_OnLoad (during the boot) unless the variant says otherwise, and every result the host
 * answers is logged with the "fx" tag so the tests can read it:
 *   HARD_HEAP_JUMP    calls a Thumb function in freshly allocated (zero-filled) heap memory
 *   HARD_ZERO_INIT    an initialiser entry that points into the zero-filled .bss
 *   HARD_NESTED_QSORT a qsort comparator that calls qsort again, without end
 *   HARD_QSORT_EMPTY  sorts of fewer than two elements of a size no heap can hold
 *   HARD_LONG_PATHS   fopen and unlink of paths longer than the host's cap, which would name
 *                     the save file "victim.dat" if they were cut at the cap
 *   HARD_ROOTS        renames and unlinks of the three mapped folders themselves
 *   HARD_SPIN         a ReDraw that never returns from the third frame on */
typedef unsigned int u32;
typedef struct FILE FILE;

int __android_log_print(int priority, const char* tag, const char* format, ...);
void* malloc(u32 n);
void qsort(void* base, u32 count, u32 size, int (*compare)(const void*, const void*));
FILE* fopen(const char* path, const char* mode);
int unlink(const char* path);
int rename(const char* from, const char* to);
#define LOG(...) __android_log_print(4, "fx", __VA_ARGS__)

/* The host reads these globals by name. */
int nState = 0;
int nGameMode = 0;

#if defined(HARD_ZERO_INIT)
/* Zero-filled data, never code: the initialiser entry below points at it. */
static u32 zeros[1024];
__attribute__((section(".init_array"), used)) static void* initEntry = zeros;
#endif

#if defined(HARD_NESTED_QSORT)
static int depth;
static int nestedCompare(const void* a, const void* b) {
    int pair[2] = {2, 1};
    (void)a;
    (void)b;
    LOG("depth %d", ++depth);
    qsort(pair, 2, sizeof pair[0], nestedCompare);
    return 0;
}
#endif

#if defined(HARD_QSORT_EMPTY)
static int neverCalled(const void* a, const void* b) {
    (void)a;
    (void)b;
    LOG("comparator called");
    return 0;
}
#endif

#if defined(HARD_LONG_PATHS)
/* "/data/data/com.tarnix.velkin/" + slashes + "victim.dat" is exactly 4096 bytes; the suffix
 * after it makes the path longer than that. */
static char longPath[4200];
static const char* pathWithSuffix(const char* suffix) {
    const char prefix[] = "/data/data/com.tarnix.velkin/";
    const char name[] = "victim.dat";
    u32 n = 0, i;
    for (i = 0; prefix[i]; ++i) longPath[n++] = prefix[i];
    while (n < 4096 - (sizeof name - 1)) longPath[n++] = '/';
    for (i = 0; name[i]; ++i) longPath[n++] = name[i];
    for (i = 0; suffix[i]; ++i) longPath[n++] = suffix[i];
    longPath[n] = 0;
    return longPath;
}
#endif

int JNI_OnLoad(void* vm, void* reserved) {
    (void)vm;
    (void)reserved;
#if defined(HARD_HEAP_JUMP)
    u32 code = (u32)malloc(64);
    LOG("jump 0x%x", code);
    ((void (*)(void))(code | 1))();
    LOG("returned");
#elif defined(HARD_NESTED_QSORT)
    int pair[2] = {2, 1};
    qsort(pair, 2, sizeof pair[0], nestedCompare);
    LOG("returned");
#elif defined(HARD_QSORT_EMPTY)
    int one = 1;
    qsort(0, 0, 0xFFFFFFF0u, neverCalled);
    qsort(&one, 1, 0xFFFFFFF0u, neverCalled);
    LOG("sorted");
#elif defined(HARD_LONG_PATHS)
    LOG("fopen %x", (u32)fopen(pathWithSuffix(".tmp"), "w"));
    LOG("unlink %d", unlink(pathWithSuffix(".old")));
#elif defined(HARD_ROOTS)
    static const char* const folders[] = {
        "/sdcard/Tarnix", "/sdcard/Tarnix/", "/sdcard", "/sdcard/", "/data/data/com.tarnix.velkin",
        "/data/data/com.tarnix.velkin/.",
    };
    u32 i;
    for (i = 0; i < sizeof folders / sizeof folders[0]; ++i) {
        LOG("rename %s %d", folders[i], rename(folders[i], "/sdcard/moved"));
        LOG("unlink %s %d", folders[i], unlink(folders[i]));
    }
    LOG("rename onto %d", rename("/sdcard/Tarnix/com.tarnix.velkin", "/sdcard"));
    LOG("rename inside %d", rename("/sdcard/a.dat", "/sdcard/b.dat"));
#endif
    return 0x10004;
}

void Java_com_tarnix_velkin_WrapperManager_nativeInit(void* e, void* c, void* clock, void* ints, void* flags) {
    (void)e;
    (void)c;
    (void)clock;
    (void)ints;
    (void)flags;
}

void Java_com_tarnix_velkin_WrapperManager_nativeReDraw(void* e, void* c) {
    (void)e;
    (void)c;
#if defined(HARD_SPIN)
    static int frames;
    if (++frames >= 3) {
        LOG("spinning");
        for (;;) {
        }
    }
#endif
}

void Java_com_tarnix_velkin_WrapperManager_nativeEvent(void* e, void* c, int type, int a, int b) {
    (void)e;
    (void)c;
    (void)type;
    (void)a;
    (void)b;
}
