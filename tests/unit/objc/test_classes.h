// Small classes the runtime tests define on the fly.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "objc/runtime.h"

namespace objc_test {

// Records, in order, what happened to instances during their life.
inline std::vector<std::string>& journal() {
  static std::vector<std::string> j;
  return j;
}

// A class with C++ members whose construction and destruction are recorded.
struct Witness : objc_object {
  Witness() { journal().push_back("construct"); }
  ~Witness() { journal().push_back("destruct"); }
  Ref<> held;  // an object slot, reachable as ivar "_held"
  int number = 42;
};

// A unique class name per call, so tests never collide.
inline std::string uniqueName(const char* stem) {
  static std::atomic<int> n{0};
  return std::string(stem) + std::to_string(n++);
}

inline Ref<> make(Class cls) { return msgSend<Ref<>>(cls, "new"_sel); }

inline Class plainClass(const char* stem, Class super = nullptr) {
  return ClassBuilder(uniqueName(stem).c_str(), super ? super : objc_getClass("NSObject")).build();
}

}  // namespace objc_test
