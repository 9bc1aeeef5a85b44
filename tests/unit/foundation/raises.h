// What a piece of code raised: the exception's name and reason, or empty
// strings when it raised nothing.
#pragma once

#include <string>
#include <utility>

#include "objc/exception.h"

struct Raised {
  std::string name;
  std::string reason;
  bool any() const { return !name.empty(); }
};

template <class F>
Raised raisedBy(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const ObjCException& e) {
    return {e.name(), e.reason()};
  }
  return {};
}
