// tariff-batch end to end: files and streams, messages and exit status,
// failed writes, constant memory, and random jobs against the core, the
// x87 hardware and the one-shot program.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "charge.hpp"
#include "format.hpp"
#include "run_program.hpp"
#include "x87_reference.hpp"

namespace {

using tariff_test::output_to;
using tariff_test::run_program;
using tariff_test::write_temp_file;

const std::string batch = TARIFF_BATCH_EXE;
using tariff_test::eol;

std::string expected_line(std::int32_t w, std::int32_t d) {
    const std::optional<float> c = tariff::price(w, d);
    if (!c) return "\n";
    char text[tariff::charge_text_capacity];
    return std::string(text, tariff::format_charge(*c, text)) + "\n";
}

TEST(Batch, FilesInTurnAndStandardInput) {
    const std::string a = write_temp_file("a", "10 230\n10,-50\r\n");
    const std::string b = write_temp_file("b", "3 100");  // no final line end
    const std::string in = write_temp_file("in", "-9 -49\n");
    const auto r = run_program(batch, {a, "-", b}, in);
    EXPECT_EQ(r.out, "1372.00\n\n0.50\n650.00\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);

    const auto empty = run_program(batch, {}, write_temp_file("empty", ""));
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.exit_code, 0);
}

// Line N of a file is named in the message; exactly the lines before it
// are written. Line numbers count within each file.
TEST(Batch, BadLineStopsTheRun) {
    struct Case {
        std::string first, second;  // files
        std::string out, where, what;
    };
    const std::string not_two = "expected two whole numbers";
    const std::string range = "number out of range (-2147483648 to 2147483647)";
    const Case cases[] = {
        {"10 230\n3 100\n10 x\n5 5\n", "", "1372.00\n650.00\n", "first:3", not_two},
        {"10 230\n", "1 1\n\n", "1372.00\n280.50\n", "second:2", not_two},
        {"1,,2\n", "", "", "first:1", not_two},
        {"10 230\n10 3000000000\n", "", "1372.00\n", "first:2", range},
    };
    for (const Case& c : cases) {
        const std::string first = write_temp_file("first", c.first);
        std::vector<std::string> args{first};
        if (!c.second.empty()) args.push_back(write_temp_file("second", c.second));
        const auto r = run_program(batch, args, write_temp_file("in", ""));
        const std::string file = c.where.substr(0, c.where.find(':'));
        const std::string path = file == "first" ? first : args.back();
        EXPECT_EQ(r.exit_code, 1) << c.first;
        EXPECT_EQ(r.out, c.out) << c.first;
        std::string message = "tariff-batch: ";
        message += path;
        message += c.where.substr(c.where.find(':'));
        message += ": ";
        message += c.what;
        message += eol;
        EXPECT_EQ(r.err, message) << c.first;
    }
    // On standard input the file is named as GNU tools name it.
    const auto r = run_program(batch, {}, write_temp_file("in", "1 2 3\n"));
    EXPECT_EQ(r.err, "tariff-batch: (standard input):1: " + not_two + eol);
}

TEST(Batch, UnreadableFileIsAnError) {
    const std::string missing = ::testing::TempDir() + "tariff_no_such_file";
    const auto r =
        run_program(batch, {write_temp_file("ok", "10 230\n"), missing}, write_temp_file("in", ""));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "1372.00\n");  // the files before it are priced
    EXPECT_EQ(r.err.rfind("tariff-batch: " + missing + ": ", 0), 0u) << r.err;

    const auto dir = run_program(batch, {::testing::TempDir()}, write_temp_file("in", ""));
    EXPECT_EQ(dir.exit_code, 1);
    EXPECT_EQ(dir.out, "");
    EXPECT_EQ(dir.err.rfind("tariff-batch: ", 0), 0u) << dir.err;
}

TEST(Batch, FailedWriteIsAnError) {
    const std::string in = write_temp_file("in", "10 230\n");
    for (const output_to where : {output_to::full_device, output_to::closed}) {
        const auto r = run_program(batch, {}, in, where);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err.rfind("tariff-batch: error writing standard output: ", 0), 0u) << r.err;
    }
    // --help and --version report a failed write as every other write.
    for (const std::string option : {"--help", "--version"}) {
        const auto r = run_program(batch, {option}, in, output_to::full_device);
        EXPECT_EQ(r.exit_code, 1) << option;
        EXPECT_EQ(r.err.rfind("tariff-batch: error writing standard output: ", 0), 0u)
            << option << ": " << r.err;
    }
    // With nothing to write, a closed output loses nothing.
    const auto nothing = run_program(batch, {}, write_temp_file("empty", ""), output_to::closed);
    EXPECT_EQ(nothing.exit_code, 0);
    EXPECT_EQ(nothing.err, "");
}

// A file name is shown as it is when it is plain text; one with control
// characters (a terminal's escape sequences) is quoted with them escaped,
// in every message that names it, in the style of every shown value.
TEST(Batch, FileNamesInMessagesCannotDriveTheTerminal) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows file names cannot hold control characters";
#endif
    // Built a piece at a time: GCC 12 at -O3 warns falsely on a chain of +.
    const std::string in = write_temp_file("in", "");
    const std::string crafted = write_temp_file("esc\033[31m\r", "10 230\nx\n");
    const std::string folder = crafted.substr(0, crafted.size() - 9);
    std::string shown = "\"";
    shown += folder;
    shown += "esc\\x1b[31m\\x0d\"";
    const auto bad_line = run_program(batch, {crafted}, in);
    EXPECT_EQ(bad_line.out, "1372.00\n");
    EXPECT_EQ(bad_line.err, "tariff-batch: " + shown + ":2: expected two whole numbers" + eol);
    std::string lone_c1 = crafted;  // a lone C1 byte: CSI on some terminals
    lone_c1 += "\x9b";
    lone_c1 += "2J";
    std::string shown_c1 = "tariff-batch: \"";
    shown_c1 += folder;
    shown_c1 += "esc\\x1b[31m\\x0d\\x9b2J\": ";
    const auto missing = run_program(batch, {lone_c1}, in);
    EXPECT_EQ(missing.err.rfind(shown_c1, 0), 0u) << missing.err;
    const auto check = run_program(batch, {"--check", crafted}, in);
    EXPECT_EQ(check.out.rfind(shown + ":1: 10 230: stored \"\"", 0), 0u) << check.out;
    for (const auto& r : {bad_line, missing, check})
        EXPECT_EQ((r.out + r.err).find('\033'), std::string::npos);
    // A double quote in a name would end the quoting early: it is escaped;
    // a single quote is plain text.
    std::string quoted = "tariff-batch: \"";
    quoted += folder;
    quoted += "say \\\"hi\\\"\":1: expected two whole numbers";
    quoted += eol;
    EXPECT_EQ(run_program(batch, {write_temp_file("say \"hi\"", "x\n")}, in).err, quoted);
    const std::string apostrophe = write_temp_file("it's", "x\n");
    EXPECT_EQ(run_program(batch, {apostrophe}, in).err,
              "tariff-batch: " + apostrophe + ":1: expected two whole numbers" + eol);
    // A right-to-left override would show the text after it reversed.
    std::string rlo = "tariff-batch: \"";
    rlo += folder;
    rlo += "bill\\xe2\\x80\\xaevsc.exe\":1: expected two whole numbers";
    rlo += eol;
    EXPECT_EQ(run_program(batch, {write_temp_file("bill\xe2\x80\xaevsc.exe", "x\n")}, in).err, rlo);
    // Printable names, UTF-8 ones too, are shown as they are.
    const std::string plain = write_temp_file("factures-\xc3\xa9t\xc3\xa9 1", "x\n");
    EXPECT_EQ(run_program(batch, {plain}, in).err,
              "tariff-batch: " + plain + ":1: expected two whole numbers" + eol);
}

TEST(Batch, Options) {
    const std::string in = write_temp_file("in", "10 230\n");
    const auto help = run_program(batch, {"--help"}, in);
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind("Usage: tariff-batch [OPTION]... [FILE]...", 0), 0u) << help.out;
    const auto version = run_program(batch, {"--version"}, in);
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out.rfind("tariff-batch (tariff) ", 0), 0u) << version.out;

    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"-j1"}, {"-j", "3"}, {"--jobs=2"}, {"--jobs", "4"}}) {
        const auto r = run_program(batch, args, in);
        EXPECT_EQ(r.out, "1372.00\n") << args[0];
        EXPECT_EQ(r.exit_code, 0) << args[0];
    }
    const std::vector<std::vector<std::string>> usage_errors{
        {"--bogus"},    {"-x"},     {"-j0"},       {"--jobs=many"},       {"-j"},
        {"--ties=odd"}, {"--ties"}, {"--check=x"}, {"--w", "a", "--csv"}, {"--w=", "--csv"}};
    for (const std::vector<std::string>& args : usage_errors) {
        const auto r = run_program(batch, args, in);
        EXPECT_EQ(r.exit_code, 2) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_NE(r.err.find("Try 'tariff-batch --help'"), std::string::npos) << r.err;
    }
    // After "--", a name that starts with '-' is a file.
    const auto dashes = run_program(batch, {"--", "-j1"}, in);
    EXPECT_EQ(dashes.exit_code, 1);
    EXPECT_EQ(dashes.err.rfind("tariff-batch: -j1: ", 0), 0u) << dashes.err;
}

TEST(Batch, TieRules) {
    const std::string in = write_temp_file("in", "8197 306\n-8993 321\n10 230\n");
    const std::string even = "1431629.12\n-1633019.62\n1372.00\n";
    const std::string away = "1431629.13\n-1633019.63\n1372.00\n";
    for (const auto& [args, want] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{{{}, even},
                                                                       {{"--ties=even"}, even},
                                                                       {{"--ties=away"}, away},
                                                                       {{"--ties", "away", "-j1"}, away}}) {
        const auto r = run_program(batch, args, in);
        EXPECT_EQ(r.out, want) << (args.empty() ? "" : args[0]);
        EXPECT_EQ(r.exit_code, 0);
    }
}

// Reconciliation: each figure that neither rule writes is reported, then
// the tally; the exit status says whether every figure follows the rule
// asked for, or that the input could not be checked.
TEST(Batch, CheckReportsFiguresNeitherRuleWrites) {
    const std::string mixed = write_temp_file("mixed",
                                              "8197 306 1431629.13\n"    // a tie, away from zero
                                              "-8993,321,-1633019.62\n"  // a tie, to even
                                              "10 230 1372.00\n"
                                              "10 -50\n"  // no row, nothing stored
                                              "10,-50,\r\n"
                                              "10 230 1372.01\n"
                                              "10 -50 0.00\n"
                                              "10 230\n");
    const auto r = run_program(batch, {"--check", mixed}, write_temp_file("in", ""));
    EXPECT_EQ(
        r.out,
        mixed +
            ":6: 10 230: stored \"1372.01\", ties to even \"1372.00\", ties away from zero \"1372.00\"\n" +
            mixed + ":7: 10 -50: stored \"0.00\", ties to even \"\", ties away from zero \"\"\n" + mixed +
            ":8: 10 230: stored \"\", ties to even \"1372.00\", ties away from zero \"1372.00\"\n" +
            "lines checked: 8\n"
            "written as tariff writes them: 5 (4 as ties to even writes, 4 as ties away from zero writes)\n"
            "the same amount, written differently: 0\na different amount: 2\nnot an amount: 1\n"
            "agreeing in amount with ties to even: 4\nagreeing in amount with ties away from zero: 4\n"
            "stored total: -198646.48\nrecomputed total, ties to even: -197274.50\n"
            "difference, recomputed - stored: 1371.98\n"
            "differing figures, stored total: 1372.01\ndiffering figures, recomputed total: 2744.00\n"
            "differing figures, difference: 1371.99\n"
            "exact two-decimal ties, written differently by the two rules: 2 (1 agreeing with ties to even, "
            "1 with ties away from zero)\n"
            "the stored ties follow both rules: the figures are mixed\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 1);

    // Figures from a program whose C library rounds ties away from zero.
    const std::string legacy = write_temp_file("legacy", "8197 306 1431629.13\n10 230 1372.00\n10 -50\n");
    const std::string verdict = "the stored ties follow ties away from zero (--ties=away)\n";
    const auto as_even = run_program(batch, {"--check", legacy}, write_temp_file("in", ""));
    EXPECT_EQ(as_even.exit_code, 1);
    EXPECT_NE(
        as_even.out.find("lines checked: 3\nwritten as tariff writes them: 3 (2 as ties to even writes, 3 "
                         "as ties away from zero writes)\n"),
        std::string::npos)
        << as_even.out;
    EXPECT_NE(as_even.out.find(verdict), std::string::npos) << as_even.out;
    const auto as_away = run_program(batch, {"--check", "--ties=away"}, legacy);
    EXPECT_EQ(as_away.exit_code, 0);
    EXPECT_NE(as_away.out.find(verdict), std::string::npos) << as_away.out;

    // A legacy run-time writes the reference's -0 (a negative w, d of 0) as
    // -0.00: a match under either rule, tallied apart.
    const std::string zeros = write_temp_file("zeros", "-10,0,-0.00\n-10,0,0.00\n10,0,-0.00\n");
    for (const std::string rule : {"--ties=even", "--ties=away"}) {
        const auto z = run_program(batch, {"--check", rule, zeros}, write_temp_file("in", ""));
        // The last line: +0 has no sign to write, but -0.00 is its amount.
        EXPECT_EQ(z.exit_code, 0) << rule;
        EXPECT_NE(
            z.out.find("written as tariff writes them: 2 (2 as ties to even writes, 2 as ties away from "
                       "zero writes)\nthe same amount, written differently: 1\n"),
            std::string::npos)
            << z.out;
        EXPECT_NE(z.out.find("\nzero written with its sign: 1\n"), std::string::npos) << z.out;
    }
    EXPECT_EQ(as_away.out.find("zero written with its sign"), std::string::npos);  // only when there is one

    // Bytes that are not printable ASCII are shown escaped, not passed on.
    const auto odd = run_program(batch, {"--check"},
                                 write_temp_file("in", std::string("10 230 13\0\xef"
                                                                   "2\n",
                                                                   13)));
    EXPECT_EQ(
        odd.out.substr(0, odd.out.find('\n')),
        "(standard input):1: 10 230: stored \"13\\x00\\xef2\", ties to even \"1372.00\", ties away from zero "
        "\"1372.00\"");

    // A bad line or a missing file is trouble: exit 2, as diff and cmp have it.
    const auto bad =
        run_program(batch, {"--check"}, write_temp_file("in", "10 230 1372.00\n10 230 1372.00 x\n"));
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_EQ(bad.err, "tariff-batch: (standard input):2: expected two whole numbers and a figure" + eol);
    const auto missing = run_program(batch, {"--check", ::testing::TempDir() + "tariff_no_such_file"},
                                     write_temp_file("in", ""));
    EXPECT_EQ(missing.exit_code, 2);
    EXPECT_EQ(missing.out, "");
}

// A writer that keeps the pipe open gets each line's answer without
// closing it.
TEST(Batch, AnswersLinesAsTheyCome) {
    const auto r = tariff_test::run_with_open_input(batch, "10 230\n3 100\n", 20, "1372.00\n650.00\n");
    EXPECT_EQ(r.out, "1372.00\n650.00\n");
}

// Memory does not grow with the input: a line of 64 MiB of blanks before
// its numbers, a number with 64 MiB of leading zeros, 48 MiB of jobs.
TEST(Batch, ConstantMemory) {
    [[maybe_unused]] const long plain =
        run_program(batch, {"-j2"}, write_temp_file("in", "10 230\n")).peak_rss_kib;
    const std::string blanks(1 << 20, ' ');
    const std::string zeros(1 << 20, '0');
    const auto r1 = run_program(batch, {"-j2"}, write_temp_file("big", "", blanks, 64, "10 230\n3 100\n"));
    EXPECT_EQ(r1.out, "1372.00\n650.00\n");
    const auto r2 = run_program(batch, {"-j2"}, write_temp_file("big", "3 100\n-", zeros, 64, "9 230\n"));
    EXPECT_EQ(r2.out, "650.00\n137.20\n");

    // The peak, and the many jobs that show it does not grow, only where it
    // is the program's own (not under valgrind, which would take minutes).
    if (!tariff_test::peak_is_the_programs()) GTEST_SKIP() << "the peak measured here is not the program's";
    std::string jobs;
    while (jobs.size() < (1 << 20)) jobs += "10 230\n";  // 7 bytes in, "1372.00\n" 8 out
    const auto r3 = run_program(batch, {"-j2"}, write_temp_file("big", "", jobs, 48, ""));
    EXPECT_EQ(r3.exit_code, 0);
    EXPECT_EQ(r3.out.size(), 48 * jobs.size() / 7 * 8);
#ifndef __SANITIZE_ADDRESS__  // else the sanitizer's own memory grows with the work
    for (const long peak : {r1.peak_rss_kib, r2.peak_rss_kib, r3.peak_rss_kib}) {
        EXPECT_LT(peak - plain, 24 * 1024) << "peak " << peak << " KiB against " << plain << " KiB";
    }
#endif
}

// Memory follows the work in flight, not the number of threads: many
// threads on a file of seven bytes cost about what one does.
TEST(Batch, ManyThreadsOnATinyFileCostLittle) {
    const std::string tiny = write_temp_file("tiny", "10 230\n");
    const auto one = run_program(batch, {"-j1"}, tiny);
    const auto many = run_program(batch, {"-j256"}, tiny);
    EXPECT_EQ(many.out, "1372.00\n");
    EXPECT_EQ(many.exit_code, 0);
    if (!tariff_test::peak_is_the_programs()) GTEST_SKIP() << "the peak measured here is not the program's";
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(many.peak_rss_kib - one.peak_rss_kib, 4 * 1024)
        << many.peak_rss_kib << " KiB against " << one.peak_rss_kib;
#endif
}

// Random jobs over all rows and magnitudes, on one thread and on several:
// each line is the core's price, which on x86 is the x87 product; a few are
// also priced by the one-shot program.
TEST(Batch, RandomJobsEqualTheCoreAndTheProgram) {
    std::mt19937_64 rng(12);
    std::string in;
    std::string want;
    std::vector<std::pair<std::int32_t, std::int32_t>> jobs;
#if TARIFF_HAVE_X87
    const tariff_test::x87_extended_mode mode;
#endif
    for (int i = 0; i < 200000; ++i) {
        const int bits = static_cast<int>(rng() % 33);
        const auto w = static_cast<std::int32_t>(bits == 0 ? 0 : rng() >> (64 - bits));
        const auto d = static_cast<std::int32_t>(i % 2 ? rng() : rng() % 2400 - 100);
        jobs.emplace_back(w, d);
        in += std::to_string(w) + (i % 3 ? " " : ",") + std::to_string(d) + "\n";
        want += expected_line(w, d);
#if TARIFF_HAVE_X87
        const tariff_test::x87_result x = tariff_test::x87_price(w, d);
        const std::optional<float> c = tariff::price(w, d);
        ASSERT_EQ(c.has_value(), x.has_row) << w << " " << d;
        if (c) {
            ASSERT_EQ(*c, x.c) << w << " " << d;  // as values: the x87 gives -0 where the core gives +0
        }
#endif
    }
    const std::string path = write_temp_file("jobs", in);
    for (const char* threads : {"-j1", "-j2", "-j3"}) {
        const auto r = run_program(batch, {threads, path}, write_temp_file("in", ""));
        EXPECT_EQ(r.exit_code, 0) << threads;
        EXPECT_TRUE(r.out == want) << threads << ": the output differs from the core's";
    }
    for (int i = 0; i < 5; ++i) {
        const auto [w, d] = jobs[static_cast<std::size_t>(rng() % jobs.size())];
        const std::string line = expected_line(w, d);
        const auto one =
            run_program(TARIFF_EXE, {}, write_temp_file("one", std::to_string(w) + " " + std::to_string(d)));
        EXPECT_EQ(one.out + "\n", line) << w << " " << d;
    }
}

}  // namespace

// --csv: each record as it was read, byte for byte, with the charge
// appended before its line end.
TEST(BatchCsv, RecordsKeptWithTheChargeAppended) {
    struct Case {
        std::vector<std::string> args;
        std::string in, out;
    };
    const std::string bom = "\xef\xbb\xbf";
    const Case cases[] = {
        {{}, "w,d\n10,230\n", "w,d,charge\n10,230,1372.00\n"},
        {{},
         "id,name,w,d\r\n7,\"Smith, Jones & Co\",10,230\r\n8,\"a \"\"b\"\"\",3,100\r\n",
         "id,name,w,d,charge\r\n7,\"Smith, Jones & Co\",10,230,1372.00\r\n8,\"a "
         "\"\"b\"\"\",3,100,650.00\r\n"},
        // A last record with no line end gets the first record's, so that
        // the next export's records start their own.
        {{},
         "w,note,d\n10,\"two\nlines\",230\n10,x,-50",
         "w,note,d,charge\n10,\"two\nlines\",230,1372.00\n10,x,-50,\n"},
        {{}, "w,d\r\n10,230", "w,d,charge\r\n10,230,1372.00\r\n"},
        {{"--no-header"}, "10,230", "10,230,1372.00\n"},
        // Blank lines at the very end are the export's end.
        {{}, "w,d\n10,230\n\n\r\n", "w,d,charge\n10,230,1372.00\n"},
        // Blanks after a quoted number, as after an unquoted one.
        {{}, "w,d\n10,\"230\"  \n", "w,d,charge\n10,\"230\"  ,1372.00\n"},
        // Digits name a column by number; a name of digits where no column
        // has that number names that column.
        {{"--w=1", "--d=9"}, "w,x,9\n10,0,230\n", "w,x,9,charge\n10,0,230,1372.00\n"},
        {{}, bom + "w,d\n\" 10 \",\"+230\"\n", bom + "w,d,charge\n\" 10 \",\"+230\",1372.00\n"},
        {{}, "w,d\n10,230\r\n3,100\n", "w,d,charge\n10,230,1372.00\r\n3,100,650.00\n"},
        {{"--ties=away"}, "w,d\n8197,306\n", "w,d,charge\n8197,306,1431629.13\n"},
        {{"--w=qty", "--d=3"}, "qty,x,dist\n10,0,230\n", "qty,x,dist,charge\n10,0,230,1372.00\n"},
        // A name's quote is doubled in the header, single in the option.
        {{"--w=q\"w"}, "\"q\"\"w\",d\n10,230\n", "\"q\"\"w\",d,charge\n10,230,1372.00\n"},
        {{"--no-header"}, "10,230\n3,100\n", "10,230,1372.00\n3,100,650.00\n"},
        {{"--no-header", "--w=2", "--d=1"}, "230,10\n", "230,10,1372.00\n"},
        {{"--delimiter=;"}, "w;d;name\n10;230;\"a;b\"\n", "w;d;name;charge\n10;230;\"a;b\";1372.00\n"},
        {{"--delimiter=tab"}, "w\td\n10\t230\n", "w\td\tcharge\n10\t230\t1372.00\n"},
        {{"--charge-column=price, EUR"}, "w,d\n10,230\n", "w,d,\"price, EUR\"\n10,230,1372.00\n"},
        {{}, "", ""},
        {{}, "w,d\n", "w,d,charge\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--csv"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = run_program(batch, args, write_temp_file("in.csv", c.in));
        EXPECT_EQ(r.out, c.out) << c.in;
        EXPECT_EQ(r.err, "") << c.in;
        EXPECT_EQ(r.exit_code, 0) << c.in;
    }
}

// A bad record stops the run: every record before it is written, and the
// message names the file, the line where the record starts and the column.
TEST(BatchCsv, BadRecordsStopTheRun) {
    struct Case {
        std::vector<std::string> args;
        std::string in, out, message;
    };
    const Case cases[] = {
        {{},
         "w,d\n10,230\n10,1e3\n3,100\n",
         "w,d,charge\n10,230,1372.00\n",
         ":3: column \"d\": expected a whole number, found \"1e3\""},
        {{},
         "w,d\n\"x\ny\",230\n10,3000000000\n",
         "w,d,charge\n",
         ":2: column \"w\": expected a whole number, found \"x\\x0ay\""},
        {{},
         "w,d\n10,230\n10,3000000000\n",
         "w,d,charge\n10,230,1372.00\n",
         ":3: column \"d\": number out of range (-2147483648 to 2147483647), found \"3000000000\""},
        {{}, "a,w,d,e\n1,10,230\n", "a,w,d,e,charge\n", ":2: 3 fields, the header has 4"},
        {{}, "w,d\n10,\"230\n", "w,d,charge\n", ":2: quoted field not closed before the end of the file"},
        {{}, "a,b\n1,2\n", "", ":1: no column \"w\" in the header (\"a\", \"b\"); pick one with --w=COLUMN"},
        {{}, "w,d,w\n1,2,3\n", "", ":1: column \"w\" appears twice in the header (\"w\", \"d\", \"w\")"},
        {{},
         "w,d,charge\n",
         "",
         ":1: the header already has a column \"charge\"; name the new one with --charge-column=NAME"},
        {{"--charge-column=x\"y"},
         "w,d,\"x\"\"y\"\n",
         "",
         ":1: the header already has a column \"x\\\"y\"; name the new one with --charge-column=NAME"},
        {{"--d=5"}, "w,d\n", "", ":1: column 5 of --d: the records have 2 columns"},
        {{"--no-header", "--w=w"}, "1,2\n", "", ":1: --w must be a column number with --no-header"},
        // One column per role, and no reading left to a guess.
        {{"--w=d"},
         "w,d\n10,230\n",
         "",
         ":1: --w and --d both name column 2 (\"d\"); each needs a column of its own"},
        {{"--w=1", "--d=w"},
         "w,d\n",
         "",
         ":1: --w and --d both name column 1 (\"w\"); each needs a column of its own"},
        {{"--w=1", "--d=d"},
         "a,1,d\n",
         "",
         ":1: --w=1 is ambiguous: column 1 by number, or the column named \"1\" (column 2)"},
        // A blank line before a record is no end.
        {{},
         "w,d\n10,230\n\n3,100\n",
         "w,d,charge\n10,230,1372.00\n",
         ":3: a blank line, which is no record"},
        {{"--no-header"}, "\n10,230\n", "", ":1: a blank line, which is no record"},
        // A CR alone would end the record for a CSV reader of the output.
        {{},
         "w,d,n\n10,230,a\rb\n",
         "w,d,n,charge\n",
         ":2: a CR alone outside quotes, which a CSV reader takes for a line end"},
        {{},
         "w,d,n\r\n10,230,\"x\"\r",
         "w,d,n,charge\r\n",
         ":2: a CR alone outside quotes, which a CSV reader takes for a line end"},
        // Exports that would otherwise read as one column of nonsense.
        {{},
         std::string("\xff\xfe"
                     "w\0,\0d\0\n\0",
                     10),
         "",
         ":1: the export is UTF-16: save it as UTF-8"},
        {{}, "w,d\r10,230\r", "", ":1: lines end with CR alone: save the export with LF or CRLF line ends"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--csv"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::string file = write_temp_file("bad.csv", c.in);
        args.push_back(file);
        const auto r = run_program(batch, args, write_temp_file("in", ""));
        EXPECT_EQ(r.exit_code, 1) << c.in;
        EXPECT_EQ(r.out, c.out) << c.in;
        std::string want = "tariff-batch: ";
        want += file;
        want += c.message;
        want += eol;
        EXPECT_EQ(r.err, want) << c.in;
    }
    // A record longer than a block is refused, never held in memory whole;
    // one of 1 MiB, its line end not counted, is read, at the end or not.
    const auto huge = run_program(
        batch, {"--csv"}, write_temp_file("huge.csv", "w,d\n\"", std::string(1 << 20, 'x'), 2, "\",1\n"));
    EXPECT_EQ(huge.exit_code, 1);
    EXPECT_NE(huge.err.find(":2: a record longer than 1048576 bytes"), std::string::npos) << huge.err;
    const std::string last = "10,230," + std::string((1 << 20) - 7, 'x');
    for (const std::string end : {"", "\n", "\r\n"}) {
        const auto r = run_program(batch, {"--csv", "--no-header"}, write_temp_file("big.csv", last + end));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out.size(), last.size() + 8 + std::max<std::size_t>(1, end.size()));
        const auto longer =
            run_program(batch, {"--csv", "--no-header"}, write_temp_file("big.csv", last, "y", 1, end));
        EXPECT_EQ(longer.exit_code, 1);
        EXPECT_NE(longer.err.find(":1: a record longer than 1048576 bytes"), std::string::npos) << longer.err;
    }
    // The options of --csv are never ignored without it, nor given twice;
    // a delimiter is no byte that a number or a charge holds.
    for (const std::vector<std::string>& options :
         std::vector<std::vector<std::string>>{{"--delimiter=-"},
                                               {"--delimiter=0"},
                                               {"--delimiter=\""},
                                               {"--delimiter=ab"},
                                               {"--delimiter=."},
                                               {"--delimiter=+"},
                                               {"--delimiter=\xc2\xa7"},
                                               {"--w=w", "--w=d"},
                                               {"--d=d", "--d=2"},
                                               {"--no-header", "--charge-column=x"},
                                               {"--charge-column="},
                                               {"--w=0"},
                                               {"--d=00"}}) {
        std::vector<std::string> args{"--csv"};
        args.insert(args.end(), options.begin(), options.end());
        const auto r = run_program(batch, args, write_temp_file("in", "w,d\n10,230\n"));
        EXPECT_EQ(r.exit_code, 2) << options.back();
        EXPECT_EQ(r.out, "") << options.back();
    }
    const auto section =
        run_program(batch, {"--csv", "--delimiter=\xc2\xa7"}, write_temp_file("in", "w,d\n"));
    EXPECT_NE(section.err.find("invalid delimiter: \"\xc2\xa7\" (one byte,"), std::string::npos)
        << section.err;
    for (const std::string option : {"--no-header", "--w=a", "--delimiter=;", "--charge-column=c"}) {
        const auto r = run_program(batch, {option}, write_temp_file("in", "10 230\n"));
        EXPECT_EQ(r.exit_code, 2) << option;
        EXPECT_EQ(r.out, "") << option;
    }
}

// --csv on several threads: each takes a part of what was read, starting
// after a line end as if outside quotes, and a part is kept only when the
// one before it ends exactly where it starts. Notes of many line ends make
// many such starts fall inside quotes; the output must still be what one
// thread writes, and a bad record far in must stop the run at the same
// record, with the same line number, whatever the number of threads.
TEST(BatchCsv, ThreadsWriteWhatOneThreadWrites) {
    std::mt19937_64 rng(24);
    std::string in = "id,note,w,d\n";
    std::string want = "id,note,w,d,charge\n";
    struct start {
        std::size_t in, want;
        std::uint64_t line;
    };
    std::vector<start> starts;
    std::uint64_t line = 2;
    while (in.size() < (std::size_t{5} << 20)) {
        starts.push_back({in.size(), want.size(), line});
        const auto w = static_cast<std::int32_t>(rng() % 30000);
        const auto d = static_cast<std::int32_t>(rng() % 6100) - 100;
        std::string note = "plain";
        if (rng() % 4 == 0) {  // many lines, a doubled quote and a delimiter
            note = "\"a \"\"b\"\", c";
            for (std::uint64_t ends = rng() % 60 + 1; ends > 0; --ends, ++line) {
                note += (rng() % 2 ? "\n" : "\r\n") + std::string(static_cast<std::size_t>(rng() % 20), 'x');
            }
            note += '"';
        }
        const std::string record =
            std::to_string(starts.size()) + "," + note + "," + std::to_string(w) + "," + std::to_string(d);
        const std::string end = rng() % 2 ? "\n" : "\r\n";
        const std::string charge = expected_line(w, d);
        in.append(record).append(end);
        want.append(record).append(",").append(charge, 0, charge.size() - 1).append(end);
        ++line;
    }
    const std::string whole = write_temp_file("whole.csv", in);
    const start bad = starts[starts.size() * 7 / 10];
    const std::string bad_file =
        write_temp_file("bad.csv", in.substr(0, bad.in) + "0,x,1e3,5\n" + in.substr(bad.in));
    for (const char* threads : {"-j1", "-j2", "-j3", "-j4"}) {
        const auto r = run_program(batch, {"--csv", threads, whole}, write_temp_file("in", ""));
        EXPECT_EQ(r.exit_code, 0) << threads;
        EXPECT_EQ(r.err, "") << threads;
        EXPECT_TRUE(r.out == want) << threads << ": the output differs from the records with their charges";
        const auto b = run_program(batch, {"--csv", threads, bad_file}, write_temp_file("in", ""));
        EXPECT_EQ(b.exit_code, 1) << threads;
        std::string message = "tariff-batch: ";
        message.append(bad_file).append(":").append(std::to_string(bad.line));
        message.append(": column \"w\": expected a whole number, found \"1e3\"").append(eol);
        EXPECT_EQ(b.err, message) << threads;
        EXPECT_TRUE(b.out == want.substr(0, bad.want)) << threads << ": not the records before the bad one";
    }
}

// --check --csv: the stored figures of an export's column reconciled, each
// mismatch named by its line and id, and written to --mismatches as a
// record with both rules' figures appended.
TEST(BatchCsv, CheckReconcilesAnExport) {
    const std::string legacy = write_temp_file("legacy.csv",
                                               "job,customer,w,d,stored\r\n"
                                               "A1,\"Smith, Jones\",8197,306,1431629.13\r\n"
                                               "A2,x,10,230,1372.00\r\n"
                                               "A3,y,10,-50,\r\n"
                                               "A4,\"z \"\"q\"\"\nnext\",10,230,1372.01\r\n"
                                               "A5,w,-10,0,-0.00\r\n"
                                               "\"A\"\"6\",v,10,230,\"1372.00\"\"\"\r\n");
    const std::string mismatches = write_temp_file("mismatches.csv", "");
    const auto r = run_program(
        batch, {"--check", "--csv", "--stored=stored", "--id=job", "--mismatches=" + mismatches, legacy},
        write_temp_file("in", ""));
    EXPECT_EQ(r.exit_code, 1);  // A1 is a tie written away from zero; A4 and A6 match neither rule
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(
        r.out,
        legacy +
            ":5: id \"A4\": 10 230: stored \"1372.01\", ties to even \"1372.00\", ties away from zero "
            "\"1372.00\"\n" +
            legacy +
            ":8: id \"A\\\"6\": 10 230: stored \"1372.00\\\"\", ties to even \"1372.00\", ties away from "
            "zero \"1372.00\"\n"
            "records checked: 6\n"
            "written as tariff writes them: 4 (3 as ties to even writes, 4 as ties away from zero writes)\n"
            "the same amount, written differently: 0\na different amount: 1\nnot an amount: 1\n"
            "agreeing in amount with ties to even: 3\nagreeing in amount with ties away from zero: 4\n"
            "zero written with its sign: 1\n"
            "stored total: 1434373.14\nrecomputed total, ties to even: 1435745.12\n"
            "difference, recomputed - stored: 1371.98\n"
            "differing figures, stored total: 1372.01\ndiffering figures, recomputed total: 2744.00\n"
            "differing figures, difference: 1371.99\n"
            "exact two-decimal ties, written differently by the two rules: 1 (0 agreeing with ties to even, "
            "1 "
            "with ties away from zero)\n"
            "the stored ties follow ties away from zero (--ties=away)\n");
    EXPECT_EQ(tariff_test::read_file(mismatches),
              "job,customer,w,d,stored,line,stored_amount,ties_to_even,ties_away_from_zero,"
              "difference_ties_to_even\r\n"
              "A4,\"z \"\"q\"\"\nnext\",10,230,1372.01,5,1372.01,1372.00,1372.00,-0.01\r\n"
              "\"A\"\"6\",v,10,230,\"1372.00\"\"\",8,,1372.00,1372.00,1372.00\r\n");
    const auto away = run_program(batch, {"--check", "--csv", "--stored=stored", "--ties=away", legacy},
                                  write_temp_file("in", ""));
    EXPECT_EQ(away.exit_code, 1);  // A4 and A6 still match neither
    // Its options need each other; a bad record is trouble (exit 2).
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--check", "--csv"}, {"--csv", "--stored=stored"}, {"--check", "--id=job"}}) {
        EXPECT_EQ(run_program(batch, args, legacy).exit_code, 2) << args[1];
    }
    // --mismatches never overwrites an input, which opening it would empty.
    const auto same =
        run_program(batch, {"--check", "--csv", "--stored=stored", "--mismatches=" + legacy, legacy},
                    write_temp_file("in", ""));
    EXPECT_EQ(same.exit_code, 2);
    EXPECT_NE(same.err.find("--mismatches names an input"), std::string::npos) << same.err;
    EXPECT_EQ(tariff_test::read_file(legacy).substr(0, 24), "job,customer,w,d,stored\r");
    const auto bad = run_program(batch, {"--check", "--csv", "--stored=stored"},
                                 write_temp_file("bad.csv", "w,d,stored\n10,x,1\n"));
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_NE(bad.err.find(":2: column \"d\": expected a whole number, found \"x\""), std::string::npos)
        << bad.err;
}

// An export a spreadsheet saved: amounts written its way agree in value
// and are no line of the report; the European convention is read only when
// asked for; --tally-only leaves the tally alone, the same tally.
TEST(BatchCsv, CheckReadsAmountsAsSpreadsheetsWriteThem) {
    const std::string english = write_temp_file("english.csv",
                                                "w,d,stored\n"
                                                "10,230,1372\n"
                                                "10,230,\"1,372.00\"\n"
                                                "10,230, 1372.0\n"
                                                "8197,306,\"1,431,629.13\"\n"
                                                "10,230,1372.001\n"
                                                "10,230,\"1.372,00\"\n");
    const auto r = run_program(batch, {"--check", "--csv", "--stored=stored", "--ties=away", english},
                               write_temp_file("in", ""));
    EXPECT_EQ(r.exit_code, 1);  // the last two are not amounts
    EXPECT_EQ(
        r.out.substr(0, r.out.find("records checked")),
        english +
            ":6: 10 230: stored \"1372.001\", ties to even \"1372.00\", ties away from zero \"1372.00\"\n" +
            english +
            ":7: 10 230: stored \"1.372,00\", ties to even \"1372.00\", ties away from zero \"1372.00\"\n");
    EXPECT_NE(
        r.out.find("the same amount, written differently: 4\na different amount: 0\nnot an amount: 2\n"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("the stored ties follow ties away from zero (--ties=away)\n"), std::string::npos)
        << r.out;

    const std::string european =
        write_temp_file("european.csv", "w;d;stored\n10;230;1.372,00\n10;230;1372,5\n8197;306;1431629,13\n");
    const std::vector<std::string> args = {"--check", "--csv", "--delimiter=;", "--stored=stored",
                                           "--ties=away"};
    auto comma = args;
    comma.insert(comma.end(), {"--decimal-comma", european});
    const auto c = run_program(batch, comma, write_temp_file("in", ""));
    EXPECT_EQ(c.exit_code, 1);  // 1372,5 is 1372.50
    EXPECT_EQ(c.out.rfind(european + ":3: 10 230: stored \"1372,5\"", 0), 0u) << c.out;
    EXPECT_NE(
        c.out.find("the same amount, written differently: 2\na different amount: 1\nnot an amount: 0\n"),
        std::string::npos)
        << c.out;
    EXPECT_NE(
        c.out.find("differing figures, stored total: 1372.50\ndiffering figures, recomputed total: 1372.00\n"
                   "differing figures, difference: -0.50\n"),
        std::string::npos)
        << c.out;
    // Its mismatches file writes the figures its way too, so that a
    // spreadsheet set for it reads them as numbers; quoted where the
    // delimiter is the comma.
    const std::string m = write_temp_file("european-mismatches.csv", "");
    auto to_file = comma;
    to_file.insert(to_file.begin(), "--mismatches=" + m);
    EXPECT_EQ(run_program(batch, to_file, write_temp_file("in", "")).exit_code, 1);
    EXPECT_EQ(
        tariff_test::read_file(m),
        "w;d;stored;line;stored_amount;ties_to_even;ties_away_from_zero;difference_ties_away_from_zero\n"
        "10;230;1372,5;3;1372,50;1372,00;1372,00;-0,50\n");
    const std::string commas = write_temp_file("commas.csv", "w,d,stored\n10,230,\"1372,5\"\n");
    EXPECT_EQ(
        run_program(batch,
                    {"--check", "--csv", "--stored=stored", "--decimal-comma", "--mismatches=" + m, commas},
                    write_temp_file("in", ""))
            .exit_code,
        1);
    EXPECT_EQ(tariff_test::read_file(m),
              "w,d,stored,line,stored_amount,ties_to_even,ties_away_from_zero,difference_ties_to_even\n"
              "10,230,\"1372,5\",2,\"1372,50\",\"1372,00\",\"1372,00\",\"-0,50\"\n");
    auto dot = args;
    dot.push_back(european);
    const auto d = run_program(batch, dot, write_temp_file("in", ""));
    EXPECT_NE(d.out.find("not an amount: 3\n"), std::string::npos) << d.out;  // never guessed

    auto tally = comma;
    tally.insert(tally.begin(), "--tally-only");
    const auto t = run_program(batch, tally, write_temp_file("in", ""));
    EXPECT_EQ(t.exit_code, 1);
    EXPECT_EQ(t.out, c.out.substr(c.out.find("records checked")));
    // Each needs --check, never silently ignored.
    for (const std::string option : {"--tally-only", "--decimal-comma"}) {
        const auto u = run_program(batch, {option, "--csv", european}, write_temp_file("in", ""));
        EXPECT_EQ(u.exit_code, 2) << option;
        EXPECT_NE(u.err.find("option '" + option + "' needs --check"), std::string::npos) << u.err;
    }
}

// The mismatches file of several exports has one header, the first's, with
// both rules' columns under names of their own; an export of another
// header would make its records unreadable there. A figure may have blanks
// around it, as on a line of --check; checking nothing is no success.
TEST(BatchCsv, CheckMismatchesOfSeveralExports) {
    const std::string first = write_temp_file(
        "first.csv", "w,d,stored,ties_to_even\n10,230, 1372.00 ,a\n3,100,650,x\n3,100,650.1,z\n");
    const std::string second = write_temp_file("second.csv", "w,d,stored,ties_to_even\n10,230,1372.5,y");
    const std::string mismatches = write_temp_file("mismatches.csv", "");
    const auto r = run_program(
        batch, {"--check", "--csv", "--stored=stored", "--mismatches=" + mismatches, first, second},
        write_temp_file("in", ""));
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.out.rfind(first + ":4: 3 100: stored \"650.1\"", 0), 0u) << r.out;
    EXPECT_NE(
        r.out.find("records checked: 4\nwritten as tariff writes them: 1 (1 as ties to even writes, 1 as "
                   "ties away from zero writes)\nthe same amount, written differently: 1\n"
                   "a different amount: 2\n"),
        std::string::npos)
        << r.out;
    EXPECT_EQ(tariff_test::read_file(mismatches),
              "w,d,stored,ties_to_even,line,stored_amount,ties_to_even_2,ties_away_from_zero,"
              "difference_ties_to_even\n"
              "3,100,650.1,z,4,650.10,650.00,650.00,-0.10\n"
              "10,230,1372.5,y,2,1372.50,1372.00,1372.00,-0.50\n");
    const std::string other = write_temp_file("other.csv", "d,w,stored,ties_to_even\n230,10,1\n");
    const auto differs = run_program(
        batch, {"--check", "--csv", "--stored=stored", "--mismatches=" + mismatches, first, other}, first);
    EXPECT_EQ(differs.exit_code, 2);
    EXPECT_NE(differs.err.find(other + ":1: the header differs from the first export's"), std::string::npos)
        << differs.err;
    for (const std::string& nothing : {std::string("w,d,stored\n"), std::string()}) {
        const auto none =
            run_program(batch, {"--check", "--csv", "--stored=stored"}, write_temp_file("none.csv", nothing));
        EXPECT_EQ(none.exit_code, 1) << nothing;
        EXPECT_EQ(none.err, "tariff-batch: no records to check" + eol) << nothing;
    }
    const auto no_lines = run_program(batch, {"--check"}, write_temp_file("none.txt", ""));
    EXPECT_EQ(no_lines.exit_code, 1);
    EXPECT_EQ(no_lines.err, "tariff-batch: no lines to check" + eol);
}

namespace {

// An export with one mismatch, and --check --csv's arguments for it.
const std::string legacy_export = "job,w,d,stored\nA1,10,230,1372.00\nA2,3,100,650.01\n";
const std::string legacy_mismatches =
    "job,w,d,stored,line,stored_amount,ties_to_even,ties_away_from_zero,difference_ties_to_even\n"
    "A2,3,100,650.01,3,650.01,650.00,650.00,-0.01\n";

std::vector<std::string> check_args(const std::string& mismatches, const std::string& input) {
    return {"--check", "--csv", "--stored=stored", "--mismatches=" + mismatches, input};
}

// --mismatches naming the export by `mismatches_name`, read as `input`
// ("-": standard input, which is the export), is refused, and the export
// is left as it was.
void expect_refused(const std::string& export_path, const std::string& mismatches_name,
                    const std::string& input) {
    const auto r = run_program(batch, check_args(mismatches_name, input), export_path);
    EXPECT_EQ(r.exit_code, 2) << mismatches_name << " " << input;
    EXPECT_NE(r.err.find(": --mismatches names an input; it would be overwritten"), std::string::npos)
        << mismatches_name << " " << input << ": " << r.err;
    EXPECT_EQ(r.out, "") << mismatches_name << " " << input;
    EXPECT_EQ(tariff_test::read_file(export_path), legacy_export) << mismatches_name << " " << input;
}

}  // namespace

// Names outside any ANSI code page (Cyrillic, CJK, and a character past
// U+FFFF, two UTF-16 units) are opened, written and shown as UTF-8 on
// every platform: Windows' main would have them as "????.csv".
TEST(Batch, FileNamesOutsideTheCodePage) {
    const std::string in = write_temp_file("in", "");
    for (const std::string name : {"файл.csv", "東京.csv", "jöbs€😀.csv"}) {
        const std::string jobs = write_temp_file(name, "10 230\n3 100\nx\n");
        const auto priced = run_program(batch, {jobs}, in);
        EXPECT_EQ(priced.out, "1372.00\n650.00\n") << name;
        std::string message = "tariff-batch: ";
        message += jobs;
        message += ":3: expected two whole numbers";
        message += eol;
        EXPECT_EQ(priced.err, message) << name;
        EXPECT_EQ(priced.exit_code, 1) << name;
        const std::string missing = jobs.substr(0, jobs.size() - name.size()) + "no " + name;
        const auto unread = run_program(batch, {missing}, in);
        EXPECT_EQ(unread.err.rfind("tariff-batch: " + missing + ": ", 0), 0u) << unread.err;

        const std::string legacy = write_temp_file(name, legacy_export);
        const std::string mismatches = write_temp_file("mismatches " + name, "");
        const auto checked = run_program(
            batch, {"--check", "--csv", "--stored=stored", "--id=job", "--mismatches=" + mismatches, legacy},
            in);
        EXPECT_EQ(checked.exit_code, 1) << name;
        EXPECT_EQ(checked.err, "") << name;
        EXPECT_EQ(checked.out.rfind(legacy + ":3: id \"A2\": 3 100: stored \"650.01\"", 0), 0u)
            << checked.out;
        EXPECT_EQ(tariff_test::read_file(mismatches), legacy_mismatches) << name;
    }
}

// Standard input is the file it reads, whatever names it; the null device,
// which anyone may read and write, is no file that --mismatches could
// overwrite.
TEST(BatchCsv, MismatchesGuardSeesStandardInputAndTheNullDevice) {
    const std::string legacy = write_temp_file("legacy.csv", legacy_export);
    expect_refused(legacy, legacy, "-");
    const auto no_file =
        run_program(batch, {"--check", "--csv", "--stored=stored", "--mismatches=" + legacy}, legacy);
    EXPECT_EQ(no_file.exit_code, 2);
    EXPECT_NE(no_file.err.find("--mismatches names an input"), std::string::npos) << no_file.err;
    EXPECT_EQ(tariff_test::read_file(legacy), legacy_export);

#ifdef _WIN32
    const std::string null_device = "NUL";
#else
    const std::string null_device = "/dev/null";
#endif
    for (const std::string& input : {std::string("-"), null_device}) {
        std::vector<std::string> args = check_args(null_device, input);
        args.push_back(legacy);
        const auto r = run_program(batch, args, null_device);
        EXPECT_EQ(r.exit_code, 1) << input << ": " << r.err;  // A2 does not match
        EXPECT_EQ(r.err, "") << input;
    }
}

// Windows names a file in more ways than one: the guard compares the files.
TEST(BatchCsv, MismatchesGuardSeesLongPathForms) {
#ifndef _WIN32
    GTEST_SKIP() << "\\\\?\\ and \\\\.\\ paths are Windows' own";
#else
    for (const std::string name : {"legacy.csv", "東京.csv"}) {
        const std::string legacy = write_temp_file(name, legacy_export);
        for (const std::string prefix : {"\\\\?\\", "\\\\.\\"}) {
            expect_refused(legacy, prefix + legacy, legacy);
            expect_refused(legacy, legacy, prefix + legacy);
            expect_refused(legacy, prefix + legacy, "-");
            // Another file named so is written: the form itself is no clash.
            const std::string other = write_temp_file("other " + name, "");
            const auto r = run_program(batch, check_args(prefix + other, prefix + legacy), legacy);
            EXPECT_EQ(r.exit_code, 1) << prefix << name << ": " << r.err;
            EXPECT_EQ(tariff_test::read_file(other), legacy_mismatches) << prefix << name;
        }
    }
#endif
}

TEST(BatchCsv, MismatchesGuardSeesShortNames) {
#ifndef _WIN32
    GTEST_SKIP() << "8.3 short names are Windows' own";
#else
    const std::string legacy = write_temp_file("legacy export.csv", legacy_export);  // not 8.3 itself
    const std::string alias = tariff_test::short_path(legacy);
    if (alias.empty()) GTEST_SKIP() << "this volume keeps no 8.3 names";
    expect_refused(legacy, alias, legacy);
    expect_refused(legacy, legacy, alias);
    expect_refused(legacy, alias, "-");
    const std::string other = write_temp_file("other export.csv", "");
    const auto r = run_program(batch, check_args(tariff_test::short_path(other), alias), legacy);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(tariff_test::read_file(other), legacy_mismatches);
#endif
}
