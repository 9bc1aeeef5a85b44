// NSValue: boxed C values.
#include "foundation/NSValue.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>

#include "foundation/NSException.h"
#include "foundation/NSString.h"
#include "foundation/ns_types.h"
#include "foundation/registration.h"
#include "foundation/type_encoding.h"
#include "objc/class_builder.h"

namespace {

[[noreturn]] void raiseArg(const char* where, const std::string& why) {
  NSRaise(NSInvalidArgumentException, std::string(where) + ": " + why);
}

// Does its own checks because NSValue::make is lenient: it answers nil for a bad type and leaves
// zeroes for NULL bytes, where this message must raise.
Ref<> valueWithBytes(Class, SEL, const void* bytes, const char* type) {
  const char* where = "+[NSValue valueWithBytes:objCType:]";
  if (!type) raiseArg(where, "NULL type");
  size_t used = 0;
  std::optional<foundation::TypeInfo> t = foundation::parseType(type, &used);
  // `used` is where parsing stopped, so text left after the first type is refused. Testing `t`
  // first avoids indexing with `used` after a failed parse.
  if (!t || type[used] != '\0') raiseArg(where, std::string("unsupported type \"") + type + "\"");
  // NULL is accepted for a type that takes no bytes, as nothing is read.
  if (!bytes && t->size > 0) raiseArg(where, "NULL bytes");
  return NSValue::make(bytes, type);
}
// Copies the full size of the value, so the caller's buffer must be at least as large as its type.
void getValue(NSValue* self, SEL, void* out) {
  if (!out) raiseArg("-[NSValue getValue:]", "NULL buffer");
  if (!self->bytes.empty()) std::memcpy(out, self->bytes.data(), self->bytes.size());
}
// The size must match exactly; a larger buffer is refused too. A NULL buffer is caught by getValue
// and reported under that message's name.
void getValueSize(NSValue* self, SEL, void* out, NSUInteger size) {
  if (size != self->bytes.size()) {
    raiseArg("-[NSValue getValue:size:]", "size " + std::to_string(size) +
                                              " does not match the value's " +
                                              std::to_string(self->bytes.size()));
  }
  getValue(self, nullptr, out);
}
// The pointer belongs to this value's string, so it must not outlive the value.
const char* objCType(NSValue* self, SEL) {
  return self->type.c_str();
}

// Requires both the exact encoding and the size, so the copy stays inside `bytes` and a struct of
// another type with the same size is refused. `where` names the message in the exception.
template <class T>
T read(NSValue* self, const char* where) {
  T v{};
  if (self->type != objc::typeEncoding<T>() || self->bytes.size() != sizeof(T)) {
    raiseArg(where, "the value is of type \"" + self->type + "\"");
  }
  std::memcpy(&v, self->bytes.data(), sizeof(T));
  return v;
}

Ref<> valueWithCGSize(Class, SEL, CGSize s) {
  return NSValue::of(s);
}
CGSize sizeValue(NSValue* self, SEL) {
  return read<CGSize>(self, "-[NSValue CGSizeValue]");
}
Ref<> valueWithRange(Class, SEL, NSRange r) {
  return NSValue::of(r);
}
NSRange rangeValue(NSValue* self, SEL) {
  return read<NSRange>(self, "-[NSValue rangeValue]");
}
Ref<> valueWithPointer(Class, SEL, const void* p) {
  return NSValue::of(p);
}
// Checks only the size, not the encoding, since nonretainedObjectValue reads values of type "@"
// through it. A value of another size gives a null pointer.
const void* pointerValue(NSValue* self, SEL) {
  const void* p = nullptr;
  if (self->bytes.size() == sizeof p) std::memcpy(&p, self->bytes.data(), sizeof p);
  return p;
}
// Takes the address of the parameter, so the box stores the object's pointer and not its contents.
// With no retain, the object must be kept alive elsewhere while the box is used.
Ref<> valueWithNonretainedObject(Class, SEL, id obj) {
  return NSValue::make(&obj, "@");
}
Ref<> nonretainedObjectValue(NSValue* self, SEL) {
  // Answered as an owned reference, so the caller may use it as any result.
  return static_cast<id>(const_cast<void*>(pointerValue(self, nullptr)));
}
// Compares bytes, not numbers: boxed doubles 0.0 and -0.0 are unequal.
BOOL isEqual(NSValue* self, SEL, id other) {
  NSValue* v = ns_cast<NSValue>(other);
  return v && v->type == self->type && v->bytes == self->bytes;
}
// Leaves the type out. Equal values still hash alike, and those with the same bytes but different
// types are told apart by isEqual.
NSUInteger hash(NSValue* self, SEL) {
  return std::hash<std::string_view>()(
      std::string_view(reinterpret_cast<const char*>(self->bytes.data()), self->bytes.size()));
}
// Chooses the form by exact encoding, so the two readers called here cannot raise over the type.
// Everything else prints as hex in memory order, four bytes to a group: 07 00 00 00 01 gives
// "<07000000 01>".
Ref<> description(NSValue* self, SEL) {
  if (self->type == "{CGSize=dd}") {
    CGSize s = sizeValue(self, nullptr);
    return NSStringWithFormat("NSSize: {%g, %g}", s.width, s.height);
  }
  if (self->type == "{_NSRange=QQ}") {
    NSRange r = rangeValue(self, nullptr);
    return NSStringWithFormat("NSRange: {%lu, %lu}", r.location, r.length);
  }
  std::string s = "<";
  static const char* const kHex = "0123456789abcdef";
  for (size_t i = 0; i < self->bytes.size(); ++i) {
    if (i && i % 4 == 0) s += ' ';
    s += kHex[self->bytes[i] >> 4];
    s += kHex[self->bytes[i] & 15];
  }
  return NSString::make(s + ">");
}
Ref<> copyWithZone(NSValue* self, SEL, void*) {
  return self;
}

}  // namespace

Class NSValue::cls() {
  static Class c = foundation::classNamed("NSValue");
  return c;
}

// Copies the value, so `bytes` need only live for the call. The stored type is the parser's
// `t->type`, not the caller's text, and this is what isEqual and read compare. NULL bytes give a
// zeroed value, because resize clears the new elements.
Ref<NSValue> NSValue::make(const void* bytes, const char* type) {
  size_t used = 0;
  std::optional<foundation::TypeInfo> t = type ? foundation::parseType(type, &used) : std::nullopt;
  if (!t || type[used] != '\0') return nil;
  Ref<NSValue> v = ref_cast<NSValue>(class_createInstance(cls(), 0));
  v->type = t->type;
  v->bytes.resize(t->size);
  if (bytes && t->size) std::memcpy(v->bytes.data(), bytes, t->size);
  return v;
}

// valueWithBytes and isEqual are each registered under two names. The struct encodings here must
// agree with the strings that description tests for.
void foundation::registerValues() {
  ClassBuilder("NSValue", "NSObject")
      .storage<NSValue>()
      .classMethod<&valueWithBytes>("valueWithBytes:objCType:", "@@:^v*")
      .classMethod<&valueWithBytes>("value:withObjCType:", "@@:^v*")
      .classMethod<&valueWithCGSize>("valueWithCGSize:", "@@:{CGSize=dd}")
      .classMethod<&valueWithRange>("valueWithRange:", "@@:{_NSRange=QQ}")
      .classMethod<&valueWithPointer>("valueWithPointer:", "@@:^v")
      .classMethod<&valueWithNonretainedObject>("valueWithNonretainedObject:", "@@:@")
      .method<&getValue>("getValue:", "v@:^v")
      .method<&getValueSize>("getValue:size:", "v@:^vQ")
      .method<&objCType>("objCType", "*@:")
      .method<&sizeValue>("CGSizeValue", "{CGSize=dd}@:")
      .method<&rangeValue>("rangeValue", "{_NSRange=QQ}@:")
      .method<&pointerValue>("pointerValue", "^v@:")
      .method<&nonretainedObjectValue>("nonretainedObjectValue", "@@:")
      .method<&isEqual>("isEqual:", "B@:@")
      .method<&isEqual>("isEqualToValue:", "B@:@")
      .method<&hash>("hash", "Q@:")
      .method<&description>("description", "@@:")
      .method<&copyWithZone>("copyWithZone:", "@@:^v")
      .build();
}
