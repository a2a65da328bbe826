// Which bulk kernels run, decided once: AVX-512 where the processor and
// the build have it, else the vector unit every machine of the target has
// (SSE2 on x86-64, NEON on AArch64), else portable code on 64-bit words.
// Every kernel of every tier gives the same bytes; tests prove it by
// forcing a lower tier through force_kernels, the one switch there is.
#pragma once

namespace tariff {

enum class kernels : unsigned char {
    portable,  // 64-bit words (SWAR) only
    simd,      // SSE2 or NEON for classifying bytes
    avx512,    // and AVX-512 for reading, pricing and writing eight at once
};

namespace detail {
extern kernels active;  // kernels.cpp: the best at load, or what was forced
}

// The best tier this processor and build can run.
kernels best_kernels();

// The tier the kernels use now.
inline kernels active_kernels() { return detail::active; }

// Uses `tier`, or the best there is if that is lower; returns the tier now
// active. For tests and fuzzers: call it only while no other thread prices.
kernels force_kernels(kernels tier);

}  // namespace tariff

// The vector unit of the simd tier, named once for every kernel.
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TARIFF_SIMD_SSE2 1
#elif defined(__ARM_NEON) && defined(__aarch64__)
#include <arm_neon.h>
#define TARIFF_SIMD_NEON 1
#endif
#if defined(TARIFF_SIMD_SSE2) || defined(TARIFF_SIMD_NEON)
#define TARIFF_SIMD 1
#endif

// The AVX-512 kernels are built on x86-64 with GCC or Clang outside
// Windows (where GCC cannot align the stack for the registers it spills,
// which makes AVX code crash: GCC bug 54412), with their own attribute.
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
