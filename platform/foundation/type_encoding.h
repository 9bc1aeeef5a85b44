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

}  // namespace foundation
