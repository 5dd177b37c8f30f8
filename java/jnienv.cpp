// The JNIEnv slot switch: what each JNI function means to the host. Objects and method IDs live
// in the tables of jni_objects.h; static method calls go to the Java method table.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "host/config.h"
#include "host/dispatch.h"
#include "host/heap.h"
#include "host/memory.h"
#include "java/java_methods.h"
#include "java/jni.h"
#include "java/jni_objects.h"

const char* jniSlotName(s32 slot) {
    static const std::map<s32, const char*> names = {
        {4, "GetVersion"},
        {6, "FindClass"},
        {13, "Throw"},
        {14, "ThrowNew"},
        {15, "ExceptionOccurred"},
        {17, "ExceptionClear"},
        {21, "NewGlobalRef"},
        {22, "DeleteGlobalRef"},
        {23, "DeleteLocalRef"},
        {31, "GetObjectClass"},
        {33, "GetMethodID"},
        {34, "CallObjectMethod"},
        {94, "GetFieldID"},
        {113, "GetStaticMethodID"},
        {114, "CallStaticObjectMethod"},
        {115, "CallStaticObjectMethodV"},
        {116, "CallStaticObjectMethodA"},
        {117, "CallStaticBooleanMethod"},
        {118, "CallStaticBooleanMethodV"},
        {119, "CallStaticBooleanMethodA"},
        {129, "CallStaticIntMethod"},
        {130, "CallStaticIntMethodV"},
        {131, "CallStaticIntMethodA"},
        {132, "CallStaticLongMethod"},
        {133, "CallStaticLongMethodV"},
        {134, "CallStaticLongMethodA"},
        {141, "CallStaticVoidMethod"},
        {142, "CallStaticVoidMethodV"},
        {143, "CallStaticVoidMethodA"},
        {144, "GetStaticFieldID"},
        {163, "NewString"},
        {164, "GetStringLength"},
        {167, "NewStringUTF"},
        {168, "GetStringUTFLength"},
        {169, "GetStringUTFChars"},
        {170, "ReleaseStringUTFChars"},
        {171, "GetArrayLength"},
        {172, "NewObjectArray"},
        {179, "NewIntArray"},
        {187, "GetIntArrayElements"},
        {195, "ReleaseIntArrayElements"},
        {203, "GetIntArrayRegion"},
        {211, "SetIntArrayRegion"},
        {215, "RegisterNatives"},
        {219, "GetJavaVM"},
        {228, "ExceptionCheck"},
    };
    const auto it = names.find(slot);
    return it == names.end() ? "?" : it->second;
}

namespace {

// Element sizes of the eight primitive array types in JNI's slot order: boolean, byte, char,
// short, int, long, float, double.
constexpr u32 kElementSizes[8] = {1, 1, 2, 2, 4, 8, 4, 8};

std::string guestJniString(u32 address) { return readGuestString(address, kJniStringCap); }

u32 findClass() {
    const std::string name = guestJniString(guestArg(1));
    const u32 handle = newJniObject("class", name);
    if (trace) std::fprintf(stderr, "[jni] FindClass(%s)\n", name.c_str());
    return handle;
}

u32 getMethodId(u32 slot) {
    JniMethod method{jniObjectAt(guestArg(1)).value, guestJniString(guestArg(2)), guestJniString(guestArg(3)),
                     slot == 113};
    jniMethods.push_back(std::move(method));
    const size_t id = jniMethods.size() - 1;
    if (trace) {
        const JniMethod& m = jniMethods.back();
        std::fprintf(stderr, "[jni] %s(%s.%s %s) -> %zu\n", jniSlotName(s32(slot)), m.className.c_str(),
                     m.name.c_str(), m.signature.c_str(), id);
    }
    return u32(id);
}

u32 getStringUtfChars() {
    const std::string text = jniObjectAt(guestArg(1)).value;
    const u32 isCopy = guestArg(2);
    const u32 block = guestMalloc(u32(text.size() + 1));
    guestWrite(block, text.c_str(), text.size() + 1);
    if (isCopy) guestWrite8(isCopy, 1);
    return block;
}

u32 getArrayElements() {
    const u32 storage = jniObjectAt(guestArg(1)).data;
    if (const u32 isCopy = guestArg(2)) guestWrite8(isCopy, 1);
    return storage;
}

// Get<Type>ArrayRegion and Set<Type>ArrayRegion (array, start, count, buffer). The guest's start
// and count are checked against the array's length, so a copy never leaves the array's storage;
// a region outside it copies nothing.
void copyArrayRegion(u32 elementSize, bool toArray) {
    const JniObject& array = jniObjectAt(guestArg(1));
    const s64 start = s32(guestArg(2));
    const s64 count = s32(guestArg(3));
    const u32 buffer = guestArg(4);
    if (start < 0 || count < 0 || start + count > s64(array.length)) return;
    const u64 bytes = u64(count) * elementSize;
    if (bytes == 0) return;
    const u32 at = array.data + u32(u64(start) * elementSize);
    std::vector<u8> host(bytes, 0);
    if (toArray) {
        guestRead(buffer, host.data(), bytes);
        guestWrite(at, host.data(), bytes);
    } else {
        guestRead(at, host.data(), bytes);
        guestWrite(buffer, host.data(), bytes);
    }
}

}  // namespace

void dispatchJniSlot(u32 slot) {
    if (slot >= 114 && slot <= 143) {  // CallStatic<Type>Method, ...V, ...A
        callStaticJavaMethod(slot);
        return;
    }
    if (slot >= 175 && slot <= 214) {  // the primitive array functions, eight types per group
        const u32 size = kElementSizes[(slot - 175) % 8];
        switch ((slot - 175) / 8) {
        case 0:  // New<Type>Array
            setGuestResult(newJniArray(size, s32(guestArg(1))));
            return;
        case 1:  // Get<Type>ArrayElements: the guest works on the storage in place
            setGuestResult(getArrayElements());
            return;
        case 2:  // Release<Type>ArrayElements: changes were made in place
            return;
        case 3:  // Get<Type>ArrayRegion
            copyArrayRegion(size, false);
            return;
        default:  // Set<Type>ArrayRegion
            copyArrayRegion(size, true);
            return;
        }
    }
    switch (slot) {
    case 4:  // GetVersion
        setGuestResult(kJniVersion);
        return;
    case 6:  // FindClass
        setGuestResult(findClass());
        return;
    case 15:   // ExceptionOccurred
    case 228:  // ExceptionCheck: no Java exception ever exists
    case 215:  // RegisterNatives: natives are found by their exported names instead
        setGuestResult(0);
        return;
    case 17:  // ExceptionClear
    case 22:  // DeleteGlobalRef
    case 23:  // DeleteLocalRef
        return;
    case 21:  // NewGlobalRef
    case 25:  // NewLocalRef: references are the handles themselves
        setGuestResult(guestArg(1));
        return;
    case 28:  // NewObject
    case 29:  // NewObjectV
    case 30:  // NewObjectA: no constructor runs, its arguments are not read
        setGuestResult(newJniObject("object", jniObjectAt(guestArg(1)).value));
        return;
    case 31:  // GetObjectClass
        setGuestResult(newJniObject("class", "?obj"));
        return;
    case 33:   // GetMethodID
    case 113:  // GetStaticMethodID
        setGuestResult(getMethodId(slot));
        return;
    case 94:   // GetFieldID
    case 144:  // GetStaticFieldID: fields are never read or written
        setGuestResult(1);
        return;
    case 167:  // NewStringUTF
        setGuestResult(newJniObject("string", guestJniString(guestArg(1))));
        return;
    case 168:  // GetStringUTFLength
        setGuestResult(u32(jniObjectAt(guestArg(1)).value.size()));
        return;
    case 169:  // GetStringUTFChars: a fresh copy on every call
        setGuestResult(getStringUtfChars());
        return;
    case 170:  // ReleaseStringUTFChars
        guestFree(guestArg(2));
        return;
    case 171:  // GetArrayLength
        setGuestResult(jniObjectAt(guestArg(1)).length);
        return;
    case 219:  // GetJavaVM
        guestWrite32(guestArg(1), kJavaVmRecord);
        setGuestResult(0);
        return;
    default:
        std::fprintf(stderr, "[jni] UNIMPLEMENTED JNIEnv slot %d (%s)\n", s32(slot), jniSlotName(s32(slot)));
        setGuestResult(0);
        return;
    }
}

void writeJniTables() {
    for (u32 i = 0; i < kJniSlotCount; ++i)
        guestWrite32(kJniEnvTable + 4 * i, importStub("JNI:" + std::to_string(i)));
    guestWrite32(kJniEnvRecord, kJniEnvTable);
    guestWrite32(kJavaVmRecord, kJavaVmTable);
    for (u32 j = 0; j < kJvmSlotCount; ++j)
        guestWrite32(kJavaVmTable + 4 * j, importStub("JVM:" + std::to_string(j)));
}
