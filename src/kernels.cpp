#include "kernels.hpp"

#if TARIFF_AVX512
#include <cpuid.h>
#endif

namespace tariff {

namespace {

#if TARIFF_AVX512
// CPUID leaf 7's feature bits (F, DQ, CD, VL and BW), and the XCR0 bits of
// the state the operating system saves: SSE, AVX, the mask registers and
// both halves of the upper ZMM registers.
bool has_avx512() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0) return false;
    unsigned xcr0 = 0, xcr0_high = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
    if ((xcr0 & 0xe6) != 0xe6) return false;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    const unsigned wanted = bit_AVX512F | bit_AVX512DQ | bit_AVX512CD | bit_AVX512VL | bit_AVX512BW;
    return (b & wanted) == wanted;
}
#endif

kernels detect() {
#if TARIFF_AVX512
    if (has_avx512()) return kernels::avx512;
#endif
#if TARIFF_SIMD
    return kernels::simd;
#else
    return kernels::portable;
#endif
}

const kernels best = detect();

}  // namespace

namespace detail {
kernels active = best;
}

kernels best_kernels() { return best; }

kernels force_kernels(kernels tier) {
    detail::active = tier < best ? tier : best;
    return detail::active;
}

}  // namespace tariff
