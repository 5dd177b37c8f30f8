/* Static Java method calls in the three argument forms of JNI, made the way compiled C makes
   them: variadic arguments (r3, then 8-aligned stack slots for longs and doubles, floats
   promoted to double), a va_list built by a variadic wrapper, and an array of jvalues. The slot
   is chosen by the caller, so one shape serves every result type. */
#include "jni_fixture.h"

typedef u64 (*CallStatic)(JNIEnv*, u32 cls, u32 method, ...);
typedef u64 (*CallStaticV)(JNIEnv*, u32 cls, u32 method, __builtin_va_list);
typedef u64 (*CallStaticA)(JNIEnv*, u32 cls, u32 method, const jvalue*);

#define CALL(env, slot) ((CallStatic)JNI_SLOT(env, slot))

/* (IJI): the int in r3, the long in stack words 0-1, the last int in stack word 2. */
u64 static_int_long_int(JNIEnv* env, u32 slot, u32 method) {
    return CALL(env, slot)(env, 0, method, 0x11, 0x2222222233333333LL, 0x44);
}

/* (JI): r3 is skipped, the long takes stack words 0-1, the int stack word 2. */
u64 static_long_int(JNIEnv* env, u32 slot, u32 method) {
    return CALL(env, slot)(env, 0, method, 0x5555555566666666LL, 0x77);
}

/* (FDF): every float arrives as a double. */
u64 static_float_double_float(JNIEnv* env, u32 slot, u32 method) {
    return CALL(env, slot)(env, 0, method, 1.5f, -2.25, 3.0f);
}

/* (Ljava/lang/String;[I[Ljava/lang/String;Z): objects and arrays are one word each. */
u64 static_objects(JNIEnv* env, u32 slot, u32 method) {
    return CALL(env, slot)(env, 0, method, 0x07000010, 0x07000020, 0x07000030, 1);
}

/* The int arguments of the game's own calls: up to three words. */
u64 static_words(JNIEnv* env, u32 slot, u32 method, u32 a, u32 b, u32 c) {
    return CALL(env, slot)(env, 0, method, a, b, c);
}

static u64 via_va_list(JNIEnv* env, u32 slot, u32 method, ...) {
    __builtin_va_list ap;
    __builtin_va_start(ap, method);
    u64 r = ((CallStaticV)JNI_SLOT(env, slot))(env, 0, method, ap);
    __builtin_va_end(ap);
    return r;
}

/* (IJFD) through a va_list. */
u64 static_va_list(JNIEnv* env, u32 slot, u32 method) {
    return via_va_list(env, slot, method, 0x11, 0x2222222233333333LL, 1.5f, -2.25);
}

/* (IJFD) as jvalues; the high word of a one-word jvalue holds junk that must not be read. */
u64 static_jvalues(JNIEnv* env, u32 slot, u32 method) {
    jvalue v[4];
    v[0].j = 0x7EADBEEF00000000LL;
    v[0].i = 0x11;
    v[1].j = 0x2222222233333333LL;
    v[2].j = 0x7EADBEEF00000000LL;
    v[2].f = 1.5f;
    v[3].d = -2.25;
    return ((CallStaticA)JNI_SLOT(env, slot))(env, 0, method, v);
}

/* (IJ), as the game sets a timer: the int in r3, the long in stack words 0-1. */
u64 static_int_long(JNIEnv* env, u32 slot, u32 method, u32 a, u32 lo, u32 hi) {
    return CALL(env, slot)(env, 0, method, a, (s64)((u64)hi << 32 | lo));
}
