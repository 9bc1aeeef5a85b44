// What Foundation adds to the root class: description.
#include <cstdio>

#include "foundation/NSString.h"
#include "foundation/registration.h"
#include "objc/NSObject.h"
#include "objc/class_builder.h"

namespace {

// Gives the root class a default description made of class name and address, and gives the class
// object one that is just its name.
Ref<> description(id self, SEL) {
  char buf[64];
  // Only the address goes through the fixed buffer, so a long class name is not cut.
  std::snprintf(buf, sizeof buf, ": %p>", static_cast<void*>(self));
  return NSString::make(std::string("<") + class_getName(object_getClass(self)) + buf);
}
// A class describes itself by its name.
Ref<> classDescription(Class self, SEL) {
  return NSString::make(class_getName(self));
}

}  // namespace

void foundation::registerObjectAdditions() {
  Class root = NSObjectClass();
  addMethod<&description>(root, "description"_sel, "@@:");
  addMethod<&description>(root, "debugDescription"_sel, "@@:");
  // Class messages are looked up on the metaclass, so the class version is added to the class of
  // root and does not replace the instance version.
  addMethod<&classDescription>(object_getClass(reinterpret_cast<id>(root)), "description"_sel,
                               "@@:");
}
