// Direct reads of a host object's instance variables, found by name.
//
//   Ref<> player = objectIvar(viewModel, "_player");
//
// Threading: reads the variable as it is at the time of the call.
#pragma once

#include "objc/objc.h"

namespace adapters {

// The object in the instance variable `name` of obj (looked up on obj's class
// and its superclasses); nil when obj is nil or has no object variable of
// that name.
Ref<> objectIvar(id obj, const char* name);

}  // namespace adapters
