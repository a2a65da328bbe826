// Text from outside (a file name, a field, a stored figure) as messages and
// reports show it, in one style: so that no byte of it can move a
// terminal's cursor, recolour it, reorder what follows or hide where it
// ends.
#pragma once

#include <string>
#include <string_view>

namespace tariff::engine {

// In double quotes, so that an empty text shows too. Printable UTF-8
// characters stay as they are; every other byte (a control character,
// a byte of no well-formed character, the bytes of a character that
// changes the direction or the visibility of text) is written \xNN, and a
// double quote or backslash \" or \\. cut adds "..." inside the closing
// quote, for a text shown in part.
std::string quoted(std::string_view text, bool cut = false);

// A field's text in a message: quoted, its first 40 bytes, cut marked.
std::string shown_field(std::string_view text);

// A file name as it is when quoted would leave it as it is (printable, no
// double quote; a backslash alone is plain: Windows paths hold them), else
// quoted.
std::string shown_name(std::string_view name);

}  // namespace tariff::engine
