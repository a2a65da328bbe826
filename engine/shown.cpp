#include "shown.hpp"

namespace tariff::engine {

namespace {

// The length of the UTF-8 character at the start of s that a terminal shows
// as text, or 0: a control character (C0, DEL, C1), a byte that starts no
// well-formed character, or a character that changes how the text around
// it is shown (bidirectional marks, embeddings, overrides and isolates,
// the line and paragraph separators, the zero-width no-break space).
std::size_t printable_character(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const auto continuation = [&](std::size_t i) { return i < s.size() && (b(i) & 0xc0) == 0x80; };
    const unsigned char c = b(0);
    if (c < 0x80) return c >= 0x20 && c != 0x7f ? 1 : 0;
    const std::size_t n = c >= 0xc2 && c <= 0xdf   ? 2
                          : c >= 0xe0 && c <= 0xef ? 3
                          : c >= 0xf0 && c <= 0xf4 ? 4
                                                   : 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (!continuation(i)) return 0;
    }
    if (n == 2 && c == 0xc2 && b(1) < 0xa0) return 0;  // C1 controls, U+0080 to U+009F
    if (n == 3 && ((c == 0xe0 && b(1) < 0xa0) || (c == 0xed && b(1) >= 0xa0)))
        return 0;  // overlong, surrogates
    if (n == 4 && ((c == 0xf0 && b(1) < 0x90) || (c == 0xf4 && b(1) >= 0x90)))
        return 0;  // overlong, past U+10FFFF
    if (n == 3) {
        const unsigned code = (c & 0x0fu) << 12 | (b(1) & 0x3fu) << 6 | (b(2) & 0x3fu);
        if (code == 0x200e || code == 0x200f || (code >= 0x2028 && code <= 0x202e) ||
            (code >= 0x2066 && code <= 0x2069) || code == 0xfeff)
            return 0;
    }
    return n;
}

}  // namespace

std::string quoted(std::string_view text, bool cut) {
    std::string q = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = printable_character(text.substr(i));
        if (n == 0) {
            static constexpr char hex[] = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(text[i]);
            q += {'\\', 'x', hex[byte >> 4], hex[byte & 15]};
            i += 1;
        } else {
            if (text[i] == '"' || text[i] == '\\') q += '\\';
            q.append(text.substr(i, n));
            i += n;
        }
    }
    return q + (cut ? "...\"" : "\"");
}

std::string shown_field(std::string_view text) {
    constexpr std::size_t most = 40;
    return quoted(text.substr(0, most), text.size() > most);
}

std::string shown_name(std::string_view name) {
    bool plain = !name.empty();
    for (std::size_t i = 0, n = 0; plain && i < name.size(); i += n) {
        n = printable_character(name.substr(i));
        plain = n != 0 && name[i] != '"';
    }
    return plain ? std::string(name) : quoted(name);
}

}  // namespace tariff::engine
