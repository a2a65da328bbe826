#include "read_wide.hpp"

#include <bit>

#include "block.hpp"
#include "kernels.hpp"

namespace tariff::engine {

#if TARIFF_AVX512

namespace {

// Bit i set when bit j <= i of x is set an odd number of times: whether
// byte i lies after an odd number of events.
constexpr std::uint64_t prefix_xor(std::uint64_t x) {
    for (int shift = 1; shift < 64; shift *= 2) x ^= x << shift;
    return x;
}
static_assert(prefix_xor(0b1001000) == 0b0111000);

TARIFF_AVX512_TARGET std::uint64_t bytes_equal(__m512i v, char c) {
    return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(c));
}

// Lines read at once: a fixed number, so that no loop's length depends on
// the input (a mispredicted loop end costs more than a line's reading),
// and few enough that a window nearly always holds them.
constexpr std::size_t lines_at_once = 4;
// A window's numbers, four per 512-bit register.
constexpr std::size_t numbers_at_once = 2 * lines_at_once;

// Converts 4 * sets numbers, each ending at ends[j] (its last digit) with
// at most 10 digits and its sign or another non-digit before them, into
// the numbers themselves: each number's 16 bytes ending with its last
// digit in a 128-bit lane; the digits after the lane's last non-digit kept
// (a suffix OR of the non-digits, by byte shifts); neighbours combined by
// multiply-adds: digit pairs, then pairs of pairs, then the two halves of
// eight; negated where that non-digit is '-'; into w and d, the even
// numbers and the odd, 2 * sets lines. Returns false when a number is out
// of the 32-bit range. The registers of every window read go side by
// side, so that their long chains of dependent steps overlap.
template <std::size_t sets>
TARIFF_AVX512_TARGET bool numbers_of(const unsigned char* const* ends, std::int32_t* w, std::int32_t* d) {
    __m512i v[sets];
    for (std::size_t s = 0; s < sets; ++s) {
        const unsigned char* const* e = ends + 4 * s;
        v[s] = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e[0] - 15)));
        v[s] = _mm512_inserti64x2(v[s], _mm_loadu_si128(reinterpret_cast<const __m128i*>(e[1] - 15)), 1);
        v[s] = _mm512_inserti64x2(v[s], _mm_loadu_si128(reinterpret_cast<const __m128i*>(e[2] - 15)), 2);
        v[s] = _mm512_inserti64x2(v[s], _mm_loadu_si128(reinterpret_cast<const __m128i*>(e[3] - 15)), 3);
    }
    __m512i value[sets];
    __mmask8 negative[sets];
    for (std::size_t s = 0; s < sets; ++s) {
        const __m512i digit = _mm512_sub_epi8(v[s], _mm512_set1_epi8('0'));
        // 0xff in each non-digit byte, then in each byte at or before a
        // non-digit of its lane.
        const __m512i other = _mm512_movm_epi8(_mm512_cmpge_epu8_mask(digit, _mm512_set1_epi8(10)));
        __m512i before = _mm512_or_si512(other, _mm512_bsrli_epi128(other, 1));
        before = _mm512_or_si512(before, _mm512_bsrli_epi128(before, 2));
        before = _mm512_or_si512(before, _mm512_bsrli_epi128(before, 4));
        before = _mm512_or_si512(before, _mm512_bsrli_epi128(before, 8));
        // The lane's last non-digit: the byte before the number.
        const __m512i sign_byte = _mm512_andnot_si512(_mm512_bsrli_epi128(before, 1), before);
        const __mmask64 minus =
            _mm512_mask_cmpeq_epi8_mask(_mm512_movepi8_mask(sign_byte), v[s], _mm512_set1_epi8('-'));
        // One bit per 128-bit lane, that of its qword 0, where the value
        // will be.
        const __m512i minus_bytes = _mm512_movm_epi8(minus);
        const auto qwords = static_cast<unsigned>(_mm512_test_epi64_mask(minus_bytes, minus_bytes));
        negative[s] = static_cast<__mmask8>((qwords | qwords >> 1) & 0x55);
        __m512i x = _mm512_andnot_si512(before, digit);
        x = _mm512_maddubs_epi16(x, _mm512_set1_epi16(0x010a));   // bytes 10, 1
        x = _mm512_madd_epi16(x, _mm512_set1_epi32(0x00010064));  // words 100, 1
        x = _mm512_packus_epi32(x, x);
        x = _mm512_madd_epi16(x, _mm512_set1_epi32(0x00012710));  // words 10^4, 1
        // Per lane, dword 0 holds the first eight digits and dword 1 the last.
        value[s] =
            _mm512_add_epi64(_mm512_mul_epu32(x, _mm512_set1_epi64(100000000)), _mm512_srli_epi64(x, 32));
    }
    // In range: at most 2^31 - 1, or 2^31 when negative; then negated.
    __mmask8 out_of_range = 0;
    for (std::size_t s = 0; s < sets; ++s) {
        const __m512i limit = _mm512_mask_add_epi64(_mm512_set1_epi64(0x7fffffff), negative[s],
                                                    _mm512_set1_epi64(0x7fffffff), _mm512_set1_epi64(1));
        out_of_range =
            static_cast<__mmask8>(out_of_range | (_mm512_cmpgt_epu64_mask(value[s], limit) & 0x55));
        value[s] = _mm512_mask_sub_epi64(value[s], negative[s], _mm512_setzero_si512(), value[s]);
    }
    if (out_of_range != 0) return false;
    // Each eight numbers are w0, d0, w1, d1, ...: qword 0 of each lane, in
    // order, as 32-bit values; w the even ones, d the odd.
    for (std::size_t s = 0; s < sets; s += 2) {
        const __m512i numbers =
            _mm512_permutex2var_epi64(value[s], _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0), value[s + 1]);
        const __m256i split = _mm256_permutevar8x32_epi32(_mm512_cvtepi64_epi32(numbers),
                                                          _mm256_set_epi32(7, 5, 3, 1, 6, 4, 2, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 2 * s), _mm256_castsi256_si128(split));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * s), _mm256_extracti128_si256(split, 1));
    }
    return true;
}

// The first lines_at_once lines of the 64 bytes at p (the input ending at
// limit), when they are all plain: the ends of their numbers (their last digits) into ends, and the
// byte after the last line; nullptr for anything else.
TARIFF_AVX512_TARGET const unsigned char* window_ends(const unsigned char* p, const unsigned char* limit,
                                                      const unsigned char** ends) {
    const __m512i v = _mm512_loadu_si512(p);
    // No line end past the input's end: what the block holds there is not
    // input.
    const std::uint64_t all_newlines = bytes_equal(v, '\n') & first_bits(static_cast<std::size_t>(limit - p));
    if (std::popcount(all_newlines) < static_cast<int>(lines_at_once)) return nullptr;
    std::uint64_t last = all_newlines;
    for (std::size_t i = 1; i < lines_at_once; ++i) last &= last - 1;
    // The bytes of the lines read: up to their last '\n', the lowest bit left.
    const std::uint64_t upto = last ^ (last - 1);
    const std::uint64_t newlines = all_newlines & upto;
    const std::uint64_t digits =
        _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8('0')), _mm512_set1_epi8(10)) & upto;
    const std::uint64_t minus = bytes_equal(v, '-') & upto;
    const std::uint64_t signs = (minus | bytes_equal(v, '+')) & upto;
    const std::uint64_t separators =
        (bytes_equal(v, ' ') | bytes_equal(v, ',') | bytes_equal(v, '\t')) & upto;
    const std::uint64_t returns = bytes_equal(v, '\r') & upto;

    // Each line is [sign] digits separator [sign] digits [CR] LF: every
    // byte one of those, and these rules, from which the shape follows
    // (a line's first byte cannot be a separator, CR or LF by the rules on
    // what comes before those, nor a sign be followed by anything but a
    // digit, nor a separator by anything but a digit or a sign):
    const std::uint64_t starts = (newlines << 1 | 1) & upto;  // of lines
    std::uint64_t wrong = (digits | newlines | signs | separators | returns) ^ upto;
    wrong |= signs & ~(starts | separators << 1);  // a sign begins a line or follows the separator
    wrong |= separators & ~(digits << 1);          // a separator follows a digit
    wrong |= returns & ~(digits << 1);             // so does a CR,
    wrong |= returns & ~(newlines >> 1);           // which comes before the LF
    wrong |= newlines & ~((digits | returns) << 1);
    // One separator per line: separators and line ends alternate, a
    // separator first.
    const std::uint64_t events = separators | newlines;
    wrong |= (events & prefix_xor(events)) ^ separators;
    // No number of more than 10 digits: no run of 11.
    const std::uint64_t two = digits & digits >> 1;
    const std::uint64_t eight = two & two >> 2 & (two & two >> 2) >> 4;
    wrong |= eight & two >> 8 & digits >> 10;
    if (wrong != 0) return nullptr;

    // The numbers, in order: w and d of each line, by their last digits.
    std::uint64_t lasts = digits & ~(digits >> 1);
    for (std::size_t j = 0; j < numbers_at_once; ++j) {
        ends[j] = p + std::countr_zero(lasts);
        lasts &= lasts - 1;
    }
    return p + std::popcount(upto);
}

}  // namespace

std::size_t read_window_wide(const unsigned char* p, const unsigned char* limit, std::size_t room,
                             std::int32_t* w, std::int32_t* d, const unsigned char** end) {
    if (active_kernels() != kernels::avx512 || room < lines_at_once) return 0;
    // Two windows where there are, the second where the first's lines end.
    const unsigned char* ends[2 * numbers_at_once];
    const unsigned char* const first = window_ends(p, limit, ends);
    if (first == nullptr) return 0;
    const unsigned char* second = nullptr;
    if (room >= 2 * lines_at_once && first != limit)
        second = window_ends(first, limit, ends + numbers_at_once);
    if (second != nullptr) {
        if (!numbers_of<4>(ends, w, d)) return 0;
        *end = second;
        return 2 * lines_at_once;
    }
    if (!numbers_of<2>(ends, w, d)) return 0;
    *end = first;
    return lines_at_once;
}

#else

std::size_t read_window_wide(const unsigned char*, const unsigned char*, std::size_t, std::int32_t*,
                             std::int32_t*, const unsigned char**) {
    return 0;
}

#endif

}  // namespace tariff::engine
