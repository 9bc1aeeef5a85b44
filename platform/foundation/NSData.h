// NSData: an immutable run of bytes.
//
//   Ref<NSData> png = NSData::make(bytes);              // copies a vector or span
//   NSUInteger n = msgSend<NSUInteger>(png, "length"_sel);
//   const void* p = msgSend<const void*>(png, "bytes"_sel);  // valid while png lives
//
// Messages: data (empty), dataWithBytes:length:, dataWithData:, length, bytes,
// isEqual:, isEqualToData:, hash, description ("{length = 3, bytes = 0x010203}"),
// copy (self).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/ns_cast.h"
#include "foundation/ns_types.h"
#include "objc/message.h"

struct NSData : objc_object {
  std::vector<uint8_t> buf;  // the bytes

  static Class cls();
  static Ref<NSData> make(std::span<const uint8_t> bytes);
  static Ref<NSData> make(std::vector<uint8_t>&& bytes);
  static Ref<NSData> make(const void* bytes, size_t length);

  const uint8_t* data() const { return buf.data(); }
  NSUInteger length() const { return buf.size(); }
  std::span<const uint8_t> span() const { return buf; }
  bool equals(const NSData* other) const { return other && other->buf == buf; }
};
