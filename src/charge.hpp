// The tariff: integers in, a binary32 charge (or no row) out. No I/O.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>

#include "rounding.hpp"

namespace tariff {

// Whether v is a whole multiple of step = 2^k * q, q odd, by one multiply,
// the test GCC and LLVM make of a signed remainder compared with zero
// (Hacker's Delight, 10-17): rotated right by k, v * q^-1 + bias (mod 2^32)
// is at most limit exactly for the multiples. Written out because
// WebAssembly engines compute the remainder itself as a division by a
// reciprocal, which costs twice as much. Checked against the remainder on
// every int32 for both steps.
template <std::int32_t step>
struct multiple_test {
    static_assert(step > 0);
    static constexpr auto k = static_cast<unsigned>(std::countr_zero(static_cast<std::uint32_t>(step)));
    static constexpr std::uint32_t q = static_cast<std::uint32_t>(step) >> k;
    static constexpr std::uint32_t inverse = [] {
        std::uint32_t i = q;  // q * q = 1 (mod 8); each step doubles the good bits
        for (int n = 0; n < 4; ++n) i *= 2 - q * i;
        return i;
    }();
    static_assert(q * inverse == 1);
    static constexpr std::uint32_t bias = (0x7fffffffu / q) & ~((std::uint32_t{1} << k) - 1);
    static constexpr std::uint32_t limit = (2 * bias) >> k;
};

template <std::int32_t step>
constexpr bool is_multiple(std::int32_t v) {
    using t = multiple_test<step>;
    const std::uint32_t y = static_cast<std::uint32_t>(v) * t::inverse + t::bias;
    const std::uint32_t rotated = t::k == 0 ? y : (y >> t::k | y << ((32 - t::k) % 32));
    return rotated <= t::limit;
}

// Adds one step to v unless v is a whole multiple of step: the remainder
// truncates toward zero, so -3 becomes 7 and -15 becomes -5. Widened so that
// values near the top of the 32-bit range do not wrap.
template <std::int32_t step>
constexpr std::int64_t adjust(std::int32_t v) {
    return std::int64_t{v} + (is_multiple<step>(v) ? 0 : step);
}
static_assert(adjust<10>(-3) == 7 && adjust<10>(-15) == -5 && adjust<50>(-50) == -50 && adjust<50>(0) == 0 &&
              adjust<50>(2147483647) == 2147483697 && adjust<10>(-2147483647 - 1) == -2147483638);

// What follows is in the header so that pricing inlines into the loops
// that price many jobs (the C interface's bulk call, tariff-batch): a call
// per job, with its result passed through memory, costs more than the
// pricing on WebAssembly. It computes every job the same way, with a row or
// without, charged or zero, and picks the answer at the end: a branch on
// random jobs (is there a row? is the charge zero?) is mispredicted often
// enough to cost more than the arithmetic it would skip.
namespace detail {

// A row factor: the binary64 value whose bits the tariff gives, as its
// significand left-aligned in 64 bits and an exponent, so that it
// multiplies exactly: factor = sig * 2^exp.
struct factor {
    std::uint64_t sig;
    int exp;
};

constexpr factor from_binary64_bits(std::uint64_t bits) {
    // Only normal, positive factors occur.
    const int biased = static_cast<int>((bits >> 52) & 0x7ffu);
    const std::uint64_t sig = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    return {sig << 11, biased - 1075 - 11};
}

// The tariff's rows: where each starts, in adjusted d (it runs to where the
// next starts), and the bits of its factor, a binary64, as the tariff gives
// them.
inline constexpr std::array<std::int64_t, 5> row_starts = {0, 250, 500, 1000, 2000};
inline constexpr std::array<std::uint64_t, 5> row_factor_bits = {
    0x3ff0000000000000u,  // 1.0: no discount
    0x3fef5c28f5c28f5cu,  // 0.98
    0x3fee666666666666u,  // 0.95
    0x3fed70a3d70a3d71u,  // 0.92
    0x3feccccccccccccdu,  // 0.90
};

inline constexpr auto row_factors = [] {
    std::array<factor, row_factor_bits.size()> factors{};
    for (std::size_t row = 0; row < factors.size(); ++row)
        factors[row] = from_binary64_bits(row_factor_bits[row]);
    return factors;
}();

// The row of an adjusted d >= 0: how many of the later rows' starts it reaches.
constexpr std::size_t row_by_bounds(std::int64_t d) {
    std::size_t row = 0;
    for (std::size_t next = 1; next < row_starts.size(); ++next)
        row += static_cast<std::size_t>(d >= row_starts[next]);
    return row;
}

// The same by one load: every start is even, so d and d - 1 share a row
// when d is odd, and a table by d / 2 up to the last start covers them all.
static_assert(std::all_of(row_starts.begin(), row_starts.end(),
                          [](std::int64_t start) { return start % 2 == 0; }),
              "every row starts at an even d");
inline constexpr auto rows_by_half = [] {
    std::array<std::uint8_t, row_starts.back() / 2 + 1> rows{};
    for (std::size_t half = 0; half < rows.size(); ++half) {
        rows[half] = static_cast<std::uint8_t>(row_by_bounds(static_cast<std::int64_t>(2 * half)));
    }
    return rows;
}();

// d is capped at the last start by a mask: compilers make the comparison a
// branch, which random jobs mispredict.
constexpr std::size_t row_of(std::int64_t d) {  // d >= 0
    const std::int64_t past_last = d - row_starts.back();
    const std::int64_t capped = d - (past_last & ~(past_last >> 63));
    return rows_by_half[static_cast<std::size_t>(capped) / 2];
}
static_assert(row_of(249) == 0 && row_of(250) == 1 && row_of(499) == 1 && row_of(500) == 2 &&
              row_of(999) == 2 && row_of(1000) == 3 && row_of(1999) == 3 && row_of(2000) == 4 &&
              row_of(2147483697) == 4);

// The exact charge aw * 0.5 * ad * factor, before any rounding:
// (negative ? -1 : 1) * sig * 2^exp with bit 127 of sig set. Computed for
// every job: where no row applies, or the charge is zero, sig and exp are
// those of some other charge, and has_row or zero says so.
struct exact_charge {
    u128 sig;
    int exp;
    bool negative;
    bool zero;
    bool has_row;
};

constexpr exact_charge charge_exact(std::int32_t w, std::int32_t d) {
    const std::int64_t aw = adjust<10>(w);
    const std::int64_t ad = adjust<50>(d);
    const bool has_row = ad >= 0;

    // |aw| <= 2^31 + 9 and |ad| <= 2^31 + 49, so |aw * ad| < 2^63: exact in
    // int64. w * 0.5 * d is half of it, which a 64-bit significand holds
    // exactly, so the only extended rounding is the one after the factor.
    const std::int64_t wd = aw * ad;
    const std::uint64_t sign = static_cast<std::uint64_t>(wd >> 63);  // all ones when negative
    const std::uint64_t magnitude = (static_cast<std::uint64_t>(wd) ^ sign) - sign;
    const bool zero = magnitude == 0;
    // A zero charge goes through as 1, so that every value below is well formed.
    const std::uint64_t nonzero = magnitude | static_cast<std::uint64_t>(zero);

    // Both factors of the exact product fit in 64 bits, so it fits in 128.
    // Left-aligned, their product has its top bit at 127 or 126: a shift of
    // 0 or 1, done with adds, aligns it for the rounding. Row 0's factor is
    // 1: its product needs no rounding to 64 bits, and gets none.
    const int zeros = std::countl_zero(magnitude | 1);  // that of nonzero, and plainly not zero
    const factor f = row_factors[row_of(has_row ? ad : 0)];
    u128 exact = mul_aligned(nonzero << zeros, f.sig);
    const std::uint64_t short_by = ~exact.hi >> 63;
    const std::uint64_t mask = std::uint64_t{0} - short_by;
    exact = {exact.hi + (exact.hi & mask) + (exact.lo >> 63 & short_by), exact.lo + (exact.lo & mask)};
    const int exp = f.exp - zeros - static_cast<int>(short_by) - 1;  // - 1: the rate 0.5
    return {exact, exp, sign != 0, zero, has_row};
}

// The bits of a non-zero extended charge rounded to binary32. Charges lie
// between 0.45 and 2^62, well inside binary32's normal range.
constexpr std::uint32_t binary32_bits_of(bool negative, binary_value extended) {
    const binary_value r = round_aligned_to_bits(u128{extended.sig, 0}, extended.exp - 64, binary32_bits);
    // r.sig is in [2^23, 2^24).
    const auto biased = static_cast<std::uint32_t>(r.exp + (binary32_bits - 1) + 127);
    return (negative ? 0x80000000u : 0u) | (biased << 23) | (static_cast<std::uint32_t>(r.sig) & 0x7fffffu);
}

// The bits of the binary32 charge: the one rounding to 64 bits, then the
// one to binary32. Zero by a mask (never -0): compilers make a choice here a
// branch.
constexpr std::uint32_t charge_bits(const exact_charge& x) {
    const binary_value extended = round_aligned_to_bits(x.sig, x.exp, extended_bits);
    return binary32_bits_of(x.negative, extended) & (std::uint32_t{x.zero} - 1);
}

}  // namespace detail

// The bits of a quiet NaN, which no charge is: the answer for no row where
// a charge must be written anyway.
inline constexpr std::uint32_t no_row_bits = 0x7fc00000u;

// The bits of the charge for inputs w and d, or no_row_bits when no tariff
// row applies. Bits, so that the choice is made on integers: a choice
// between floats is a branch in WebAssembly engines, mispredicted on jobs
// with and without a row. Always inlined: compilers judge it too large to
// inline on their own, and the loops that price many jobs need it inline.
[[gnu::always_inline]] constexpr std::uint32_t price_bits(std::int32_t w, std::int32_t d) {
    const detail::exact_charge x = detail::charge_exact(w, d);
    return x.has_row ? detail::charge_bits(x) : no_row_bits;
}

// The bits of the charge by one binary64 product, when that settles them:
// true and bits set (as price_bits gives them), or false for price_bits to
// decide. For the bulk call in WebAssembly, where binary64 arithmetic is
// native and the 128-bit product is four multiplies; needs binary64 done as
// IEEE 754 says, not in a wider format (FLT_EVAL_METHOD 0).
//
// Why it is exact: with |aw * ad| < 2^53, w * 0.5 * d is exact in
// binary64, so hi, its product with the factor, is the exact charge x
// rounded once to 53 bits: |hi - x| <= 1/2 of hi's last place. x to 64
// bits moves it by at most 2^-11 of that place more. Rounding to binary32
// keeps 24 bits, 29 fewer than hi: the result differs between hi and the
// double-rounded x only where a value halfway between two binary32 values
// (the low 29 bits of hi's significand 2^28) lies between them, so within
// 1 + 2^-11 of hi's last places. Where the low 29 bits are more than 2
// away from 2^28, the binary32 nearest hi is the charge.
inline bool charge_bits_by_binary64(std::int32_t w, std::int32_t d, std::uint32_t& bits) {
    const std::int64_t aw = adjust<10>(w);
    const std::int64_t ad = adjust<50>(d);
    const std::int64_t wd = aw * ad;
    constexpr std::int64_t exact_below = std::int64_t{1} << 53;
    const bool small = wd < exact_below && wd > -exact_below;
    const std::size_t row = detail::row_of(ad < 0 ? 0 : ad);
    const double hi = static_cast<double>(wd) * 0.5 * std::bit_cast<double>(detail::row_factor_bits[row]);
    const std::uint64_t low = std::bit_cast<std::uint64_t>(hi) & ((std::uint64_t{1} << 29) - 1);
    const std::uint64_t from_tie =
        low > (std::uint64_t{1} << 28) ? low - (std::uint64_t{1} << 28) : (std::uint64_t{1} << 28) - low;
    // Zero has no sign in a charge: w * 0.5 of a negative w times 0 is -0.
    const std::uint32_t charge = std::bit_cast<std::uint32_t>(static_cast<float>(hi)) &
                                 (std::uint32_t{0} - static_cast<std::uint32_t>(wd != 0));
    bits = ad < 0 ? no_row_bits : charge;
    return ad < 0 || (small && from_tie > 2);
}

// Whether the reference arithmetic forms -0 for inputs w and d: w * 0.5 is
// negative and d is +0, and IEEE 754 signs a zero product by its factors.
// price gives +0, which every interface writes 0.00; a C run-time writes
// the reference's -0 as -0.00, so legacy figures may hold it.
constexpr bool reference_charge_is_negative_zero(std::int32_t w, std::int32_t d) {
    return adjust<10>(w) < 0 && adjust<50>(d) == 0;
}

// The charge for inputs w and d as written by the program: true and c set
// when a tariff row applies, false and c untouched when none does. One job
// at a time, a branch on the row costs nothing when the rows are alike.
inline bool price(std::int32_t w, std::int32_t d, float& c) {
    const detail::exact_charge x = detail::charge_exact(w, d);
    if (!x.has_row) return false;
    c = std::bit_cast<float>(detail::charge_bits(x));
    return true;
}

// The same as an optional.
inline std::optional<float> price(std::int32_t w, std::int32_t d) {
    float c = 0;
    if (!price(w, d, c)) return std::nullopt;
    return c;
}

}  // namespace tariff
