#pragma once
// The Java objects and method IDs the guest holds. The guest never sees host objects: it holds
// 32-bit handles (0x07000000 + table index) and method IDs (table index). Entry 0 of both
// tables is reserved, so neither a null handle nor a null method ID names anything real.
#include <string>
#include <vector>

#include "host/types.h"

// One Java object: a class, a plain object, a string or an array.
struct JniObject {
    std::string kind;   // "class", "object", "string" or "array"; empty in the reserved entry
    std::string value;  // class name, the object's class name, or the string's bytes
    u32 data = 0;       // array: guest address of the element storage
    u32 length = 0;     // array: element count
};

// One method ID handed out by GetMethodID or GetStaticMethodID.
struct JniMethod {
    std::string className;
    std::string name;
    std::string signature;
    bool isStatic = false;
};

constexpr u32 kJniHandleBase = 0x07000000;
// JNI strings read from the guest are cut at this many bytes.
constexpr size_t kJniStringCap = 4096;

// Both tables only grow: handles and method IDs stay valid for the whole run.
extern std::vector<JniObject> jniObjects;
extern std::vector<JniMethod> jniMethods;
// What every handle that names no entry reads as.
extern const JniObject missingJniObject;

// Appends {kind, value} and returns its handle. The arguments are taken by value, so value may
// be a field of an existing entry even though the table can move while it grows.
u32 newJniObject(std::string kind, std::string value);
// The entry a handle names, or missingJniObject. The reference is good until the next append.
const JniObject& jniObjectAt(u32 handle);
// A zero-filled array of count elements of elementSize bytes in the guest heap. A negative
// count, or one whose storage could never fit in the guest heap, makes no object: the result
// is the null handle 0.
u32 newJniArray(u32 elementSize, s32 count);
// The method an ID names; an ID outside the table reads as the reserved entry 0.
const JniMethod& jniMethodAt(u32 id);
