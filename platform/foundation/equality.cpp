// Equality and hashing of collection members, and the range error that
// every indexed collection raises.
#include <string>

#include "foundation/NSArray.h"
#include "foundation/NSException.h"
#include "foundation/NSNumber.h"
#include "foundation/NSString.h"

namespace foundation {

bool objectsEqual(id a, id b) {
  if (a == b) return true;
  if (!a || !b) return false;
  // Strings are by far the most common keys: compare them without a message
  // unless a subclass might define its own equality.
  if (object_getClass(a) == NSString::cls() && object_getClass(b) == NSString::cls())
    return static_cast<NSString*>(a)->utf8 == static_cast<NSString*>(b)->utf8;
  return msgSend<BOOL>(a, "isEqual:"_sel, b);
}

NSUInteger objectHash(id obj) {
  if (!obj) return 0;
  if (object_getClass(obj) == NSString::cls()) return static_cast<NSString*>(obj)->hashValue();
  return msgSend<NSUInteger>(obj, "hash"_sel);
}

void raiseIndexBeyondBounds(id self, SEL cmd, NSUInteger i, NSUInteger n) {
  std::string where =
      std::string("-[") + class_getName(object_getClass(self)) + " " + sel_getName(cmd) + "]: ";
  if (n == 0) {
    NSRaise(NSRangeException,
            where + "index " + std::to_string(i) + " beyond bounds for empty array");
  }
  NSRaise(NSRangeException, where + "index " + std::to_string(i) + " beyond bounds [0 .. " +
                                std::to_string(n - 1) + "]");
}

}  // namespace foundation
