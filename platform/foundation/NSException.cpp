// NSException: the class, its messages, the exception names and the factory
// that the runtime uses to make the objects it raises.
#include "foundation/NSException.h"

#include "foundation/NSDictionary.h"
#include "foundation/registration.h"
#include "objc/class_builder.h"

// Creates NSException objects and throws them through the runtime. The initializer message, the
// C++ callers and the runtime's factory all fill an object through initWith, and raise then passes
// it to objc_raiseObject with its name and reason as text. The exception names are null until
// makeExceptionNames runs, which also installs the factory. Instances are made from the class
// found by name, so registerExceptions has to run before the first one is made.
NSString* NSGenericException = nullptr;
NSString* NSInvalidArgumentException = nullptr;
NSString* NSRangeException = nullptr;
NSString* NSInternalInconsistencyException = nullptr;

namespace {

// Nil becomes an empty string, so raise can pass on an exception that has no reason.
std::string textOf(const Ref<NSString>& s) {
  return s ? s->utf8 : std::string();
}

Ref<> exceptionWith(Class, SEL, id name, id reason, id userInfo) {
  return NSException::make(name, reason, userInfo);
}
Ref<> initWith(NSException* self, SEL, id name, id reason, id userInfo) {
  // A name that is not an NSString is replaced by a string built from its NSDescription, so the
  // field is filled in either case.
  self->name = ns_cast<NSString>(name) ? Ref<NSString>(ns_cast<NSString>(name))
                                       : NSString::make(NSDescription(name));
  // Unlike the name, a reason or user info of another class is not converted: the cast yields nil
  // and the field stays empty.
  self->reason = ns_cast<NSString>(reason);
  self->userInfo = ns_cast<NSDictionary>(userInfo);
  return self;
}
Ref<> nameOf(NSException* self, SEL) {
  return self->name;
}
Ref<> reasonOf(NSException* self, SEL) {
  return self->reason;
}
Ref<> userInfoOf(NSException* self, SEL) {
  return self->userInfo;
}
void raise(NSException* self, SEL) {
  self->raise();
}
Ref<> description(NSException* self, SEL) {
  // Without a reason the name stands in for it.
  return self->reason ? Ref<>(self->reason) : Ref<>(self->name);
}

Ref<> factory(const std::string& name, const std::string& reason, id userInfo) {
  return NSException::make(NSString::make(name), NSString::make(reason), userInfo);
}

}  // namespace

Class NSException::cls() {
  static Class c = foundation::classNamed("NSException");
  return c;
}

Ref<NSException> NSException::make(id name, id reason, id userInfo) {
  // The initializer runs as a plain function call, not as a message. It ignores its selector,
  // hence the nullptr.
  Ref<NSException> e = ref_cast<NSException>(class_createInstance(cls(), 0));
  initWith(e.get(), nullptr, name, reason, userInfo);
  return e;
}

void NSException::raise() {
  objc_raiseObject(this, textOf(name), textOf(reason));
}

void NSRaise(id name, const std::string& reason, id userInfo) {
  NSException::make(name, NSString::make(reason), userInfo)->raise();
}

void NSRaise(const char* name, const std::string& reason, id userInfo) {
  NSException::make(NSString::make(name), NSString::make(reason), userInfo)->raise();
}

void foundation::registerExceptions() {
  ClassBuilder("NSException", "NSObject")
      .storage<NSException>()
      .classMethod<&exceptionWith>("exceptionWithName:reason:userInfo:", "@@:@@@")
      .method<&initWith>("initWithName:reason:userInfo:", "@@:@@@")
      .method<&nameOf>("name", "@@:")
      .method<&reasonOf>("reason", "@@:")
      .method<&userInfoOf>("userInfo", "@@:")
      .method<&raise>("raise", "v@:")
      .method<&description>("description", "@@:")
      .build();
}

void foundation::makeExceptionNames() {
  NSGenericException = "NSGenericException"_ns;
  NSInvalidArgumentException = "NSInvalidArgumentException"_ns;
  NSRangeException = "NSRangeException"_ns;
  NSInternalInconsistencyException = "NSInternalInconsistencyException"_ns;
  objc::setExceptionFactory(&factory);
}
