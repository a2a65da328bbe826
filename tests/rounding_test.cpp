#include "rounding.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "round_to_bits.hpp"
#include "wide.hpp"

namespace {

using tariff::binary_value;
using tariff::u128;
using tariff_test::round_to_bits;

constexpr std::uint64_t max64 = ~std::uint64_t{0};

// At the widths the charge needs: a < 2^63, b < 2^53.
TEST(WideMultiply, Corners) {
    constexpr std::uint64_t max63 = max64 >> 1, max53 = max64 >> 11;
    struct Case {
        std::uint64_t a, b;
        u128 product;
    };
    const Case cases[] = {
        {0, max53, {0, 0}},
        {1, max53, {0, max53}},
        {max63, max53, {0x000fffffffffffffu, 0x7fe0000000000001u}},  // 2^116 - 2^63 - 2^53 + 1
        {std::uint64_t{1} << 62, std::uint64_t{1} << 52, {std::uint64_t{1} << 50, 0}},
        {0xffffffffu, 0xffffffffu, {0, 0xfffffffe00000001u}},
        {0x100000000u, 0x100000000u, {1, 0}},
        {0x123456789abcdef0u, 0x000fedcba9876543u, {0x000121fa00ad77d7u, 0x3fc977b303f308d0u}},
    };
    for (const Case& c : cases) {
        const u128 p = tariff::mul_63x53_portable(c.a, c.b);
        EXPECT_EQ(p.hi, c.product.hi) << c.a << " * " << c.b;
        EXPECT_EQ(p.lo, c.product.lo) << c.a << " * " << c.b;
        // The same as (2a) * (2^11 b), in whichever form this machine uses.
        const u128 aligned = tariff::mul_aligned(c.a << 1, c.b << 11);
        EXPECT_EQ(aligned.hi, c.product.hi << 12 | c.product.lo >> 52) << c.a << " * " << c.b;
        EXPECT_EQ(aligned.lo, c.product.lo << 12) << c.a << " * " << c.b;
    }
}

#ifdef __SIZEOF_INT128__
TEST(WideMultiply, PortableAgreesWithNativeWhereThereIsOne) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 1000000; ++i) {
        const std::uint64_t a = (rng() >> 1) >> (rng() % 63), b = (rng() >> 11) >> (rng() % 53);
        const unsigned __int128 want = static_cast<unsigned __int128>(a) * b;
        const u128 got = tariff::mul_63x53_portable(a, b);
        ASSERT_EQ(got.hi, static_cast<std::uint64_t>(want >> 64));
        ASSERT_EQ(got.lo, static_cast<std::uint64_t>(want));
        const u128 aligned = tariff::mul_aligned(a << 1, b << 11);
        ASSERT_EQ(aligned.hi, static_cast<std::uint64_t>(want >> 52));
        ASSERT_EQ(aligned.lo, static_cast<std::uint64_t>(want << 12));
    }
}
#endif

TEST(RoundToBits, NearestTiesToEven) {
    struct Case {
        u128 sig;
        int exp, bits;
        std::uint64_t want_sig;
        int want_exp;
    };
    const Case cases[] = {
        {{0, 0b1011}, 0, 4, 0b1011, 0},                           // fits: exact
        {{0, 0b10110}, 3, 4, 0b1011, 4},                          // dropped bit zero: exact
        {{0, 0b10101}, 0, 4, 0b1010, 1},                          // exactly half, kept even: stays
        {{0, 0b10111}, 0, 4, 0b1100, 1},                          // exactly half, kept odd: up
        {{0, 0b101011}, 0, 4, 0b1011, 2},                         // above half: up
        {{0, 0b101101}, 0, 4, 0b1011, 2},                         // below half: down
        {{0, 0b11111}, -5, 4, 0b1000, -3},                        // carry out of the top
        {{0, 0b1111011}, 0, 4, 0b1111, 3},                        // below half, all ones kept: down
        {{0, 0b1111101}, 0, 4, 0b1000, 4},                        // carry out, via sticky
        {{1, 0}, 0, 64, std::uint64_t{1} << 63, 1},               // 2^64 fits once halved
        {{1, 1}, 0, 64, std::uint64_t{1} << 63, 1},               // half of the last place below: down
        {{1, 3}, 0, 64, (std::uint64_t{1} << 63) | 2, 1},         // 2^64 + 3: tie, kept odd: up
        {{1, max64}, 0, 64, std::uint64_t{1} << 63, 2},           // 2^65 - 1: carry at 64 bits
        {{max64, max64}, -128, 64, std::uint64_t{1} << 63, -63},  // all 128 bits set
        {{0x8000000000000000u, 1}, 0, 24, 0x800000, 104},         // sticky far below
        {{0x8000008000000000u, 0}, 0, 24, 0x800000, 104},         // tie at 24 bits, even: stays
        {{0x8000018000000000u, 0}, 0, 24, 0x800002, 104},         // tie at 24 bits, odd: up
        {{0x8000008000000000u, 1}, 0, 24, 0x800001, 104},         // just above the tie: up
    };
    for (const Case& c : cases) {
        const binary_value r = round_to_bits(c.sig, c.exp, c.bits);
        EXPECT_EQ(r.sig, c.want_sig) << c.sig.hi << ":" << c.sig.lo << " to " << c.bits;
        EXPECT_EQ(r.exp, c.want_exp) << c.sig.hi << ":" << c.sig.lo << " to " << c.bits;
    }
}

// Rounding to fewer bits must agree with the hardware's binary32 conversion
// of an exactly representable double (SSE and NEON round to nearest, even).
TEST(RoundToBits, AgreesWithBinary32ConversionOfDoubles) {
    std::mt19937_64 rng(11);
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t sig = (rng() >> 11) | (std::uint64_t{1} << 52);  // 53 bits
        const double x = static_cast<double>(sig);                           // exact
        // volatile: stored as a float even where the FPU keeps more precision
        const volatile float want = static_cast<float>(x);
        const binary_value r = round_to_bits(u128{0, sig}, 0, 24);
        ASSERT_EQ(static_cast<double>(r.sig) * static_cast<double>(std::uint64_t{1} << r.exp),
                  static_cast<double>(want))
            << sig;
    }
}

}  // namespace
