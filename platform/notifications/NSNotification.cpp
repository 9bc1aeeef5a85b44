/*
 * Builds the Objective-C class whose instances are the C++ struct itself, so its methods read the
 * fields directly. Both class methods and C++ callers go through make(), which allocates an
 * instance and runs initWith on it as a plain function. In this code the fields are written in
 * initWith alone; the getters and the description just read them.
 */
#include "notifications/NSNotification.h"

#include "foundation/registration.h"
#include "objc/class_builder.h"

namespace {

Ref<> withNameObjectUserInfo(Class, SEL, id name, id object, id userInfo) {
  return NSNotification::make(name, object, userInfo);
}

Ref<> withNameObject(Class, SEL, id name, id object) {
  return NSNotification::make(name, object, nil);
}

Ref<> initWith(NSNotification* self, SEL, id name, id object, id userInfo) {
  // The notification keeps a copy of the name, so a mutable string that the caller changes later
  // leaves it as it was. The object and the user info are kept by reference.
  self->name = ref_cast<NSString>(msgSend<Ref<>>(name, "copy"_sel));
  self->object = object;
  self->userInfo = userInfo;
  return Ref<>(reinterpret_cast<id>(self));
}

Ref<> nameOf(NSNotification* self, SEL) {
  return self->name;
}
Ref<> objectOf(NSNotification* self, SEL) {
  return self->object;
}
Ref<> userInfoOf(NSNotification* self, SEL) {
  return self->userInfo;
}

Ref<> descriptionOf(NSNotification* self, SEL) {
  return NSStringWithFormat("NSNotification %@ object %@ userInfo %@", self->name, self->object,
                            self->userInfo);
}

}  // namespace

Class NSNotification::cls() {
  static const Class c = [] {
    foundation::registerClasses();
    return ClassBuilder("NSNotification", "NSObject")
        .storage<NSNotification>()
        .classMethod<&withNameObject>("notificationWithName:object:", "@@:@@")
        .classMethod<&withNameObjectUserInfo>("notificationWithName:object:userInfo:", "@@:@@@")
        .method<&initWith>("initWithName:object:userInfo:", "@@:@@@")
        .method<&nameOf>("name", "@@:")
        .method<&objectOf>("object", "@@:")
        .method<&userInfoOf>("userInfo", "@@:")
        .method<&descriptionOf>("description", "@@:")
        .build();
  }();
  return c;
}

Ref<NSNotification> NSNotification::make(id name, id object, id userInfo) {
  Ref<NSNotification> n = ref_cast<NSNotification>(class_createInstance(cls(), 0));
  // The selector may be null because initWith ignores it.
  initWith(n.get(), nullptr, name, object, userInfo);
  return n;
}
