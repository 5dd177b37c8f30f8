/* Formatted output called the way compiled C calls it: variadic arguments in r0-r3 and on the
   stack, with 64-bit integers and doubles in even register pairs or 8-aligned stack words, and
   va_lists made by va_start in a variadic wrapper. The import is passed in as a pointer. */
typedef unsigned int u32;
typedef __builtin_va_list va_list;
typedef int (*sprintf_fn)(char*, const char*, ...);
typedef int (*snprintf_fn)(char*, u32, const char*, ...);
typedef int (*vsprintf_fn)(char*, const char*, va_list);
typedef int (*vsnprintf_fn)(char*, u32, const char*, va_list);

/* The int takes r2; the 64-bit value skips r3 for the first two stack words; the later
   arguments follow on the stack, the double again 8-aligned. */
int fmt_mixed(sprintf_fn f, char* buf) {
    return f(buf, "%d|%lld|%s|%.3f|%c|%llx|%d|%hd", 7, -1234567890123LL, "str", 2.5, 'Q', 0x1122334455667788ULL,
             -5, 70000);
}

/* The first variadic argument is a 64-bit value in r2:r3. */
int fmt_pair(sprintf_fn f, char* buf) { return f(buf, "%lld %d %g", 0x100000000LL, 9, -0.125); }

/* A string in r3, then the stack: an int at sp, a double at sp+8 (sp+4 is padding). */
int fmt_bounded(snprintf_fn f, char* buf, u32 size) { return f(buf, size, "%s-%d-%f", "abc", 12, 0.5); }

static int wrap_vsnprintf(vsnprintf_fn f, char* buf, u32 size, const char* fmt, ...) {
    va_list ap;
    __builtin_va_start(ap, fmt);
    int r = f(buf, size, fmt, ap);
    __builtin_va_end(ap);
    return r;
}

/* Inside the va_list the 64-bit value and the double sit at 8-aligned slots. */
int fmt_valist(vsnprintf_fn f, char* buf, u32 size) {
    return wrap_vsnprintf(f, buf, size, "%d %lld %g %s %c %d", 1, -2LL, 3.25, "four", '5', 6);
}

static int wrap_vsprintf(vsprintf_fn f, char* buf, const char* fmt, ...) {
    va_list ap;
    __builtin_va_start(ap, fmt);
    int r = f(buf, fmt, ap);
    __builtin_va_end(ap);
    return r;
}

int fmt_valist_unbounded(vsprintf_fn f, char* buf) {
    return wrap_vsprintf(f, buf, "%x/%llu/%e/%*d", 0xabc, 18446744073709551615ULL, -1e-5, 4, 3);
}
