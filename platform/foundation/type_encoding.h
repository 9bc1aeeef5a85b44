// Reading type encodings: the types of a method or a value, one by one,
// with their sizes and alignments on this (64-bit) machine.
//
//   auto types = foundation::parseMethodTypes("v24@0:8@16");
//   // {"v", 0}, {"@", 8}, {":", 8}, {"@", 8}
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace foundation {

struct TypeInfo {
  std::string type;  // the encoding of this one type, without qualifiers or offsets
  size_t size = 0;   // bytes; 0 for void
  size_t align = 1;  // bytes
};

// The type at the start of `encoding`; `used` receives how many characters
// it took (qualifiers before it and frame offsets after it included).
// nullopt for a malformed or unsupported encoding (bit fields, structs
// without members, nesting deeper than 32).
std::optional<TypeInfo> parseType(const char* encoding, size_t* used = nullptr);
// Every type of a method's encoding: the result, then each argument
// (self and _cmd included). nullopt when any part is malformed.
std::optional<std::vector<TypeInfo>> parseMethodTypes(const char* encoding);

// Whether a value of type `declared` travels in a call exactly as one of type
// `expected`: the same size, and each part in the same kind of register at
// the same place. So "B" and "c", "i" and "I", "q", "l" and "Q" are alike,
// as are structs with the same members under other names; "i" and "q", "f"
// and "d", or an integer and a double are not. Pointers come in three kinds
// that are not mixed: objects ("@", "#"), blocks ("@?"), and other pointers
// ("*", ":", "^..."), since an object is retained and sent messages; a block
// is an object, so a declared block is alike an expected object, but not the
// other way round.
bool passesAlike(const TypeInfo& declared, const TypeInfo& expected);
// The same for a method's encodings: the result and every argument.
// False when either is malformed or they take different numbers of arguments.
bool methodTypesPassAlike(const char* declared, const char* expected);
// A method's encoding without qualifiers and frame offsets ("v24@0:8r*16"
// gives "v@:*"); empty when it is malformed.
std::string plainMethodTypes(const char* encoding);

}  // namespace foundation
