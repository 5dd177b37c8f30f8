/* Argument passing and host calls from ARM code. */
typedef unsigned int u32;
typedef unsigned long long u64;

u32 weigh5(u32 a, u32 b, u32 c, u32 d, u32 e) { return a + 2 * b + 3 * c + 4 * d + 5 * e; }
u32 weigh6(u32 a, u32 b, u32 c, u32 d, u32 e, u32 f) { return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f; }
u32 weigh4(u32 a, u32 b, u32 c, u32 d) { return a + 2 * b + 3 * c + 4 * d; }

/* Calls an import with five arguments (the fifth on the stack). */
u32 call5(u32 (*fn)(u32, u32, u32, u32, u32), u32 base) { return fn(base, base + 1, base + 2, base + 3, base + 4); }

/* Calls an import with a 64-bit argument after a 32-bit one: it lands in r2:r3. */
u64 call_wide(u64 (*fn)(u32, u64), u32 a, u32 lo, u32 hi) { return fn(a, ((u64)hi << 32) | lo); }

/* A variadic import called the way compiled C calls printf-like functions. */
u32 call_variadic(u32 (*fn)(u32, ...)) { return fn(7, 0x11111111u, 0x2222222233333333ull, 0x44444444u, 0x5555555566666666ull); }

/* A function taking a va_list, reached through a variadic wrapper. */
u32 call_valist(u32 (*fn)(u32, __builtin_va_list), ...) {
    __builtin_va_list ap;
    __builtin_va_start(ap, fn);
    u32 r = fn(3, ap);
    __builtin_va_end(ap);
    return r;
}

/* Counts how deep a chain of guest -> host -> guest calls went. */
u32 nest_probe(u32 (*fn)(u32), u32 depth) { return fn(depth) + 1; }
