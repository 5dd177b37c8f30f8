/* The C library as a game's compiled code uses it: direct calls of the imports (resolved by the
   loader to host stubs), struct copies the compiler turns into memcpy calls, soft-float and
   64-bit helpers the compiler calls on its own, callbacks from qsort, and setjmp/longjmp.
   Included twice, once compiled as ARM and once as Thumb; NAME gives each copy its own
   exported names. Every check that fails logs "FAIL <mode> line <n>"; the entry point returns
   the number of failed checks.

   No integer division and no int-to-double conversion appear here: those helpers come from the
   game's own libgcc, not from the host. */
typedef unsigned int u32;
typedef unsigned long long u64;
typedef __builtin_va_list va_list;

void* memcpy(void*, const void*, u32);
void* memmove(void*, const void*, u32);
void* memset(void*, int, u32);
int memcmp(const void*, const void*, u32);
u32 strlen(const char*);
char* strcpy(char*, const char*);
char* strncpy(char*, const char*, u32);
char* strcat(char*, const char*);
int strcmp(const char*, const char*);
int strncmp(const char*, const char*, u32);
char* strdup(const char*);
char* strrchr(const char*, int);
int atoi(const char*);
double strtod(const char*, char**);
char* strtok(char*, const char*);
int sprintf(char*, const char*, ...);
int snprintf(char*, u32, const char*, ...);
int vsprintf(char*, const char*, va_list);
int vsnprintf(char*, u32, const char*, va_list);
int printf(const char*, ...);
int puts(const char*);
int fprintf(void*, const char*, ...);
int __android_log_print(int, const char*, const char*, ...);
void* malloc(u32);
void* realloc(void*, u32);
void free(void*);
void qsort(void*, u32, u32, int (*)(const void*, const void*));
typedef int jmp_buf[64];
int setjmp(jmp_buf) __attribute__((returns_twice));
void longjmp(jmp_buf, int) __attribute__((noreturn));
int pthread_mutex_init(void*, const void*);
int pthread_mutex_lock(void*);
int pthread_mutex_unlock(void*);
int pthread_key_create(u32*, void (*)(void*));
int pthread_setspecific(u32, const void*);
void* pthread_getspecific(u32);
int usleep(u32);
u32 inet_addr(const char*);
char* inet_ntoa(u32);
double pow(double, double);
extern char __sF[]; /* the guest's stdin, stdout and stderr records, 84 bytes each */

#define STR2(x) #x
#define STR(x) STR2(x)

/* Count of failed checks: check adds to it, and NAME clears it and returns it. */
static int failures;

/* Priority 6 is Android's error level, so each failure shows as an error line tagged torture that
   carries the mode name. */
static void check(int ok, int line) {
    if (!ok) {
        ++failures;
        __android_log_print(6, "torture", "FAIL %s line %d", STR(MODE), line);
    }
}
/* The condition is reduced to 0 or 1, and the macro supplies the line, so a logged failure points
   at the check itself. */
#define CHECK(c) check((c) != 0, __LINE__)

/* The record is 176 bytes. id and name fill the first 64, the 8-byte stamp and weight sit at 64
   and 72, and 96 bytes of pad follow. */
struct Record {
    int id;
    char name[60];
    u64 stamp;
    double weight;
    int pad[24];
};

/* A copy of a whole record: the compiler calls memcpy for it. */
static __attribute__((noinline)) void copy_record(struct Record* dst, const struct Record* src) { *dst = *src; }

static int by_key(const void* a, const void* b) { return *(const int*)a - *(const int*)b; }

/* A size of zero selects vsprintf and any other size selects vsnprintf. Both receive the va_list
   built from this function's own variadic arguments. */
static int format_va(char* buf, u32 size, const char* fmt, ...) {
    va_list ap;
    __builtin_va_start(ap, fmt);
    int n = size ? vsnprintf(buf, size, fmt, ap) : vsprintf(buf, fmt, ap);
    __builtin_va_end(ap);
    return n;
}

static jmp_buf jump;
static int depth_reached;

/* dive(1) recurses down to depth 3, records that depth and jumps. No frame returns normally, so
   depth_reached is 3 when setjmp returns the second time. */
static __attribute__((noinline)) void dive(int depth) {
    depth_reached = depth;
    if (depth == 3) longjmp(jump, 0); /* 0 arrives as 1 */
    if (depth < 3) dive(depth + 1);
}

static void strings(void) {
    char a[64], b[64];
    struct Record r1, r2;
    memset(&r1, 0, sizeof r1);
    r1.id = 7;
    strcpy(r1.name, "record");
    r1.stamp = 0x1122334455667788ULL;
    r1.weight = 2.5;
    copy_record(&r2, &r1);
    CHECK(memcmp(&r1, &r2, sizeof r1) == 0);
    CHECK(r2.stamp == 0x1122334455667788ULL && strcmp(r2.name, "record") == 0);

    strcpy(a, "0123456789");
    /* The regions overlap: moving eight bytes from a to a+2 gives "01" followed by "01234567". */
    memmove(a + 2, a, 8);
    CHECK(memcmp(a, "0101234567", 10) == 0);
    memset(a, 'z', 3);
    CHECK(strncmp(a, "zzz1", 4) == 0);
    CHECK(memcmp("abc", "abd", 3) < 0);

    strcpy(b, "dir/");
    strcat(b, "file.txt");
    CHECK(strlen(b) == 12);
    CHECK(strrchr(b, '/') == b + 3);
    /* Searching for the NUL finds the terminator itself, at index 12. */
    CHECK(strrchr(b, 0) == b + 12);
    CHECK(strrchr(b, 'q') == 0);
    memset(a, 'x', 8);
    /* strncpy writes "ab" and pads with NULs up to five bytes, so bytes 5 to 7 stay 'x'. */
    strncpy(a, "ab", 5);
    CHECK(memcmp(a, "ab\0\0\0xxx", 8) == 0);
    CHECK(strcmp("apple", "apricot") < 0 && strcmp("b", "a") > 0 && strcmp("same", "same") == 0);
    CHECK(strncmp("prefix-one", "prefix-two", 7) == 0);

    char* copy = strdup(b);
    CHECK(copy != b && strcmp(copy, "dir/file.txt") == 0);
    free(copy);

    CHECK(atoi(" -123xyz") == -123);
    char* end = 0;
    double v = strtod("1.5x", &end);
    CHECK(v == 1.5);
    CHECK(end != 0 && *end == 'x');
    CHECK(strtod("2.5e2", 0) > 249.0 && strtod("-1", 0) < 0.0 && strtod("0.25", 0) <= 0.25);

    strcpy(a, "one, two,,three");
    /* Runs of delimiters are skipped, so ",," yields no empty token, and the fourth call returns
       null. */
    CHECK(strcmp(strtok(a, ", "), "one") == 0);
    CHECK(strcmp(strtok(0, ", "), "two") == 0);
    CHECK(strcmp(strtok(0, ", "), "three") == 0);
    CHECK(strtok(0, ", ") == 0);
}

static void formatting(void) {
    char buf[128];
    /* %hd prints 70000 as a short, 70000 - 65536 = 4464, and the whole output is 42 characters. */
    int n = sprintf(buf, "%d|%lld|%s|%.2f|%c|%08x|%hd", -7, -1234567890123LL, "str", 2.5, 'Q', 0xBEEF, 70000);
    CHECK(n == 42 && strcmp(buf, "-7|-1234567890123|str|2.50|Q|0000beef|4464") == 0);
    /* With no buffer, snprintf still returns the full length, 7 for "size-42". With size 5 it
       writes "size" and a NUL but returns 7 as well. */
    CHECK(snprintf(0, 0, "%s-%d", "size", 42) == 7);
    CHECK(snprintf(buf, 5, "%s-%d", "size", 42) == 7 && strcmp(buf, "size") == 0);
    CHECK(format_va(buf, 64, "%d %lld %g %s", 1, 2LL, 0.5, "va") == 10 && strcmp(buf, "1 2 0.5 va") == 0);
    /* The width 4 comes from the argument list, so %*d of 9 gives "   9", and %-3s pads "x" to
       three characters. */
    CHECK(format_va(buf, 0, "[%*d|%-3s]", 4, 9, "x") == 10 && strcmp(buf, "[   9|x  ]") == 0);

    __android_log_print(4, "torture", "log %s %d", STR(MODE), 5);
    printf("printf %s %llu\n", STR(MODE), 18446744073709551615ULL);
    puts("puts " STR(MODE));
    /* At 84 bytes per record, offset 168 is the third record (stderr) and 84 the second (stdout).
       "stderr " and " 0.5\n" add 12 characters to the mode name, while "stdout " and the newline
       add 8. */
    CHECK(fprintf(__sF + 168, "stderr %s %.1f\n", STR(MODE), 0.5) == (int)strlen(STR(MODE)) + 12);
    CHECK(fprintf(__sF + 84, "stdout %s\n", STR(MODE)) == (int)strlen(STR(MODE)) + 8);
}

static void runtime(void) {
    int keys[6] = {5, 3, 9, 1, 7, 3};
    qsort(keys, 6, sizeof keys[0], by_key);
    CHECK(keys[0] == 1 && keys[1] == 3 && keys[2] == 3 && keys[3] == 5 && keys[4] == 7 && keys[5] == 9);

    /* jumps is volatile, so the value read after setjmp's second return is the one stored before
       dive. */
    volatile int jumps = 0;
    int r = setjmp(jump);
    if (r == 0) {
        ++jumps;
        dive(1);
    }
    CHECK(r == 1 && jumps == 1 && depth_reached == 3);

    /* volatile keeps these operations from being folded at compile time: 10^12 / 7 = 142857142857,
       with remainder 1. */
    volatile u64 big = 1000000000000ULL, step = 7;
    CHECK(big / step == 142857142857ULL && big % step == 1);
    volatile double d = 0.1, q = 3.75;
    /* Converting 0.1 to float must round to the same value as the literal 0.1f, and the cast of
       3.75 truncates to 3. */
    volatile float f = (float)d;
    CHECK(f == 0.1f);
    CHECK((u32)q == 3);
    CHECK(pow(2.0, 10.0) == 1024.0);

    int mutex[4] = {0};
    CHECK(pthread_mutex_init(mutex, 0) == 0 && pthread_mutex_lock(mutex) == 0 && pthread_mutex_unlock(mutex) == 0);
    u32 key = 0;
    CHECK(pthread_key_create(&key, 0) == 0);
    pthread_setspecific(key, (void*)0x1234);
    CHECK(pthread_getspecific(key) == (void*)0x1234);
    CHECK(usleep(1000) == 0);

    u32 addr = inet_addr("10.0.2.15");
    CHECK(addr == 0x0F02000A);
    CHECK(strcmp(inet_ntoa(addr), "10.0.2.15") == 0);

    char* p = malloc(16);
    strcpy(p, "grow me");
    /* Growing the block to 4000 bytes must keep the string written before. */
    p = realloc(p, 4000);
    CHECK(p != 0 && strcmp(p, "grow me") == 0);
    free(p);
}

/* The count is cleared first, so a second run reports only its own failures. */
int NAME(void) {
    failures = 0;
    strings();
    formatting();
    runtime();
    return failures;
}
