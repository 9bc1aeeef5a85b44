// NSUUID: a universally unique identifier (random, version 4).
//
//   Ref<NSUUID> u = msgSend<Ref<NSUUID>>(NSUUID::cls(), "UUID"_sel);
//   Ref<NSString> s = msgSend<Ref<NSString>>(u, "UUIDString"_sel);
//   // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F": 36 characters, upper case
//
// Messages: UUID, init (a new random identifier), initWithUUIDString: (nil
// for text that is not 8-4-4-4-12 hexadecimal digits; lower case accepted),
// UUIDString, isEqual:, hash, description (the string), copy (self).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/ns_cast.h"
#include "foundation/ns_types.h"
#include "objc/message.h"

struct NSUUID : objc_object {
  std::array<uint8_t, 16> bytes{};  // big-endian, as the string reads

  static Class cls();
  static Ref<NSUUID> random();
  // nil for text that is not a UUID.
  static Ref<NSUUID> parse(std::string_view text);
  std::string text() const;
};
