#include "java/jni_objects.h"

#include "host/heap.h"
#include "host/memory.h"

std::vector<JniObject> jniObjects(1);
std::vector<JniMethod> jniMethods(1);
const JniObject missingJniObject{"?", "?", 0, 0};

u32 newJniObject(std::string kind, std::string value) {
    jniObjects.push_back({std::move(kind), std::move(value), 0, 0});
    return kJniHandleBase + u32(jniObjects.size() - 1);
}

const JniObject& jniObjectAt(u32 handle) {
    const u32 index = handle - kJniHandleBase;
    return index < jniObjects.size() ? jniObjects[index] : missingJniObject;
}

// Zero-fills guest memory one page at a time, so no host buffer grows with the guest's count.
static void zeroGuestBytes(u32 address, u64 bytes) {
    static const u8 zeros[kPageSize] = {};
    while (bytes > 0) {
        const u32 chunk = u32(bytes < kPageSize ? bytes : kPageSize);
        guestWrite(address, zeros, chunk);
        address += chunk;
        bytes -= chunk;
    }
}

u32 newJniArray(u32 elementSize, s32 count) {
    // The guest chooses the count; in 64 bits the product cannot wrap into a small block that
    // would then be recorded with a huge length.
    const u64 bytes = u64(elementSize) * u64(count < 0 ? 0 : count);
    if (count < 0 || bytes + 8 > u64(kHeapLimit - kHeapBase)) return 0;
    const u32 handle = newJniObject("array", "");
    const u32 data = guestMalloc(u32(bytes + 8));
    JniObject& array = jniObjects.back();
    array.data = data;
    array.length = u32(count);
    zeroGuestBytes(data, bytes);
    return handle;
}

const JniMethod& jniMethodAt(u32 id) { return id < jniMethods.size() ? jniMethods[id] : jniMethods[0]; }
