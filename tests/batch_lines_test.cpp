// The batch program's lines, in memory: what each line writes, where a run
// stops, and the plain-line fast path against the general reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "line.hpp"

namespace {

using tariff::scan_status;

struct priced_text {
    std::string out;
    tariff::batch::lines_result result;
};

priced_text price_all(const std::string& in) {
    tariff::batch::output_buffer out;
    const auto r =
        tariff::batch::price_lines(reinterpret_cast<const unsigned char*>(in.data()), in.size(), out);
    return {std::string(out.data(), out.size()), r};
}

// A line after which every case is long enough for the plain-line fast
// path; on its own, a short case goes through the general reader.
const std::string filler = "10 100\n";
const std::string filler_out = "500.00\n";
std::string with_filler(const std::string& s) {
    std::string padded = s;
    for (int i = 0; i < 8; ++i) padded += filler;
    return padded;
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
        for (const bool padded : {false, true}) {
            const priced_text r = price_all(padded ? with_filler(c.in) : c.in);
            std::string want = c.out;
            if (padded) {
                for (int i = 0; i < 8; ++i) want += filler_out;
            }
            EXPECT_EQ(r.result.status, scan_status::ok) << '"' << c.in << '"';
            EXPECT_EQ(r.out, want) << '"' << c.in << "\" padded " << padded;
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
        for (const bool padded : {false, true}) {
            const priced_text r = price_all(padded ? with_filler(c.in) : c.in);
            EXPECT_EQ(r.result.status, c.status) << '"' << c.in << '"';
            EXPECT_EQ(r.result.lines, c.bad_line - 1) << '"' << c.in << '"';
            // Exactly the lines before the bad one are written.
            std::string before;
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
    const priced_text r = price_all(in);
    EXPECT_EQ(r.result.status, scan_status::ok);
    EXPECT_EQ(r.result.lines, 200000u);
    EXPECT_TRUE(r.out == want) << "the outputs differ";
}

}  // namespace
