#include "format.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

// Two decimals of a binary32 value are an integer problem: the value is
// m * 2^e with m < 2^24, so its hundredths are m * 100 * 2^e, rounded to
// an integer. Done here with integers rather than std::to_chars, which
// spends most of its time on the general case; the tests compare every
// binary32 a charge can take with the C library's printf.
namespace tariff {
namespace {

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes n in decimal, without leading zeros; returns the end.
char* write_decimal(char* out, std::uint64_t n) {
    char buffer[20];  // 2^64 has 20 digits
    char* p = buffer + sizeof buffer;
    while (n >= 100) {
        p -= 2;
        std::memcpy(p, digit_pairs + 2 * (n % 100), 2);
        n /= 100;
    }
    if (n >= 10) {
        p -= 2;
        std::memcpy(p, digit_pairs + 2 * n, 2);
    } else {
        *--p = static_cast<char>('0' + n);
    }
    const auto length = static_cast<std::size_t>(buffer + sizeof buffer - p);
    std::memcpy(out, p, length);
    return out + length;
}

// Writes m * 2^e for e in [41, 104], past 64 bits: in base 10^9 limbs,
// doubling 30 bits at a time (a limb below 2^30 times 2^30, plus a carry,
// fits in 64 bits). Only values far above any charge come here.
char* write_large_integer(char* out, std::uint32_t m, int e) {
    constexpr std::uint64_t base = 1000000000;
    std::uint64_t limbs[5] = {m, 0, 0, 0, 0};  // low first; 2^128 < 10^45
    int used = 1;
    while (e > 0) {
        const int step = e < 30 ? e : 30;
        e -= step;
        std::uint64_t carry = 0;
        for (int i = 0; i < used; ++i) {
            const std::uint64_t v = (limbs[i] << step) + carry;
            limbs[i] = v % base;
            carry = v / base;
        }
        while (carry != 0) {
            limbs[used++] = carry % base;
            carry /= base;
        }
    }
    out = write_decimal(out, limbs[used - 1]);
    for (int i = used - 2; i >= 0; --i) {
        char nine[9];
        std::uint64_t v = limbs[i];
        for (int k = 8; k >= 0; --k, v /= 10) nine[k] = static_cast<char>('0' + v % 10);
        std::memcpy(out, nine, 9);
        out += 9;
    }
    return out;
}

}  // namespace

std::size_t format_charge(float c, char (&out)[charge_text_capacity]) {
    const auto bits = std::bit_cast<std::uint32_t>(c);
    const bool negative = (bits >> 31) != 0;
    const std::uint32_t biased = (bits >> 23) & 0xffu;
    std::uint32_t m = bits & 0x7fffffu;
    if (biased == 0xffu) {
        const char* text = m != 0 ? "nan" : negative ? "-inf" : "inf";
        const std::size_t length = std::strlen(text);
        std::memcpy(out, text, length);
        return length;
    }
    int e = -149;  // subnormal: m * 2^-149
    if (biased != 0) {
        m |= 0x800000u;
        e = static_cast<int>(biased) - 150;
    }

    char* p = out;
    if (negative) *p++ = '-';
    if (e >= 0) {  // an integer: m * 2^e, to 64 bits from e = 40
        p = e <= 40 ? write_decimal(p, std::uint64_t{m} << e) : write_large_integer(p, m, e);
        std::memcpy(p, ".00", 3);
        return static_cast<std::size_t>(p + 3 - out);
    }

    // Hundredths: m * 100 / 2^s rounded to nearest, ties to even. m * 100
    // < 2^31, so from s = 32 on the quotient is 0 and the remainder below
    // half (never exactly half: m * 100 is no power of two).
    const std::uint64_t scaled = std::uint64_t{m} * 100;
    const int s = -e;
    std::uint64_t hundredths = 0;
    if (s < 32) {
        hundredths = scaled >> s;
        const std::uint64_t rest = scaled & ((std::uint64_t{1} << s) - 1);
        const std::uint64_t half = std::uint64_t{1} << (s - 1);
        // Above half: up. Exactly half: round up if odd, so the last digit is even.
        if (rest > half || (rest == half && (hundredths & 1) != 0)) ++hundredths;
    }
    p = write_decimal(p, hundredths / 100);
    *p++ = '.';
    std::memcpy(p, digit_pairs + 2 * (hundredths % 100), 2);
    return static_cast<std::size_t>(p + 2 - out);
}

}  // namespace tariff
