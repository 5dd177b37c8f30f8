/* Guest loops over the hot C library imports: a block copy of a given size and a typical log
   line formatted with sprintf. The imports are passed in as pointers. */
typedef unsigned int u32;
typedef void* (*memcpy_fn)(void*, const void*, u32);
typedef int (*sprintf_fn)(char*, const char*, ...);

u32 bench_memcpy_loop(memcpy_fn copy, char* dst, const char* src, u32 n, u32 count) {
    u32 i;
    for (i = 0; i < count; ++i) copy(dst, src, n);
    return i;
}

u32 bench_sprintf_loop(sprintf_fn format, char* buf, u32 count) {
    u32 i, total = 0;
    for (i = 0; i < count; ++i)
        total += format(buf, "[%s] frame %d: pos=(%d,%d) hp=%d/%d t=%.2f ms", "Render", i, 120, -45, 87, 100, 16.67);
    return total;
}
