// What each of 64 bytes is, a bit per byte: which are '\n', which digits.
//
// Knowing every line's end and every number's length before reading the
// numbers lets the reader start each line where the last one ended, and
// take each number's length from a mask, without waiting on the bytes
// before: lines are read side by side by an out-of-order processor, and no
// branch depends on a number's length. SSE2 is part of every x86-64 and
// NEON of every AArch64; other machines use eight bytes per word (SWAR).
// All give the same bits, which the tests check by forcing the portable
// tier (force_kernels).
#pragma once

#include <cstdint>

#include "eight_digits.hpp"
#include "kernels.hpp"

namespace tariff::engine {

// Bit i of each describes byte i of the window.
struct window_bits {
    std::uint64_t newlines;
    std::uint64_t digits;
};

constexpr std::size_t window_size = 64;

namespace detail {

// The top bits of a word's eight bytes as eight bits, first byte lowest:
// the multiply's partial products land in distinct bits, so none carry,
// and byte j's bit reaches bit 56 + j.
inline std::uint64_t top_bits_gathered(std::uint64_t top) { return ((top >> 7) * 0x0102040810204080u) >> 56; }

// With no vector unit, per 8-byte word. Each test looks at a byte's low
// seven bits plus a constant, which cannot carry out of the byte, and at
// its top bit apart, so no byte disturbs another:
// - a byte of x = word ^ "\n\n..." is zero when the top bit of
//   ~((x & 0x7f..) + 0x7f.. | x) is set;
// - a byte is a digit, 0x30 to 0x39, when its top bit is clear, its low
//   seven bits + (0x80 - 0x30) reach the top bit and its low seven bits +
//   (0x80 - 0x3a) do not.
inline window_bits window_swar(const unsigned char* p) {
    constexpr std::uint64_t low7 = bytes_of(0x7f);
    constexpr std::uint64_t top = bytes_of(0x80);
    window_bits bits{0, 0};
    for (int k = 0; k < 8; ++k) {
        const std::uint64_t word = load_eight(p + 8 * k);
        const std::uint64_t x = word ^ bytes_of('\n');
        const std::uint64_t newline = ~(((x & low7) + low7) | x) & top;
        const std::uint64_t low = word & low7;
        const std::uint64_t digit =
            ~word & (low + bytes_of(0x80 - '0')) & ~(low + bytes_of(0x80 - ('9' + 1))) & top;
        bits.newlines |= top_bits_gathered(newline) << (8 * k);
        bits.digits |= top_bits_gathered(digit) << (8 * k);
    }
    return bits;
}

// Bit i set when byte i of the 64 at p is a or b, by the zero-byte test
// above.
inline std::uint64_t either_swar(const unsigned char* p, unsigned char a, unsigned char b) {
    constexpr std::uint64_t low7 = bytes_of(0x7f);
    constexpr std::uint64_t top = bytes_of(0x80);
    std::uint64_t bits = 0;
    for (int k = 0; k < 8; ++k) {
        const std::uint64_t word = load_eight(p + 8 * k);
        const std::uint64_t x = word ^ bytes_of(a);
        const std::uint64_t y = word ^ bytes_of(b);
        const std::uint64_t match = (~(((x & low7) + low7) | x) | ~(((y & low7) + low7) | y)) & top;
        bits |= top_bits_gathered(match) << (8 * k);
    }
    return bits;
}

#if TARIFF_SIMD
#if defined(TARIFF_SIMD_NEON)
// NEON has no byte mask instruction: each matching byte (all ones) of 64
// keeps one bit of its position in its group of eight, and pairwise adds
// gather the groups into a word, the first byte lowest.
inline std::uint64_t neon_mask(const uint8x16_t (&m)[4]) {
    static const std::uint8_t weights[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t w = vld1q_u8(weights);
    uint8x16_t sum = vpaddq_u8(vpaddq_u8(vandq_u8(m[0], w), vandq_u8(m[1], w)),
                               vpaddq_u8(vandq_u8(m[2], w), vandq_u8(m[3], w)));
    sum = vpaddq_u8(sum, sum);
    return vgetq_lane_u64(vreinterpretq_u64_u8(sum), 0);
}
#endif

inline window_bits window_simd(const unsigned char* p) {
    window_bits bits{0, 0};
#if defined(TARIFF_SIMD_SSE2)
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i zero_char = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i value = _mm_sub_epi8(v, zero_char);  // a digit's value, or 10 to 255
        const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(value, nine), value);
        const auto n = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, newline)));
        const auto d = static_cast<std::uint32_t>(_mm_movemask_epi8(digit));
        bits.newlines |= std::uint64_t{n} << (16 * k);
        bits.digits |= std::uint64_t{d} << (16 * k);
    }
#else
    uint8x16_t n[4];
    uint8x16_t d[4];
    for (int k = 0; k < 4; ++k) {
        const uint8x16_t v = vld1q_u8(p + 16 * k);
        n[k] = vceqq_u8(v, vdupq_n_u8('\n'));
        d[k] = vcleq_u8(vsubq_u8(v, vdupq_n_u8('0')), vdupq_n_u8(9));
    }
    bits.newlines = neon_mask(n);
    bits.digits = neon_mask(d);
#endif
    return bits;
}

inline std::uint64_t either_simd(const unsigned char* p, unsigned char a, unsigned char b) {
    std::uint64_t bits = 0;
#if defined(TARIFF_SIMD_SSE2)
    const __m128i va = _mm_set1_epi8(static_cast<char>(a));
    const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const auto m = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb))));
        bits |= std::uint64_t{m} << (16 * k);
    }
#else
    uint8x16_t m[4];
    for (int k = 0; k < 4; ++k) {
        const uint8x16_t v = vld1q_u8(p + 16 * k);
        m[k] = vorrq_u8(vceqq_u8(v, vdupq_n_u8(a)), vceqq_u8(v, vdupq_n_u8(b)));
    }
    bits = neon_mask(m);
#endif
    return bits;
}
#endif

}  // namespace detail

// Bit i set when byte i of the 64 at p is a or b.
inline std::uint64_t either_of(const unsigned char* p, unsigned char a, unsigned char b) {
#if TARIFF_SIMD
    if (active_kernels() != kernels::portable) return detail::either_simd(p, a, b);
#endif
    return detail::either_swar(p, a, b);
}

// The bits of the 64 bytes at p.
inline window_bits window_of(const unsigned char* p) {
#if TARIFF_SIMD
    if (active_kernels() != kernels::portable) return detail::window_simd(p);
#endif
    return detail::window_swar(p);
}

}  // namespace tariff::engine
