// The C interface: a thin layer over the C++ core, which it neither copies
// nor changes.
#include "tariff.h"

#include <optional>
#include <string_view>

#include "charge.hpp"
#include "format.hpp"
#include "price_many.hpp"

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
    const std::optional<tariff::ties> rule = tariff::ties_named(std::string_view(name, length));
    return rule ? static_cast<int>(*rule) : -1;
}

size_t tariff_price_many(size_t n, const int32_t* w, const int32_t* d, float* charges,
                         unsigned char* priced) {
    return tariff::price_many(n, w, d, charges, priced);
}

const char* tariff_version(void) { return TARIFF_VERSION_STRING; }

}  // extern "C"
