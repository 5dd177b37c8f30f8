/* Calls through the JNIEnv and JavaVM tables: generic callers that reach any slot with up to
   four arguments after the env pointer, and two scenarios written the way game code uses JNI. */
#include "jni_fixture.h"

/* The result is taken as 64 bits so that the host also sees r1 of the slot's answer. */
typedef u64 (*Slot0)(JNIEnv*);
typedef u64 (*Slot1)(JNIEnv*, u32);
typedef u64 (*Slot2)(JNIEnv*, u32, u32);
typedef u64 (*Slot3)(JNIEnv*, u32, u32, u32);
typedef u64 (*Slot4)(JNIEnv*, u32, u32, u32, u32);

u64 jni_call0(JNIEnv* env, u32 slot) { return ((Slot0)JNI_SLOT(env, slot))(env); }
u64 jni_call1(JNIEnv* env, u32 slot, u32 a) { return ((Slot1)JNI_SLOT(env, slot))(env, a); }
u64 jni_call2(JNIEnv* env, u32 slot, u32 a, u32 b) { return ((Slot2)JNI_SLOT(env, slot))(env, a, b); }
u64 jni_call3(JNIEnv* env, u32 slot, u32 a, u32 b, u32 c) { return ((Slot3)JNI_SLOT(env, slot))(env, a, b, c); }
/* The fourth argument goes to the callee's stack word 0. */
u64 jni_call4(JNIEnv* env, u32 slot, u32 a, u32 b, u32 c, u32 d) {
    return ((Slot4)JNI_SLOT(env, slot))(env, a, b, c, d);
}

#define NewStringUTF(env, s) ((u32(*)(JNIEnv*, const char*))JNI_SLOT(env, 167))(env, s)
#define GetStringUTFLength(env, s) ((s32(*)(JNIEnv*, u32))JNI_SLOT(env, 168))(env, s)
#define GetStringUTFChars(env, s, c) ((const char* (*)(JNIEnv*, u32, unsigned char*))JNI_SLOT(env, 169))(env, s, c)
#define ReleaseStringUTFChars(env, s, p) ((void (*)(JNIEnv*, u32, const char*))JNI_SLOT(env, 170))(env, s, p)
#define GetArrayLength(env, a) ((s32(*)(JNIEnv*, u32))JNI_SLOT(env, 171))(env, a)
#define NewIntArray(env, n) ((u32(*)(JNIEnv*, s32))JNI_SLOT(env, 179))(env, n)
#define GetIntArrayElements(env, a, c) ((s32 * (*)(JNIEnv*, u32, unsigned char*)) JNI_SLOT(env, 187))(env, a, c)
#define ReleaseIntArrayElements(env, a, p, m) ((void (*)(JNIEnv*, u32, s32*, s32))JNI_SLOT(env, 195))(env, a, p, m)
#define GetIntArrayRegion(env, a, s, n, b) ((void (*)(JNIEnv*, u32, s32, s32, s32*))JNI_SLOT(env, 203))(env, a, s, n, b)

/* Makes a Java string of text, copies its UTF chars into out (at most cap - 1 bytes and a NUL)
   and releases them. Answers the isCopy flag in bits 0-7 and the string's length above. */
u32 string_round_trip(JNIEnv* env, const char* text, char* out, u32 cap) {
    u32 s = NewStringUTF(env, text);
    unsigned char isCopy = 0;
    const char* chars = GetStringUTFChars(env, s, &isCopy);
    u32 n = 0;
    while (n + 1 < cap && chars[n]) {
        out[n] = chars[n];
        ++n;
    }
    out[n] = 0;
    ReleaseStringUTFChars(env, s, chars);
    return isCopy | (u32)GetStringUTFLength(env, s) << 8;
}

/* Fills a new int[3] in place through its elements, then reads it back into out with a region
   copy whose destination lies on this function's stack. Answers the array's length. */
s32 int_array_round_trip(JNIEnv* env, s32* out) {
    u32 array = NewIntArray(env, 3);
    s32* elements = GetIntArrayElements(env, array, 0);
    elements[0] = 10;
    elements[1] = -20;
    elements[2] = 30;
    ReleaseIntArrayElements(env, array, elements, 0);
    s32 copy[3] = {0, 0, 0};
    GetIntArrayRegion(env, array, 0, 3, copy);
    out[0] = copy[0];
    out[1] = copy[1];
    out[2] = copy[2];
    return GetArrayLength(env, array);
}
