// NSData: the class and its messages.
#include "foundation/NSData.h"

#include <cstring>
#include <functional>
#include <string>

#include "foundation/NSException.h"
#include "foundation/NSString.h"
#include "foundation/registration.h"
#include "objc/class_builder.h"

namespace {

Ref<> dataEmpty(Class, SEL) {
  return NSData::make(nullptr, 0);
}
Ref<> dataWithBytes(Class, SEL, const void* bytes, NSUInteger length) {
  // NULL with length 0 is accepted and gives empty data; only NULL with a positive length raises.
  if (!bytes && length > 0)
    NSRaise(NSInvalidArgumentException,
            "+[NSData dataWithBytes:length:]: NULL bytes with a length");
  return NSData::make(bytes, length);
}
Ref<> dataWithData(Class, SEL, id other) {
  NSData* d = ns_cast<NSData>(other);
  if (!d) NSRaise(NSInvalidArgumentException, "+[NSData dataWithData:]: nil argument");
  return NSData::make(d->span());
}
NSUInteger length(NSData* self, SEL) {
  return self->length();
}
const void* bytes(NSData* self, SEL) {
  // data() of an empty vector may or may not be null, so empty data is made to answer NULL in
  // every case.
  return self->buf.empty() ? nullptr : self->data();
}
BOOL isEqual(NSData* self, SEL, id other) {
  // The identity test spares a byte comparison; a null result from ns_cast makes equals return
  // false.
  return other == self || self->equals(ns_cast<NSData>(other));
}
BOOL isEqualToData(NSData* self, SEL, id other) {
  return self->equals(ns_cast<NSData>(other));
}
NSUInteger hash(NSData* self, SEL) {
  // The length and the first bytes, as the real class does: cheap for large data.
  size_t n = std::min<size_t>(self->buf.size(), 80);
  // Equal data agree in both prefix and size, so they hash alike. Two runs of the same size that
  // differ only after byte 80 collide, and isEqual: has to tell them apart.
  return std::hash<std::string_view>()(
             std::string_view(reinterpret_cast<const char*>(self->data()), n)) ^
         self->buf.size();
}
Ref<> description(NSData* self, SEL) {
  static const char* const kHex = "0123456789abcdef";
  std::string s = "{length = " + std::to_string(self->buf.size()) + ", bytes = 0x";
  size_t shown = std::min<size_t>(self->buf.size(), 24);
  for (size_t i = 0; i < shown; ++i) {
    // High digit first: the byte 0xab gives 10, then 11, and prints as "ab". With 30 bytes, 24 are
    // shown as 48 digits and "..." follows.
    s += kHex[self->buf[i] >> 4];
    s += kHex[self->buf[i] & 15];
  }
  if (shown < self->buf.size()) s += "...";
  return NSString::make(s + "}");
}
Ref<> copyWithZone(NSData* self, SEL, void*) {
  // The bytes do not change after creation, so sharing the object serves as a copy.
  return self;
}

}  // namespace

Class NSData::cls() {
  static Class c = foundation::classNamed("NSData");
  return c;
}

Ref<NSData> NSData::make(std::span<const uint8_t> bytes) {
  Ref<NSData> d = ref_cast<NSData>(class_createInstance(cls(), 0));
  d->buf.assign(bytes.begin(), bytes.end());
  return d;
}
Ref<NSData> NSData::make(std::vector<uint8_t>&& bytes) {
  Ref<NSData> d = ref_cast<NSData>(class_createInstance(cls(), 0));
  // Takes over the caller's storage without copying the bytes; the caller should not rely on the
  // contents of its vector afterwards.
  d->buf = std::move(bytes);
  return d;
}
Ref<NSData> NSData::make(const void* bytes, size_t length) {
  // Unlike dataWithBytes:length:, this overload does not raise for a null pointer with a length:
  // it returns empty data.
  if (!bytes || length == 0) return make(std::span<const uint8_t>());
  return make(std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), length));
}

void foundation::registerData() {
  ClassBuilder("NSData", "NSObject")
      .storage<NSData>()
      .classMethod<&dataEmpty>("data", "@@:")
      .classMethod<&dataWithBytes>("dataWithBytes:length:", "@@:^vQ")
      .classMethod<&dataWithData>("dataWithData:", "@@:@")
      .method<&length>("length", "Q@:")
      .method<&bytes>("bytes", "^v@:")
      .method<&isEqual>("isEqual:", "B@:@")
      .method<&isEqualToData>("isEqualToData:", "B@:@")
      .method<&hash>("hash", "Q@:")
      .method<&description>("description", "@@:")
      .method<&copyWithZone>("copyWithZone:", "@@:^v")
      .build();
}
