// The printf engine. Number formatting is the host C library's: each conversion is rebuilt as a
// host specification for one value of the host's type (adjusted to the 32-bit guest's sizes)
// and handed to snprintf. The guest's flags, width and precision arrive in any order and any
// number, so they are first read into one canonical set and the host specification is written
// from that: the host only ever sees a well-formed specification whose behaviour C defines.
#include "libc/printf_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/memory.h"

namespace {

// Largest width and precision handed to the host. Every piece is cut at 511 characters (a
// string piece at its length + 511, the string having at most 4096), so larger values cannot
// change the visible text; capping them keeps the host's lengths far from overflow.
constexpr int kMaxWidth = 16384;
constexpr int kMaxPrecision = 4096;
constexpr size_t kPieceSize = 512;
constexpr size_t kStringCap = 4096;

// The guest's flags, width and precision as collected from one specification.
struct Spec {
    std::string text = "%";  // as written in the format ('*' replaced by its value)
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = -1;      // -1: none
    int precision = -1;  // -1: omitted
};

bool isOneOf(char c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; }

int capped(long long v, int limit) { return int(std::min<long long>(v, limit)); }

// Reads flag, width and precision characters at format[i...] into spec. C's order is flags,
// width, then '.' and precision; a guest format may repeat or reorder them (%5.3.2d, %*5d), and
// then a later width or precision replaces an earlier one and a flag counts wherever it stands.
// A '0' is a flag unless it continues a number; '.' alone is precision 0; a negative '*' width
// means left alignment, a negative '*' precision counts as omitted.
size_t collectSpec(const std::string& format, size_t i, Spec& spec, GuestVarArgs& args) {
    bool afterDot = false, inNumber = false;
    long long number = 0;
    auto setNumber = [&](long long v) {
        if (afterDot)
            spec.precision = capped(v, kMaxPrecision);
        else
            spec.width = capped(v, kMaxWidth);
    };
    for (; i < format.size(); ++i) {
        const char c = format[i];
        if (c >= '0' && c <= '9') {
            spec.text += c;
            if (!inNumber && c == '0' && !afterDot) {
                spec.zero = true;
                continue;
            }
            number = inNumber ? std::min<long long>(number * 10 + (c - '0'), kMaxWidth + 1) : c - '0';
            inNumber = true;
            setNumber(number);
            continue;
        }
        inNumber = false;
        switch (c) {
        case '-': spec.left = true; break;
        case '+': spec.plus = true; break;
        case ' ': spec.space = true; break;
        case '#': spec.alt = true; break;
        case '.':
            afterDot = true;
            spec.precision = 0;
            break;
        case '*': {
            const s32 v = s32(args.next32());
            spec.text += std::to_string(v);
            if (afterDot) {
                spec.precision = v < 0 ? -1 : capped(v, kMaxPrecision);
            } else {
                if (v < 0) spec.left = true;
                spec.width = capped(v < 0 ? -(long long)v : v, kMaxWidth);
            }
            continue;
        }
        default:
            return i;
        }
        spec.text += c;
    }
    return i;
}

// The host specification for one conversion: only the flags that C defines for it, then width,
// precision and the conversion letters.
std::string hostSpec(const Spec& s, char conversion, const char* letters) {
    const bool numeric = !(conversion == 'c' || conversion == 's');
    const bool isSigned = isOneOf(conversion, "dieEfgG");
    const bool altOk = isOneOf(conversion, "oxXeEfgG");
    std::string out = "%";
    if (s.left) out += '-';
    if (isSigned && s.plus) out += '+';
    if (isSigned && s.space && !s.plus) out += ' ';
    if (altOk && s.alt) out += '#';
    if (numeric && s.zero && !s.left) out += '0';
    if (s.width >= 0) out += std::to_string(s.width);
    if (conversion != 'c' && s.precision >= 0) out += '.' + std::to_string(s.precision);
    out += letters;
    return out;
}

template <typename T>
void appendPiece(std::string& out, const std::string& spec, T value) {
    char piece[kPieceSize];
    piece[0] = 0;
    std::snprintf(piece, sizeof piece, spec.c_str(), value);
    out.append(piece, std::strlen(piece));
}

void appendString(std::string& out, const Spec& s, u32 address) {
    const std::string text = readGuestString(address, kStringCap);
    if (s.width < 0 && s.precision < 0) {  // plain %s: the text itself
        out += text;
        return;
    }
    std::string piece(text.size() + kPieceSize, '\0');
    std::snprintf(piece.data(), piece.size(), hostSpec(s, 's', "s").c_str(), text.c_str());
    out.append(piece.c_str());
}

}  // namespace

std::string formatGuest(const std::string& format, GuestVarArgs& args) {
    std::string out;
    out.reserve(format.size() + 32);
    size_t i = 0;
    while (i < format.size()) {
        const char* rest = format.data() + i;
        const void* percent = std::memchr(rest, '%', format.size() - i);
        const size_t plain = percent ? size_t(static_cast<const char*>(percent) - rest) : format.size() - i;
        out.append(rest, plain);
        i += plain;
        if (i >= format.size()) break;

        Spec spec;
        i = collectSpec(format, i + 1, spec, args);
        bool longLong = false, isShort = false;
        int longs = 0;
        for (; i < format.size(); ++i) {
            const char m = format[i];
            if (m == 'l') {
                if (++longs >= 2) longLong = true;
            } else if (m == 'h') {
                isShort = true;
            } else if (m != 'z' && m != 't') {
                break;
            }
        }
        if (i >= format.size()) {  // the format ends inside a specification
            out += spec.text;
            break;
        }
        const char conversion = format[i++];
        switch (conversion) {
        case 'd':
        case 'i':
            if (longLong) {
                appendPiece(out, hostSpec(spec, 'd', "lld"), (long long)s64(args.next64()));
            } else {
                s32 v = s32(args.next32());
                if (isShort) v = s16(v);
                appendPiece(out, hostSpec(spec, 'd', "d"), int(v));
            }
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            const char letter[] = {conversion, 0};
            if (longLong)
                appendPiece(out, hostSpec(spec, conversion, (std::string("ll") + conversion).c_str()),
                            (unsigned long long)args.next64());
            else
                appendPiece(out, hostSpec(spec, conversion, letter), unsigned(args.next32()));
            break;
        }
        case 'c':
            appendPiece(out, hostSpec(spec, 'c', "c"), int(args.next32()));
            break;
        case 'e':
        case 'f':
        case 'g':
        case 'E':
        case 'G': {
            const char letter[] = {conversion, 0};
            const u64 bits = args.next64();
            double v;
            std::memcpy(&v, &bits, sizeof v);
            appendPiece(out, hostSpec(spec, conversion, letter), v);
            break;
        }
        case 's':
            appendString(out, spec, args.next32());
            break;
        case 'p':
            appendPiece(out, std::string("0x%x"), unsigned(args.next32()));
            break;
        case '%':
            out += '%';
            break;
        default:  // not a conversion of ours: copied as written, nothing consumed
            out += spec.text;
            out += conversion;
            break;
        }
    }
    return out;
}
