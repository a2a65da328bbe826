// The C interface: a thin layer over the C++ core, which it neither copies
// nor changes.
#include "tariff.h"

#include <cstring>
#include <string_view>

#include "charge.hpp"
#include "format.hpp"
#include "price_wide.hpp"

// The formatter writes scratch bytes past the text, up to its capacity,
// and the caller's buffer is exactly that long.
static_assert(TARIFF_TEXT_SIZE == tariff::charge_text_capacity);

extern "C" {

int tariff_price(int32_t w, int32_t d, float* charge) {
    float c = 0;
    if (!tariff::price(w, d, c)) return 0;
    if (charge != nullptr) *charge = c;
    return 1;
}

size_t tariff_format(float charge, char text[TARIFF_TEXT_SIZE]) {
    return tariff_format_ties(charge, TARIFF_TIES_TO_EVEN, text);
}

size_t tariff_format_ties(float charge, int ties, char text[TARIFF_TEXT_SIZE]) {
    static_assert(TARIFF_TIES_TO_EVEN == static_cast<int>(tariff::ties::to_even) &&
                  TARIFF_TIES_AWAY_FROM_ZERO == static_cast<int>(tariff::ties::away_from_zero));
    if (ties != TARIFF_TIES_TO_EVEN && ties != TARIFF_TIES_AWAY_FROM_ZERO) {
        text[0] = '\0';
        return 0;
    }
    char* end = tariff::format_charge_to(charge, text, static_cast<tariff::ties>(ties));
    *end = '\0';
    return static_cast<size_t>(end - text);
}

int tariff_ties_named(const char* name, size_t length) {
    if (name == nullptr) return -1;
    const std::string_view n(name, length);
    if (n == "even") return TARIFF_TIES_TO_EVEN;
    if (n == "away") return TARIFF_TIES_AWAY_FROM_ZERO;
    return -1;
}

size_t tariff_price_many(size_t n, const int32_t* w, const int32_t* d, float* charges,
                         unsigned char* priced) {
    // Eight at a time where the processor can, the rest one by one. Stored
    // as bits: a float here would bring back the branch that price_bits
    // avoids.
    for (size_t i = tariff::price_many_wide(n, w, d, charges); i < n; ++i) {
#if defined(__wasm__)
        // In WebAssembly one binary64 product settles nearly every charge.
        std::uint32_t bits = 0;
        if (!tariff::charge_bits_by_binary64(w[i], d[i], bits)) bits = tariff::price_bits(w[i], d[i]);
#else
        const std::uint32_t bits = tariff::price_bits(w[i], d[i]);
#endif
        std::memcpy(charges + i, &bits, sizeof bits);
    }
    // Then which have a row, in a loop of its own, which compilers make
    // vector code.
    size_t count = 0;
    const auto has_row = [&](size_t i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, charges + i, sizeof bits);
        return bits != tariff::no_row_bits;
    };
    if (priced != nullptr) {
        for (size_t i = 0; i < n; ++i) priced[i] = static_cast<unsigned char>(has_row(i));
    }
    for (size_t i = 0; i < n; ++i) count += static_cast<size_t>(has_row(i));
    return count;
}

const char* tariff_version(void) { return TARIFF_VERSION_STRING; }

}  // extern "C"
