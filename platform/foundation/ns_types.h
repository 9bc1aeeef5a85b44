// Foundation's scalar types and small structs, with their type encodings.
//
//   NSUInteger i = msgSend<NSUInteger>(array, "indexOfObject:"_sel, obj);
//   if (i == NSNotFound) ...
//   NSRange r = NSMakeRange(2, 3);   // encodes as "{_NSRange=QQ}"
#pragma once

#include <climits>

#include "objc/message.h"

// NSInteger and NSUInteger are 64-bit, as on 64-bit devices ("q" and "Q").
using NSInteger = long;
using NSUInteger = unsigned long;
constexpr NSInteger NSIntegerMax = LONG_MAX;
constexpr NSInteger NSIntegerMin = LONG_MIN;
constexpr NSUInteger NSUIntegerMax = ULONG_MAX;
// What searches answer when nothing is found.
constexpr NSUInteger NSNotFound = static_cast<NSUInteger>(NSIntegerMax);

// Seconds, as a double.
using NSTimeInterval = double;

// A run of indexes: [location, location + length).
struct NSRange {
  NSUInteger location = 0;
  NSUInteger length = 0;
  friend bool operator==(const NSRange&, const NSRange&) = default;
};
inline NSRange NSMakeRange(NSUInteger location, NSUInteger length) {
  return NSRange{location, length};
}

// The state of one fast enumeration (countByEnumeratingWithState:objects:count:).
// The caller zeroes it before the first call; the collection fills it in.
struct NSFastEnumerationState {
  unsigned long state = 0;                // the collection's position; 0 before the first call
  id* itemsPtr = nullptr;                 // the batch of objects handed out (borrowed)
  unsigned long* mutationsPtr = nullptr;  // changes when the collection is mutated
  unsigned long extra[5] = {};            // the collection's own use
};

template <>
struct objc::StructEncoding<NSRange> {
  static constexpr const char* value = "{_NSRange=QQ}";
};
template <>
struct objc::StructEncoding<NSFastEnumerationState> {
  static constexpr const char* value = "{?=Q^@^Q[5Q]}";
};
