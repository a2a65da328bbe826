// Prices the sample job through the core, as an outside program would.
#include <cstdio>
#include <optional>

#include "charge.hpp"
#include "format.hpp"

int main() {
    const std::optional<float> c = tariff::price(10, 230);
    if (!c) return 1;
    char text[tariff::charge_text_capacity];
    const std::size_t n = tariff::format_charge(*c, text);
    return std::printf("%.*s\n", static_cast<int>(n), text) < 0 ? 1 : 0;
}
