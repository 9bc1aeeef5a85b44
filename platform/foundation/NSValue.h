// NSValue: a boxed C value (a scalar, pointer or struct) with its type encoding.
//
//   int n = 7;
//   Ref<> box = msgSend<Ref<>>(NSValue::cls(), "valueWithBytes:objCType:"_sel,
//                              static_cast<const void*>(&n), "i");
//   int back = 0;
//   msgSend(box, "getValue:"_sel, static_cast<void*>(&back));
//
// Messages: valueWithBytes:objCType: (a malformed type, or NULL bytes,
// raises NSInvalidArgumentException), getValue:, getValue:size: (a size
// other than the type's raises NSInvalidArgumentException), objCType,
// valueWithCGSize:, CGSizeValue, valueWithRange:, rangeValue,
// valueWithPointer:, pointerValue, valueWithNonretainedObject:,
// nonretainedObjectValue, isEqual: (same type and same bytes), isEqualToValue:,
// hash, description, copy (self). An object held by type "@" is not retained.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ns_cast.h"
#include "objc/message.h"

struct NSValue : objc_object {
  std::string type;            // the type encoding, e.g. "i" or "{CGSize=dd}"
  std::vector<uint8_t> bytes;  // the value, as many bytes as the type takes

  static Class cls();
  // nil when `type` is not a single well-formed type.
  static Ref<NSValue> make(const void* bytes, const char* type);
  template <class T>
  static Ref<NSValue> of(const T& v) {
    return make(&v, objc::typeEncoding<T>().c_str());
  }
};
