#include "format.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

// Two decimals of a binary32 value are an integer problem: the value is
// m * 2^e with m < 2^24, so its hundredths are m * 100 * 2^e, rounded to
// an integer. Done here with integers rather than std::to_chars, which
// spends most of its time on the general case; the tests compare every
// binary32 a charge can take with the C library's printf.
namespace tariff {
namespace {

// The four digits of every number below 10^4, in order: 40 KB, so that
// eight digits take two loads and one division.
constexpr auto digit_quads = [] {
    std::array<char, 40000> quads{};
    for (std::size_t i = 0; i < 10000; ++i) {
        quads[4 * i] = static_cast<char>('0' + i / 1000);
        quads[4 * i + 1] = static_cast<char>('0' + i / 100 % 10);
        quads[4 * i + 2] = static_cast<char>('0' + i / 10 % 10);
        quads[4 * i + 3] = static_cast<char>('0' + i % 10);
    }
    return quads;
}();

// The 4 digits of v < 10^4, with leading zeros.
void write_four_digits(char* out, std::uint32_t v) {
    std::memcpy(out, digit_quads.data() + std::size_t{4} * v, 4);
}

// The 8 digits of v < 10^8, with leading zeros.
void write_eight_digits(char* out, std::uint32_t v) {
    write_four_digits(out, v / 10000);
    write_four_digits(out + 4, v % 10000);
}

// Decimal digits of v > 0: from its bit length (1233 / 4096 is just above
// log10(2)), corrected by one comparison.
int digit_count(std::uint64_t v) {
    static constexpr std::uint64_t powers[] = {1,
                                               10,
                                               100,
                                               1000,
                                               10000,
                                               100000,
                                               1000000,
                                               10000000,
                                               100000000,
                                               1000000000,
                                               10000000000,
                                               100000000000,
                                               1000000000000,
                                               10000000000000,
                                               100000000000000,
                                               1000000000000000,
                                               10000000000000000,
                                               100000000000000000,
                                               1000000000000000000,
                                               10000000000000000000u};
    const auto t = static_cast<int>((std::bit_width(v) * 1233) >> 12);
    return t + (v >= powers[static_cast<std::size_t>(t)] ? 1 : 0);
}

// Writes n in decimal, without leading zeros ("0" for zero); returns the
// end. Writes all 20 digits with zeros in front, then copies the last ones
// whole: no branch on the length. out needs room for 20 bytes.
char* write_decimal(char* out, std::uint64_t n) {
    constexpr std::uint64_t e8 = 100000000;
    char digits[44] = {};  // 24 written; the copy below reads up to 19 past them
    write_four_digits(digits + 4, static_cast<std::uint32_t>(n / (e8 * e8)));  // at most 1844
    write_eight_digits(digits + 8, static_cast<std::uint32_t>(n / e8 % e8));
    write_eight_digits(digits + 16, static_cast<std::uint32_t>(n % e8));
    const int length = digit_count(n | 1);  // zero is the one digit "0"
    std::memcpy(out, digits + 24 - length, 20);
    return out + length;
}

// The same for n < 10^8.
char* write_small_decimal(char* out, std::uint32_t n) {
    char digits[16] = {};  // 8 written; the copy below reads on past them
    write_eight_digits(digits, n);
    const int length = digit_count(n | 1u);
    std::memcpy(out, digits + 8 - length, 8);
    return out + length;
}

// Writes m * 2^e for e in [41, 104], past 64 bits: in base 10^9 limbs,
// doubling 30 bits at a time (a limb below 2^30 times 2^30, plus a carry,
// fits in 64 bits). Only values far above any charge come here.
[[gnu::noinline, gnu::cold]] char* write_large_integer(char* out, std::uint32_t m, int e) {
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

std::size_t format_charge(float c, char (&out)[charge_text_capacity], ties rule) {
    return static_cast<std::size_t>(format_charge_to(c, out, rule) - out);
}

char* format_charge_to(float c, char* out, ties rule) {
    const auto bits = std::bit_cast<std::uint32_t>(c);
    // Zero has no sign in a charge: -0 writes 0.00. Other values keep
    // theirs, so -0.001 writes -0.00 as printf does.
    const bool negative = (bits >> 31) != 0 && (bits << 1) != 0;
    const std::uint32_t biased = (bits >> 23) & 0xffu;
    std::uint32_t m = bits & 0x7fffffu;
    if (biased == 0xffu) {
        const std::string_view text = m != 0 ? "nan" : negative ? "-inf" : "inf";
        return std::copy(text.begin(), text.end(), out);
    }
    int e = -149;  // subnormal: m * 2^-149
    if (biased != 0) {
        m |= 0x800000u;
        e = static_cast<int>(biased) - 150;
    }

    char* p = out;
    *p = '-';  // kept only when negative: the sign is unpredictable
    p += static_cast<int>(negative);
    if (e >= 0) {  // an integer: m * 2^e, to 64 bits from e = 40
        p = e <= 40 ? write_decimal(p, std::uint64_t{m} << e) : write_large_integer(p, m, e);
        constexpr std::string_view no_cents = ".00";
        return std::copy(no_cents.begin(), no_cents.end(), p);
    }

    // Hundredths: m * 100 / 2^s rounded to nearest, ties by the rule (the
    // magnitude is rounded, so away from zero is up). m * 100
    // < 2^31, so from s = 32 on the quotient is 0 and the remainder below
    // half (never exactly half: m * 100 is no power of two).
    const std::uint64_t scaled = std::uint64_t{m} * 100;
    const int s = -e;
    std::uint64_t hundredths = 0;
    if (s < 32) {
        hundredths = scaled >> s;
        const std::uint64_t rest = scaled & ((std::uint64_t{1} << s) - 1);
        const std::uint64_t half = std::uint64_t{1} << (s - 1);
        // Above half: up. Exactly half: round up if odd, so the last digit
        // is even, or always, away from zero. Without a branch: ties and
        // halves are unpredictable.
        const bool tie = rest == half;
        const std::uint64_t up_at_tie = rule == ties::away_from_zero ? 1 : hundredths & 1;
        hundredths += static_cast<std::uint64_t>(rest > half) | (tie & up_at_tie);
    }
    p = write_small_decimal(p, static_cast<std::uint32_t>(hundredths / 100));  // < 2^24
    *p++ = '.';
    std::memcpy(p, digit_quads.data() + 4 * (hundredths % 100) + 2, 2);
    return p + 2;
}

std::optional<ties> ties_named(std::string_view name) {
    if (name == "even") return ties::to_even;
    if (name == "away") return ties::away_from_zero;
    return std::nullopt;
}

}  // namespace tariff
