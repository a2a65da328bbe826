#include "read_wide.hpp"

#include <bit>

#include "avx512.hpp"

namespace tariff::batch {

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

// Numbers converted together: four per 128-bit lane set, three sets side
// by side so that their chains of dependent steps overlap.
constexpr std::size_t sets = 1;
constexpr std::size_t batch = 4 * sets;

// Converts `batch` numbers of 1 to 10 digits, ending at ends[j] (their last
// digit) and lengths[j] long, into values: each number's 16 bytes ending
// with its last digit in a 128-bit lane, the bytes before it masked off,
// and neighbours combined by multiply-adds: digit pairs, then pairs of
// pairs, then the two halves of eight.
TARIFF_AVX512_TARGET void values_of(const unsigned char* const* ends, const int* lengths,
                                    std::uint64_t* values) {
    __m512i v[sets];
    std::uint64_t keep[sets] = {};
    for (std::size_t s = 0; s < sets; ++s) {
        const unsigned char* const* e = ends + 4 * s;
        v[s] = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e[0] - 15)));
        v[s] = _mm512_inserti64x2(v[s], _mm_loadu_si128(reinterpret_cast<const __m128i*>(e[1] - 15)), 1);
        v[s] = _mm512_inserti64x2(v[s], _mm_loadu_si128(reinterpret_cast<const __m128i*>(e[2] - 15)), 2);
        v[s] = _mm512_inserti64x2(v[s], _mm_loadu_si128(reinterpret_cast<const __m128i*>(e[3] - 15)), 3);
        for (std::size_t j = 0; j < 4; ++j) {
            keep[s] |= (std::uint64_t{0xffff} << (16 - lengths[4 * s + j]) & 0xffff) << (16 * j);
        }
    }
    for (std::size_t s = 0; s < sets; ++s) v[s] = _mm512_maskz_sub_epi8(keep[s], v[s], _mm512_set1_epi8('0'));
    for (std::size_t s = 0; s < sets; ++s)
        v[s] = _mm512_maddubs_epi16(v[s], _mm512_set1_epi16(0x010a));  // 10, 1
    for (std::size_t s = 0; s < sets; ++s)
        v[s] = _mm512_madd_epi16(v[s], _mm512_set1_epi32(0x00010064));  // 100, 1
    for (std::size_t s = 0; s < sets; ++s) v[s] = _mm512_packus_epi32(v[s], v[s]);
    for (std::size_t s = 0; s < sets; ++s)
        v[s] = _mm512_madd_epi16(v[s], _mm512_set1_epi32(0x00012710));  // 10^4, 1
    // Per lane, dword 0 holds the first eight digits and dword 1 the last.
    for (std::size_t s = 0; s < sets; ++s) {
        v[s] = _mm512_add_epi64(_mm512_mul_epu32(v[s], _mm512_set1_epi64(100000000)),
                                _mm512_srli_epi64(v[s], 32));
    }
    for (std::size_t s = 0; s < sets; ++s) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + 4 * s),
                            _mm512_castsi512_si256(_mm512_maskz_compress_epi64(0x55, v[s])));
    }
}

TARIFF_AVX512_TARGET std::size_t read_window(const unsigned char* p, std::size_t room, std::int32_t* w,
                                             std::int32_t* d, const unsigned char** end) {
    const __m512i v = _mm512_loadu_si512(p);
    const std::uint64_t newlines = bytes_equal(v, '\n');
    if (newlines == 0) return 0;
    const auto lines = static_cast<std::size_t>(std::popcount(newlines));
    if (lines > room) return 0;
    const int last = 63 - std::countl_zero(newlines);
    const std::uint64_t upto = ~std::uint64_t{0} >> (63 - last);  // the bytes of whole lines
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
    if (wrong != 0) return 0;

    // The numbers, in order: w and d of each line.
    std::uint64_t firsts = digits & ~(digits << 1);
    std::uint64_t lasts = digits & ~(digits >> 1);
    const std::uint64_t minus_before = minus << 1;  // bit i: byte i - 1 is '-'
    const std::size_t numbers = 2 * lines;
    std::int32_t* const out[2] = {w, d};
    for (std::size_t k = 0; k < numbers; k += batch) {
        const unsigned char* ends[batch];
        int lengths[batch];
        bool negative[batch];
        for (std::size_t j = 0; j < batch; ++j) {
            if (k + j < numbers) {
                const int first = std::countr_zero(firsts);
                const int last_digit = std::countr_zero(lasts);
                firsts &= firsts - 1;
                lasts &= lasts - 1;
                ends[j] = p + last_digit;
                lengths[j] = last_digit - first + 1;
                negative[j] = (minus_before >> first & 1) != 0;
            } else {  // past the last number: any digits will do
                ends[j] = ends[0];
                lengths[j] = lengths[0];
                negative[j] = false;
            }
        }
        std::uint64_t values[batch];
        values_of(ends, lengths, values);
        for (std::size_t j = 0; j < batch && k + j < numbers; ++j) {
            if (values[j] > 0x7fffffffu + std::uint64_t{negative[j]}) return 0;
            const auto magnitude = static_cast<std::uint32_t>(values[j]);
            const std::size_t number = k + j;
            out[number % 2][number / 2] = static_cast<std::int32_t>(negative[j] ? 0u - magnitude : magnitude);
        }
    }
    *end = p + last + 1;
    return lines;
}

}  // namespace

std::size_t read_window_wide(const unsigned char* p, std::size_t room, std::int32_t* w, std::int32_t* d,
                             const unsigned char** end) {
    if (!has_avx512()) return 0;
    return read_window(p, room, w, d, end);
}

#else

std::size_t read_window_wide(const unsigned char*, std::size_t, std::int32_t*, std::int32_t*,
                             const unsigned char**) {
    return 0;
}

#endif

}  // namespace tariff::batch
