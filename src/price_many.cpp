#include "price_many.hpp"

#include <array>
#include <cstring>

#include "charge.hpp"
#include "kernels.hpp"

namespace tariff {

#if TARIFF_AVX512

namespace {

// The rows' factors as eight lanes, for a lookup by row.
constexpr auto factor_sigs = [] {
    std::array<std::uint64_t, 8> sigs{};
    for (std::size_t r = 0; r < detail::row_factors.size(); ++r) sigs[r] = detail::row_factors[r].sig;
    return sigs;
}();
constexpr auto factor_exps = [] {
    std::array<std::int64_t, 8> exps{};
    for (std::size_t r = 0; r < detail::row_factors.size(); ++r) exps[r] = detail::row_factors[r].exp;
    return exps;
}();

// The jobs whose value is not a multiple of step get step added (adjust),
// by is_multiple's test on 32-bit lanes, widened to 64 bits.
template <std::int32_t step>
TARIFF_AVX512_TARGET __m512i adjusted(__m256i v) {
    using t = multiple_test<step>;
    static_assert(t::k == 1, "the rotation below is by one bit");
    const __m256i y = _mm256_add_epi32(_mm256_mullo_epi32(v, _mm256_set1_epi32(static_cast<int>(t::inverse))),
                                       _mm256_set1_epi32(static_cast<int>(t::bias)));
    const __mmask8 not_multiple =
        _mm256_cmpgt_epu32_mask(_mm256_ror_epi32(y, 1), _mm256_set1_epi32(static_cast<int>(t::limit)));
    const __m512i wide = _mm512_cvtepi32_epi64(v);
    return _mm512_mask_add_epi64(wide, not_multiple, wide, _mm512_set1_epi64(step));
}

// Eight jobs, lane by lane as charge_exact and charge_bits price one (the
// names are theirs), into eight charges' bits. The store may write floats'
// memory: vector stores alias anything.
TARIFF_AVX512_TARGET void price_eight(const std::int32_t* w, const std::int32_t* d, float* charges) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i one = _mm512_set1_epi64(1);
    const __m512i aw = adjusted<10>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(w)));
    const __m512i ad = adjusted<50>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d)));
    const __mmask8 has_row = _mm512_cmpge_epi64_mask(ad, zero);

    // |aw * ad| < 2^63: exact in 64 bits.
    const __m512i wd = _mm512_mullo_epi64(aw, ad);
    const __mmask8 negative = _mm512_cmplt_epi64_mask(wd, zero);
    const __m512i magnitude = _mm512_abs_epi64(wd);
    const __mmask8 is_zero = _mm512_cmpeq_epi64_mask(magnitude, zero);
    const __m512i nonzero = _mm512_mask_mov_epi64(magnitude, is_zero, one);
    const __m512i zeros = _mm512_lzcnt_epi64(_mm512_or_si512(magnitude, one));

    // The row: how many of the later rows' starts ad reaches (none without
    // a row), and its factor from a table of the rows' factors.
    __m512i row = zero;
    for (std::size_t next = 1; next < detail::row_starts.size(); ++next) {
        const __mmask8 reached =
            has_row & _mm512_cmpge_epi64_mask(ad, _mm512_set1_epi64(detail::row_starts[next]));
        row = _mm512_mask_add_epi64(row, reached, row, one);
    }
    const __m512i f_sig = _mm512_permutexvar_epi64(row, _mm512_loadu_si512(factor_sigs.data()));
    const __m512i f_exp = _mm512_permutexvar_epi64(row, _mm512_loadu_si512(factor_exps.data()));

    // The exact product, as mul_aligned's portable form: (a / 2) * (b /
    // 2^11) on 32-bit halves, no partial sum carrying, then * 2^12.
    const __m512i a = _mm512_srli_epi64(_mm512_sllv_epi64(nonzero, zeros), 1);
    const __m512i b = _mm512_srli_epi64(f_sig, 11);
    const __m512i a_high = _mm512_srli_epi64(a, 32);
    const __m512i b_high = _mm512_srli_epi64(b, 32);
    const __m512i low_low = _mm512_mul_epu32(a, b);
    const __m512i mid =
        _mm512_add_epi64(_mm512_add_epi64(_mm512_mul_epu32(a_high, b), _mm512_mul_epu32(a, b_high)),
                         _mm512_srli_epi64(low_low, 32));
    const __m512i p_hi = _mm512_add_epi64(_mm512_mul_epu32(a_high, b_high), _mm512_srli_epi64(mid, 32));
    const __m512i p_lo =
        _mm512_or_si512(_mm512_slli_epi64(mid, 32), _mm512_and_si512(low_low, _mm512_set1_epi64(0xffffffff)));
    __m512i hi = _mm512_or_si512(_mm512_slli_epi64(p_hi, 12), _mm512_srli_epi64(p_lo, 52));
    __m512i lo = _mm512_slli_epi64(p_lo, 12);

    // Top bit at 127 or 126: one more shift where it is 126.
    const __mmask8 short_by = _mm512_cmpge_epi64_mask(hi, zero);
    hi = _mm512_mask_mov_epi64(hi, short_by,
                               _mm512_or_si512(_mm512_slli_epi64(hi, 1), _mm512_srli_epi64(lo, 63)));
    lo = _mm512_mask_slli_epi64(lo, short_by, lo, 1);
    // x.exp = f.exp - zeros - short_by - 1; binary32's biased exponent is
    // x.exp + 254, plus one for each rounding that carries out of the top.
    __m512i biased = _mm512_sub_epi64(_mm512_sub_epi64(f_exp, zeros), _mm512_set1_epi64(1 - 254));
    biased = _mm512_mask_sub_epi64(biased, short_by, biased, one);

    // To 64 bits, ties to even (round_aligned_to_bits with 64).
    const __mmask8 half = _mm512_cmplt_epi64_mask(lo, zero);
    const __mmask8 sticky = _mm512_test_epi64_mask(lo, _mm512_set1_epi64(0x7fffffffffffffff));
    const __mmask8 odd = _mm512_test_epi64_mask(hi, one);
    const __mmask8 up = half & (sticky | odd);
    __m512i kept = _mm512_mask_add_epi64(hi, up, hi, one);
    const __mmask8 carried = up & _mm512_cmpeq_epi64_mask(kept, zero);
    kept = _mm512_mask_mov_epi64(kept, carried,
                                 _mm512_set1_epi64(static_cast<std::int64_t>(std::uint64_t{1} << 63)));
    biased = _mm512_mask_add_epi64(biased, carried, biased, one);

    // Then to 24 bits, ties to even (binary32_bits_of).
    __m512i kept24 = _mm512_srli_epi64(kept, 40);
    const __mmask8 half24 = _mm512_test_epi64_mask(kept, _mm512_set1_epi64(std::int64_t{1} << 39));
    const __mmask8 sticky24 = _mm512_test_epi64_mask(kept, _mm512_set1_epi64((std::int64_t{1} << 39) - 1));
    const __mmask8 odd24 = _mm512_test_epi64_mask(kept24, one);
    kept24 = _mm512_mask_add_epi64(kept24, half24 & (sticky24 | odd24), kept24, one);
    const __mmask8 carried24 = _mm512_cmpeq_epi64_mask(kept24, _mm512_set1_epi64(std::int64_t{1} << 24));
    biased = _mm512_mask_add_epi64(biased, carried24, biased, one);

    // Sign, exponent and fraction (a carried 2^24 has the fraction 0); 0
    // for a zero charge, a quiet NaN for no row.
    __m512i charge =
        _mm512_or_si512(_mm512_slli_epi64(biased, 23), _mm512_and_si512(kept24, _mm512_set1_epi64(0x7fffff)));
    charge = _mm512_mask_or_epi64(charge, negative, charge, _mm512_set1_epi64(0x80000000));
    __m256i out = _mm512_cvtepi64_epi32(charge);
    out = _mm256_maskz_mov_epi32(static_cast<__mmask8>(~is_zero), out);
    out = _mm256_mask_mov_epi32(_mm256_set1_epi32(static_cast<int>(no_row_bits)), has_row, out);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(charges), out);
}

}  // namespace

std::size_t price_many_wide(std::size_t n, const std::int32_t* w, const std::int32_t* d, float* charges) {
    if (active_kernels() != kernels::avx512) return 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) price_eight(w + i, d + i, charges + i);
    return i;
}

#else

std::size_t price_many_wide(std::size_t, const std::int32_t*, const std::int32_t*, float*) { return 0; }

#endif

std::size_t price_many(std::size_t n, const std::int32_t* w, const std::int32_t* d, float* charges,
                       unsigned char* priced) {
    // Stored as bits: a float here would bring back the branch that
    // price_bits avoids.
    for (std::size_t i = price_many_wide(n, w, d, charges); i < n; ++i) {
#if defined(__wasm__)
        // In WebAssembly one binary64 product settles nearly every charge.
        std::uint32_t bits = 0;
        if (!charge_bits_by_binary64(w[i], d[i], bits)) bits = price_bits(w[i], d[i]);
#else
        const std::uint32_t bits = price_bits(w[i], d[i]);
#endif
        std::memcpy(charges + i, &bits, sizeof bits);
    }
    // Then which have a row, in a loop of its own, which compilers make
    // vector code.
    std::size_t count = 0;
    const auto has_row = [&](std::size_t i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, charges + i, sizeof bits);
        return bits != no_row_bits;
    };
    if (priced != nullptr) {
        for (std::size_t i = 0; i < n; ++i) priced[i] = static_cast<unsigned char>(has_row(i));
    }
    for (std::size_t i = 0; i < n; ++i) count += static_cast<std::size_t>(has_row(i));
    return count;
}

}  // namespace tariff
