/* A game library that makes the sound calls a test script asks for, to show how the host copes
 * with hostile sound files and with very many sounds. At nativeInit it reads the script
 * /sdcard/Tarnix/com.tarnix.velkin/script.txt, one command a line, and logs every result with
 * the "sb" tag:
 *   create KIND NAME       SoundCreate(NAME, KIND) (1 stream, 0 effect); the handle is kept
 *   play LOOP              SoundPlay of the kept handle
 *   streams COUNT NAME     COUNT streams of NAME, each played looping
 *   effects COUNT          COUNT one-shot plays of the kept handle
 *   spellings COUNT NAME   effects "NAME", "./NAME", "././NAME", ... (COUNT names in all)
 *   missing COUNT          effects "missing0.wav", "missing1.wav", ..., none of which exists
 *   stopall                StopAll for streams and for effects */
typedef unsigned int u32;
typedef struct FILE FILE;

int __android_log_print(int priority, const char* tag, const char* format, ...);
FILE* fopen(const char* path, const char* mode);
u32 fread(void* buffer, u32 size, u32 count, FILE* stream);
int fclose(FILE* stream);
int atoi(const char* text);
int strcmp(const char* a, const char* b);
int sprintf(char* out, const char* format, ...);
#define LOG(...) __android_log_print(4, "sb", __VA_ARGS__)

/* JNIEnv function table slots. */
#define JNI_FIND_CLASS 6
#define JNI_GET_STATIC_METHOD_ID 113
#define JNI_CALL_STATIC_INT 129
#define JNI_NEW_STRING_UTF 167

typedef void* (*FindClassFn)(void* env, const char* name);
typedef void* (*GetStaticMethodIdFn)(void* env, void* cls, const char* name, const char* sig);
typedef int (*CallStaticIntFn)(void* env, void* cls, void* method, ...);
typedef void* (*NewStringUtfFn)(void* env, const char* text);

/* The host reads these globals by name. */
int nState = 0;
int nGameMode = 0;

static void* env;
static void* cls;

static void* slot(u32 n) { return (*(void***)env)[n]; }

static int callInt(const char* method, const char* signature, int a, int b) {
    void* id = ((GetStaticMethodIdFn)slot(JNI_GET_STATIC_METHOD_ID))(env, cls, method, signature);
    return ((CallStaticIntFn)slot(JNI_CALL_STATIC_INT))(env, cls, id, a, b);
}

static int soundCreate(const char* name, int kind) {
    void* text = ((NewStringUtfFn)slot(JNI_NEW_STRING_UTF))(env, name);
    void* id = ((GetStaticMethodIdFn)slot(JNI_GET_STATIC_METHOD_ID))(env, cls, "SoundCreate", "(Ljava/lang/String;I)I");
    return ((CallStaticIntFn)slot(JNI_CALL_STATIC_INT))(env, cls, id, text, kind);
}

static int soundPlay(int handle, int loop) { return callInt("SoundPlay", "(II)I", handle, loop); }

static char script[65536];
static char name[4096];

/* Splits the next word off *at (ending it with a 0) and returns it; "" at the end of the line. */
static char* word(char** at) {
    char* start = *at;
    char* p = start;
    while (*p && *p != ' ' && *p != '\n') ++p;
    if (*p == ' ') {
        *p = 0;
        *at = p + 1;
    } else {
        *at = p;
    }
    return start;
}

static void run(char* line) {
    static int handle;
    char* at = line;
    const char* command = word(&at);
    int i, n;
    if (strcmp(command, "create") == 0) {
        const int kind = atoi(word(&at));
        const char* file = word(&at);
        handle = soundCreate(file, kind);
        LOG("create %s %d = %d", file, kind, handle);
    } else if (strcmp(command, "play") == 0) {
        const int loop = atoi(word(&at));
        LOG("play %d = %d", handle, soundPlay(handle, loop));
    } else if (strcmp(command, "streams") == 0) {
        n = atoi(word(&at));
        const char* file = word(&at);
        for (i = 0; i < n; ++i) soundPlay(soundCreate(file, 1), 1);
        LOG("streams %d done", n);
    } else if (strcmp(command, "effects") == 0) {
        n = atoi(word(&at));
        for (i = 0; i < n; ++i) soundPlay(handle, 0);
        LOG("effects %d done", n);
    } else if (strcmp(command, "spellings") == 0) {
        int loaded = 0;
        n = atoi(word(&at));
        const char* file = word(&at);
        for (i = 0; i < n; ++i) {
            char* p = name;
            int k;
            for (k = 0; k < i; ++k) p += sprintf(p, "./");
            sprintf(p, "%s", file);
            loaded += soundCreate(name, 0) != 0;
        }
        LOG("spellings %d loaded %d", n, loaded);
    } else if (strcmp(command, "missing") == 0) {
        n = atoi(word(&at));
        for (i = 0; i < n; ++i) {
            sprintf(name, "missing%d.wav", i);
            soundCreate(name, 0);
        }
        LOG("missing %d done", n);
    } else if (strcmp(command, "stopall") == 0) {
        LOG("stopall %d %d", callInt("StopAll", "(I)I", 1, 0), callInt("StopAll", "(I)I", 0, 0));
    }
}

int JNI_OnLoad(void* vm, void* reserved) {
    (void)vm;
    (void)reserved;
    return 0x10004;
}

void Java_com_tarnix_velkin_WrapperManager_nativeInit(void* e, void* c, void* clock, void* ints, void* flags) {
    FILE* file;
    u32 size;
    char* line;
    (void)clock;
    (void)ints;
    (void)flags;
    env = e;
    cls = ((FindClassFn)slot(JNI_FIND_CLASS))(env, "com/tarnix/velkin/WrapperManager");
    if (!cls) cls = c;
    file = fopen("/sdcard/Tarnix/com.tarnix.velkin/script.txt", "rb");
    if (!file) {
        LOG("no script");
        return;
    }
    size = fread(script, 1, sizeof script - 1, file);
    fclose(file);
    script[size] = 0;
    for (line = script; *line;) {
        char* end = line;
        while (*end && *end != '\n') ++end;
        const int last = *end == 0;
        *end = 0;
        run(line);
        if (last) break;
        line = end + 1;
    }
    LOG("script done");
}

void Java_com_tarnix_velkin_WrapperManager_nativeReDraw(void* e, void* c) {
    (void)e;
    (void)c;
}

void Java_com_tarnix_velkin_WrapperManager_nativeEvent(void* e, void* c, int type, int a, int b) {
    (void)e;
    (void)c;
    (void)type;
    (void)a;
    (void)b;
}
