// CoreGraphics' size, passed by value (encoding "{CGSize=dd}").
#pragma once

#include "objc/type_encoding.h"

using CGFloat = double;
struct CGSize {
  CGFloat width = 0;
  CGFloat height = 0;
  friend bool operator==(const CGSize&, const CGSize&) = default;
};
inline CGSize CGSizeMake(CGFloat w, CGFloat h) {
  return CGSize{w, h};
}

namespace objc {
template <>
struct StructEncoding<CGSize> {
  static constexpr const char* value = "{CGSize=dd}";
};
}  // namespace objc
