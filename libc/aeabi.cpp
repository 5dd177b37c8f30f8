// The run-time arithmetic helpers the soft-float guest imports instead of carrying them itself:
// double conversions and comparisons, 64-bit multiply and divide, and pow. The host's own
// IEEE 754 arithmetic gives the results; doubles and 64-bit values travel in register pairs,
// which the adapter unpacks.
#include <cmath>

#include "host/adapter.h"
#include "host/registration.h"

namespace {

// Round to nearest, ties to even (the host's default rounding); overflow becomes an infinity.
float d2f(double a) { return static_cast<float>(a); }

// Saturating conversion: the guest's run-time clamps instead of leaving the result undefined.
u32 d2uiz(double a) {
    if (!(a > 0.0)) return 0;  // also -0 and NaN
    if (a >= 4294967295.0) return 0xFFFFFFFFu;
    return u32(a);
}

// Ordered comparisons: every one of them is false when an operand is a NaN.
u32 dcmpeq(double a, double b) { return a == b; }
u32 dcmpgt(double a, double b) { return a > b; }
u32 dcmple(double a, double b) { return a <= b; }
u32 dcmplt(double a, double b) { return a < b; }
u32 fcmpeq(float a, float b) { return a == b; }

// The low 64 bits of the product are the same for signed and unsigned operands.
u64 lmul(u64 a, u64 b) { return a * b; }

// Quotient in r0:r1, remainder in r2:r3. A zero divisor gives 0 and 0 rather than trapping.
U64Pair uldivmod(u64 n, u64 d) {
    if (d == 0) return {0, 0};
    return {n / d, n % d};
}

double powHandler(double x, double y) { return std::pow(x, y); }

}  // namespace

void registerArithmeticHandlers() {
    registerHandlers({
        {"__aeabi_d2f", adapt<d2f>()},
        {"__aeabi_d2uiz", adapt<d2uiz>()},
        {"__aeabi_dcmpeq", adapt<dcmpeq>()},
        {"__aeabi_dcmpgt", adapt<dcmpgt>()},
        {"__aeabi_dcmple", adapt<dcmple>()},
        {"__aeabi_dcmplt", adapt<dcmplt>()},
        {"__aeabi_fcmpeq", adapt<fcmpeq>()},
        {"__aeabi_lmul", adapt<lmul>()},
        {"__aeabi_uldivmod", adapt<uldivmod>()},
        {"pow", adapt<powHandler>()},
    });
}
