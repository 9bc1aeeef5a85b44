// NSNumber: an immutable boolean, signed or unsigned 64-bit integer, or double.
//
//   Ref<NSNumber> n = msgSend<Ref<NSNumber>>(NSNumber::cls(), "numberWithBool:"_sel, YES);
//   Ref<NSNumber> m = NSNumber::withLongLong(3);
//   if (n->isBoolean()) ...          // the bus sends booleans and integers differently
//
// Class messages: numberWithBool:, numberWithInt:, numberWithInteger:,
// numberWithLongLong:, numberWithUnsignedInteger:, numberWithUnsignedLongLong:,
// numberWithDouble:, numberWithFloat:. Instance messages: boolValue, intValue,
// integerValue, longLongValue, unsignedIntegerValue, unsignedLongLongValue,
// doubleValue, floatValue, isEqual:, isEqualToNumber:, compare:, hash,
// description, stringValue, copy (self).
//
// Numbers compare by value across kinds (YES equals 1, 2 equals 2.0), and
// equal numbers hash alike. Readers that narrow saturate at the limits of
// their type (NaN reads as 0) instead of wrapping.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/ns_cast.h"
#include "foundation/ns_types.h"
#include "objc/message.h"

struct NSNumber : objc_object {
  enum class Kind : uint8_t { kBoolean, kSigned, kUnsigned, kFloating };
  Kind kind = Kind::kSigned;  // what the number was made from
  union {
    int64_t i = 0;  // kBoolean (0 or 1) and kSigned
    uint64_t u;     // kUnsigned
    double d;       // kFloating
  };

  static Class cls();
  // The two boolean numbers are shared and immortal.
  static NSNumber* yes();
  static NSNumber* no();
  static NSNumber* withBool(bool b) { return b ? yes() : no(); }
  static Ref<NSNumber> withLongLong(int64_t v);
  static Ref<NSNumber> withUnsignedLongLong(uint64_t v);
  static Ref<NSNumber> withDouble(double v);

  bool isBoolean() const { return kind == Kind::kBoolean; }
  bool isInteger() const { return kind == Kind::kSigned || kind == Kind::kUnsigned; }
  bool isFloating() const { return kind == Kind::kFloating; }

  bool boolValue() const;
  int intValue() const;
  int64_t longLongValue() const;
  uint64_t unsignedLongLongValue() const;
  double doubleValue() const;
  bool equals(const NSNumber* other) const;
  // -1, 0 or 1 (NSOrderedAscending, NSOrderedSame, NSOrderedDescending).
  int compareTo(const NSNumber* other) const;
  NSUInteger hashValue() const;
  // "1", "-3", "18446744073709551615", "2.5" (booleans print as 0 and 1).
  std::string text() const;
};
