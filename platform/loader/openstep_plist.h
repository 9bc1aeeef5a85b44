// The old text form of property lists, as hand-written filter files use it:
//
//   { Filter = { Bundles = ( "com.spotify.client", com.anghami.anghami ); }; }
//
// Dictionaries `{ key = value; ... }`, arrays `( value, ... )` (a trailing
// comma is allowed), quoted strings with backslash escapes, unquoted strings
// of letters, digits and `_$+/:.-`, data `<0fbd77>`, and `//` and `/* */`
// comments. Every scalar is a string, as in the format itself.
//
// The parser never trusts its input: anything else, text after the root
// value, or nesting deeper than kMaxOpenStepDepth gives nullopt.
#pragma once

#include <optional>
#include <string_view>

#include "plist/value.h"

namespace platform {

inline constexpr int kMaxOpenStepDepth = 64;

std::optional<plist::Value> parseOpenStepPlist(std::string_view text);

}  // namespace platform
