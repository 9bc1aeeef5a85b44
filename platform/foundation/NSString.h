// NSString: an immutable string of Unicode text, stored as UTF-8.
//
//   Ref<NSString> s = NSString::make("Blue in Green");
//   NSString* lit = "se.quillstone.ondeck"_ns;     // immortal, made once per literal
//   Ref<NSString> n = NSStringWithFormat("%@/%@/%d", lit, s, 3);
//   NSUInteger len = msgSend<NSUInteger>(s, "length"_sel);   // UTF-16 units
//
// Messages: string, stringWithString:, stringWithUTF8String: (nil for invalid
// UTF-8; a NULL pointer, like a nil string argument, raises
// NSInvalidArgumentException), initWithString:, initWithUTF8String:, length,
// UTF8String (valid while the string lives), isEqualToString:, isEqual:, hash,
// description (self), copy (self), mutableCopy (an equal NSString),
// stringByAppendingString:, hasPrefix:, hasSuffix:, boolValue, intValue,
// integerValue, longLongValue, doubleValue, floatValue.
//
// Threading: strings are immutable, so any thread may use one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/ns_cast.h"
#include "foundation/ns_types.h"
#include "objc/message.h"

struct NSString : objc_object {
  std::string utf8;         // the characters, always valid UTF-8
  NSUInteger length16 = 0;  // the length in UTF-16 code units

  static Class cls();
  // A new string. Invalid UTF-8 sequences become U+FFFD.
  static Ref<NSString> make(std::string_view utf8);
  // A new string, or nil when `utf8` is not valid UTF-8.
  static Ref<NSString> makeChecked(std::string_view utf8);

  const std::string& str() const { return utf8; }
  const char* c_str() const { return utf8.c_str(); }
  NSUInteger length() const { return length16; }
  bool equals(const NSString* other) const { return other && other->utf8 == utf8; }
  NSUInteger hashValue() const;

  // The platform's reading rules (YES for "Y", "y", "T", "t" or a first
  // nonzero digit after optional spaces, sign and zeroes).
  bool boolValue() const;
  // Leading spaces, an optional sign, then digits; 0 when there are none.
  // Saturates at the limits of the type.
  long long longLongValue() const;
  int intValue() const;
  double doubleValue() const;
};

// The string of a literal, made once and never freed: "abc"_ns.
NSString* NSStringLiteral(const char* utf8, size_t length);
namespace foundation {
template <objc::SelectorName Text>
NSString* literal() {
  static NSString* const s = NSStringLiteral(Text.s, sizeof(Text.s) - 1);
  return s;
}
}  // namespace foundation
template <objc::SelectorName Text>
NSString* operator""_ns() {
  return foundation::literal<Text>();
}

// The text of an object as %@ prints it: its `description`, "(null)" for nil.
std::string NSDescription(id obj);

// ---------------------------------------------------------------------------
// Formatting

namespace foundation {

// One argument of a format, with the C++ type it came from.
struct FormatArg {
  enum class Kind : uint8_t {
    kSigned,    // a signed integer of `size` bytes (bool, char, short promote to int)
    kUnsigned,  // an unsigned integer of `size` bytes
    kFloating,  // float or double (float promotes to double)
    kCString,   // const char* (or a std::string / std::string_view through `text`)
    kObject,    // an object (id, Ref<T>, T*) or nullptr
    kPointer,   // any other pointer
  };
  Kind kind;
  uint8_t size = 0;  // bytes of an integer after promotion: 4 or 8
  union {
    long long i;
    unsigned long long u;
    double d;
    const char* s;
    id obj;
    const void* p;
  };
  std::string_view text;  // for kCString: the characters (s may be null: "(null)")
};

template <class T>
FormatArg formatArg(const T& v) {
  using D = std::remove_cvref_t<T>;
  FormatArg a{};
  if constexpr (std::is_same_v<D, bool> || (std::is_integral_v<D> && std::is_signed_v<D>)) {
    a.kind = FormatArg::Kind::kSigned;
    a.size = sizeof(D) < sizeof(int) ? sizeof(int) : sizeof(D);
    a.i = static_cast<long long>(v);
  } else if constexpr (std::is_integral_v<D>) {
    if constexpr (sizeof(D) < sizeof(int)) {
      a.kind = FormatArg::Kind::kSigned;  // promoted to int, as in C
      a.size = sizeof(int);
      a.i = static_cast<long long>(v);
    } else {
      a.kind = FormatArg::Kind::kUnsigned;
      a.size = sizeof(D);
      a.u = static_cast<unsigned long long>(v);
    }
  } else if constexpr (std::is_enum_v<D>) {
    return formatArg(static_cast<std::underlying_type_t<D>>(v));
  } else if constexpr (std::is_floating_point_v<D>) {
    a.kind = FormatArg::Kind::kFloating;
    a.d = static_cast<double>(v);
  } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
    a.kind = FormatArg::Kind::kCString;
    a.s = v;
    if (v) a.text = v;
  } else if constexpr (std::is_array_v<D> &&
                       std::is_same_v<std::remove_cv_t<std::remove_extent_t<D>>, char>) {
    a.kind = FormatArg::Kind::kCString;
    a.s = v;
    a.text = std::string_view(v);
  } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) {
    a.kind = FormatArg::Kind::kCString;
    a.s = v.data();
    a.text = std::string_view(v);
  } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
    a.kind = FormatArg::Kind::kObject;
    a.obj = nil;
  } else if constexpr (objc::kIsRef<D>) {
    a.kind = FormatArg::Kind::kObject;
    a.obj = reinterpret_cast<id>(v.get());
  } else if constexpr (std::is_pointer_v<D> &&
                       std::is_base_of_v<objc_object, std::remove_cv_t<std::remove_pointer_t<D>>>) {
    a.kind = FormatArg::Kind::kObject;
    a.obj = reinterpret_cast<id>(const_cast<std::remove_cv_t<std::remove_pointer_t<D>>*>(v));
  } else if constexpr (std::is_pointer_v<D>) {
    a.kind = FormatArg::Kind::kPointer;
    a.p = reinterpret_cast<const void*>(v);
  } else {
    static_assert(sizeof(D) == 0, "this C++ type cannot be formatted");
  }
  return a;
}

// Formats with the arguments checked against the directives; raises
// NSInvalidArgumentException on a mismatch, a missing or extra argument, or an
// unknown directive.
std::string formatChecked(std::string_view format, const FormatArg* args, size_t count);

}  // namespace foundation

// printf directives (%d %i %u %x %X %o %c %s %f %e %g %p %%, with flags, widths,
// precisions, `*`, and the length modifiers hh h l ll q z t j) plus %@, which
// prints an object's description ("(null)" for nil). Integer sizes must match
// the directive: %d takes an int (or a smaller type), %ld/%lld/%qd a 64-bit one.
// A mismatch raises NSInvalidArgumentException; nothing is left undefined.
template <class... A>
Ref<NSString> NSStringWithFormat(std::string_view format, const A&... args) {
  const foundation::FormatArg list[sizeof...(A) + 1] = {foundation::formatArg(args)...};
  return NSString::make(foundation::formatChecked(format, list, sizeof...(A)));
}
// The same, as a std::string.
template <class... A>
std::string NSFormat(std::string_view format, const A&... args) {
  const foundation::FormatArg list[sizeof...(A) + 1] = {foundation::formatArg(args)...};
  return foundation::formatChecked(format, list, sizeof...(A));
}

// ---------------------------------------------------------------------------
// Names of selectors and classes

// "setFoo:bar:" for that selector; nil for a null selector.
Ref<NSString> NSStringFromSelector(SEL sel);
// Registers the name if needed; a null selector for nil.
SEL NSSelectorFromString(id name);
// The class's name; nil for Nil.
Ref<NSString> NSStringFromClass(Class cls);
// The class of that name, or Nil.
Class NSClassFromString(id name);
