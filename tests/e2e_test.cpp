// The built program end to end: standard output byte for byte, standard
// error and exit status; and the golden table and random jobs through it.
// Built twice where tariff is also built with musl: once for each program.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "charge.hpp"
#include "format.hpp"
#include "hard_case.hpp"
#include "run_program.hpp"

namespace {

using tariff_test::output_to;
using tariff_test::run_program;
using tariff_test::write_temp_file;

const std::string exe = TARIFF_EXE;
using tariff_test::eol;
const std::string not_two = "tariff: expected two whole numbers on standard input" + eol;
const std::string out_of_range = "tariff: number out of range (-2147483648 to 2147483647)" + eol;

struct Case {
    const char* input;
    const char* out;
    std::string err;
    int status;
};

TEST(Program, Table) {
    // The arithmetic and the reader have their own tables; here, each path
    // through the streams and the exit status once.
    const Case cases[] = {
        {"10 230", "1372.00", "", 0},
        {"10 -50", "", "", 0},                // no row: nothing, and success
        {"10 230\n7 7\n", "1372.00", "", 0},  // one job per run
        {"", "", not_two, 1},
        {"10 x", "", not_two, 1},
        {"2147483648 1", "", out_of_range, 1},
    };
    for (const Case& c : cases) {
        const auto r = run_program(exe, {}, write_temp_file("in", c.input));
        EXPECT_EQ(r.out, c.out) << '"' << c.input << '"';
        EXPECT_EQ(r.err, c.err) << '"' << c.input << '"';
        EXPECT_EQ(r.exit_code, c.status) << '"' << c.input << '"';
    }
}

#ifdef _WIN32
// What a console pipe delivers: "10 230 \r\n" and the like.
TEST(Program, InputPipedFromTheConsole) {
    EXPECT_EQ(tariff_test::run_console_pipe(exe, "10 230"), "1372.00");
    EXPECT_EQ(tariff_test::run_console_pipe(exe, "-9-3"), "23.50");
}
#endif

// A writer that keeps the pipe open, as a coprocess does, gets its answer
// once the second number has ended: the program reads no further ahead.
TEST(Program, AnswersWithoutWaitingForTheEndOfInput) {
    const auto r = tariff_test::run_with_open_input(exe, "10 230\n", 20);
    EXPECT_TRUE(r.exited) << "still waiting for input";
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "1372.00");
}

TEST(Program, IgnoresArguments) {
    const auto r = run_program(exe, {"--help", "5", "7"}, write_temp_file("in", "10 230"));
    EXPECT_EQ(r.out, "1372.00");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
}

TEST(Program, FailedWriteIsAnError) {
    const std::string in = write_temp_file("in", "10 230");
    for (const output_to where : {output_to::full_device, output_to::closed}) {
        const auto r = run_program(exe, {}, in, where);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err.rfind("tariff: error writing standard output: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
}

TEST(Program, NothingToWriteSucceedsWithOutputClosed) {
    const auto r = run_program(exe, {}, write_temp_file("in", "10 -50"), output_to::closed);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
}

// 64 MiB of white space, or of leading zeros, must not grow the program:
// its peak must stay within a little of a plain run's, and small. (The peak
// a child reports includes this process's own, so the input is written in
// pieces rather than held here.)
TEST(Program, ConstantMemory) {
    const std::string chunk_of_spaces(1 << 20, ' ');
    const std::string chunk_of_zeros(1 << 20, '0');
    const long plain = run_program(exe, {}, write_temp_file("in", "10 230")).peak_rss_kib;

    const auto r1 = run_program(exe, {}, write_temp_file("big", "", chunk_of_spaces, 64, "10 230"));
    EXPECT_EQ(r1.out, "1372.00");
    const auto r2 = run_program(exe, {}, write_temp_file("big", "-", chunk_of_zeros, 64, "9 230"));
    EXPECT_EQ(r2.out, "137.20");

    if (!tariff_test::peak_is_the_programs()) GTEST_SKIP() << "the peak measured here is not the program's";
    for (const long peak : {r1.peak_rss_kib, r2.peak_rss_kib}) {
        EXPECT_LT(peak - plain, 1024) << "peak " << peak << " KiB against " << plain << " KiB";
#if !defined(__SANITIZE_ADDRESS__) && !defined(TARIFF_EMULATOR)  // else the bound is theirs
        EXPECT_LT(peak, 16 * 1024) << "peak " << peak << " KiB";
#endif
    }
}

// The arithmetic through the program: every case of the golden table, and
// random jobs over all rows and magnitudes against the core.
TEST(ProgramArithmetic, GoldenTableAndRandomJobs) {
    for (const tariff_test::hard_case& c : tariff_test::hard_cases) {
        const std::string job = std::to_string(c.w) + " " + std::to_string(c.d);
        EXPECT_EQ(run_program(exe, {}, write_temp_file("in", job)).out, c.text) << job;
    }
    std::mt19937 rng(17);
    for (int i = 0; i < 60; ++i) {
        const auto w = static_cast<std::int32_t>(rng() >> (rng() % 32)) * (i % 5 == 0 ? -1 : 1);
        const auto d = static_cast<std::int32_t>(i % 2 == 0 ? rng() % 2600 : rng() >> 1) - 100;
        const std::string job = std::to_string(w) + " " + std::to_string(d);
        std::string want;
        if (const std::optional<float> c = tariff::price(w, d)) {
            char text[tariff::charge_text_capacity];
            want.assign(text, tariff::format_charge(*c, text));
        }
        EXPECT_EQ(run_program(exe, {}, write_temp_file("in", job)).out, want) << job;
    }
}

}  // namespace
