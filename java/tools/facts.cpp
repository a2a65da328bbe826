// Writes Facts.java: the release, the tariff's rows and steps as the C++ core holds
// them, so that the Java port states none of them a second time. The rows
// are read from the core's own tables; the steps, which the core has only
// as template arguments, are found by asking its price of a job.
//
// Usage: tariff_java_facts OUTPUT.java
#include <cstdint>
#include <cstdio>
#include <optional>

#include "charge.hpp"
#include "tariff.h"

namespace {

// The step of w: w = -step is the first negative w that stays negative
// (those above it gain a step and turn positive).
std::int32_t w_step() {
    for (std::int32_t k = 1; k <= 1000000; ++k) {
        const std::optional<float> c = tariff::price(-k, 100);
        if (c && *c < 0) return k;
    }
    return 0;
}

// The step of d: d = -step is the first negative d without a row.
std::int32_t d_step() {
    for (std::int32_t k = 1; k <= 1000000; ++k) {
        if (!tariff::price(1, -k)) return k;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        (void)std::fputs("usage: tariff_java_facts OUTPUT.java\n", stderr);
        return 2;
    }
    const std::int32_t ws = w_step(), ds = d_step();
    if (ws == 0 || ds == 0) {
        (void)std::fputs("tariff_java_facts: no step found\n", stderr);
        return 1;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    (void)std::fprintf(out,
                       "// Generated at build time by tariff_java_facts from the C++ core; do not edit.\n"
                       "package org.tariff;\n\n"
                       "/** The tariff's rows and steps, as the C++ core holds them. */\n"
                       "final class Facts {\n"
                       "    private Facts() {}\n\n"
                       "    /** The release, as the C library's header states it. */\n"
                       "    static final String VERSION = \"%s\";\n"
                       "    /** w becomes a whole multiple of this by gaining one step. */\n"
                       "    static final int W_STEP = %d;\n"
                       "    /** d becomes a whole multiple of this by gaining one step. */\n"
                       "    static final int D_STEP = %d;\n"
                       "    /** Where each row starts, in adjusted d. */\n"
                       "    static final long[] ROW_STARTS = {",
                       TARIFF_VERSION_STRING, static_cast<int>(ws), static_cast<int>(ds));
    for (std::size_t i = 0; i < tariff::detail::row_starts.size(); ++i)
        (void)std::fprintf(out, "%s%lldL", i ? ", " : "",
                           static_cast<long long>(tariff::detail::row_starts[i]));
    (void)std::fprintf(out,
                       "};\n"
                       "    /** The bits of each row's factor, a binary64. */\n"
                       "    static final long[] ROW_FACTOR_BITS = {");
    for (std::size_t i = 0; i < tariff::detail::row_factor_bits.size(); ++i)
        (void)std::fprintf(out, "%s0x%016llxL", i ? ", " : "",
                           static_cast<unsigned long long>(tariff::detail::row_factor_bits[i]));
    (void)std::fprintf(out, "};\n}\n");
    // A write that failed leaves the error indicator set; fclose reports the last one.
    const bool failed = std::ferror(out) != 0;
    return std::fclose(out) == 0 && !failed ? 0 : 1;
}
