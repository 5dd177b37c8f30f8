/* Calls the arithmetic imports the way soft-float C passes their operands (doubles and 64-bit
   values in register pairs, floats as bit patterns) and checks every result bit for bit. It does
   no floating-point operation of its own, which would need further imports. */
typedef unsigned int u32;
typedef unsigned long long u64;

#ifndef NAME
#define NAME(x) x
#endif

/* Filled by the test with the import stubs. */
struct arith_imports {
    float (*d2f)(double);
    u32 (*d2uiz)(double);
    int (*dcmpeq)(double, double);
    int (*dcmpgt)(double, double);
    int (*dcmple)(double, double);
    int (*dcmplt)(double, double);
    int (*fcmpeq)(float, float);
    u64 (*lmul)(u64, u64);
    void *uldivmod;
    double (*pow)(double, double);
};

/* In divmod.S: calls fn(n, d) and stores r0:r1 and r2:r3 in out[0] and out[1]. */
void call_uldivmod(void *fn, u64 *out, u64 n, u64 d);

static u64 dbits(double d) {
    union { double d; u64 u; } x;
    x.d = d;
    return x.u;
}

static u32 fbits(float f) {
    union { float f; u32 u; } x;
    x.f = f;
    return x.u;
}

static double dfrom(u64 bits) {
    union { double d; u64 u; } x;
    x.u = bits;
    return x.d;
}

/* Returns a mask of the failed checks; 0 when every result is right. */
u32 NAME(arith_selfcheck)(const struct arith_imports *t) {
    const double nan = dfrom(0x7FF8000000000000ull);
    u32 failed = 0;
    u64 qr[2];
    if (fbits(t->d2f(0.1)) != 0x3DCCCCCDu) failed |= 1u << 0;
    if (t->d2uiz(3.7) != 3) failed |= 1u << 1;
    if (t->d2uiz(-1.0) != 0) failed |= 1u << 2;
    if (t->d2uiz(5e9) != 0xFFFFFFFFu) failed |= 1u << 3;
    if (t->dcmpeq(2.5, 2.5) != 1 || t->dcmple(2.5, 2.5) != 1) failed |= 1u << 4;
    if (t->dcmpgt(3.0, 2.0) != 1 || t->dcmplt(3.0, 2.0) != 0) failed |= 1u << 5;
    if (t->dcmpeq(nan, 1.0) || t->dcmpgt(nan, 1.0) || t->dcmple(1.0, nan) || t->dcmplt(nan, nan)) failed |= 1u << 6;
    if (t->fcmpeq(0.0f, -0.0f) != 1 || t->fcmpeq(1.0f, 2.0f) != 0) failed |= 1u << 7;
    if (t->lmul(0x100000001ull, 0x100000000ull) != 0x100000000ull) failed |= 1u << 8;
    call_uldivmod(t->uldivmod, qr, 7, 2);
    if (qr[0] != 3 || qr[1] != 1) failed |= 1u << 9;
    call_uldivmod(t->uldivmod, qr, 0x8000000000000000ull, 3);
    if (qr[0] != 3074457345618258602ull || qr[1] != 2) failed |= 1u << 10;
    if (dbits(t->pow(2.0, 10.0)) != 0x4090000000000000ull) failed |= 1u << 11;
    return failed;
}
