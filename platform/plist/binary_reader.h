// A reader of binary property lists ("bplist00"), written to refuse any
// malformed input without trusting a single offset or count in it.
//
//   std::optional<plist::Value> v = plist::parseBinary(bytes);   // nullopt when malformed
//
// Refused: a bad header or trailer, offsets or references out of range,
// objects that overlap the trailer, dictionary keys that are not strings,
// references that loop, trees deeper than 512 levels or larger than a
// million values (shared references are counted each time they are used),
// integers that do not fit 64 bits signed, and UIDs and sets (not property
// list values). Strings come out as valid UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "plist/value.h"

namespace plist {
std::optional<Value> parseBinary(std::span<const uint8_t> bytes);
}  // namespace plist
