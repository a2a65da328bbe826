// tariff-batch: prices each line of its input as one job, as tariff would,
// and writes one line per job, in order.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "check_report.hpp"
#include "csv_report.hpp"
#include "io.hpp"
#include "options.hpp"
#include "pipeline.hpp"
#include "platform.hpp"

namespace {

using namespace tariff::batch;

void price_files(const options& o) {
    pipeline lines(o.jobs, o.rule);
    for (const std::string& name : o.files) {
        const open_input in(name);
        lines.price_file(in.get());
    }
    close_standard_output();
}

int run(int argc, char** argv) {
    const parsed p = parse_options(argc, argv);
    if (!p.run) return p.status;
    const options& o = *p.run;
    // A failure of the run itself: 1, or with --check 2, as 1 there means
    // a figure that does not match.
    const int failed = o.check ? 2 : 1;
    sys::binary_standard_streams();
    try {
        refuse_clashes(o.files, o.check && o.csv.on ? o.csv.mismatches : std::string());
        if (o.check) return o.csv.on ? csv_check_files(o) : check_files(o);
        if (o.csv.on) {
            csv_files(o);
        } else {
            price_files(o);
        }
    } catch (const stop&) {
        return failed;
    } catch (const std::bad_alloc&) {
        (void)std::fprintf(stderr, "%s: out of memory\n", program);
        return failed;
    }
    return 0;
}

}  // namespace

#ifdef _WIN32
// main would get the arguments in the ANSI code page, where a name such as
// 東京.csv arrives as ????.csv: they come as UTF-16 here and go on as UTF-8,
// as every name and message inside is (mingw calls wmain with -municode).
int wmain(int argc, wchar_t** wide) {
    guard_standard_streams();
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(sys::utf8(wide[i]));
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return run(argc, argv.data());
}
#else
int main(int argc, char** argv) {
    guard_standard_streams();
    return run(argc, argv);
}
#endif
