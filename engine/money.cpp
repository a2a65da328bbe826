#include "money.hpp"

#include <algorithm>
#include <array>

#include "grammar.hpp"

namespace tariff::engine {

namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// m = m * 10 + digit for a magnitude m below 2^127; false when the result
// would not be. On 32-bit halves, so that no product needs 128 bits.
bool times_ten_plus(cents& m, unsigned digit) {
    constexpr std::uint64_t half = 0xffffffffu;
    const std::uint64_t p0 = (m.lo & half) * 10 + digit;
    const std::uint64_t p1 = (m.lo >> 32) * 10 + (p0 >> 32);
    if (m.hi > (std::uint64_t{1} << 63) / 10) return false;
    const std::uint64_t hi = m.hi * 10 + (p1 >> 32);
    if ((hi >> 63) != 0) return false;
    m = {hi, (p1 << 32) | (p0 & half)};
    return true;
}

// The digits of an amount, most significant first. Up to 10^17 they fit a
// 64-bit word with room for one more digit, which is every charge and every
// figure a spreadsheet holds; the 128-bit form only takes over beyond.
struct digits {
    std::uint64_t small = 0;
    cents wide;
    bool is_wide = false;
    bool too_big = false;

    void push(unsigned digit) {
        if (!is_wide) {
            if (small < 100'000'000'000'000'000u) {
                small = small * 10 + digit;
                return;
            }
            is_wide = true;
            wide = {0, small};
        }
        too_big = too_big || !times_ten_plus(wide, digit);
    }
    cents value() const { return is_wide ? wide : cents{0, small}; }
};

}  // namespace

std::optional<cents> amount_of(std::string_view text, decimal_mark mark) {
    const char point = mark == decimal_mark::dot ? '.' : ',';
    const char group = mark == decimal_mark::dot ? ',' : '.';
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;

    digits n;
    const char* const first = p;
    for (; p < end && is_digit(*p); ++p) n.push(static_cast<unsigned>(*p - '0'));
    const auto leading = p - first;
    if (leading == 0) return std::nullopt;
    if (p < end && *p == group) {
        // Grouped: a first group of one to three digits, as a spreadsheet
        // writes it, then groups of exactly three.
        if (leading > 3 || *first == '0') return std::nullopt;
        while (p < end && *p == group) {
            ++p;
            for (int k = 0; k < 3; ++k, ++p) {
                if (p == end || !is_digit(*p)) return std::nullopt;
                n.push(static_cast<unsigned>(*p - '0'));
            }
        }
        if (p < end && is_digit(*p)) return std::nullopt;
    }
    int decimals = 0;
    if (p < end && *p == point) {
        for (++p; p < end && is_digit(*p) && decimals < 2; ++p, ++decimals)
            n.push(static_cast<unsigned>(*p - '0'));
        if (decimals == 0) return std::nullopt;
    }
    if (p != end) return std::nullopt;
    for (; decimals < 2; ++decimals) n.push(0);
    if (n.too_big) return std::nullopt;
    return negative ? -n.value() : n.value();
}

cents amount_written(std::string_view text) {
    digits n;
    for (const char c : text) {
        if (is_digit(c)) n.push(static_cast<unsigned>(c - '0'));
    }
    return !text.empty() && text.front() == '-' ? -n.value() : n.value();
}

std::string text_of(cents amount) {
    const cents m = amount.negative() ? -amount : amount;  // as unsigned: -2^127 too
    // Long division by 10^9 on 32-bit limbs, most significant first.
    std::array<std::uint32_t, 4> limbs = {
        static_cast<std::uint32_t>(m.hi >> 32), static_cast<std::uint32_t>(m.hi),
        static_cast<std::uint32_t>(m.lo >> 32), static_cast<std::uint32_t>(m.lo)};
    std::string reversed;
    for (;;) {
        std::uint64_t rest = 0;
        for (std::uint32_t& limb : limbs) {
            const std::uint64_t v = rest << 32 | limb;
            limb = static_cast<std::uint32_t>(v / 1'000'000'000u);
            rest = v % 1'000'000'000u;
        }
        const bool more = std::any_of(limbs.begin(), limbs.end(), [](std::uint32_t l) { return l != 0; });
        for (int k = 0; k < 9 && (more || rest != 0); ++k, rest /= 10) {
            reversed.push_back(static_cast<char>('0' + rest % 10));
        }
        if (!more) break;
    }
    while (reversed.size() < 3) reversed.push_back('0');
    reversed.insert(2, 1, '.');
    if (amount.negative()) reversed.push_back('-');
    return {reversed.rbegin(), reversed.rend()};
}

}  // namespace tariff::engine
