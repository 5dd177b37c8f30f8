/* What the JNI fixtures need of <jni.h>. A JNIEnv (and a JavaVM) points to one word holding
   the address of its function table; compiled JNI code loads entry n of that table and calls it
   with the env pointer first. */
typedef unsigned int u32;
typedef int s32;
typedef unsigned long long u64;
typedef long long s64;

typedef void* const* JNIEnv;
typedef JNIEnv JavaVM;

#define JNI_SLOT(env, n) ((*(env))[n])

/* One argument of the ...A static calls. */
typedef union {
    u32 i;
    s64 j;
    float f;
    double d;
} jvalue;
