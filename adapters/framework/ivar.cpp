#include "adapters/framework/ivar.h"

namespace adapters {

namespace {
// The slot of an object instance variable, or null. Only an object variable
// holds an object; reading any other as one would take a number for a pointer.
id* objectSlot(id obj, const char* name) {
  if (!obj) return nullptr;
  Ivar ivar = class_getInstanceVariable(object_getClass(obj), name);
  const char* types = ivar ? ivar_getTypeEncoding(ivar) : nullptr;
  if (!types || types[0] != '@') return nullptr;
  return reinterpret_cast<id*>(reinterpret_cast<char*>(obj) + ivar_getOffset(ivar));
}
}  // namespace

Ref<> objectIvar(id obj, const char* name) {
  id* slot = objectSlot(obj, name);
  return slot ? Ref<>(*slot) : Ref<>();
}

bool setObjectIvar(id obj, const char* name, id value) {
  id* slot = objectSlot(obj, name);
  if (!slot) return false;
  // Retained before the old value goes, so storing the value it holds is safe.
  Ref<> incoming(value);
  Ref<> outgoing = Ref<>::adopt(*slot);
  *slot = incoming.detach();
  return true;
}

}  // namespace adapters
