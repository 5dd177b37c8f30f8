#pragma once
// Turns a typed host handler, such as `u32 strlenHandler(u32 s)` or `u64 uldivmod(u64, u64)`,
// into the untyped ImportHandler the registry stores. Arguments are read as the guest's
// soft-float AAPCS passes them: one word each from r0-r3 and then the stack, 64-bit values
// (integers and doubles) in an even register pair or an 8-aligned pair of stack words, floats as
// their bit pattern. The result goes to r0, or r0:r1 for 64-bit values.
#include <array>
#include <bit>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "host/cpu.h"
#include "host/dispatch.h"

// A result of two 64-bit values in r0:r1 and r2:r3, the way the AEABI division helpers hand
// back quotient and remainder.
struct U64Pair {
    u64 first;
    u64 second;
};

namespace adapter_detail {

template <typename T>
constexpr bool isWide = sizeof(T) == 8;

template <typename T>
T fromWords(u32 lo, u32 hi) {
    if constexpr (std::is_same_v<T, float>) {
        return std::bit_cast<float>(lo);
    } else if constexpr (std::is_same_v<T, double>) {
        return std::bit_cast<double>(u64(lo) | (u64(hi) << 32));
    } else if constexpr (isWide<T>) {
        return T(u64(lo) | (u64(hi) << 32));
    } else {
        static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "unsupported handler argument type");
        return T(lo);
    }
}

// Word index of each argument under the AAPCS rules: a 64-bit value starts on an even index;
// the stack is 8-aligned at the call, so even indexes are 8-aligned stack slots as well.
template <typename... Args>
constexpr std::array<int, sizeof...(Args)> wordIndexes() {
    std::array<int, sizeof...(Args)> out{};
    constexpr bool wide[] = {isWide<Args>..., false};
    int next = 0;
    for (size_t i = 0; i < sizeof...(Args); ++i) {
        if (wide[i] && (next & 1)) ++next;
        out[i] = next;
        next += wide[i] ? 2 : 1;
    }
    return out;
}

template <typename T>
T readArg(int index) {
    u32 lo = guestArg(index);
    u32 hi = isWide<T> ? guestArg(index + 1) : 0;
    return fromWords<T>(lo, hi);
}

template <typename R>
void writeResult(R value) {
    if constexpr (std::is_same_v<R, float>) {
        setGuestResult(std::bit_cast<u32>(value));
    } else if constexpr (std::is_same_v<R, double>) {
        setGuestResult64(std::bit_cast<u64>(value));
    } else if constexpr (std::is_same_v<R, U64Pair>) {
        setGuestResult64(value.first);
        setCpuReg(2, u32(value.second));
        setCpuReg(3, u32(value.second >> 32));
    } else if constexpr (isWide<R>) {
        setGuestResult64(u64(value));
    } else {
        setGuestResult(u32(value));
    }
}

template <auto Fn, typename R, typename... Args, size_t... I>
void invoke(R (*)(Args...), std::index_sequence<I...>) {
    constexpr auto idx = wordIndexes<Args...>();
    if constexpr (std::is_void_v<R>) {
        Fn(readArg<Args>(idx[I])...);
    } else {
        writeResult<R>(Fn(readArg<Args>(idx[I])...));
    }
}

template <typename R, typename... Args>
constexpr size_t arity(R (*)(Args...)) {
    return sizeof...(Args);
}

}  // namespace adapter_detail

// adapt<handler>: the registry form of a typed handler.
template <auto Fn>
ImportHandler adapt() {
    return [] { adapter_detail::invoke<Fn>(Fn, std::make_index_sequence<adapter_detail::arity(Fn)>{}); };
}

// One row of a module's registration table.
struct HandlerEntry {
    const char* name;
    ImportHandler handler;
};

inline void registerHandlers(std::initializer_list<HandlerEntry> table) {
    for (const auto& e : table) registerHandler(e.name, e.handler);
}
