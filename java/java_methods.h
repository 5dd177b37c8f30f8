#pragma once
// The game's Java methods, answered on the host. The game calls them as static methods of its
// Java class through the CallStatic<Type>Method slots of JNIEnv; a method is found by its bare
// name, whatever class or signature the call names.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/types.h"

// A call's arguments as 32-bit words in signature order; a long or double takes two words,
// low word first.
using JavaArgs = std::vector<u32>;
// A Java method: takes the argument words, returns a 64-bit result (an int or a handle in the
// low word, zero-extended).
using JavaMethod = std::function<u64(const JavaArgs&)>;

extern std::map<std::string, JavaMethod> javaMethods;

// Stores method under name, replacing any earlier registration of that name.
void registerJavaMethod(const std::string& name, JavaMethod method);

// Argument word i, or 0 when the call supplied fewer words: a method never reads past the call.
inline u32 javaArg(const JavaArgs& args, size_t i) { return i < args.size() ? args[i] : 0; }

// Where a static call's arguments are.
enum class JavaArgForm {
    variadic = 0,     // CallStatic<Type>Method: r3, then the guest stack
    vaList = 1,       // CallStatic<Type>MethodV: r3 holds a guest va_list
    jvalueArray = 2,  // CallStatic<Type>MethodA: r3 holds the address of 8-byte jvalues
};

// Reads the arguments that signature describes from the form's source; pointer is r3's value
// for the va_list and jvalue forms (the variadic form reads r3 itself).
JavaArgs collectJavaArgs(JavaArgForm form, u32 pointer, const std::string& signature);

// Serves a call of one of JNIEnv slots 114-143 (CallStatic<Type>Method, ...V, ...A).
void callStaticJavaMethod(u32 slot);
