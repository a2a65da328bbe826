#include "avx512.hpp"

#if TARIFF_AVX512
#include <cpuid.h>
#endif

namespace tariff {

#if TARIFF_AVX512

namespace {

// CPUID leaf 7's feature bits, and the XCR0 bits of the state the
// operating system saves: SSE, AVX, the mask registers and both halves of
// the upper ZMM registers.
bool detect() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0) return false;
    unsigned xcr0 = 0, xcr0_high = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
    if ((xcr0 & 0xe6) != 0xe6) return false;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    const unsigned wanted = bit_AVX512F | bit_AVX512DQ | bit_AVX512CD | bit_AVX512VL | bit_AVX512BW;
    return (b & wanted) == wanted;
}

const bool available = detect();

}  // namespace

bool has_avx512() { return available; }

#else

bool has_avx512() { return false; }

#endif

}  // namespace tariff
