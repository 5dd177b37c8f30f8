/* A game whose native Init does what the real game does with files when vqhost runs it: it
 * writes a save slot through stdio (a temporary file renamed over the slot), reads the slot
 * back, reads its resource file by descriptor, and reports on the guest's own stdout record
 * ("__sF", resolved by the loader). It also tries paths that leave the save and data folders;
 * each attempt must fail. */
typedef unsigned int u32;
typedef void FILE;

extern char __sF[]; /* stdin, stdout and stderr records, 84 bytes each */
#define OUT ((FILE*)(__sF + 84))

FILE* fopen(const char*, const char*);
int fclose(FILE*);
u32 fread(void*, u32, u32, FILE*);
u32 fwrite(const void*, u32, u32, FILE*);
int fflush(FILE*);
int open(const char*, int, ...);
int close(int);
int read(int, void*, u32);
int write(int, const void*, u32);
int rename(const char*, const char*);
int mkdir(const char*, u32);

static u32 length(const char* s) {
    u32 n = 0;
    while (s[n]) ++n;
    return n;
}

static void say(const char* s) { fwrite(s, 1, length(s), OUT); }

static const char kSlot[] = "level=7;gold=1234";

static int saveSlot(void) {
    FILE* f = fopen("/data/data/com.tarnix.velkin/slot.tmp", "w");
    if (!f) return 1;
    if (fwrite(kSlot, 1, sizeof kSlot - 1, f) != sizeof kSlot - 1) return 2;
    if (fflush(f) != 0) return 3;
    if (fclose(f) != 0) return 4;
    if (rename("/data/data/com.tarnix.velkin/slot.tmp", "/data/data/com.tarnix.velkin/slot.dat") != 0) return 5;
    return 0;
}

void Java_com_tarnix_velkin_WrapperManager_nativeInit(void* e, void* c, void* clock, void* ints, void* flags) {
    (void)e;
    (void)c;
    (void)clock;
    (void)ints;
    (void)flags;
    char buf[64];

    say(saveSlot() == 0 ? "files: saved\n" : "files: save FAILED\n");

    /* The same folder under its SD card name. */
    FILE* f = fopen("/sdcard/slot.dat", "r");
    u32 n = f ? fread(buf, 1, sizeof buf, f) : 0;
    if (f) fclose(f);
    say("files: loaded ");
    fwrite(buf, 1, n, OUT);
    say("\n");

    int fd = open("/sdcard/Tarnix/com.tarnix.velkin/resources.mzq", 0);
    int got = fd >= 0 ? read(fd, buf, sizeof buf) : -1;
    if (fd >= 0) close(fd);
    say("files: resources ");
    if (got > 0) write(1, buf, (u32)got);
    say("\n");

    int escaped = 0;
    if ((f = fopen("/sdcard/../escaped.txt", "w")) != 0) ++escaped, fclose(f);
    if ((f = fopen("/data/data/com.tarnix.velkin/../../escaped.txt", "w")) != 0) ++escaped, fclose(f);
    if ((fd = open("/sdcard/Tarnix/../../escaped.txt", 0x241)) >= 0) ++escaped, close(fd);
    if ((fd = open("/tmp/escaped.txt", 0x241)) >= 0) ++escaped, close(fd);
    if (mkdir("/sdcard/../escaped", 0777) == 0) ++escaped;
    if (rename("/sdcard/slot.dat", "/sdcard/../escaped.txt") == 0) ++escaped;
    say(escaped ? "files: ESCAPED\n" : "files: confined\n");
}

void Java_com_tarnix_velkin_WrapperManager_nativeReDraw(void* e, void* c) {
    (void)e;
    (void)c;
}
