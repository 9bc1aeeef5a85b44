// A block object as the runtime holds it: a C++ callable with its own type
// encoding. Making and calling blocks is in block.h.
#pragma once

#include <string>
#include <typeinfo>

#include "objc/objc.h"

// A block object: a C++ callable with its own type encoding (see block.h).
struct Block : objc_object {
  std::string types;                       // e.g. "v@?@": return, the block, arguments
  void* callable = nullptr;                // the type-erased std::function, owned
  const std::type_info* fnType = nullptr;  // that std::function's exact type
  void (*destroy)(void*) = nullptr;
};
