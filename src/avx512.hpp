// Whether the bulk kernels may use AVX-512, decided once at load.
#pragma once

namespace tariff {

// True where the processor has AVX-512 F, DQ, CD, VL and BW and the operating
// system saves their registers, on x86-64 with GCC or Clang outside
// Windows (where GCC cannot align the stack for the registers it spills,
// which makes AVX code crash: GCC bug 54412). False elsewhere.
bool has_avx512();

}  // namespace tariff

// The kernels' own attribute and headers, where they are built.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#define TARIFF_AVX512 1
#define TARIFF_AVX512_TARGET __attribute__((target("avx512f,avx512dq,avx512cd,avx512vl,avx512bw")))
// GCC 12's AVX-512 intrinsics pass _mm512_undefined_epi32() as the unused
// source of their masked builtins, which it then reports as uninitialised
// wherever they are inlined (GCC bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif
