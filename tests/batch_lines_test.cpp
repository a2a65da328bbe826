// The batch program's lines, in memory: what each line writes, where a run
// stops, and the plain-line fast path against the general reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "kernels.hpp"
#include "lines.hpp"
#include "reconcile.hpp"
#include "window.hpp"

namespace {

using tariff::scan_status;

struct priced_text {
    std::string out;
    tariff::engine::lines_result result;
};

priced_text price_all(const std::string& in) {
    tariff::engine::output_buffer out;
    const auto block = tariff::engine::padded_block::copy_of(in.data(), in.size());
    const auto r = tariff::engine::price_lines(block.view(in.size()), out);
    return {std::string(out.data(), out.size()), r};
}

// Lines around a case that give it the bytes the fast paths need before
// and after it; on its own, a short case goes through the general reader.
// The readers take lines by 64-byte windows, so which one reads a case
// depends on the lines before it: some number of them up to `leads` puts
// it in each one's way.
const std::string filler = "10 100\n";
const std::string filler_out = "500.00\n";
constexpr int fillers_after = 10;
constexpr int leads = 20;
std::string repeated(const std::string& s, int times) {
    std::string r;
    for (int i = 0; i < times; ++i) r += s;
    return r;
}
std::string with_filler(const std::string& s, int lead) {
    return repeated(filler, lead) + s + repeated(filler, fillers_after);
}
std::string with_filler_out(const std::string& s, int lead) {
    return repeated(filler_out, lead) + s + repeated(filler_out, fillers_after);
}

TEST(BatchLines, EachSeparatorAndLayout) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"10 230\n", "1372.00\n"},
        {"10,230\n", "1372.00\n"},
        {"10 , 230\n", "1372.00\n"},
        {"10\t,\t230\n", "1372.00\n"},
        {"10\t230\n", "1372.00\n"},
        {"10 \t 230\n", "1372.00\n"},
        {" \t10 230 \t\n", "1372.00\n"},
        {"10 230\r\n", "1372.00\n"},
        {"10 230 \r\n", "1372.00\n"},
        {"+10 +230\n", "1372.00\n"},
        {"0000000000000000000010 00000000000000000000230\n", "1372.00\n"},
        {"10 -50\n", "\n"},  // no row: an empty line keeps the lines aligned
        {"-15 0\n", "0.00\n"},
        {"-9,-49\n", "0.50\n"},
        {"2147483647 2147483647\n", "2075258790755696640.00\n"},
        {"-2147483648,2147483647\n", "-2075258790755696640.00\n"},
        {"2147483647 -2147483648\n", "\n"},
        {"123456789 1\n", "3148148480.00\n"},  // 9 digits: past the first eight
        {"710600213 342195348\n", "109423861052735488.00\n"},
        {"10 230\n10 -50\n3 100\n", "1372.00\n\n650.00\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        for (int lead = -1; lead <= leads; ++lead) {  // -1: the case alone
            const priced_text r = price_all(lead < 0 ? c.in : with_filler(c.in, lead));
            const std::string want = lead < 0 ? c.out : with_filler_out(c.out, lead);
            EXPECT_EQ(r.result.status, scan_status::ok) << '"' << c.in << '"';
            EXPECT_EQ(r.out, want) << '"' << c.in << "\" after lines " << lead;
        }
    }
}

TEST(BatchLines, TheLastLineMayLackItsLineEnd) {
    for (const std::string in : {"10 230", "10 230\r", "10 230 ", "1 1\n10 230"}) {
        const priced_text r = price_all(in);
        EXPECT_EQ(r.result.status, scan_status::ok) << '"' << in << '"';
        EXPECT_EQ(r.out.substr(r.out.size() - 8), "1372.00\n") << '"' << in << '"';
    }
}

// A bad line stops the run: the lines before it are written, nothing after.
TEST(BatchLines, StopsAtTheFirstBadLine) {
    struct Case {
        std::string in;
        std::uint64_t bad_line;
        scan_status status;
    };
    const Case cases[] = {
        {"\n", 1, scan_status::not_two_numbers},
        {" \t\n", 1, scan_status::not_two_numbers},
        {"10 230\n\n3 100\n", 2, scan_status::not_two_numbers},
        {"10\n", 1, scan_status::not_two_numbers},
        {"10 230 5\n", 1, scan_status::not_two_numbers},
        {"10 2\r30\n", 1, scan_status::not_two_numbers},
        {"1-2 3\n", 1, scan_status::not_two_numbers},
        {"-,5\n", 1, scan_status::not_two_numbers},
        {"10 \r\n", 1, scan_status::not_two_numbers},
        {"10 \n", 1, scan_status::not_two_numbers},
        {"10 -\n", 1, scan_status::not_two_numbers},
        {std::string(63, '0') + "\n", 1, scan_status::not_two_numbers},  // a window of w alone
        {"10 230 \r\r\n", 1, scan_status::not_two_numbers},
        {"10 +-230\n", 1, scan_status::not_two_numbers},
        {"10 230\n1 2 3\n", 2, scan_status::not_two_numbers},
        {"10 230\n12345678901 1\n", 2, scan_status::out_of_range},
        {"10 230\n10 x\n", 2, scan_status::not_two_numbers},
        {"ten 230\n", 1, scan_status::not_two_numbers},
        {"1e3 5\n", 1, scan_status::not_two_numbers},
        {"0x10 5\n", 1, scan_status::not_two_numbers},
        {"10 2.5\n", 1, scan_status::not_two_numbers},
        {"-9-3\n", 1, scan_status::not_two_numbers},  // needs a blank or a comma
        {"10,,230\n", 1, scan_status::not_two_numbers},
        {"10 230,\n", 1, scan_status::not_two_numbers},
        {",10 230\n", 1, scan_status::not_two_numbers},
        {"10;230\n", 1, scan_status::not_two_numbers},
        {"10 230\r\r\n", 1, scan_status::not_two_numbers},
        {"10\r230\n", 1, scan_status::not_two_numbers},
        {"10 - 230\n", 1, scan_status::not_two_numbers},
        {std::string("10 2\0"
                     "30\n",
                     8),
         1, scan_status::not_two_numbers},
        {"\xef\xbb\xbf"
         "10 230\n",
         1, scan_status::not_two_numbers},  // a byte-order mark
        {"10 2147483648\n", 1, scan_status::out_of_range},
        {"-2147483649 1\n", 1, scan_status::out_of_range},
        {"1 99999999999999999999\n", 1, scan_status::out_of_range},
        {"10 230\n3 100\n4294967306 1\n", 3, scan_status::out_of_range},  // 2^32 + 10: no wrap
    };
    for (const Case& c : cases) {
        for (int lead = -1; lead <= leads; ++lead) {  // -1: the case alone
            const priced_text r = price_all(lead < 0 ? c.in : with_filler(c.in, lead));
            const auto lead_lines = static_cast<std::uint64_t>(lead < 0 ? 0 : lead);
            EXPECT_EQ(r.result.status, c.status) << '"' << c.in << "\" after lines " << lead;
            EXPECT_EQ(r.result.lines, c.bad_line - 1 + lead_lines)
                << '"' << c.in << "\" after lines " << lead;
            // Exactly the lines before the bad one are written.
            std::string before =
                with_filler_out("", lead < 0 ? 0 : lead).substr(0, 7 * static_cast<std::size_t>(lead_lines));
            std::size_t start = 0;
            for (std::uint64_t i = 1; i < c.bad_line; ++i) {
                const std::size_t end = c.in.find('\n', start);
                before += price_all(c.in.substr(start, end + 1 - start)).out;
                start = end + 1;
            }
            EXPECT_EQ(r.out, before) << '"' << c.in << '"';
        }
    }
}

// What a block holds past the input's end is not input: lines whose line
// end lies there, or the numbers that would lengthen the last line, are
// never read. Every cut of plain lines, on every tier, prices as the same
// bytes alone in a block of their size.
TEST(BatchLines, BytesPastTheEndAreNotInput) {
    std::string in;
    for (int i = 0; i < 40; ++i)
        in += std::to_string(i * 7919 % 100000) + " " + std::to_string(i * 104729 % 3000) + "\n";
    const auto whole = tariff::engine::padded_block::copy_of(in.data(), in.size());
    for (const tariff::kernels tier :
         {tariff::kernels::avx512, tariff::kernels::simd, tariff::kernels::portable}) {
        const tariff::kernels ran = tariff::force_kernels(tier);
        for (std::size_t cut = 0; cut <= in.size(); ++cut) {
            tariff::engine::output_buffer in_whole;
            const auto r = tariff::engine::price_lines(whole.view(cut), in_whole);
            const priced_text alone = price_all(in.substr(0, cut));
            ASSERT_EQ(std::string(in_whole.data(), in_whole.size()), alone.out)
                << "cut at " << cut << ", kernels " << static_cast<int>(ran);
            ASSERT_EQ(r.lines, alone.result.lines) << "cut at " << cut;
            ASSERT_EQ(r.status, alone.result.status) << "cut at " << cut;
        }
    }
    (void)tariff::force_kernels(tariff::best_kernels());
}

// Random jobs in every layout: each output line is the core's price of its
// job, formatted as the program writes it, whether the fast path or the
// general reader read the line.
TEST(BatchLines, RandomJobsEqualTheCore) {
    std::mt19937_64 rng(9);
    const char* const separators[] = {" ", ",", "\t", " , ", "  ", ", "};
    const char* const ends[] = {"\n", "\r\n", " \n"};
    std::string in;
    std::string want;
    for (int i = 0; i < 200000; ++i) {
        const int bits = static_cast<int>(rng() % 33);
        const auto w = static_cast<std::int32_t>(bits == 0 ? 0 : rng() >> (64 - bits));
        const auto d = static_cast<std::int32_t>(rng() % 3 == 0 ? rng() : rng() % 2400);
        // Sometimes a leading blank, a plus sign or leading zeros.
        if (rng() % 16 == 0) in += ' ';
        in += w < 0 ? "-" : rng() % 8 == 0 ? "+" : "";
        in.append(static_cast<std::size_t>(rng() % 8 == 0 ? rng() % 12 : 0), '0');
        in += std::to_string(w < 0 ? -static_cast<std::int64_t>(w) : w);
        in += separators[rng() % 6];
        in += std::to_string(d);
        in += ends[rng() % 3];
        const std::optional<float> c = tariff::price(w, d);
        if (c) {
            char text[tariff::charge_text_capacity];
            want.append(text, tariff::format_charge(*c, text));
        }
        want += '\n';
    }
    // Every tier of kernels: the whole-window reader where the processor
    // has it, the one-line fast path on the machine's vector unit and on
    // the portable words (a tier the machine lacks runs as the best below).
    for (const tariff::kernels tier :
         {tariff::kernels::avx512, tariff::kernels::simd, tariff::kernels::portable}) {
        const tariff::kernels ran = tariff::force_kernels(tier);
        const priced_text r = price_all(in);
        (void)tariff::force_kernels(tariff::best_kernels());
        EXPECT_EQ(r.result.status, scan_status::ok);
        EXPECT_EQ(r.result.lines, 200000u);
        EXPECT_TRUE(r.out == want) << "the outputs differ, kernels " << static_cast<int>(ran);
    }
}

}  // namespace

// The tie rule reaches every line, on both paths.
TEST(BatchLines, TieRuleAwayFromZero) {
    const std::string in = "8197 306\n-8993,321\n10 230\n";
    tariff::engine::output_buffer out;
    const std::string padded = with_filler(in, leads);
    const auto block = tariff::engine::padded_block::copy_of(padded.data(), padded.size());
    const auto r = tariff::engine::price_lines(block.view(padded.size()), out, tariff::ties::away_from_zero);
    EXPECT_EQ(r.status, scan_status::ok);
    EXPECT_EQ(std::string(out.data(), out.size()),
              with_filler_out("1431629.13\n-1633019.63\n1372.00\n", leads));
    EXPECT_EQ(price_all(in).out, "1431629.12\n-1633019.62\n1372.00\n");
}

// Lines of a check: w, d and an optional figure, with the jobs' separators.
TEST(BatchLines, CheckLines) {
    struct Case {
        std::string in;
        scan_status status;
        std::int32_t w, d;
        std::string figure;
    };
    const Case cases[] = {
        {"10 230 1372.00\n", scan_status::ok, 10, 230, "1372.00"},
        {"10,230,1372.00\r\n", scan_status::ok, 10, 230, "1372.00"},
        {" 10 , 230 , x \n", scan_status::ok, 10, 230, "x"},
        {"10 -50\n", scan_status::ok, 10, -50, ""},   // nothing stored
        {"10,-50,\n", scan_status::ok, 10, -50, ""},  // a CSV's empty last column
        {"10 -50 \r\n", scan_status::ok, 10, -50, ""},
        {"10 230 1372.00", scan_status::ok, 10, 230, "1372.00"},
        {"10 230 1372.00 5\n", scan_status::not_two_numbers, 0, 0, ""},
        {"10 230,1372.00,\n", scan_status::ok, 10, 230, "1372.00,"},  // not an amount, but a figure
        {"10 230 1,372.00\n", scan_status::ok, 10, 230, "1,372.00"},  // grouped by commas
        {"10;230;1372,50\n", scan_status::not_two_numbers, 0, 0, ""},
        {"10 230x\n", scan_status::not_two_numbers, 0, 0, ""},
        {"10\n", scan_status::not_two_numbers, 0, 0, ""},
        {"10 3000000000 1.00\n", scan_status::out_of_range, 0, 0, ""},
    };
    for (const Case& c : cases) {
        tariff::memory_source in(reinterpret_cast<const unsigned char*>(c.in.data()), c.in.size());
        std::int32_t w = 0;
        std::int32_t d = 0;
        tariff::engine::stored_figure f{};
        ASSERT_EQ(tariff::engine::read_check_line(in, w, d, f), c.status) << c.in;
        if (c.status != scan_status::ok) continue;
        EXPECT_EQ(w, c.w) << c.in;
        EXPECT_EQ(d, c.d) << c.in;
        EXPECT_EQ(f.view(), c.figure) << c.in;
        EXPECT_EQ(in.peek(), -1) << c.in;  // the whole line read
    }
    // A figure too long to be any text is kept cut, and matches nothing.
    const std::string long_line = "10 230 1372.00" + std::string(100, '0') + "\n";
    tariff::memory_source in(reinterpret_cast<const unsigned char*>(long_line.data()), long_line.size());
    std::int32_t w = 0;
    std::int32_t d = 0;
    tariff::engine::stored_figure f{};
    ASSERT_EQ(tariff::engine::read_check_line(in, w, d, f), scan_status::ok);
    EXPECT_TRUE(f.cut);
    EXPECT_EQ(f.size, tariff::engine::figure_room);
    tariff::engine::check_counts counts;
    EXPECT_EQ(counts.add(tariff::engine::texts_of(w, d), f, tariff::engine::decimal_mark::dot).kind,
              tariff::engine::figure_class::not_an_amount);
}

// Both classifiers give each byte's bits as a byte-at-a-time reading does,
// on random bytes of every value, digits and line ends made common.
TEST(BatchLines, WindowBitsAreEachBytesOwn) {
    std::mt19937_64 rng(64);
    unsigned char bytes[tariff::engine::window_size];
    for (int round = 0; round < 100000; ++round) {
        for (unsigned char& b : bytes) {
            const auto r = rng();
            b = static_cast<unsigned char>(r % 4 == 0 ? '0' + (r >> 8) % 10 : r % 4 == 1 ? '\n' : r >> 8);
        }
        tariff::engine::window_bits want{0, 0};
        for (std::size_t i = 0; i < tariff::engine::window_size; ++i) {
            want.newlines |= std::uint64_t{bytes[i] == '\n'} << i;
            want.digits |= std::uint64_t{bytes[i] >= '0' && bytes[i] <= '9'} << i;
        }
        for (const bool portable : {false, true}) {
            (void)tariff::force_kernels(portable ? tariff::kernels::portable : tariff::best_kernels());
            const tariff::engine::window_bits got = tariff::engine::window_of(bytes);
            (void)tariff::force_kernels(tariff::best_kernels());
            ASSERT_EQ(got.newlines, want.newlines) << "portable " << portable;
            ASSERT_EQ(got.digits, want.digits) << "portable " << portable;
        }
    }
}
