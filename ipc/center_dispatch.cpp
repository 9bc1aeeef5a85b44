// ODCenter's callee side: registering actions and running the calls that
// arrive for them.
#include <cstring>

#include "foundation/Foundation.h"
#include "ipc/center_methods.h"
#include "objc/class_slot.h"

namespace ipc::detail {
namespace {

Class invocationClass() {
  return objc::namedClass<"NSInvocation">();
}

}  // namespace

void addTargetAction(ODCenter* self, SEL, id target, SEL action) {
  if (!action || sel_getName(action)[0] == '\0') {
    fail(self, "method cannot be null"_ns, "addTarget:action:"_sel);
  }
  if (!target) fail(self, "target cannot be null"_ns, "addTarget:action:"_sel);
  Ref<> messageName = msgSend<Ref<>>(self, "_messageNameForSelector:"_sel, action);
  if (self->_methods->get(messageName)) {
    fail(self, NSStringWithFormat("method already registered: %@", NSStringFromSelector(action)),
         "addTarget:action:"_sel);
  }
  Ref<> method = msgSend<Ref<>>(msgSend<Ref<>>(ODIPCMethod::cls(), "alloc"_sel),
                                "initWithTarget:selector:"_sel, target, action);
  self->_methods->set(messageName, method);
  receiverMaySeeCalls();
  msgSend<void>(self->_notificationCenter, "addObserver:selector:name:object:"_sel, self,
                "_messageReceived:"_sel, messageName, nil);
}

namespace {

// Runs the action through an NSInvocation, for the shapes that are not
// called directly; its return value, or nil.
Ref<> invokeGeneral(id target, SEL selector, id args) {
  Ref<> signature = msgSend<Ref<>>(target, "methodSignatureForSelector:"_sel, selector);
  // A target registered for an action it does not have fails as sending the
  // action would: an unrecognised selector, raised, and no reply.
  if (!signature) objc::unrecognizedSelector(target, selector);
  Ref<> invocation =
      msgSend<Ref<>>(invocationClass(), "invocationWithMethodSignature:"_sel, signature);
  msgSend<void>(invocation, "setTarget:"_sel, target);
  msgSend<void>(invocation, "setSelector:"_sel, selector);
  if (args) {
    id argument = args;
    msgSend<void>(invocation, "setArgument:atIndex:"_sel, static_cast<void*>(&argument),
                  NSInteger{2});
  }
  msgSend<void>(invocation, "invoke"_sel);
  const char* returnType = msgSend<const char*>(signature, "methodReturnType"_sel);
  id returnValue = nil;
  if (std::strcmp(returnType, "v") != 0) {
    msgSend<void>(invocation, "getReturnValue:"_sel, static_cast<void*>(&returnValue));
  }
  return returnValue;  // retained here, before the invocation goes
}

// Runs the registration's action with the call's arguments; its return
// value, or nil.
Ref<> runAction(ODIPCMethod* registration, id target, SEL selector, id args) {
  // The direct call holds only while the target still answers with the
  // method whose signature was read at registration.
  if (registration && registration->shape != ODIPCMethod::Shape::General && registration->method &&
      class_getInstanceMethod(object_getClass(target), selector) == registration->method) {
    if (registration->shape == ODIPCMethod::Shape::ObjectToVoid) {
      msgSend<void>(target, selector, args);
      return nil;
    }
    return msgSend<Ref<>>(target, selector, args);
  }
  return invokeGeneral(target, selector, args);
}

}  // namespace

void messageReceived(ODCenter* self, SEL, id notification) {
  Ref<> name = msgSend<Ref<>>(notification, "name"_sel);
  // Held for the call: an action may not end its own registration, but the
  // dictionary entry is all that keeps it otherwise.
  Ref<> method = self->_methods->get(name);
  if (!method) {
    fail(self, NSStringWithFormat("unrecognised message: %@", name), "_messageReceived:"_sel);
  }
  Ref<> target = msgSend<Ref<>>(method, "target"_sel);
  SEL selector = msgSend<SEL>(method, "selector"_sel);

  Ref<> userInfo = msgSend<Ref<>>(notification, "userInfo"_sel);
  Ref<> args = msgSend<Ref<>>(userInfo, "objectForKey:"_sel, "args"_ns);
  Ref<> replyId = msgSend<Ref<>>(userInfo, "objectForKey:"_sel, "replyUUID"_ns);
  auto* registration = msgSend<BOOL>(method, "isKindOfClass:"_sel, ODIPCMethod::cls())
                           ? static_cast<ODIPCMethod*>(method.get())
                           : nullptr;
  Ref<> returnValue = runAction(registration, target, selector, args);

  // The user info comes from another process: a reply id that is not a
  // string counts as absent, like an empty one.
  auto* replyUUID = ns_cast<NSString>(replyId);
  if (!replyUUID || replyUUID->length() == 0) return;

  Ref<NSDictionary> reply =
      returnValue ? NSDictionary::of({{"returnValue"_ns, returnValue}}) : NSDictionary::make();
  Ref<> replyName =
      msgSend<Ref<>>(self, "_messageReplyNameForSelector:uuid:"_sel, selector, replyUUID);
  msgSend<void>(self->_notificationCenter, "postNotificationName:object:userInfo:"_sel, replyName,
                nil, reply);
}

}  // namespace ipc::detail
