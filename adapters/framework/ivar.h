// Direct reads of a host object's instance variables, found by name.
//
//   Ref<> player = objectIvar(viewModel, "_player");
//   setObjectIvar(queuer, "_tracks", tracks);   // the old value released, the new one retained
//
// Threading: reads the variable as it is at the time of the call.
#pragma once

#include "objc/objc.h"

namespace adapters {

// The object in the instance variable `name` of obj (looked up on obj's class
// and its superclasses); nil when obj is nil or has no object variable of
// that name.
Ref<> objectIvar(id obj, const char* name);

// Stores value in the object instance variable `name` of obj, releasing what
// it held and retaining value; false (and nothing changes) when obj is nil or
// has no object variable of that name.
bool setObjectIvar(id obj, const char* name, id value);

}  // namespace adapters
