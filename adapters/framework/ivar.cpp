#include "adapters/framework/ivar.h"

namespace adapters {

Ref<> objectIvar(id obj, const char* name) {
  if (!obj) return nullptr;
  Ivar ivar = class_getInstanceVariable(object_getClass(obj), name);
  // Only an object variable holds an object; reading any other as one would
  // take a number for a pointer.
  const char* types = ivar ? ivar_getTypeEncoding(ivar) : nullptr;
  if (!types || types[0] != '@') return nullptr;
  return *reinterpret_cast<id*>(reinterpret_cast<char*>(obj) + ivar_getOffset(ivar));
}

}  // namespace adapters
