// Conversion between Foundation objects and plist::Value trees.
//
//   std::optional<plist::Value> v = foundation::toPlistValue(userInfo);
//   if (!v) ...                           // nil, or something a property list cannot hold
//   Ref<> obj = foundation::fromPlistValue(*v);   // immutable containers
//
// Property-list objects: NSString, NSNumber (booleans -> bool, integers ->
// int64, floating -> double; an unsigned number above INT64_MAX is not
// representable), NSData, NSDate, NSArray and NSDictionary with string keys,
// all the way down.
#pragma once

#include <optional>

#include "objc/objc.h"
#include "plist/value.h"

namespace foundation {
std::optional<plist::Value> toPlistValue(id obj);
// Mutable containers when `mutableContainers` is set (as the NSMutable
// readers of files answer).
Ref<> fromPlistValue(const plist::Value& value, bool mutableContainers = false);
// Whether toPlistValue would succeed.
bool isPropertyList(id obj);
}  // namespace foundation
