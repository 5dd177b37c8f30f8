/*
 * Serves the game's static Java calls on the host. Methods are registered by bare name in one map.
 * A call's arguments are read from its guest source (registers and stack, a va_list, or a jvalue
 * array) and walked by the method's JNI signature into 32-bit words. The call is then answered by
 * the registered method, or with 0 when the name is unknown.
 */
#include "java/java_methods.h"

#include <bit>
#include <cstdio>

#include "host/config.h"
#include "host/dispatch.h"
#include "host/memory.h"
#include "java/jni_objects.h"

std::map<std::string, JavaMethod> javaMethods;

void registerJavaMethod(const std::string& name, JavaMethod method) { javaMethods[name] = std::move(method); }

namespace {

// Reads one argument after another from the chosen form's source.
class ArgSource {
public:
    // The variadic form reads from argument 3 on. The va_list form starts the cursor at the guest
    // va_list. Only the jvalue form uses next_.
    ArgSource(JavaArgForm form, u32 pointer)
        : form_(form),
          cursor_(form == JavaArgForm::vaList ? GuestVarArgs::fromVaList(pointer) : GuestVarArgs::fromArgs(3)),
          next_(pointer) {}

    u32 word() {
        if (form_ != JavaArgForm::jvalueArray) return cursor_.next32();
        const u32 v = guestRead32(next_);
        // Every jvalue is 8 bytes wide, so even a 32-bit argument advances a full slot.
        next_ += 8;
        return v;
    }

    u64 wide() {
        if (form_ != JavaArgForm::jvalueArray) return cursor_.next64();
        const u64 v = guestRead64(next_);
        next_ += 8;
        return v;
    }

    // A float passed through C variable arguments arrives promoted to double; a jvalue holds
    // the float's own bits.
    u32 floatBits() {
        if (form_ == JavaArgForm::jvalueArray) return word();
        // For example, a float 1.5 arrives as the double 1.5 and is narrowed back to the float
        // bits 0x3FC00000.
        return std::bit_cast<u32>(float(std::bit_cast<double>(cursor_.next64())));
    }

private:
    JavaArgForm form_;
    GuestVarArgs cursor_;
    u32 next_;  // next jvalue
};

}  // namespace

JavaArgs collectJavaArgs(JavaArgForm form, u32 pointer, const std::string& signature) {
    ArgSource source(form, pointer);
    JavaArgs words;
    const size_t open = signature.find('(');
    // A signature without '(' is read from its first character.
    size_t i = open == std::string::npos ? 0 : open + 1;
    const size_t n = signature.size();
    // Moves i past a class name "L...;"; a name without its ';' runs to the end.
    auto skipClass = [&] {
        const size_t semi = signature.find(';', i);
        i = semi == std::string::npos ? n : semi + 1;
    };
    while (i < n && signature[i] != ')') {
        const char type = signature[i++];
        switch (type) {
        case 'J':
        case 'D': {
            const u64 v = source.wide();
            words.push_back(u32(v));
            words.push_back(u32(v >> 32));
            break;
        }
        case 'F':
            words.push_back(source.floatBits());
            break;
        case 'L':
            skipClass();
            words.push_back(source.word());
            break;
        // An array of any depth, such as "[[Ljava/lang/String;", loses all its '[' and its element
        // type (with any class name) and passes one reference word.
        case '[':
            while (i < n && signature[i] == '[') ++i;
            if (i < n && signature[i] != ')') {
                if (signature[i++] == 'L') skipClass();
            }
            words.push_back(source.word());
            break;
        default:  // Z, B, C, S, I and anything else: one word
            words.push_back(source.word());
            break;
        }
    }
    return words;
}

void callStaticJavaMethod(u32 slot) {
    // Each return type owns three consecutive slots from 114: plain, V, A. For example, 130 gives
    // (130-114)%3 = 1, the va_list form.
    const auto form = JavaArgForm((slot - 114) % 3);
    const JniMethod& method = jniMethodAt(guestArg(2));
    const JavaArgs args = collectJavaArgs(form, guestArg(3), method.signature);
    const auto found = javaMethods.find(method.name);
    const bool missing = found == javaMethods.end();
    // A name with no registered method is always logged, traced or not, and answers 0.
    if (trace || missing) {
        const std::string label = method.className + "." + method.name + method.signature;
        std::string line = "[java] " + label + "(";
        char word[16];
        for (size_t k = 0; k < args.size(); ++k) {
            std::snprintf(word, sizeof word, "%s0x%x", k ? "," : "", args[k]);
            line += word;
        }
        line += missing ? ")  <UNIMPLEMENTED>\n" : ")\n";
        std::fputs(line.c_str(), stderr);
    }
    const u64 result = missing ? 0 : found->second(args);
    setGuestResult64(result);
}
