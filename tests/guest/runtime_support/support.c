/* Calls of the heap and runtime-support imports the way compiled C makes them. The whole
 * library is built with -fstack-protector-all, so every function checks its frame against the
 * host-supplied __stack_chk_guard and smash() can make that check fail. */
extern void *malloc(unsigned n);
extern void free(void *p);
extern void *realloc(void *p, unsigned n);
extern void *_Znwj(unsigned n);
extern void *_Znaj(unsigned n);
extern void _ZdlPv(void *p);
extern void _ZdaPv(void *p);
extern void exit(int status);
extern int *__errno(void);
extern int __aeabi_atexit(void *object, void (*destructor)(void *), void *dso);
extern void *__gnu_Unwind_Find_exidx(void *pc, int *count);
extern void abort(void);
extern void *__dso_handle;

void *call_malloc(unsigned n) { return malloc(n); }
void call_free(void *p) { free(p); }
void *call_realloc(void *p, unsigned n) { return realloc(p, n); }
void *call_new(unsigned n) { return _Znwj(n); }
void *call_new_array(unsigned n) { return _Znaj(n); }
void call_delete(void *p) { _ZdlPv(p); }
void call_delete_array(void *p) { _ZdaPv(p); }
void call_exit(int status) { exit(status); }

/* Stores value through errno's address; returns the address when a second call agrees. */
int *errno_roundtrip(int value) {
    int *a = __errno();
    *a = value;
    return __errno() == a ? a : 0;
}

static void destructor_must_not_run(void *object) {
    (void)object;
    abort();
}

int register_destructor(void) { return __aeabi_atexit(0, destructor_must_not_run, &__dso_handle); }

/* Returns the lookup's result; -2 if it wrote the count. */
int find_exidx(void) {
    int count = 0x5a5a;
    void *r = __gnu_Unwind_Find_exidx((void *)find_exidx, &count);
    return count != 0x5a5a ? -2 : (int)r;
}

/* Writes n bytes into an 8-byte buffer: beyond 8 the frame's guard word is overwritten. */
int smash(int n) {
    volatile char buffer[8];
    for (int i = 0; i < n; ++i) buffer[i] = (char)0x55;
    return buffer[0];
}
