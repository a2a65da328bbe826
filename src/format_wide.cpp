#include "format_wide.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "kernels.hpp"

namespace tariff {

#if TARIFF_AVX512

namespace {

constexpr auto powers_of_ten = [] {
    std::array<std::uint64_t, 24> p{};  // 20 powers, padded to three lanes' worth
    p[0] = 1;
    for (std::size_t i = 1; i < 20; ++i) p[i] = p[i - 1] * 10;
    return p;
}();

#define V TARIFF_AVX512_TARGET inline

V __m512i set(std::uint64_t v) { return _mm512_set1_epi64(static_cast<std::int64_t>(v)); }

// v / d for v < 2^32 in each lane, by d's 32-bit reciprocal: the quotient
// is (v * magic) >> shift (the constants compilers use for a 32-bit
// division by 100 and by 10^4, exact on every 32-bit v).
V __m512i divide_by_100(__m512i v) { return _mm512_srli_epi64(_mm512_mul_epu32(v, set(0x51eb851f)), 37); }
V __m512i divide_by_10000(__m512i v) { return _mm512_srli_epi64(_mm512_mul_epu32(v, set(0xd1b71759)), 45); }

// q * 10^8 for q < 2^38, on 32-bit halves: vpmuludq is one instruction
// of short latency, where a 64-bit product is three of long latency.
V __m512i times_e8(__m512i q) {
    const __m512i e8 = set(100000000);
    return _mm512_add_epi64(_mm512_mul_epu32(q, e8),
                            _mm512_slli_epi64(_mm512_mul_epu32(_mm512_srli_epi64(q, 32), e8), 32));
}

// The quotient and remainder of v by 10^8, for v whose double is exact:
// the double quotient, truncated, is off by at most one (its relative
// error is below 2^-51, and v / 10^8 < 2^38), which the remainder's sign
// and size correct.
V void divide_by_e8(__m512i v, __m512i& quotient, __m512i& remainder) {
    const __m512i e8 = set(100000000);
    __m512i q = _mm512_cvttpd_epu64(_mm512_mul_pd(_mm512_cvtepu64_pd(v), _mm512_set1_pd(1e-8)));
    __m512i r = _mm512_sub_epi64(v, times_e8(q));
    const __mmask8 below = _mm512_cmplt_epi64_mask(r, _mm512_setzero_si512());
    q = _mm512_mask_sub_epi64(q, below, q, set(1));
    r = _mm512_mask_add_epi64(r, below, r, e8);
    const __mmask8 above = _mm512_cmpge_epi64_mask(r, e8);
    q = _mm512_mask_add_epi64(q, above, q, set(1));
    r = _mm512_mask_sub_epi64(r, above, r, e8);
    quotient = q;
    remainder = r;
}

// eight_digit_chars (format.cpp), lane by lane: the eight digits of
// v < 10^8 as characters, the first in the lowest byte. The halving steps
// work on 16-bit lanes, where a product's high half gives the quotient:
// y / 100 = ((y * 5243) >> 16) >> 3 for y < 10^4 (5243 / 2^19 exceeds
// 1/100 by less than 2.2e-7), z / 10 = (z * 6554) >> 16 for z < 100
// (6554 / 2^16 exceeds 1/10 by less than 6.2e-6).
V __m512i eight_digit_chars(__m512i v) {
    const __m512i high = divide_by_10000(v);
    __m512i x =
        _mm512_or_si512(high, _mm512_slli_epi64(_mm512_sub_epi64(v, _mm512_mul_epu32(high, set(10000))), 32));
    __m512i q = _mm512_srli_epi16(_mm512_mulhi_epu16(x, _mm512_set1_epi32(5243)), 3);
    x = _mm512_or_si512(
        q, _mm512_slli_epi32(_mm512_sub_epi32(x, _mm512_mullo_epi16(q, _mm512_set1_epi32(100))), 16));
    q = _mm512_mulhi_epu16(x, _mm512_set1_epi16(6554));
    x = _mm512_or_si512(
        q, _mm512_slli_epi16(_mm512_sub_epi16(x, _mm512_mullo_epi16(q, _mm512_set1_epi16(10))), 8));
    return _mm512_or_si512(x, set(0x3030303030303030));
}

// Word w moved by `chars` characters toward the higher bytes (away when
// negative). Shifts by 64 bits or more, as a negative count is here, give
// 0 in AVX-512, which is what a character moved out of the word needs.
V __m512i moved(__m512i w, __m512i chars) {
    const __m512i bits = _mm512_slli_epi64(chars, 3);
    return _mm512_or_si512(_mm512_sllv_epi64(w, bits),
                           _mm512_srlv_epi64(w, _mm512_sub_epi64(_mm512_setzero_si512(), bits)));
}

// 8 * G lines into out, as write_lines writes each; false, writing
// nothing, when a priced charge is one format_charge_to alone writes. The
// groups of eight go step by step side by side, every step a loop over
// them, so that their long chains of dependent steps overlap.
template <std::size_t G>
TARIFF_AVX512_TARGET bool format_groups(const float* charges, const unsigned char* priced, ties rule,
                                        char*& out) {
#define EACH for (std::size_t g = 0; g < G; ++g)
    const __m512i zero = _mm512_setzero_si512();
    const __m512i one = set(1);
    __mmask8 has_row[G], negative[G], whole[G];
    __m512i m[G], e[G];
    unsigned special = 0;
    EACH {
        std::uint64_t priced_bytes = 0;
        std::memcpy(&priced_bytes, priced + 8 * g, 8);
        has_row[g] = _mm512_cmpneq_epi64_mask(
            _mm512_cvtepu8_epi64(_mm_cvtsi64_si128(static_cast<long long>(priced_bytes))), zero);
        const __m512i bits =
            _mm512_cvtepu32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(charges + 8 * g)));
        // As format_charge_to: sign (none for zero), exponent, significand.
        const __m512i magnitude_bits = _mm512_and_si512(bits, set(0x7fffffff));
        negative[g] = _mm512_test_epi64_mask(bits, set(0x80000000)) &
                      _mm512_test_epi64_mask(magnitude_bits, magnitude_bits);
        const __m512i biased = _mm512_srli_epi64(magnitude_bits, 23);
        const __mmask8 normal = _mm512_test_epi64_mask(biased, biased);
        const __m512i fraction = _mm512_and_si512(bits, set(0x7fffff));
        m[g] = _mm512_mask_or_epi64(fraction, normal, fraction, set(0x800000));
        e[g] = _mm512_mask_sub_epi64(set(static_cast<std::uint64_t>(-149)), normal, biased, set(150));
        // Infinities, NaN and values past 2^64 (e > 40) are left to the
        // scalar formatter.
        special |= static_cast<unsigned>(has_row[g] & _mm512_cmpgt_epi64_mask(e[g], set(40)));
    }
    if (special != 0) return false;

    // Hundredths m * 100 / 2^s rounded to nearest, ties by the rule, with
    // s = -e in [1, 63]; whole numbers m * 2^e where e >= 0.
    __m512i integer[G], cents[G];
    EACH {
        whole[g] = _mm512_cmpge_epi64_mask(e[g], zero);
        const __m512i s = _mm512_min_epi64(_mm512_max_epi64(_mm512_sub_epi64(zero, e[g]), one), set(63));
        const __m512i scaled = _mm512_mul_epu32(m[g], set(100));
        __m512i hundredths = _mm512_srlv_epi64(scaled, s);
        const __m512i rest = _mm512_and_si512(scaled, _mm512_sub_epi64(_mm512_sllv_epi64(one, s), one));
        const __m512i half = _mm512_sllv_epi64(one, _mm512_sub_epi64(s, one));
        const __mmask8 up_at_tie =
            rule == ties::away_from_zero ? __mmask8{0xff} : _mm512_test_epi64_mask(hundredths, one);
        const __mmask8 up =
            _mm512_cmpgt_epu64_mask(rest, half) | (_mm512_cmpeq_epi64_mask(rest, half) & up_at_tie);
        hundredths = _mm512_mask_add_epi64(hundredths, up, hundredths, one);
        const __m512i fraction_integer = divide_by_100(hundredths);
        cents[g] = _mm512_maskz_sub_epi64(static_cast<__mmask8>(~whole[g]), hundredths,
                                          _mm512_mul_epu32(fraction_integer, set(100)));
        integer[g] = _mm512_mask_sllv_epi64(fraction_integer, whole[g], m[g], _mm512_max_epi64(e[g], zero));
    }

    // Its 20 digits, zeros in front, as three words of characters: the
    // integer has at most 24 significant bits, so its double is exact.
    __m512i upper[G], low[G], top[G], mid[G];
    EACH divide_by_e8(integer[g], upper[g], low[g]);
    // Most charges are below 10^16, where the top word is all zeros and
    // the second division has nothing to divide.
    __mmask8 long_ones = 0;
    EACH long_ones |= _mm512_cmpge_epu64_mask(upper[g], set(100000000));
    __m512i words[G][3];
    if (long_ones == 0) {
        EACH words[g][0] = set(0x3030303030303030);
        EACH words[g][1] = eight_digit_chars(upper[g]);
    } else {
        EACH divide_by_e8(upper[g], top[g], mid[g]);
        EACH words[g][0] = eight_digit_chars(top[g]);
        EACH words[g][1] = eight_digit_chars(mid[g]);
    }
    EACH words[g][2] = eight_digit_chars(low[g]);
    // Its length: from its bit length (1233 / 4096 is just above
    // log10(2)), corrected by one comparison with 10^guess, from the
    // table's two halves (guess is at most 19).
    __m512i length[G];
    EACH {
        const __m512i nonzero = _mm512_or_si512(integer[g], one);
        const __m512i guess = _mm512_srli_epi64(
            _mm512_mul_epu32(_mm512_sub_epi64(set(64), _mm512_lzcnt_epi64(nonzero)), set(1233)), 12);
        const __m512i power = _mm512_mask_permutexvar_epi64(
            _mm512_permutex2var_epi64(_mm512_loadu_si512(powers_of_ten.data()), guess,
                                      _mm512_loadu_si512(powers_of_ten.data() + 8)),
            _mm512_cmpge_epi64_mask(guess, set(16)), guess, _mm512_loadu_si512(powers_of_ten.data() + 16));
        length[g] = _mm512_mask_add_epi64(guess, _mm512_cmpge_epu64_mask(nonzero, power), guess, one);
    }

    // The text: the last `length` of the 24 characters, then ".", the
    // cents and "\n"; for no row, "\n" alone. Three words hold it (20
    // digits and 4 more at most).
    alignas(64) std::uint64_t text[G][3][8];
    alignas(64) std::uint64_t sizes[G][8];
    EACH {
        const __m512i tens = _mm512_srli_epi64(_mm512_mul_epu32(cents[g], set(103)), 10);
        const __m512i units = _mm512_sub_epi64(cents[g], _mm512_mul_epu32(tens, set(10)));
        const __m512i tail = _mm512_or_si512(_mm512_or_si512(set(0x0a30302e), _mm512_slli_epi64(tens, 8)),
                                             _mm512_slli_epi64(units, 16));
        // The text starts `skip` = 24 - length characters into the words:
        // first whole words are skipped, by masks (the words move down one
        // for each), then the characters left, each word written joining
        // two (a shift by 64 bits gives 0 in AVX-512, as one by 0 needs
        // from the word above).
        const __m512i skip = _mm512_sub_epi64(set(24), length[g]);
        __m512i a = words[g][0];
        __m512i b = words[g][1];
        __m512i c = words[g][2];
        for (std::uint64_t word = 1; word <= 2; ++word) {
            const __mmask8 moves = _mm512_cmpge_epu64_mask(skip, set(8 * word));
            a = _mm512_mask_mov_epi64(a, moves, b);
            b = _mm512_mask_mov_epi64(b, moves, c);
            c = _mm512_maskz_mov_epi64(static_cast<__mmask8>(~moves), c);
        }
        const __m512i down = _mm512_slli_epi64(_mm512_and_si512(skip, set(7)), 3);
        const __m512i up = _mm512_sub_epi64(set(64), down);
        const __m512i text_words[3] = {_mm512_or_si512(_mm512_srlv_epi64(a, down), _mm512_sllv_epi64(b, up)),
                                       _mm512_or_si512(_mm512_srlv_epi64(b, down), _mm512_sllv_epi64(c, up)),
                                       _mm512_srlv_epi64(c, down)};
        for (int k = 0; k < 3; ++k) {
            // The tail goes to character `length`.
            __m512i word = _mm512_or_si512(
                text_words[k],
                moved(tail, _mm512_sub_epi64(length[g], set(8 * static_cast<std::uint64_t>(k)))));
            if (k == 0) word = _mm512_mask_mov_epi64(set('\n'), has_row[g], word);
            _mm512_store_si512(text[g][k], word);
        }
        _mm512_store_si512(sizes[g], _mm512_maskz_add_epi64(has_row[g], length[g], set(4)));
    }
    // The lines go out one by one from memory: without this barrier
    // compilers take each word from the registers, one extraction each,
    // which costs more than the stores and loads.
    __asm__ volatile("" ::: "memory");
    char* p = out;
    EACH {
        const unsigned signs = negative[g] & has_row[g];
        for (int i = 0; i < 8; ++i) {
            *p = '-';
            p += (signs >> i) & 1;
            std::memcpy(p, &text[g][0][i], 8);
            std::memcpy(p + 8, &text[g][1][i], 8);
            std::memcpy(p + 16, &text[g][2][i], 8);
            p += sizes[g][i] + ((has_row[g] >> i & 1) ^ 1);
        }
    }
    out = p;
    return true;
#undef EACH
}

#undef V

}  // namespace

std::size_t format_lines_wide(std::size_t n, const float* charges, const unsigned char* priced, ties rule,
                              char*& out) {
    if (active_kernels() != kernels::avx512) return 0;
    std::size_t i = 0;
    while (i + 16 <= n && format_groups<2>(charges + i, priced + i, rule, out)) i += 16;
    // The last group, or the first of two that could not go together.
    if (i + 8 <= n && format_groups<1>(charges + i, priced + i, rule, out)) i += 8;
    return i;
}

#else

std::size_t format_lines_wide(std::size_t, const float*, const unsigned char*, ties, char*&) { return 0; }

#endif

}  // namespace tariff
