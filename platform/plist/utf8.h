// UTF-8 checks used by strings and property lists.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::utf8 {
// Whether `s` is well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF).
bool valid(std::string_view s);
// `s` with each ill-formed sequence replaced by U+FFFD.
std::string sanitize(std::string_view s);
// The number of UTF-16 code units of well-formed UTF-8 text.
size_t utf16Length(std::string_view s);
// Appends the UTF-8 encoding of the code point `cp` (at most U+10FFFF, not a
// surrogate) to `out`.
void append(std::string& out, char32_t cp);
}  // namespace platform::utf8
