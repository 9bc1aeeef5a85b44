// Type encodings of C++ types ("q" for long long, "@" for an object, "v@:@"
// for a method), and how a call's encoding is matched against a method's.
#pragma once

#include <string>
#include <type_traits>

#include "objc/block_object.h"
#include "objc/objc.h"

namespace objc {

// One table, tested row by row. A struct passed by value has its encoding
// from a specialisation of StructEncoding (see cg_size.h).
template <class T>
struct StructEncoding;  // specialise with `static constexpr const char* value`

template <class T>
std::string typeEncoding() {
  using D = std::remove_cv_t<T>;
  if constexpr (std::is_void_v<D>)
    return "v";
  else if constexpr (std::is_same_v<D, bool>)
    return "B";
  else if constexpr (std::is_same_v<D, char> || std::is_same_v<D, signed char>)
    return "c";
  else if constexpr (std::is_same_v<D, unsigned char>)
    return "C";
  else if constexpr (std::is_same_v<D, short>)
    return "s";
  else if constexpr (std::is_same_v<D, unsigned short>)
    return "S";
  else if constexpr (std::is_same_v<D, int>)
    return "i";
  else if constexpr (std::is_same_v<D, unsigned>)
    return "I";
  // long is 64-bit here, as on 64-bit devices, where NSInteger encodes as "q".
  else if constexpr (std::is_same_v<D, long> || std::is_same_v<D, long long>)
    return "q";
  else if constexpr (std::is_same_v<D, unsigned long> || std::is_same_v<D, unsigned long long>)
    return "Q";
  else if constexpr (std::is_same_v<D, float>)
    return "f";
  else if constexpr (std::is_same_v<D, double>)
    return "d";
  else if constexpr (std::is_same_v<D, SEL>)
    return ":";
  else if constexpr (std::is_same_v<D, Class>)
    return "#";
  else if constexpr (std::is_same_v<D, id> || std::is_same_v<D, Ref<>>)
    return "@";
  else if constexpr (std::is_same_v<D, Block*> || std::is_same_v<D, Ref<Block>>)
    return "@?";
  else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>)
    return "*";
  else if constexpr (std::is_pointer_v<D>) {
    using P = std::remove_pointer_t<D>;
    if constexpr (std::is_void_v<std::remove_cv_t<P>>)
      return "^v";
    else if constexpr (std::is_function_v<P>)
      return "^?";
    else
      return "^" + typeEncoding<P>();
  } else if constexpr (requires { StructEncoding<D>::value; }) {
    return StructEncoding<D>::value;
  } else {
    static_assert(sizeof(D) == 0, "this C++ type has no type encoding");
    return "";
  }
}

// "R@:A..." for a method returning R and taking A..., in canonical types.
template <class R, class... A>
const std::string& methodEncoding() {
  static const std::string s = typeEncoding<R>() + "@:" + (std::string() + ... + typeEncoding<A>());
  return s;
}

// Compares a method's declared encoding with a call's, ignoring frame offsets
// and qualifiers; "l"/"L" read as the 64-bit "q"/"Q"; an object argument may
// be passed where a block is expected.
bool encodingsMatch(const char* declared, const std::string& called);
// An encoding without frame offsets and qualifiers, as methods keep it.
std::string plainEncoding(const char* types);

}  // namespace objc
