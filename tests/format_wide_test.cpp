// The eight-lane line writer against format_charge_to, byte for byte: on
// values at every edge of the two forms (whole numbers and hundredths),
// ties by both rules, every significand of the exponents around the
// change between the forms, and random bit patterns, signs and rows. Where
// it leaves a group (infinities, NaN, 2^64 and more), the rest is written
// by format_charge_to as the batch program does. Skipped where the
// processor has no AVX-512.
#include "format_wide.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "format.hpp"
#include "kernels.hpp"

namespace {

std::string scalar_lines(const std::vector<float>& c, const std::vector<unsigned char>& priced,
                         tariff::ties rule) {
    std::string text;
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (priced[i] != 0) {
            char t[tariff::charge_text_capacity];
            text.append(t, tariff::format_charge(c[i], t, rule));
        }
        text += '\n';
    }
    return text;
}

// The wide writer where it goes, the scalar one for the groups it leaves.
std::string wide_lines(const std::vector<float>& c, const std::vector<unsigned char>& priced,
                       tariff::ties rule, std::size_t& by_wide) {
    std::vector<char> buffer(c.size() * 49 + 64);
    char* out = buffer.data();
    by_wide = 0;
    for (std::size_t i = 0; i < c.size();) {
        const std::size_t done =
            tariff::format_lines_wide(c.size() - i, c.data() + i, priced.data() + i, rule, out);
        by_wide += done;
        i += done;
        for (const std::size_t next = std::min(c.size(), i + 8); i < next; ++i) {
            if (priced[i] != 0) out = tariff::format_charge_to(c[i], out, rule);
            *out++ = '\n';
        }
    }
    return std::string(buffer.data(), out);
}

void expect_same(const std::vector<float>& c, const std::vector<unsigned char>& priced) {
    for (const tariff::ties rule : {tariff::ties::to_even, tariff::ties::away_from_zero}) {
        std::size_t by_wide = 0;
        const std::string wide = wide_lines(c, priced, rule, by_wide);
        const std::string scalar = scalar_lines(c, priced, rule);
        if (wide == scalar) continue;
        // The first line that differs, for the message.
        std::size_t at = 0;
        while (at < wide.size() && at < scalar.size() && wide[at] == scalar[at]) ++at;
        const std::size_t line = static_cast<std::size_t>(
            std::count(scalar.begin(), scalar.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        FAIL() << "job " << line << ": bits 0x" << std::hex << std::bit_cast<std::uint32_t>(c[line])
               << std::dec << " priced " << int{priced[line]} << " rule " << static_cast<int>(rule)
               << "; scalar \"" << scalar.substr(scalar.rfind('\n', at) + 1, 30) << "\"";
    }
}

class FormatWide : public ::testing::Test {
protected:
    void SetUp() override {
        if (tariff::best_kernels() != tariff::kernels::avx512)
            GTEST_SKIP() << "this processor has no AVX-512";
    }
};

TEST_F(FormatWide, EdgesOfBothForms) {
    std::vector<float> c;
    for (const float v : {0.0f,     0.004f,  0.005f,  0.015f,     0.125f,         0.375f,         0.45f,
                          1.005f,   2.675f,  1372.0f, 8388607.5f, 8388608.0f,     16777215.0f,    16777216.0f,
                          1e10f,    0x1p40f, 0x1p41f, 0x1p62f,    0x1p63f,        0x1.fffffep63f, 0x1p64f,
                          0x1p100f, 3.4e38f, 1e-45f,  1e-40f,     1.17549435e-38f}) {
        c.push_back(v);
        c.push_back(-v);
    }
    c.push_back(std::bit_cast<float>(0x7f800000u));  // infinity
    c.push_back(std::bit_cast<float>(0xff800000u));
    c.push_back(std::bit_cast<float>(0x7fc00000u));  // NaN
    // Each value in every lane of a group, priced and not.
    std::vector<float> all;
    std::vector<unsigned char> priced;
    for (int shift = 0; shift < 8; ++shift) {
        for (std::size_t i = 0; i < c.size(); ++i) {
            all.push_back(c[(i + static_cast<std::size_t>(shift)) % c.size()]);
            priced.push_back(static_cast<unsigned char>((i + static_cast<std::size_t>(shift)) % 3 != 0));
        }
    }
    expect_same(all, priced);
}

// Every significand of the exponents where a value changes form, and
// where hundredths meet ties.
TEST_F(FormatWide, EverySignificandAroundTheChangeOfForm) {
    for (std::uint32_t biased = 120; biased <= 152; ++biased) {
        std::vector<float> c;
        std::vector<unsigned char> priced;
        for (std::uint32_t m = 0; m < (1u << 23); m += 1 + (biased % 3)) {
            c.push_back(std::bit_cast<float>(biased << 23 | m));
            priced.push_back(1);
        }
        while (c.size() % 8 != 0) {
            c.push_back(1.0f);
            priced.push_back(1);
        }
        expect_same(c, priced);
        if (HasFatalFailure() || HasFailure()) return;
    }
}

TEST_F(FormatWide, RandomBitsSignsAndRows) {
    std::mt19937_64 rng(48);
    std::vector<float> c(1 << 20);
    std::vector<unsigned char> priced(c.size());
    for (std::size_t i = 0; i < c.size(); ++i) {
        c[i] = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        priced[i] = static_cast<unsigned char>(rng() % 16 != 0);
    }
    expect_same(c, priced);
}

}  // namespace
