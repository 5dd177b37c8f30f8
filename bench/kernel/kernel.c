/* A compute kernel for comparing guest execution with native code and with qemu-arm: fill a
 * buffer from a generator, checksum it, sort it as 32-bit words and checksum again. No C
 * library calls, so the same source builds natively, as a static ARM program and as a guest
 * library. */
typedef unsigned int u32;

static void sift(u32* a, u32 start, u32 end) {
    u32 root = start;
    while (2 * root + 1 <= end) {
        u32 child = 2 * root + 1;
        if (child + 1 <= end && a[child] < a[child + 1]) child++;
        if (a[root] >= a[child]) return;
        u32 t = a[root];
        a[root] = a[child];
        a[child] = t;
        root = child;
    }
}

static u32 checksum(const u32* a, u32 n) {
    u32 s1 = 1, s2 = 0;
    for (u32 i = 0; i < n; i++) {
        s1 = (s1 + (a[i] & 0xFFFF)) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    return (s2 << 16) | s1;
}

u32 bench_kernel(u32* a, u32 n, u32 seed) {
    u32 x = seed;
    for (u32 i = 0; i < n; i++) {
        x = x * 1664525u + 1013904223u;
        a[i] = x ^ (x >> 13);
    }
    u32 before = checksum(a, n);
    if (n > 1) {
        for (u32 s = n / 2; s-- > 0;) sift(a, s, n - 1);
        for (u32 end = n - 1; end > 0; end--) {
            u32 t = a[0];
            a[0] = a[end];
            a[end] = t;
            sift(a, 0, end - 1);
        }
    }
    for (u32 i = 1; i < n; i++)
        if (a[i - 1] > a[i]) return 0;
    return before ^ checksum(a, n);
}

/* Calls a one-argument import n times with the same argument; returns the sum of its results. */
u32 bench_import_loop(u32 (*fn)(u32), u32 n, u32 arg) {
    u32 sum = 0;
    for (u32 i = 0; i < n; i++) sum += fn(arg);
    return sum;
}
