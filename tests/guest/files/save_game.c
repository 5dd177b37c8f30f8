/* A game's save and resource code, as the library under test would write it: the host answers
 * every file call. The calls arrive through a table of import stubs that the test fills in,
 * since this fixture is placed without relocations. */
typedef unsigned int u32;
typedef void FILE;

struct Stat {
    u32 words[26]; /* 104 bytes; the size is the 64-bit value at byte 48 */
};

struct Api {
    FILE* (*fopen)(const char*, const char*);
    int (*fclose)(FILE*);
    u32 (*fread)(void*, u32, u32, FILE*);
    u32 (*fwrite)(const void*, u32, u32, FILE*);
    int (*fseek)(FILE*, long, int);
    int (*fflush)(FILE*);
    int (*open)(const char*, int, ...);
    int (*close)(int);
    int (*read)(int, void*, u32);
    int (*write)(int, const void*, u32);
    int (*lseek)(int, long, int);
    int (*mkdir)(const char*, u32);
    int (*rename)(const char*, const char*);
    int (*unlink)(const char*);
    int (*stat)(const char*, struct Stat*);
    int (*fstat)(int, struct Stat*);
    void* (*mmap)(void*, u32, int, int, int, long);
    int (*munmap)(void*, u32);
};

#define O_RDONLY 0
#define O_RDWR 2
#define O_CREAT 0x40
#define O_TRUNC 0x200

/* Writes a slot the careful way: a temporary file, flushed and closed, then renamed over the
 * old slot. Returns 0, or the number of the step that failed. */
int save_slot(const struct Api* api, const char* data, u32 n) {
    const char* tmp = "/data/data/com.tarnix.velkin/slot.tmp";
    FILE* f = api->fopen(tmp, "w");
    if (!f) return 1;
    if (api->fwrite(data, 1, n, f) != n) return 2;
    if (api->fflush(f) != 0) return 3;
    if (api->fclose(f) != 0) return 4;
    if (api->rename(tmp, "/data/data/com.tarnix.velkin/slot.dat") != 0) return 5;
    return 0;
}

/* Reads the slot back through a descriptor: its size from fstat, then the bytes. Returns the
 * number of bytes read, or -1. */
int load_slot(const struct Api* api, char* out, u32 cap) {
    struct Stat st;
    int fd = api->open("/data/data/com.tarnix.velkin/slot.dat", O_RDONLY);
    if (fd < 0) return -1;
    if (api->fstat(fd, &st) != 0 || st.words[12] > cap) {
        api->close(fd);
        return -1;
    }
    int got = api->read(fd, out, st.words[12]);
    api->close(fd);
    return got;
}

/* Bumps the counter in the slot's first byte in place: a read and then a write on one
 * descriptor, with no seek between them. Returns the new counter, or -1. */
int bump_counter(const struct Api* api) {
    unsigned char c;
    int fd = api->open("/data/data/com.tarnix.velkin/counter.dat", O_RDWR | O_CREAT);
    if (fd < 0) return -1;
    if (api->read(fd, &c, 1) != 1) c = 0;
    api->lseek(fd, 0, 0);
    c++;
    int wrote = api->write(fd, &c, 1);
    /* A second record right after the first, again straight after a read. */
    unsigned char tail[2];
    int n = api->read(fd, tail, 2);
    unsigned char mark = 'M';
    if (n >= 0) api->write(fd, &mark, 1);
    api->close(fd);
    return wrote == 1 ? c : -1;
}

/* Maps the resource file and sums its bytes. Returns the sum, or -1. */
int sum_resources(const struct Api* api) {
    struct Stat st;
    if (api->stat("/sdcard/Tarnix/com.tarnix.velkin/resources.mzq", &st) != 0) return -1;
    int fd = api->open("/sdcard/Tarnix/com.tarnix.velkin/resources.mzq", O_RDONLY);
    if (fd < 0) return -1;
    u32 size = st.words[12];
    const unsigned char* p = api->mmap(0, size, 1, 2, fd, 0);
    int sum = 0;
    for (u32 i = 0; i < size; ++i) sum += p[i];
    api->munmap((void*)p, size);
    api->close(fd);
    return sum;
}

/* Tries to create, open, list, rename and remove files at a path that names something outside
 * the save and data folders. Returns how many of the attempts succeeded. */
int try_escape(const struct Api* api, const char* path) {
    struct Stat st;
    int ok = 0;
    FILE* f = api->fopen(path, "w");
    if (f) {
        ok++;
        api->fwrite("x", 1, 1, f);
        api->fclose(f);
    }
    f = api->fopen(path, "r");
    if (f) {
        ok++;
        api->fclose(f);
    }
    int fd = api->open(path, O_RDWR | O_CREAT | O_TRUNC);
    if (fd >= 0) {
        ok++;
        api->write(fd, "x", 1);
        api->close(fd);
    }
    if (api->mkdir(path, 0777) == 0) ok++;
    if (api->stat(path, &st) == 0) ok++;
    if (api->rename("/sdcard/keep.dat", path) == 0) ok++;
    if (api->rename(path, "/sdcard/taken.dat") == 0) ok++;
    if (api->unlink(path) == 0) ok++;
    return ok;
}
